// The scene's template table and its lookups by enemy kind.
#include "gameplay/CProductSpecificDataContainerManager.h"

// Holds the scene's templates and answers lookups by enemy kind for callers that reach it through
// the static instance. The public getters share one search, Find, and give null both for a missing
// entry and for an unset reference. CheckEnemyEntry tells the two apart and returns the first gap
// as an error. The instance is set in Awake and cleared in OnDestroy, so lookups belong between
// the two.
void CProductSpecificDataContainerManager::VisitFields(engine::FieldVisitor& v) {
    CDataContainerManagerBase::VisitFields(v);
    v("ArcadeIdleStone", ArcadeIdleStone);
    v("ArcadeIdleBrick", ArcadeIdleBrick);
    v("ExplosionEffect", ExplosionEffect);
    v("BouncableSaw", BouncableSaw);
    v("ThrowableSaw", ThrowableSaw);
    v("Drone", Drone);
    v("DroneRangeVisual", DroneRangeVisual);
    v("DroneTargetLocationsVisual", DroneTargetLocationsVisual);
    v("CollectableMagnet", CollectableMagnet);
    v("EnemyObjectContainerEntities", EnemyObjectContainerEntities);
}

void CProductSpecificDataContainerManager::Awake() {
    // The HUD's own container (another file of the scene) holds the money icon; the arena's
    // takes the base role only with an icon of its own or when there is no other, or the
    // scattered bonus coins would have no icon to show.
    if (TextRewardForAnimatedScatteredMoney || !CDataContainerManagerBase::Instance) CDataContainerManagerBase::Awake();
    // Set even when the base role was left to another container: the two instances are separate,
    // and here the last container to wake answers.
    ProductSpecificDataContainerManagerInstance = this;
}

void CProductSpecificDataContainerManager::OnDestroy() {
    CDataContainerManagerBase::OnDestroy();
    // Clears only its own registration. If another container has woken in the meantime, that one
    // stays reachable.
    if (ProductSpecificDataContainerManagerInstance == this) ProductSpecificDataContainerManagerInstance = nullptr;
}

const CEnemyObjectContainerEntity* CProductSpecificDataContainerManager::Find(int32_t enemy_type) const {
    // With two entries of the same kind the first one wins and the later one is never returned.
    for (const CEnemyObjectContainerEntity& e : EnemyObjectContainerEntities)
        if (static_cast<int32_t>(e.EnemyType) == enemy_type) return &e;
    return nullptr;
}

engine::SceneObject* CProductSpecificDataContainerManager::GetEnemyTemplate(int32_t enemy_type) const {
    const CEnemyObjectContainerEntity* e = Find(enemy_type);
    return e ? e->EnemyTemplate.Get() : nullptr;
}

engine::SceneObject* CProductSpecificDataContainerManager::GetExplosionEffect(int32_t enemy_type) const {
    const CEnemyObjectContainerEntity* e = Find(enemy_type);
    return e ? e->ExplosionParticle.Get() : nullptr;
}

engine::SceneObject* CProductSpecificDataContainerManager::GetCollectableXPTemplate(int32_t enemy_type) const {
    const CEnemyObjectContainerEntity* e = Find(enemy_type);
    return e ? e->CollectableXP.Get() : nullptr;
}

engine::SceneObject* CProductSpecificDataContainerManager::GetTakeDamageEffect(int32_t enemy_type) const {
    const CEnemyObjectContainerEntity* e = Find(enemy_type);
    return e ? e->TakeDamageParticle.Get() : nullptr;
}

engine::Status CProductSpecificDataContainerManager::CheckEnemyEntry(int32_t enemy_type) const {
    const std::string kind(engine::EnumToName(static_cast<EEntityType>(enemy_type)));
    const std::string where = "object '" + GetSceneObject().GetName() + "': EnemyObjectContainerEntities: ";
    const CEnemyObjectContainerEntity* e = Find(enemy_type);
    if (!e) return engine::Status::Error(where + "no entry for enemy type " + kind);
    // The tests stop at the first gap: an entry lacking both particles reports TakeDamageParticle,
    // and ExplosionParticle shows up only once that is set.
    if (!e->EnemyTemplate) return engine::Status::Error(where + kind + ": EnemyTemplate is not set");
    if (!e->TakeDamageParticle) return engine::Status::Error(where + kind + ": TakeDamageParticle is not set");
    if (!e->ExplosionParticle) return engine::Status::Error(where + kind + ": ExplosionParticle is not set");
    if (!e->CollectableXP) return engine::Status::Error(where + kind + ": CollectableXP is not set");
    return engine::Status::Ok();
}
