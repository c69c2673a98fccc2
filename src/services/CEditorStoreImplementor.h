// CEditorStoreImplementor: a store that simulates purchases (no money, no network), the only
// store implementor of this program.
#pragma once

#include <cstdint>

#include "services/IStoreImplementor.h"

/// Every purchase succeeds half of the time, drawn from the engine's random generator, and is
/// answered at once on PurchaseProductResultSOAKeyId.
class CEditorStoreImplementor : public IStoreImplementor {
public:
    /// `purchase_product_result_key`: the bus key of the CPurchaseProductResultArgs answers
    explicit CEditorStoreImplementor(int32_t purchase_product_result_key);

    /// Does nothing.
    void Init() override;
    /// Publishes the product with IsSuccess = (a random integer 0 .. 99 >= 50).
    void PurchaseProduct(const CProductDescriber& product) override;
    /// Does nothing.
    void RestorePurchase() override;
    void SetStoreProductAccessor(IStoreProductAccessor* store_product_accessor) override;
    /// ProductPurchaseStat, whatever the product.
    bool IsProductPurchased(const CProductDescriber& product) override;

    /// not owned; null until set
    IStoreProductAccessor* StoreProductAccessor = nullptr;
    bool ProductPurchaseStat = false;
    int32_t PurchaseProductResultSOAKeyId = 0;
};
