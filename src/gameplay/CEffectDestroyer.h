// CEffectDestroyer: sends a pooled particle effect back to the object pool once its particle
// system has finished (stopped emitting and its last particle died), however long that takes.
#pragma once

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

class CEffectDestroyer : public engine::Component {
    SA_COMPONENT(CEffectDestroyer)
public:
    /// the effect's particle system: on this object, else the first one below it
    engine::Ref<engine::ParticleSystem> mParticleSystem;

    /// Finds mParticleSystem; an effect without one is an error line naming the object, and it
    /// goes back to the pool at the first physics step.
    void Awake() override;
    /// At every physics step: no longer alive -> back to the pool with re-pooling.
    void FixedUpdate() override;
};
