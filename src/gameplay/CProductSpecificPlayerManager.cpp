// The game's player manager: gates, coins, the Width and Earning upgrades.
#include "gameplay/CProductSpecificPlayerManager.h"

#include <cmath>
#include <limits>

#include "app/CGameManagerBase.h"
#include "app/CLevelProcessorBase.h"
#include "economy/CCoin.h"
#include "economy/CUpgradableObjectBase.h"
#include "economy/CUpgradableObjectContainer.h"
#include "engine/context/Context.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "framework/EUpgradeItemType.h"
#include "gameplay/CGate.h"
#include "gameplay/CTrackRunner.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

namespace {

/// Whole coins of `value` toward zero, held in the int32 range so a runaway multiplier pays the
/// most a counter can hold instead of an undefined cast.
int32_t WholeCoins(float value) {
    // NaN is taken out first because fmax and fmin ignore a NaN operand: it would come out as lo,
    // the most negative count.
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // Clamped in double since a float cannot hold 2147483647 and would round it up to 2^31, one
    // past the range. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
    return static_cast<int32_t>(std::trunc(std::fmin(std::fmax(static_cast<double>(value), lo), hi)));
}

}  // namespace

void CProductSpecificPlayerManager::VisitFields(engine::FieldVisitor& v) {
    CPlayerManagerBase::VisitFields(v);
    v("SplineRunner", SplineRunner);
    v("EarningMultiplier", EarningMultiplier);
    v("WidthMultiplier", WidthMultiplier);
}

void CProductSpecificPlayerManager::Awake() {
    CPlayerManagerBase::Awake();
    // Read before the first size tween starts. Each size is a multiple of this scale, so a reading
    // taken after a tween would compound the upgrades.
    InitialScale = GetTransform().GetLocalScale();
    UpdateSize();
}

void CProductSpecificPlayerManager::Start() {
    CPlayerManagerBase::Start();
    // A missing container or upgrade leaves the multiplier as it was set in the scene.
    if (const CUpgradableObjectContainer* upgradables = CUpgradableObjectContainer::Instance) {
        if (CUpgradableObjectBase* earning = upgradables->GetUpgradable(EUpgradeItemType::Earning))
            EarningMultiplier = earning->GetValue();
        if (CUpgradableObjectBase* width = upgradables->GetUpgradable(EUpgradeItemType::Width))
            WidthMultiplier = width->GetValue();
    }
    // Replaces the tween begun in Awake, which aimed at the width known before the upgrades were
    // read.
    UpdateSize();
}

void CProductSpecificPlayerManager::OnTriggerEnter(engine::Collider& other) {
    OnTriggerContact(other.GetSceneObject());
}

void CProductSpecificPlayerManager::UpdateSize() {
    // The running tween is stopped first, or two of them would write the same scale at once. The
    // target comes from InitialScale, not the current size: a scale of 2 with a multiplier of 1.5
    // aims at 3 even when interrupted halfway.
    size_tween_.Kill(false);
    size_tween_ = GetEngine()
                      .Get<engine::TweenManager>()
                      .Scale(GetTransform(), InitialScale * WidthMultiplier, SizeTweenSec)
                      .SetEase(engine::Ease::InOutElastic);
}

// Shared by the init and upgrade notices. The value replaces the multiplier and is not added to
// it, so a repeated notice leaves the same multiplier. Other kinds of upgrade change nothing here.
void CProductSpecificPlayerManager::ApplyUpgradable(CUpgradableObjectBase* upgradable) {
    if (!upgradable) return;
    switch (static_cast<EUpgradeItemType>(upgradable->GetItemType())) {
        case EUpgradeItemType::Width:
            WidthMultiplier = upgradable->GetValue();
            UpdateSize();
            break;
        case EUpgradeItemType::Earning: EarningMultiplier = upgradable->GetValue(); break;
        default: break;
    }
}

void CProductSpecificPlayerManager::OnUpgradableUpgraded(CUpgradableObjectBase* upgradable) {
    CPlayerManagerBase::OnUpgradableUpgraded(upgradable);
    ApplyUpgradable(upgradable);
}

void CProductSpecificPlayerManager::OnUpgradableInit(CUpgradableObjectBase* upgradable) {
    CPlayerManagerBase::OnUpgradableInit(upgradable);
    ApplyUpgradable(upgradable);
}

void CProductSpecificPlayerManager::OnGateCrossed(CGateBase* gate) {
    // The handler returns nothing, so the log is where a gate that could not be applied becomes
    // visible.
    if (engine::Status s = ProcessGate(gate); !s)
        engine::Ctx().log.Error("CProductSpecificPlayerManager '" + GetSceneObject().GetName() + "': " + s.Message());
}

// The runner's speed is assigned only after all the checks have passed, so a refused gate changes
// nothing. A null gate fails the first cast and gets the same error as a gate of the wrong type.
engine::Status CProductSpecificPlayerManager::ProcessGate(CGateBase* gate) {
    auto* math_gate = dynamic_cast<CGate*>(gate);
    if (!math_gate) return engine::Status::Error("the crossed gate has no CGate component");
    // Only a CProductSpecificGate carries a GateId. Other CGate objects pass straight on to the
    // speed change.
    if (auto* game_gate = dynamic_cast<CProductSpecificGate*>(gate); game_gate && game_gate->GateId != 0)
        return engine::Status::Error("gate '" + gate->GetSceneObject().GetName() + "': GateId " +
                                     std::to_string(game_gate->GateId) + " has no effect here (only GateId 0 does)");
    CTrackRunner* runner = SplineRunner.Get();
    if (!runner) return engine::Status::Error("no SplineRunner to change");
    engine::Result<float> speed = math_gate->ComputeParameterWhenGatePassed(runner->ForwardSpeedMeterPerSec);
    if (!speed) return speed.AsStatus();
    runner->ForwardSpeedMeterPerSec = *speed;
    return engine::Status::Ok();
}

void CProductSpecificPlayerManager::OnFinishLineCrossed() {
    CGameManagerBase* game = CGameManagerBase::Instance;
    if (!game) return;
    if (CLevelProcessorBase* processor = game->LevelProcessor.Get()) processor->OnFinishLineCrossed(this);
}

void CProductSpecificPlayerManager::OnCoinTouched(CCoin* coin) {
    if (!coin) return;
    // Fractions carry over from coin to coin. With a multiplier of 1.5 and coins worth 1, the
    // first pays 1 and keeps 0.5, and the second brings the sum to 2, pays 2 and keeps 0.
    CoinValueF += EarningMultiplier * static_cast<float>(coin->CoinValue);
    const int32_t whole = WholeCoins(CoinValueF);
    engine::SceneObject& coin_object = coin->GetSceneObject();
    if (CGameManagerBase* game = CGameManagerBase::Instance)
        game->CollectReward(coin_object.GetTransform().GetPosition(), whole, engine::Vec2{}, true,
                            CoinMoveDecreaseFactor);
    CoinValueF -= static_cast<float>(whole);
    // The coin goes back last because the reward above reads its position, and once pooled the
    // object may be reused.
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) pool->ReturnObject(&coin_object, false);
    else CEngineUtil::SetActive(&coin_object, false);
}
