// The entity registry's filing, zone moves, unlock moves and queries.
#include "framework/CEntityContainer.h"

#include "framework/Bus.h"
#include "framework/CEntityUnlocker.h"

// Set here rather than in Start() because entities look for the container in their own Awake().
// With two containers, the one created last takes over.
void CEntityContainer::Awake() { Instance = this; }

void CEntityContainer::Start() { CSOA::Subscribe(CGameSubjects::UnlockableEntityRegister, this, true); }

void CEntityContainer::OnDestroy() {
    // A container that has already been replaced must not clear the pointer to its successor.
    if (Instance == this) Instance = nullptr;
}

void CEntityContainer::AddEntity(CEntityBase* entity) {
    if (entity == nullptr) return;
    const int32_t zone = entity->GetZone();
    // The whole population lies under the single key 0, whatever the zone. Adding an entity that
    // is already filed changes nothing, since the sets refuse duplicates.
    AllEntities.Add(0, entity);
    EntityByZone.Add(zone, entity);
    // The lock state is sampled once, at filing; a later unlock reaches these sets through
    // UpdateObserver().
    if (entity->GetIsLocked()) {
        LockedEntityByZone.Add(zone, entity);
    } else {
        UnlockedEntitiesByZone.Add(zone, entity);
    }
}

void CEntityContainer::NotifyZoneChanged(int32_t prev_zone, CEntityBase* entity) {
    if (entity == nullptr) return;
    // The entity already carries its new zone, so the old key has to come from the caller.
    EntityByZone.Remove(prev_zone, entity);
    if (entity->GetIsLocked()) {
        LockedEntityByZone.Remove(prev_zone, entity);
    } else {
        UnlockedEntitiesByZone.Remove(prev_zone, entity);
    }
    // Removed so that AddEntity() can file it afresh in all the sets. This puts the entity at the
    // end of the order, which affects which match FindEntity() meets first.
    AllEntities.Remove(0, entity);
    AddEntity(entity);
}

const CEntityContainer::EntitySet* CEntityContainer::GetSearchable(int32_t zone, EEntityQueryArg arg) const {
    switch (arg) {
        case EEntityQueryArg::Locked: return zone >= 0 ? LockedEntityByZone.Get(zone) : AllEntities.Get(0);
        case EEntityQueryArg::Unlocked: return zone >= 0 ? UnlockedEntitiesByZone.Get(zone) : AllEntities.Get(0);
        case EEntityQueryArg::Any: return AllEntities.Get(0);
    }
    return nullptr;
}

CEntityBase* CEntityContainer::FindEntity(int32_t zone, int32_t entity_type, EEntityQueryArg query_args) const {
    const EntitySet* set = GetSearchable(zone, query_args);
    if (set == nullptr) return nullptr;
    CEntityBase* found = nullptr;
    set->ForEachLive([&](CEntityBase& e) {
        if (e.GetEntityType() != entity_type) return true;
        // Returning false ends the walk, so the match filed earliest wins.
        found = &e;
        return false;
    });
    return found;
}

std::optional<std::vector<CEntityBase*>> CEntityContainer::FindEntities(int32_t zone, int32_t entity_type,
                                                                        EEntityQueryArg query_args) const {
    const EntitySet* set = GetSearchable(zone, query_args);
    // No set at all gives nullopt, as for a zone nothing was ever filed under. A set without a
    // match, even one emptied since, gives an empty vector.
    if (set == nullptr) return std::nullopt;
    std::vector<CEntityBase*> found;
    set->ForEachLive([&](CEntityBase& e) {
        if (e.GetEntityType() == entity_type) found.push_back(&e);
        return true;
    });
    return found;
}

CEntityBase* CEntityContainer::FindClosestEntity(int32_t zone, int32_t entity_type, EEntityQueryArg query_arg,
                                                 engine::Vec3 ref_point) const {
    const EntitySet* set = GetSearchable(zone, query_arg);
    if (set == nullptr) return nullptr;
    CEntityBase* closest = nullptr;
    float best = 0.0f;
    set->ForEachLive([&](CEntityBase& e) {
        if (e.GetEntityType() != entity_type) return true;
        // Measured from the entity's own transform, not from the place GetLocation() marks.
        const float d = engine::Distance(e.GetTransform().GetPosition(), ref_point);
        // The null test accepts the first match whatever its distance, so the initial 0 in best is
        // never compared. The strict comparison keeps the earlier entity on a tie: distances 5, 3,
        // 3 give the second.
        if (closest == nullptr || d < best) {
            closest = &e;
            best = d;
        }
        return true;
    });
    return closest;
}

CEntityBase* CEntityContainer::FindCheapestEntity(int32_t zone, int32_t entity_type, EEntityQueryArg query_arg) const {
    const EntitySet* set = GetSearchable(zone, query_arg);
    if (set == nullptr) return nullptr;
    CEntityBase* cheapest = nullptr;
    float best = 0.0f;
    set->ForEachLive([&](CEntityBase& e) {
        if (e.GetEntityType() != entity_type) return true;
        // An entity without an unlocker costs 0 and therefore beats one with a positive price;
        // among equal prices the one filed first stays.
        const float price = e.GetCostPrice();
        if (cheapest == nullptr || price < best) {
            cheapest = &e;
            best = price;
        }
        return true;
    });
    return cheapest;
}

// Three-way result for ascending order: distances 2 and 5 give -1, 5 and 2 give 1. It is not a
// std::sort predicate as it stands, since -1 and 1 both convert to true.
int CEntityContainer::EntitySorterFuncByDistance(const SEntitySorter& a, const SEntitySorter& b) {
    if (a.Distance > b.Distance) return 1;
    if (a.Distance == b.Distance) return 0;
    return -1;
}

void CEntityContainer::UpdateObserver(CObserverArgs* obj) {
    if (obj == nullptr || obj->Key != CGameSubjects::UnlockableEntityRegister) return;
    // The key alone does not prove the argument type, so a message of another class under this key
    // is ignored.
    auto* args = dynamic_cast<CUnlockableEntityObserverArgs*>(obj);
    if (args == nullptr || args->Unlocker == nullptr) return;
    std::vector<CEntityBase*> resources;
    args->Unlocker->GetResources(resources);
    for (CEntityBase* entity : resources) {
        if (entity == nullptr) continue;
        // The message itself counts as the unlock; GetIsLocked() is not asked. Repeating it does
        // no harm, because removing an absent entity and adding a present one both do nothing. The
        // sets that ignore lock state need no change.
        LockedEntityByZone.Remove(entity->GetZone(), entity);
        UnlockedEntitiesByZone.Add(entity->GetZone(), entity);
    }
}
