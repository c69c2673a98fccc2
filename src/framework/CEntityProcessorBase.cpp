// The processor's upgrade routing and marker timing.
#include "framework/CEntityProcessorBase.h"

#include <algorithm>

#include "engine/context/Context.h"
#include "framework/Bus.h"
#include "framework/CEntityBase.h"
#include "framework/Time.h"

// Turns upgrade notices and marker contacts into per-entity work for subclasses. Start subscribes
// to upgrades and reports the upgradables that already exist; UpdateObserver later passes on those
// whose kind the owner lists. The contact handlers keep one set of times for input and one for
// output. The copy constructor leaves OwnerEntity null until the copied entity's Awake sets it.
CEntityProcessorBase::CEntityProcessorBase(const CEntityProcessorBase& other)
    : CJobBase(other),
      InputMarkerEntryTimeSec(other.InputMarkerEntryTimeSec),
      InputMarkerExitTimeSec(other.InputMarkerExitTimeSec),
      InputMarkerStayTimeSec(other.InputMarkerStayTimeSec),
      OutputMarkerEntryTimeSec(other.OutputMarkerEntryTimeSec),
      OutputMarkerExitTimeSec(other.OutputMarkerExitTimeSec),
      OutputMarkerStayTimeSec(other.OutputMarkerStayTimeSec),
      ActionComplete(other.ActionComplete) {}

void CEntityProcessorBase::Awake() { CJobBase::Awake(); }

void CEntityProcessorBase::Start() {
    CJobBase::Start();
    if (!engine::Ctx().is_playing) return;
    // Subscribing comes before the owner check, so a processor without an owner still receives
    // notices; OwnerListsKind looks the owner up each time and rejects them until one is set.
    CSOA::Subscribe(CGameSubjects::UpgradableUpgraded, this, true);
    const CEntityBase* owner = OwnerEntity.Get();
    if (owner == nullptr || FindUpgradable == nullptr) return;
    // A copy: OnUpgradableInit may touch the owner's list.
    const std::vector<int32_t> kinds = owner->GetUpgradableTypes();
    // With kinds 3 and 7 and an upgradable only for 7, OnUpgradableInit runs once.
    for (int32_t kind : kinds)
        if (CUpgradableObjectBase* upgradable = FindUpgradable(kind)) OnUpgradableInit(upgradable);
}

bool CEntityProcessorBase::OwnerListsKind(int32_t kind) const {
    const CEntityBase* owner = OwnerEntity.Get();
    if (owner == nullptr) return false;
    const std::vector<int32_t>& kinds = owner->GetUpgradableTypes();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

void CEntityProcessorBase::UpdateObserver(CObserverArgs* obj) {
    if (obj == nullptr || obj->Key != CGameSubjects::UpgradableUpgraded) return;
    // The key alone does not prove the record's type, so a record of another class under this key
    // is ignored.
    auto* args = dynamic_cast<CUpgradableObserverArgs*>(obj);
    if (args == nullptr || args->Upgradable == nullptr) return;
    if (OwnerListsKind(args->ItemType)) OnUpgradableUpgraded(args->Upgradable);
}

void CEntityProcessorBase::ProcessInputMarkerEnter(CMarkerBase*, engine::SceneObject*) {
    InputMarkerEntryTimeSec = GameNow();
}

void CEntityProcessorBase::ProcessInputMarkerStay(CMarkerBase*, engine::SceneObject*) {
    // Subtracting in double before narrowing keeps short stays precise late in a long run: entry
    // at 12.0 and now 14.5 stores 2.5. The marker and object are ignored, so a new entry through
    // any input marker restarts the count.
    InputMarkerStayTimeSec = static_cast<float>(GameNow() - InputMarkerEntryTimeSec);
}

void CEntityProcessorBase::ProcessInputMarkerExit(CMarkerBase*, engine::SceneObject*) {
    // The stay time is left alone, so the last measured stay can still be read after the exit.
    InputMarkerExitTimeSec = GameNow();
}

void CEntityProcessorBase::ProcessOutputMarkerEnter(CMarkerBase*, engine::SceneObject*) {
    OutputMarkerEntryTimeSec = GameNow();
}

void CEntityProcessorBase::ProcessOutputMarkerStay(CMarkerBase*, engine::SceneObject*) {
    OutputMarkerStayTimeSec = static_cast<float>(GameNow() - OutputMarkerEntryTimeSec);
}

void CEntityProcessorBase::ProcessOutputMarkerExit(CMarkerBase*, engine::SceneObject*) {
    OutputMarkerExitTimeSec = GameNow();
}

void CEntityProcessorBase::SetOwnerEntity(CEntityBase* owner) { OwnerEntity = owner; }

CEntityBase* CEntityProcessorBase::GetOwnerEntity() const { return OwnerEntity.Get(); }
