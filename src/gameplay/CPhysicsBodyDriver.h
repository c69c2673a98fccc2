// CPhysicsBodyDriver: the joystick steering of a character moved by a rigid body: the stick's
// deflection (dead zone, full-deflection option, speed ramp) becomes the target velocity of the
// CPhysicsBodyController on the same object. The saw drives over the nav-mesh instead.
#pragma once

#include <functional>

#include "character/CPhysicsBodyController.h"
#include "engine/scene/Ref.h"
#include "gameplay/CJoystickDriverBase.h"

class CPhysicsBodyDriver : public CJoystickDriverBase {
    SA_COMPONENT(CPhysicsBodyDriver)
public:
    engine::Ref<CPhysicsBodyController> PhysicsBodyDriver;
    std::function<void(CPhysicsBodyDriver*)> OnDrivingCallback;
    std::function<void(CPhysicsBodyDriver*)> OnStopedCallback;

    /// the speed ramp, then PhysicsBodyDriver on this object
    void Awake() override;
    void OnUpdate() override { PhysicsBodyMotionControl(); }

    /// One steering step: the controller's target velocity := heading direction * ramped speed
    /// while driving with the pointer held, else zero.
    void PhysicsBodyMotionControl();
};
