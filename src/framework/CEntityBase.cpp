// The entity's creation steps, zone changes, unlocker answers and marker forwarding.
#include "framework/CEntityBase.h"

#include "engine/context/Context.h"
#include "framework/CEntityContainer.h"
#include "framework/CEntityProcessorBase.h"
#include "framework/CEntityUnlocker.h"
#include "framework/CMarkerBase.h"

// Links an entity to its surroundings at creation and relays between them afterwards. Awake files
// the entity with the container and collects its processor and markers. From then on zone changes
// go to the container, lock and cost queries to the unlocker, and marker contacts to the
// processor. The links are Refs, read afresh at each use, so a destroyed target reads as null. The
// copy constructor leaves out the processor, the markers and IsZoneInit because Awake fills them
// for each object.
CEntityBase::CEntityBase(const CEntityBase& other)
    : engine::Component(other),
      EntityTypeRaw(other.EntityTypeRaw),
      EntityLocation(other.EntityLocation),
      Zone(other.Zone),
      EntityUnlocker(other.EntityUnlocker) {}

void CEntityBase::VisitFields(engine::FieldVisitor& v) {
    v("EntityLocation", EntityLocation);
    v("Zone", Zone);
    v("EntityUnlocker", EntityUnlocker);
}

void CEntityBase::Awake() {
    SetEntityId();
    IsZoneInit = true;
    SetUpgradableId();

    engine::SceneObject& self = GetSceneObject();
    EntityProcessor = self.GetComponent<CEntityProcessorBase>();

    // AddEntity files by zone and lock state, so Zone and EntityUnlocker need their values by now.
    // Without a container only the error is logged; the processor and markers below are still
    // linked.
    if (CEntityContainer::Instance != nullptr) {
        CEntityContainer::Instance->AddEntity(this);
    } else {
        engine::Ctx().log.Error("CEntityBase: no CEntityContainer in the scene, entity '" + self.GetName() +
                                "' is not registered");
    }

    // The processor's Start reads this owner to find its upgrade kinds, and skips that step while
    // the owner is null.
    if (CEntityProcessorBase* processor = EntityProcessor.Get()) processor->SetOwnerEntity(this);

    // Markers sit on the entity's direct children; deeper ones belong to nested entities.
    std::vector<CMarkerBase*> markers;
    self.GetComponentsInChildren(markers);
    for (CMarkerBase* marker : markers) {
        // The parent must be this very object, so a marker on a grandchild is skipped, and so is
        // one on the entity's own object.
        if (marker->GetSceneObject().GetTransform().GetParent() != &self) continue;
        marker->SetOwnerEntity(this);
        // A marker that reports both roles is listed as input only; one that reports neither gets
        // its owner but no index. List order is the order found, which GetInputMarker and
        // GetOutputMarker count from 0.
        if (marker->GetIsInputMarker()) {
            InputMarkers.emplace_back(marker);
        } else if (marker->GetIsOutputMarker()) {
            OutputMarkers.emplace_back(marker);
        }
    }
}

engine::Transform* CEntityBase::GetLocation() const {
    engine::SceneObject* location = EntityLocation.Get();
    return location != nullptr ? &location->GetTransform() : nullptr;
}

CEntityProcessorBase* CEntityBase::GetEntityProcessor() const { return EntityProcessor.Get(); }

// A negative index becomes a huge size_t, so -1 throws just like an index past the end. A
// destroyed marker keeps its slot and yields null.
CMarkerBase* CEntityBase::GetInputMarker(int no) const { return InputMarkers.at(static_cast<size_t>(no)).Get(); }

CMarkerBase* CEntityBase::GetOutputMarker(int no) const { return OutputMarkers.at(static_cast<size_t>(no)).Get(); }

void CEntityBase::SetZone(int32_t val) {
    const int32_t prev = Zone;
    Zone = val;
    // Zone already holds the new value here, so the old one travels separately: going from 2 to 5
    // reports prev_zone 2 while GetZone() gives 5. Setting 5 again reports nothing.
    if (val != prev && IsZoneInit) HandleZoneChange(prev);
    IsZoneInit = true;
}

void CEntityBase::HandleZoneChange(int32_t prev_zone) {
    if (CEntityContainer::Instance != nullptr) CEntityContainer::Instance->NotifyZoneChanged(prev_zone, this);
    OnZoneChanged(prev_zone);
}

void CEntityBase::SetResourceUnlocker(CEntityUnlocker* val) { EntityUnlocker = val; }

CEntityUnlocker* CEntityBase::GetResourceUnlocker() const { return EntityUnlocker.Get(); }

// A destroyed unlocker counts as none, so the entity then reads as unlocked and both costs as 0.
bool CEntityBase::GetIsLocked() const {
    const CEntityUnlocker* unlocker = EntityUnlocker.Get();
    return unlocker != nullptr && unlocker->GetIsLocked();
}

float CEntityBase::GetCostPrice() const {
    const CEntityUnlocker* unlocker = EntityUnlocker.Get();
    return unlocker != nullptr ? unlocker->GetInitialUnlockCost() : 0.0f;
}

int32_t CEntityBase::GetCurrentCost() const {
    const CEntityUnlocker* unlocker = EntityUnlocker.Get();
    return unlocker != nullptr ? unlocker->GetCurrentUnlockCost() : 0;
}

// EntityProcessor is looked up once, in Awake; with none found, or once it is destroyed, contacts
// are dropped silently.
void CEntityBase::OnInputMarkerEnter(CMarkerBase* marker, engine::SceneObject* game_object) {
    if (CEntityProcessorBase* p = EntityProcessor.Get()) p->ProcessInputMarkerEnter(marker, game_object);
}

void CEntityBase::OnInputMarkerExit(CMarkerBase* marker, engine::SceneObject* game_object) {
    if (CEntityProcessorBase* p = EntityProcessor.Get()) p->ProcessInputMarkerExit(marker, game_object);
}

void CEntityBase::OnInputMarkerStay(CMarkerBase* marker, engine::SceneObject* game_object) {
    if (CEntityProcessorBase* p = EntityProcessor.Get()) p->ProcessInputMarkerStay(marker, game_object);
}

void CEntityBase::OnOutputMarkerEnter(CMarkerBase* marker, engine::SceneObject* game_object) {
    if (CEntityProcessorBase* p = EntityProcessor.Get()) p->ProcessOutputMarkerEnter(marker, game_object);
}

void CEntityBase::OnOutputMarkerExit(CMarkerBase* marker, engine::SceneObject* game_object) {
    if (CEntityProcessorBase* p = EntityProcessor.Get()) p->ProcessOutputMarkerExit(marker, game_object);
}

void CEntityBase::OnOutputMarkerStay(CMarkerBase* marker, engine::SceneObject* game_object) {
    if (CEntityProcessorBase* p = EntityProcessor.Get()) p->ProcessOutputMarkerStay(marker, game_object);
}
