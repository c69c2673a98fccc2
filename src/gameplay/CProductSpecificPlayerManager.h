// CProductSpecificPlayerManager: the game's player manager for runner-style levels (the arena
// has none). Gates change the runner's forward speed, coins pay out scaled by the Earning
// upgrade (fractions carried to the next coin), and the Width upgrade scales the player.
#pragma once

#include "app/CPlayerManagerBase.h"
#include "engine/core/Status.h"
#include "engine/math/Math.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/tween/Tween.h"

class CTrackRunner;

/// Sits with a CProductSpecificEntity listing Width and Earning, so that their upgrades reach it.
class CProductSpecificPlayerManager : public CPlayerManagerBase {
    SA_COMPONENT(CProductSpecificPlayerManager)
public:
    /// set per scene: the runner whose forward speed the gates change
    engine::Ref<CTrackRunner> SplineRunner;
    /// value of the Earning upgrade: coins paid per coin value
    float EarningMultiplier = 1.0f;
    /// value of the Width upgrade: the player's scale over InitialScale
    float WidthMultiplier = 1.0f;
    /// the object's local scale at creation
    engine::Vec3 InitialScale{1, 1, 1};
    /// the fraction of a coin earned but not paid yet, 0 <= x < 1 for non-negative earnings
    float CoinValueF = 0.0f;
    /// seconds of game time the size change takes
    static constexpr float SizeTweenSec = 0.5f;
    /// move factor of the coin's reward flight
    static constexpr float CoinMoveDecreaseFactor = 7.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    /// The base, InitialScale, UpdateSize.
    void Awake() override;
    /// The base (which subscribes and initialises the listed upgrades), then the Earning and
    /// Width values from CUpgradableObjectContainer::Instance when it has them, UpdateSize.
    void Start() override;
    /// The trigger contact goes to the base's dispatch by the other object's tag.
    void OnTriggerEnter(engine::Collider& other) override;

    /// Tweens the local scale to InitialScale x WidthMultiplier (in-out elastic); a size change
    /// still running is dropped first, so two quick upgrades do not pull against each other.
    void UpdateSize();
    void OnUpgradableUpgraded(CUpgradableObjectBase* upgradable) override;
    void OnUpgradableInit(CUpgradableObjectBase* upgradable) override;
    /// ProcessGate; a refused gate leaves the speed and logs the reason.
    void OnGateCrossed(CGateBase* gate) override;
    /// The runner's speed through the gate. Refused, with the reason: no gate component, a
    /// CProductSpecificGate whose GateId is not 0 (no such gate has an effect), no runner, or a gate whose
    /// operation fails (division by zero).
    [[nodiscard]] engine::Status ProcessGate(CGateBase* gate);
    /// The game manager's level processor's OnFinishLineCrossed(this), when both exist.
    void OnFinishLineCrossed() override;
    /// Pays EarningMultiplier x CoinValue through the game manager's CollectReward (whole coins,
    /// the fraction kept in CoinValueF) and sends the coin object away through the pool.
    void OnCoinTouched(CCoin* coin) override;

private:
    /// Applies a Width or Earning value; other kinds are ignored.
    void ApplyUpgradable(CUpgradableObjectBase* upgradable);

    engine::TweenHandle size_tween_;
};
