// CJoystickDriverBase: the joystick steering the saw's nav-mesh driver and the physics-body
// driver share: the dead zone, the full-deflection option, the heading and the ramped speed.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/ui/Joystick.h"
#include "framework/CJobBase.h"
#include "util/Ramps.h"

/// What one steering step asks of the character.
struct SSteeringCommand {
    /// the pointer is held and the deflection is past the dead zone
    bool driving = false;
    /// unit, on the xz plane, along the heading (the last one while not driving)
    engine::Vec3 direction;
    /// m/s: the speed ramp's value, heading for sqrt(deflection) * MaxSpeed
    float speed = 0.0f;
};

/// Abstract: subclasses add SA_COMPONENT and apply Steer()'s command to what moves them.
class CJoystickDriverBase : public CJobBase {
public:
    /// m/s; the saw's Speed upgrade overwrites it
    float MaxSpeed = 5.0f;
    /// m/s per game second
    float SpeedRampRate = 20.0f;
    /// any deflection past 0.01 counts as full deflection
    bool DriveWithMaxSpeed = true;
    /// percent of full deflection that must be exceeded to drive
    float JoystickDeadZonePercent = 10.0f;
    /// degrees: 0 = +z, 90 = +x
    float LastHeadingDeg = 0.0f;
    engine::Ref<engine::Joystick> mJoystick;
    /// 0..1, fraction of MaxSpeed
    float JoystickSpeedCommand = 0.0f;
    CRampGeneric SpeedRamp;

    void VisitFields(engine::FieldVisitor& v) override;
    /// builds the speed ramp
    void Awake() override;
    /// the job's load, then mJoystick from the game manager
    void Start() override;
    /// the deflection the driver reads: the joystick widget's, or (0, 0) without one
    engine::Vec2 ReadJoystick() const;

protected:
    /// One steering step: reads the stick and the pointer, keeps the heading while driving and
    /// steps the speed ramp.
    SSteeringCommand Steer();
};
