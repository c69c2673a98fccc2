// Coins in the arena: what a zombie is worth (CZombieCoinValue), the scene component that
// drops a killed zombie's coins and pays the survival bonus when the saw dies
// (CArenaCoinPayer), and the saw's coin collector that pulls coins in and banks them
// (CSawCoinCollector).
#pragma once

#include <cstdint>
#include <vector>

#include "economy/CCoinCollectorBase.h"
#include "economy/CCollectableCoinBase.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "framework/CSubject.h"

namespace engine {
class Collider;
}

/// On a zombie template: the coins its death drops, one coin object per coin.
class CZombieCoinValue : public engine::Component {
    SA_COMPONENT(CZombieCoinValue)
public:
    int32_t CoinValue = 1;
    void VisitFields(engine::FieldVisitor& v) override { v("CoinValue", CoinValue); }
};

/// One per arena, next to the scene's CCoinFactory. A zombie's death drops its CoinValue as
/// coins of 1 around where it fell (through the factory, so the earnings upgrade and the pool
/// apply); the end of the run (the saw's death, or any other end of the game) pays the survival
/// bonus, once, straight to the game manager's CoinCollected with its flight to the counter.
class CArenaCoinPayer : public engine::Component, public IObserver {
    SA_COMPONENT(CArenaCoinPayer)
public:
    /// the coin object dropped; set per scene
    engine::Ref<engine::SceneObject> CoinTemplate;
    /// coins land within this radius of the zombie, metres
    float DropRadiusMeter = 0.8f;
    /// coins lifted this far off the ground, metres
    float DropLiftMeter = 0.4f;
    /// coins for each full minute survived, pro rata (whole coins, truncated)
    float SurvivalBonusPerMinute = 10.0f;
    /// coins dropped by zombies in this run (before the earnings upgrade)
    int32_t CoinsDropped = 0;
    /// the bonus paid at the end of this run, 0 until then
    int32_t SurvivalBonusPaid = 0;
    /// coins this run earned: those banked by the saw plus the survival bonus (the wheel's
    /// bonus on the result screen is not the run's)
    int32_t CoinsEarned = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;
    /// pays the bonus when the game has ended without the saw's death being told
    void Update() override;
    void UpdateObserver(CObserverArgs* obj) override;

    /// whole coins for `seconds` survived
    int32_t SurvivalBonusFor(float seconds) const;

    static inline CArenaCoinPayer* Instance = nullptr;
    void Awake() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    void DropCoinsOf(engine::SceneObject& zombie);
    void PaySurvivalBonus();
    bool bonus_settled_ = false;
};

/// On a child of the saw with a sphere trigger: coins entering it fly to the saw (the
/// framework's collectable-coin flight, sized by the Magnet upgradable); a coin that has come
/// within ArriveDistanceMeter is taken back to the pool and banked: the coins taken within
/// BankEverySec go to the game manager's CollectReward together (CoinCollected at once, the saved
/// balance when their "+n" flight to the counter lands), one flight and one save for a cluster. When the saw dies the
/// run's coins are settled: the coins already flying to it are banked at once, and the collector takes no more until
/// the next run starts.
class CSawCoinCollector : public CCoinCollectorBase {
    SA_COMPONENT(CSawCoinCollector)
public:
    /// horizontal distance at which a flying coin counts as arrived, metres
    float ArriveDistanceMeter = 0.7f;
    /// game seconds over which arriving coins are banked as one reward
    float BankEverySec = 0.3f;
    /// coins banked by this collector
    int32_t CoinsBanked = 0;

    /// the saw has died: nothing more is pulled in or banked
    bool Closed = false;

    void VisitFields(engine::FieldVisitor& v) override {
        v("ArriveDistanceMeter", ArriveDistanceMeter);
        v("BankEverySec", BankEverySec);
    }
    void Awake() override { arrived_.reserve(64); }
    /// The base's subscription; then OnPlayerDied and GameStarted.
    void Start() override;
    void UpdateObserver(CObserverArgs* obj) override;
    void OnTriggerEnter(engine::Collider& other) override;
    void Update() override;

private:
    /// Banks the coins flying to this collector: those within ArriveDistanceMeter, or all.
    void BankArrived(bool all);
    void Take(CCollectableCoinBase& coin);
    /// the coins taken and not yet banked go to the game manager as one reward
    void Flush();
    std::vector<engine::Ref<CCollectableCoinBase>> arrived_;
    int32_t pending_ = 0;
    engine::Vec3 pending_at_{};
    double last_bank_time_ = -1.0e9;
};
