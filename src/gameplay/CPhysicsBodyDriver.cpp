// Joystick steering of a physics-body character.
#include "gameplay/CPhysicsBodyDriver.h"

#include <cmath>

#include "app/CGameManagerBase.h"
#include "engine/core/Context.h"
#include "engine/scene/SceneObject.h"

void CPhysicsBodyDriver::Awake() {
    CJobBase::Awake();
    SpeedRamp = CRampGeneric{};
    SpeedRamp.SetRampRate(SpeedRampRate);
    SpeedRamp.Start(0.0f);
    PhysicsBodyDriver = GetSceneObject().GetComponent<CPhysicsBodyController>();
}

void CPhysicsBodyDriver::Start() {
    CJobBase::Start();
    if (CGameManagerBase* gm = CGameManagerBase::Instance) mJoystick = gm->Joystick.Get();
}

engine::Vec2 CPhysicsBodyDriver::ReadJoystick() const {
    if (const engine::Joystick* j = mJoystick.Get()) return {j->Horizontal(), j->Vertical()};
    return {0.0f, 0.0f};
}

void CPhysicsBodyDriver::PhysicsBodyMotionControl() {
    const engine::Vec2 stick = ReadJoystick();
    const float h = stick.x, v = stick.y;
    const bool held = engine::Ctx().input.GetPointer();
    float m = std::sqrt(h * h + v * v);
    if (m > 0.01f && DriveWithMaxSpeed) m = 1.0f;

    const bool driving = held && m > JoystickDeadZonePercent * 0.01f;
    float heading = LastHeadingDeg;
    if (driving) {
        heading = 90.0f - std::atan2(v, h) * engine::kRadToDeg;
        LastHeadingDeg = heading;
    }
    const float rad = heading * engine::kDegToRad;
    const engine::Vec3 dir{std::sin(rad), 0.0f, std::cos(rad)};

    JoystickSpeedCommand = std::sqrt(m);
    SpeedRamp.SetRampRate(SpeedRampRate);
    SpeedRamp.SetTargetVal(std::sqrt(m) * MaxSpeed);
    const float s = SpeedRamp.Update();

    CPhysicsBodyController* body = PhysicsBodyDriver.Get();
    if (driving && engine::Ctx().input.GetPointer()) {
        if (body) body->SetTargetVelocity(dir * s);
        if (OnDrivingCallback) OnDrivingCallback(this);
    } else {
        if (body) body->SetTargetVelocity({});
        if (OnStopedCallback) OnStopedCallback(this);
    }
}
