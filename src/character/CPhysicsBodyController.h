// CPhysicsBodyController: a character moved by its rigid body; at every physics step the body's
// horizontal velocity is set to the target velocity a driver writes, the vertical one is left
// to gravity and contacts.
#pragma once

#include "engine/math/Math.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

class CPhysicsBodyController : public engine::Component {
    SA_COMPONENT(CPhysicsBodyController)
public:
    /// m/s, world space; only x and z are applied
    engine::Vec3 TargetVelocity{};
    /// the rigid body on the same object, found at creation
    engine::Ref<engine::Rigidbody> mPhysicsBody;

    void Awake() override { mPhysicsBody = GetSceneObject().GetComponent<engine::Rigidbody>(); }
    void FixedUpdate() override;
    void SetTargetVelocity(engine::Vec3 velocity) { TargetVelocity = velocity; }
    engine::Vec3 GetTargetVelocity() const { return TargetVelocity; }
};
