// Joystick steering of a physics-body character.
#include "gameplay/CPhysicsBodyDriver.h"

#include "engine/scene/SceneObject.h"

// Turns each step's steering command into a target velocity for the body controller, looked up
// here on the same object, and then reports the outcome through the optional callbacks.
void CPhysicsBodyDriver::Awake() {
    CJoystickDriverBase::Awake();
    PhysicsBodyDriver = GetSceneObject().GetComponent<CPhysicsBodyController>();
}

void CPhysicsBodyDriver::PhysicsBodyMotionControl() {
    const SSteeringCommand c = Steer();
    CPhysicsBodyController* body = PhysicsBodyDriver.Get();
    if (c.driving) {
        if (body) body->SetTargetVelocity(c.direction * c.speed);
        if (OnDrivingCallback) OnDrivingCallback(this);
    } else {
        // Replaces the last driving velocity on each idle step.
        if (body) body->SetTargetVelocity({});
        if (OnStopedCallback) OnStopedCallback(this);
    }
}
