// CCurrencyManagerBase: the player's money. Gathers the CCurrencyBase components of its own
// scene object, indexes them by id and offers the add / consume / query operations.
#pragma once

#include <cstdint>
#include <map>

#include "economy/CCurrencyBase.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "framework/CSubject.h"
#include "framework/CUserPersistentData.h"

/// Operations take a CCurrencyIdsBase id; an id without a currency changes nothing and answers
/// false or 0. Balances never go below 0 through these operations. Every change is stored at
/// once; all balances are stored again when the application pauses, resumes or quits.
class CCurrencyManagerBase : public engine::Component, public IObserver, public IWallet {
    SA_COMPONENT(CCurrencyManagerBase)
public:
    /// The coin balance of an earlier storage scheme, migrated into the Coin currency.
    static constexpr const char* LegacyTotalCoinsKey = "TotalCoins";

    ~CCurrencyManagerBase() override;

    /// Registers as Instance, gathers the currencies, migrates the legacy coin key.
    void Awake() override;
    /// Subscribes to AllKeyDeleted (scene-bound).
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    /// AllKeyDeleted: the store was wiped, so write the initial balances back.
    void UpdateObserver(CObserverArgs* obj) override;

    /// IntValue + CentValue * 0.01; 0 for a missing id
    float GetFValue(int32_t currency) const;
    /// IntValue; 0 for a missing id
    int32_t GetValue(int32_t currency) const;
    bool CanConsume(int32_t currency, int32_t val) const;
    /// False for a missing id or when IntValue < val; hundredths are untouched.
    bool Consume(int32_t currency, int32_t val);
    /// IntValue := val, CentValue := 0. False for a missing id.
    bool SetValue(int32_t currency, int32_t val);
    /// IntValue := max(IntValue + val, 0). A negative val subtracts without a balance check.
    bool Add(int32_t currency, int32_t val);
    /// the currency's InitialValue; 0 for a missing id
    int32_t GetInitialValue(int32_t currency_id) const;
    void Save() override;
    /// Every currency back to its InitialValue, stored.
    void Reset();

    /// the currency with this id, or nullptr
    CCurrencyBase* FindCurrency(int32_t currency) const;

    // The user data's view of the balances (IWallet), on the Coin and Gem currencies.
    int32_t GetCoins() const override;
    void SetCoins(int32_t coins) override;
    void AddCoins(int32_t coins) override;
    bool ConsumeCoins(int32_t coins) override;
    int32_t GetInitialCoins() const override;
    void AddGems(int32_t gems) override;

    /// the last manager awoken; null once it is destroyed
    static inline CCurrencyManagerBase* Instance = nullptr;

    /// Filled at Awake; the components belong to the manager's scene object.
    std::map<int32_t, engine::Ref<CCurrencyBase>> Currencies;

private:
    void GatherCurrencies();
    void MigrateLegacyCoins();
};
