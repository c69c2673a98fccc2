// CPhysicsBodyDriver: the joystick steering of a character moved by a rigid body: the stick's
// deflection (dead zone, full-deflection option, speed ramp) becomes the target velocity of the
// CPhysicsBodyController on the same object. The saw drives over the nav-mesh instead.
#pragma once

#include <functional>

#include "character/CPhysicsBodyController.h"
#include "engine/core/FieldVisitor.h"
#include "engine/math/Math.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Joystick.h"
#include "framework/CJobBase.h"
#include "util/Ramps.h"

class CPhysicsBodyDriver : public CJobBase {
    SA_COMPONENT(CPhysicsBodyDriver)
public:
    /// m/s
    float MaxSpeed = 5.0f;
    /// m/s per game second
    float SpeedRampRate = 20.0f;
    /// any deflection past 0.01 counts as full deflection
    bool DriveWithMaxSpeed = true;
    /// percent of full deflection that must be exceeded to drive
    float JoystickDeadZonePercent = 10.0f;
    engine::Ref<CPhysicsBodyController> PhysicsBodyDriver;
    /// degrees: 0 = +z, 90 = +x
    float LastHeadingDeg = 0.0f;
    engine::Ref<engine::Joystick> mJoystick;
    /// 0..1, fraction of MaxSpeed
    float JoystickSpeedCommand = 0.0f;
    CRampGeneric SpeedRamp;
    std::function<void(CPhysicsBodyDriver*)> OnDrivingCallback;
    std::function<void(CPhysicsBodyDriver*)> OnStopedCallback;

    void VisitFields(engine::FieldVisitor& v) override {
        CJobBase::VisitFields(v);
        v("MaxSpeed", MaxSpeed);
        v("SpeedRampRate", SpeedRampRate);
        v("DriveWithMaxSpeed", DriveWithMaxSpeed);
        v("JoystickDeadZonePercent", JoystickDeadZonePercent);
    }
    /// builds the ramp and finds PhysicsBodyDriver
    void Awake() override;
    /// the job's load, then mJoystick from the game manager
    void Start() override;
    void OnUpdate() override { PhysicsBodyMotionControl(); }

    /// One steering step: the controller's target velocity := heading direction * ramped speed
    /// while driving with the pointer held, else zero.
    void PhysicsBodyMotionControl();
    /// the deflection the driver reads: the joystick widget's, or (0, 0) without one
    engine::Vec2 ReadJoystick() const;
};
