// CUserPersistentData: the user's progress record (first-launch flag, coin total through the
// currency manager), its reset paths and the debug keys that edit it.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"
#include "framework/CSubject.h"
#include "framework/Time.h"

/// The coins and gems as the user data sees them. The currency manager, a layer up, implements
/// it and installs itself in CUserPersistentData::Wallet while it lives, so this folder needs
/// to know nothing of currencies.
class IWallet {
public:
    virtual ~IWallet() = default;
    virtual void Save() = 0;
    virtual int32_t GetCoins() const = 0;
    virtual void SetCoins(int32_t coins) = 0;
    virtual void AddCoins(int32_t coins) = 0;
    /// false (and nothing spent) when the balance is short
    virtual bool ConsumeCoins(int32_t coins) = 0;
    virtual int32_t GetInitialCoins() const = 0;
    virtual void AddGems(int32_t gems) = 0;
};

/// A scene component; it sits on the application controller's object. The balances are
/// `Wallet`'s, which must be installed before this component uses it (a missing one is an
/// error line, and coin reads give 0).
class CUserPersistentData : public engine::Component, public IObserver {
    SA_COMPONENT(CUserPersistentData)
public:
    /// "IsInit": 1 once the first launch ran, 0 (or absent) before it and after a reset.
    static constexpr const char* IsInitKey = "IsInit";
    static constexpr const char* VibrationOffKey = "VibrationOff";
    static constexpr const char* AdsOffKey = "AdsOff";
    /// Coins added by Left Shift + C and gems by Left Shift + G.
    static constexpr int32_t DebugCurrencyGrant = 10000;
    /// R + T resets at most once per this many game-clock seconds.
    static constexpr float DebugResetGuardSec = 5.0f;

    /// The seam through which the screens controller refreshes its gem total after the debug
    /// gem grant; it sets this at start-up. Empty means there is nothing to refresh.
    static inline std::function<void()> RefreshGemTotal;
    /// The seam to the balances: set by the currency manager while it lives.
    static inline IWallet* Wallet = nullptr;

    ~CUserPersistentData() override;

    void VisitFields(engine::FieldVisitor& v) override { v("ForceReset", ForceReset); }

    /// ResetAllNonvolatileData: Reset().
    void UpdateObserver(CObserverArgs* obj) override;
    /// Registers as Instance, applies ForceReset, detects the first launch.
    void Awake() override;
    /// Saves, then subscribes to ResetAllNonvolatileData (scene-bound).
    void Start() override;
    /// Asks the currency manager to store every balance.
    virtual void Save();
    /// Coins back to 0 and "IsInit" := 0, so the next launch counts as a first launch.
    virtual void Reset();
    virtual void AddCoins(int32_t val);
    /// The currency manager's answer: false when the balance is too small.
    virtual bool SpendCoins(int32_t val);
    virtual int32_t GetTotalCoins();
    /// The debug keys.
    void Update() override;

    int32_t GetInitialCoinValue() const;
    bool GetIsFirstTimeLaunch() const { return IsFirstTimeLaunch; }

    /// the last one awoken; null once it is destroyed
    static inline CUserPersistentData* Instance = nullptr;

    /// set per scene: reset the user data when created
    bool ForceReset = false;
    /// true when this launch is the first (or the first after a reset)
    bool IsFirstTimeLaunch = false;
    /// guards the R + T debug reset
    CTickTock Timer;

private:
    void DeleteAllKeys();
};
