// The target-velocity follower of a physics-body character.
#include "character/CPhysicsBodyController.h"

#include "engine/scene/SceneObject.h"

// Replaces x and z but keeps the body's current y velocity; a missing or kinematic body is
// skipped.
void CPhysicsBodyController::FixedUpdate() {
    engine::Rigidbody* body = mPhysicsBody.Get();
    if (!body || body->is_kinematic) return;
    const engine::Vec3 v = body->GetVelocity();
    body->SetVelocity({TargetVelocity.x, v.y, TargetVelocity.z});
}
