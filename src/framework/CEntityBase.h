// CEntityBase: the component that says what an actor of the level is (type, zone, the upgrade
// kinds that concern it, locked or not) and hands its work to the processor on its object.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

class CEntityProcessorBase;
class CEntityUnlocker;
class CMarkerBase;

/// Abstract: subclasses add SA_COMPONENT and fill EntityTypeRaw and UpgradableTypeRaw in
/// SetEntityId / SetUpgradableId. At creation the entity registers with
/// CEntityContainer::Instance, so the container's object is created before any entity.
class CEntityBase : public engine::Component {
public:
    CEntityBase() = default;
    /// A copy keeps the authored fields and gathers its processor and markers afresh at its
    /// own creation.
    CEntityBase(const CEntityBase& other);
    ~CEntityBase() override = default;

    /// Zone, EntityLocation, EntityUnlocker.
    void VisitFields(engine::FieldVisitor& v) override;

    // ---- virtual operations, in slot order ------------------------------------------------

    /// Ids, processor, registration with the container, markers (see the .cpp for the order).
    void Awake() override;
    virtual void SetEntityId() = 0;
    virtual void SetUpgradableId() = 0;
    /// When first enabled; nothing in the base.
    void Start() override {}
    /// After the container re-filed the entity under its new zone; nothing in the base.
    virtual void OnZoneChanged(int32_t /*prev_zone*/) {}

    // ---- queries ---------------------------------------------------------------------------

    int32_t GetEntityType() const { return EntityTypeRaw; }
    const std::vector<int32_t>& GetUpgradableTypes() const { return UpgradableTypeRaw; }
    /// the transform that marks where the entity is for others, or null when none is set
    engine::Transform* GetLocation() const;
    /// the processor on the same object, or null
    CEntityProcessorBase* GetEntityProcessor() const;
    int32_t GetZone() const { return Zone; }
    /// The marker at that index; an index outside the list throws std::out_of_range.
    CMarkerBase* GetInputMarker(int no) const;
    CMarkerBase* GetOutputMarker(int no) const;

    /// Stores `val`; once the entity was created, a different zone re-files it
    /// (HandleZoneChange). Marks the zone as initialised either way.
    void SetZone(int32_t val);
    /// Tells the container, then OnZoneChanged(prev_zone).
    void HandleZoneChange(int32_t prev_zone);

    void SetResourceUnlocker(CEntityUnlocker* val);
    CEntityUnlocker* GetResourceUnlocker() const;
    /// true only with an unlocker that reports itself locked
    bool GetIsLocked() const;
    bool GetIsUnlocked() const { return !GetIsLocked(); }
    /// the unlocker's initial unlock cost; 0 without an unlocker
    float GetCostPrice() const;
    /// the unlocker's current unlock cost; 0 without an unlocker
    int32_t GetCurrentCost() const;

    // ---- marker contacts, forwarded to the processor when there is one --------------------

    void OnInputMarkerEnter(CMarkerBase* marker, engine::SceneObject* game_object);
    void OnInputMarkerExit(CMarkerBase* marker, engine::SceneObject* game_object);
    void OnInputMarkerStay(CMarkerBase* marker, engine::SceneObject* game_object);
    void OnOutputMarkerEnter(CMarkerBase* marker, engine::SceneObject* game_object);
    void OnOutputMarkerExit(CMarkerBase* marker, engine::SceneObject* game_object);
    void OnOutputMarkerStay(CMarkerBase* marker, engine::SceneObject* game_object);

    // ---- fields ----------------------------------------------------------------------------

    engine::Ref<CEntityProcessorBase> EntityProcessor;
    /// an EEntityType value in this game
    int32_t EntityTypeRaw = 0;
    /// EUpgradeItemType values whose upgrades concern this entity
    std::vector<int32_t> UpgradableTypeRaw;
    /// set per scene; the object whose transform marks the entity's place
    engine::Ref<engine::SceneObject> EntityLocation;
    /// set per scene; 0 by default
    int32_t Zone = 0;
    engine::Ref<CEntityUnlocker> EntityUnlocker;
    std::vector<engine::Ref<CMarkerBase>> InputMarkers;
    std::vector<engine::Ref<CMarkerBase>> OutputMarkers;
    /// false until creation ran; zone changes before that are not reported
    bool IsZoneInit = false;
};
