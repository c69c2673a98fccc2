// CCollectableDropManager: drops the single magnet pickup of a level once the saw reaches
// MagnetDropLevel.
#pragma once

#include <cstdint>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

class CExperience;

/// A scene component. The level it reads is the arena level processor's CurrentLevel; a scene
/// without one reads the saw's own: Experience, or the CExperience of the object tagged
/// "MainPlayer" found at start. The magnet template is CollectableMagnet, or the data
/// container's when unset. It drops MagnetDropDistance from the saw at a random bearing, within
/// reach: where the pool's copy stands is wherever the pool happens to be.
class CCollectableDropManager : public engine::Component {
    SA_COMPONENT(CCollectableDropManager)
public:
    /// the level from which the magnet drops
    int32_t MagnetDropLevel = 5;
    /// game seconds between drops (only one drops per level: nothing clears MagnetDropped)
    float WaitDurationAfterMagnetDropped = 60.0f;
    bool MagnetDropped = false;
    /// game time of the last drop, seconds
    double RefTime = -3.4028235e38;
    /// the magnet pickup's template; the data container's CollectableMagnet when unset
    engine::Ref<engine::SceneObject> CollectableMagnet;
    /// metres from the saw where the magnet lands
    float MagnetDropDistance = 4.0f;
    /// where the level is read without a level processor; found at start when not set
    engine::Ref<CExperience> Experience;
    /// the magnet that dropped, or none
    engine::Ref<engine::SceneObject> DroppedMagnet;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    /// the level the drop waits for: the level processor's, else the saw's; 0 when neither
    int32_t CurrentLevel() const;

    /// A point on the ring of radius `distance` around `target`, at a random whole bearing in
    /// [0, 360] degrees (nothing in this game calls it).
    engine::Vec3 GetRandomPointOnCircle(engine::Vec3 target, float distance) const;
};
