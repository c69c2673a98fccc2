// CProductSpecificDataContainerManager: the scene's table of gameplay templates (effects,
// ability templates, and per kind of enemy its template, hit and death effects and XP pickup).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Status.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "framework/EEntityType.h"
#include "ui/RewardAnimations.h"

/// One kind of enemy and the templates it needs (edited per scene).
struct CEnemyObjectContainerEntity {
    static constexpr std::string_view kTypeName = "CEnemyObjectContainerEntity";

    EEntityType EnemyType = EEntityType::Zombie;
    engine::Ref<engine::SceneObject> EnemyTemplate;
    engine::Ref<engine::SceneObject> TakeDamageParticle;
    engine::Ref<engine::SceneObject> ExplosionParticle;
    engine::Ref<engine::SceneObject> CollectableXP;

    template <class V>
    void VisitFields(V& v) {
        v("EnemyType", EnemyType);
        v("EnemyTemplate", EnemyTemplate);
        v("TakeDamageParticle", TakeDamageParticle);
        v("ExplosionParticle", ExplosionParticle);
        v("CollectableXP", CollectableXP);
    }
};

class CProductSpecificDataContainerManager : public CDataContainerManagerBase {
    SA_COMPONENT(CProductSpecificDataContainerManager)
public:
    static inline CProductSpecificDataContainerManager* ProductSpecificDataContainerManagerInstance = nullptr;

    engine::Ref<engine::SceneObject> ArcadeIdleStone;
    engine::Ref<engine::SceneObject> ArcadeIdleBrick;
    engine::Ref<engine::SceneObject> ExplosionEffect;
    engine::Ref<engine::SceneObject> BouncableSaw;
    engine::Ref<engine::SceneObject> ThrowableSaw;
    engine::Ref<engine::SceneObject> Drone;
    engine::Ref<engine::SceneObject> DroneRangeVisual;
    engine::Ref<engine::SceneObject> DroneTargetLocationsVisual;
    engine::Ref<engine::SceneObject> CollectableMagnet;
    std::vector<CEnemyObjectContainerEntity> EnemyObjectContainerEntities;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

    /// Each scans the table in order; null when no entry has the kind.
    engine::SceneObject* GetEnemyTemplate(int32_t enemy_type) const;
    engine::SceneObject* GetExplosionEffect(int32_t enemy_type) const;
    engine::SceneObject* GetCollectableXPTemplate(int32_t enemy_type) const;
    engine::SceneObject* GetTakeDamageEffect(int32_t enemy_type) const;

    /// A kind the waves use needs a complete entry: the error names the kind and what is missing.
    [[nodiscard]] engine::Status CheckEnemyEntry(int32_t enemy_type) const;

private:
    const CEnemyObjectContainerEntity* Find(int32_t enemy_type) const;
};
