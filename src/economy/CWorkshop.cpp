// The workshop: prices, purchases and the bonuses a run starts from.
#include "economy/CWorkshop.h"

#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/CUserPersistentData.h"

namespace {
const std::string kNoUnit;

// Tells the saw and the collectors that `run`'s range was raised. They take the announcement by
// the upgradable's kind, so it travels with it: without it none of them would take the bonus.
void AnnounceRaised(CUpgradableObjectBase* run) {
    if (!run) return;
    CUpgradableObserverArgs args;
    args.Upgradable = run;
    args.ItemType = run->GetItemType();
    CSOA::Publish(CGameSubjects::UpgradableUpgraded, &args);
}
}  // namespace

// ---- CWorkshopUpgradable ----------------------------------------------------------------------

float CWorkshopUpgradable::RunStartValueAt(int32_t level) const {
    const CUpgradableObjectBase* run = RunUpgradable.Get();
    if (!run) return 0.0f;
    // The run upgradable's range already carries the bonus applied so far.
    return run->GetValueAtLevel(0) - applied_bonus_ + GetValueAtLevel(level);
}

const std::string& CWorkshopUpgradable::RunUnit() const {
    const CUpgradableObjectBase* run = RunUpgradable.Get();
    return run ? run->GetResourceProcessingRates().Unit : kNoUnit;
}

// ---- CWorkshop --------------------------------------------------------------------------------

void CWorkshop::Awake() {
    // At creation rather than at Start: a level that starts behind the menu may start in the
    // scene's first frame, before this component's Start.
    CSOA::Subscribe(CGameSubjects::GameStarted, this, true);
    CSOA::Subscribe(CGameSubjects::AllKeyDeleted, this, true);
    if (!Upgrades.empty()) return;
    std::vector<CWorkshopUpgradable*> found;
    GetSceneObject().GetComponentsInChildren(found, true);
    for (CWorkshopUpgradable* u : found) {
        Upgrades.emplace_back(u);
        if (!u->RunUpgradable)
            engine::Ctx().log.Error("CWorkshop: the upgrade '" + u->GetSceneObject().GetName() +
                                    "' names no RunUpgradable; buying it would change nothing in a run");
    }
}

void CWorkshop::UpdateObserver(CObserverArgs* obj) {
    if (!obj) return;
    if (obj->Key == CGameSubjects::GameStarted) ApplyToRun();
    // Every stored key is gone (the debug reset): the levels held here are gone with them, or
    // the next purchase would store a deleted level again on top of the fresh balance.
    if (obj->Key == CGameSubjects::AllKeyDeleted)
        for (const auto& r : Upgrades)
            if (CWorkshopUpgradable* u = r.Get()) u->CurrentLevel = 0;
}

int32_t CWorkshop::Coins() {
    if (CUserPersistentData* user = CUserPersistentData::Instance) return user->GetTotalCoins();
    if (CCurrencyManagerBase* manager = CCurrencyManagerBase::Instance)
        return manager->GetValue(CCurrencyIdsBase::Coin);
    return 0;
}

bool CWorkshop::CanBuy(const CWorkshopUpgradable& upgrade) { return !upgrade.IsFull() && Coins() >= upgrade.GetCost(); }

bool CWorkshop::Buy(CWorkshopUpgradable& upgrade) {
    if (!CanBuy(upgrade) || !upgrade.Upgrade(upgrade.GetItemType())) return false;
    // A run that is already under way (a level started behind the menu) takes it now.
    if (applied_to_run_ && ApplyOne(upgrade)) AnnounceRaised(upgrade.RunUpgradable.Get());
    return true;
}

CWorkshopUpgradable* CWorkshop::CheapestAffordable() const {
    CWorkshopUpgradable* best = nullptr;
    for (const auto& r : Upgrades) {
        CWorkshopUpgradable* u = r.Get();
        if (!u || !CanBuy(*u)) continue;
        if (!best || u->GetCost() < best->GetCost()) best = u;
    }
    return best;
}

CWorkshopUpgradable* CWorkshop::Find(const std::string& name) const {
    for (const auto& r : Upgrades)
        if (CWorkshopUpgradable* u = r.Get(); u && (u->Title == name || u->GetSceneObject().GetName() == name))
            return u;
    return nullptr;
}

bool CWorkshop::ApplyOne(CWorkshopUpgradable& upgrade) {
    CUpgradableObjectBase* run = upgrade.RunUpgradable.Get();
    if (!run) return false;
    const float bonus = upgrade.GetValue();
    const float added = bonus - upgrade.applied_bonus_;
    if (added != 0.0f) {
        CRangedFloatParam& range = run->ResourceProcessingRates;
        range.MinVal += added;
        range.MaxVal += added;
        upgrade.applied_bonus_ = bonus;
    }
    return bonus != 0.0f;
}

void CWorkshop::ApplyToRun() {
    applied_to_run_ = true;
    for (const auto& r : Upgrades) {
        CWorkshopUpgradable* u = r.Get();
        // Nothing bought leaves the run as the scene made it.
        if (u && ApplyOne(*u)) AnnounceRaised(u->RunUpgradable.Get());
    }
}
