// CCollectableDropManager: drops the single magnet pickup of a level once the saw reaches
// MagnetDropLevel.
#pragma once

#include <cstdint>

#include "engine/core/FieldVisitor.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

class CExperience;

/// A scene component. The level it reads is the saw's (the arena level processor mirrors it):
/// Experience, or the CExperience of the object tagged "MainPlayer" found at start. The magnet
/// template is CollectableMagnet; it is taken from the pool where the pool's copy stands.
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
    /// the magnet pickup's template
    engine::Ref<engine::SceneObject> CollectableMagnet;
    /// where the level is read; found at start when not set
    engine::Ref<CExperience> Experience;
    /// the magnet that dropped, or none
    engine::Ref<engine::SceneObject> DroppedMagnet;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    /// A point on the ring of radius `distance` around `target`, at a random whole bearing in
    /// [0, 360] degrees (nothing in this game calls it).
    engine::Vec3 GetRandomPointOnCircle(engine::Vec3 target, float distance) const;
};
