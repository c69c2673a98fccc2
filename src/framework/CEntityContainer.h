// CEntityContainer: the scene's registry of entities by zone and lock state, and the queries
// by entity type that gameplay asks of it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "framework/CDictionaryOfCollection.h"
#include "framework/CEntityBase.h"
#include "framework/CSubject.h"
#include "framework/EEntityType.h"

/// One entity and its distance from a reference point, for sorting by distance.
struct SEntitySorter {
    CEntityBase* Resource = nullptr;
    /// world units, >= 0
    float Distance = 0.0f;
};

/// One per scene, created before any entity (entities register at their creation). Entities
/// are never removed; a destroyed one is skipped by every query. Queries with a zone below 0
/// search every zone; `Any` always does.
class CEntityContainer : public engine::Component, public IObserver {
    SA_COMPONENT(CEntityContainer)
public:
    using EntitySet = CComponentSet<CEntityBase>;

    CEntityContainer() = default;
    /// A copy starts empty: entities register with the container of their scene.
    CEntityContainer(const CEntityContainer& other) : engine::Component(other), IObserver(other) {}

    /// the container of the latest scene; null before the first one and after it is destroyed
    static inline CEntityContainer* Instance = nullptr;

    /// Becomes Instance.
    void Awake() override;
    /// Subscribes to UnlockableEntityRegister (scene-bound).
    void Start() override;
    void OnDestroy() override;

    /// Files the entity under key 0 of AllEntities, under its zone in EntityByZone and in the
    /// locked or unlocked sets by GetIsLocked().
    void AddEntity(CEntityBase* entity);
    /// Takes the entity out of its previous zone's sets (the lock set chosen by its current
    /// state) and out of AllEntities, then files it again.
    void NotifyZoneChanged(int32_t prev_zone, CEntityBase* entity);

    /// Locked / Unlocked: that zone's set when zone >= 0, else every entity; Any: every
    /// entity; another value: null. Null also when nothing was filed there yet.
    const EntitySet* GetSearchable(int32_t zone, EEntityQueryArg arg) const;
    /// the first entity of the type in the searchable set, or null
    CEntityBase* FindEntity(int32_t zone, int32_t entity_type, EEntityQueryArg query_args) const;
    /// every entity of the type (empty when none); nullopt when there is no searchable set
    std::optional<std::vector<CEntityBase*>> FindEntities(int32_t zone, int32_t entity_type,
                                                          EEntityQueryArg query_args) const;
    /// the entity of the type whose object is nearest to `ref_point` (3D); the first met wins a
    /// tie; null when none
    CEntityBase* FindClosestEntity(int32_t zone, int32_t entity_type, EEntityQueryArg query_arg,
                                   engine::Vec3 ref_point) const;
    /// the entity of the type with the smallest GetCostPrice(); the first met wins a tie
    CEntityBase* FindCheapestEntity(int32_t zone, int32_t entity_type, EEntityQueryArg query_arg) const;

    CEntityBase* FindEntity(int32_t zone, EEntityType entity_type, EEntityQueryArg query_args) const {
        return FindEntity(zone, static_cast<int32_t>(entity_type), query_args);
    }
    std::optional<std::vector<CEntityBase*>> FindEntities(int32_t zone, EEntityType entity_type,
                                                          EEntityQueryArg query_args) const {
        return FindEntities(zone, static_cast<int32_t>(entity_type), query_args);
    }
    CEntityBase* FindClosestEntity(int32_t zone, EEntityType entity_type, EEntityQueryArg query_arg,
                                   engine::Vec3 ref_point) const {
        return FindClosestEntity(zone, static_cast<int32_t>(entity_type), query_arg, ref_point);
    }
    CEntityBase* FindCheapestEntity(int32_t zone, EEntityType entity_type, EEntityQueryArg query_arg) const {
        return FindCheapestEntity(zone, static_cast<int32_t>(entity_type), query_arg);
    }

    /// 1 when a is farther than b, 0 when equally far, -1 when nearer.
    static int EntitySorterFuncByDistance(const SEntitySorter& a, const SEntitySorter& b);

    /// UnlockableEntityRegister: the unlocker's resources move from the locked to the
    /// unlocked set of their zone. Other keys are ignored.
    void UpdateObserver(CObserverArgs* obj) override;

    CDictionaryOfCollection<CEntityBase> AllEntities;
    CDictionaryOfCollection<CEntityBase> EntityByZone;
    CDictionaryOfCollection<CEntityBase> LockedEntityByZone;
    CDictionaryOfCollection<CEntityBase> UnlockedEntitiesByZone;
};
