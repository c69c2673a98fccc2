// CProductDescriber: one product of an in-app store, as store requests and results carry it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CProductDescriber {
public:
    static constexpr std::string_view kTypeName = "CProductDescriber";

    /// the game's own product kind (a currency pack, an ads-off unlock, ...)
    int32_t ProductType = 0;
    /// the store's identifier, e.g. "com.game.coins100"
    std::string ProductID;
    std::string Name;
    std::string Description;
    /// units granted per purchase (coins in a pack)
    int32_t Amount = 0;
    std::string Currency;
    /// ISO 4217, e.g. "EUR"
    std::string CurrencyCode;
    std::string Price;
    /// the price as the store shows it to the player, e.g. "1,99 €"
    std::string LocalizedPrice;
    bool IsConsumable = false;
    bool IsOneShot = false;
    bool IsOneShotProductPurchased = false;

    template <class V>
    void VisitFields(V& v) {
        v("ProductType", ProductType);
        v("ProductID", ProductID);
        v("Name", Name);
        v("Description", Description);
        v("Amount", Amount);
        v("Currency", Currency);
        v("CurrencyCode", CurrencyCode);
        v("Price", Price);
        v("LocalizedPrice", LocalizedPrice);
        v("IsConsumable", IsConsumable);
        v("IsOneShot", IsOneShot);
        v("IsOneShotProductPurchased", IsOneShotProductPurchased);
    }
};
