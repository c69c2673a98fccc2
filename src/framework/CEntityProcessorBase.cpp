// The processor's upgrade routing and marker timing.
#include "framework/CEntityProcessorBase.h"

#include <algorithm>

#include "engine/context/Context.h"
#include "framework/Bus.h"
#include "framework/CEntityBase.h"

namespace {
float GameTimeNow() { return engine::Ctx().time.GetTime(); }
}  // namespace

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
    CSOA::Subscribe(CGameSubjects::UpgradableUpgraded, this, true);
    const CEntityBase* owner = OwnerEntity.Get();
    if (owner == nullptr || FindUpgradable == nullptr) return;
    // A copy: OnUpgradableInit may touch the owner's list.
    const std::vector<int32_t> kinds = owner->GetUpgradableTypes();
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
    auto* args = dynamic_cast<CUpgradableObserverArgs*>(obj);
    if (args == nullptr || args->Upgradable == nullptr) return;
    if (OwnerListsKind(args->ItemType)) OnUpgradableUpgraded(args->Upgradable);
}

void CEntityProcessorBase::ProcessInputMarkerEnter(CMarkerBase*, engine::SceneObject*) {
    InputMarkerEntryTimeSec = GameTimeNow();
}

void CEntityProcessorBase::ProcessInputMarkerStay(CMarkerBase*, engine::SceneObject*) {
    InputMarkerStayTimeSec = GameTimeNow() - InputMarkerEntryTimeSec;
}

void CEntityProcessorBase::ProcessInputMarkerExit(CMarkerBase*, engine::SceneObject*) {
    InputMarkerExitTimeSec = GameTimeNow();
}

void CEntityProcessorBase::ProcessOutputMarkerEnter(CMarkerBase*, engine::SceneObject*) {
    OutputMarkerEntryTimeSec = GameTimeNow();
}

void CEntityProcessorBase::ProcessOutputMarkerStay(CMarkerBase*, engine::SceneObject*) {
    OutputMarkerStayTimeSec = GameTimeNow() - OutputMarkerEntryTimeSec;
}

void CEntityProcessorBase::ProcessOutputMarkerExit(CMarkerBase*, engine::SceneObject*) {
    OutputMarkerExitTimeSec = GameTimeNow();
}

void CEntityProcessorBase::SetOwnerEntity(CEntityBase* owner) { OwnerEntity = owner; }

CEntityBase* CEntityProcessorBase::GetOwnerEntity() const { return OwnerEntity.Get(); }
