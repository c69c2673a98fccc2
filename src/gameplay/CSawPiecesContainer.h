// CSawPiecesContainer: the saw blade's fragments, carried still and hidden under the saw until
// the explosion detaches them and hands them to the physics world.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

class CSawPiecesContainer : public engine::Component {
    SA_COMPONENT(CSawPiecesContainer)
public:
    /// the bodies at and below this object
    std::vector<engine::Ref<engine::Rigidbody>> Pieces;

    CSawPiecesContainer() = default;
    /// A copy gathers its own pieces (the source's would name the source's bodies).
    CSawPiecesContainer(const CSawPiecesContainer& other) : engine::Component(other) {}

    void Awake() override { Init(); }
    /// Gathers the pieces (inactive ones too) once; the saw calls it before hiding the container,
    /// which would keep this component from waking.
    void Init();
    /// shows or hides every piece's object
    void SetActive(bool is_active);
    /// detaches the container from the saw, shows the pieces and frees them (ActivatePhysics(true))
    void Activate();
    /// every piece: detached from its parent when activating; kinematic := !is_active,
    /// gravity := is_active
    void ActivatePhysics(bool is_active);
    /// the engine's explosion force (newtons, falling off to 0 at `radius` metres) on every piece
    void AddExplosionForce(float force, engine::Vec3 center, float radius);

private:
    bool initialised_ = false;
};
