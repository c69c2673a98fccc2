// The joystick steering step shared by the drivers.
#include "gameplay/CJoystickDriverBase.h"

#include <cmath>

#include "app/CGameManagerBase.h"
#include "engine/context/Context.h"

// Turns the stick and the held pointer into a heading and a ramped speed. Awake starts the ramp
// and Start fetches the joystick, so Steer, which subclasses call once per step, relies on both
// having run.
void CJoystickDriverBase::VisitFields(engine::FieldVisitor& v) {
    CJobBase::VisitFields(v);
    v("MaxSpeed", MaxSpeed);
    v("SpeedRampRate", SpeedRampRate);
    v("DriveWithMaxSpeed", DriveWithMaxSpeed);
    v("JoystickDeadZonePercent", JoystickDeadZonePercent);
}

void CJoystickDriverBase::Awake() {
    CJobBase::Awake();
    SpeedRamp = CRampGeneric{};
    SpeedRamp.SetRampRate(SpeedRampRate);
    SpeedRamp.Start(0.0f);
}

void CJoystickDriverBase::Start() {
    CJobBase::Start();
    if (CGameManagerBase* gm = CGameManagerBase::Instance) mJoystick = gm->Joystick.Get();
}

engine::Vec2 CJoystickDriverBase::ReadJoystick() const {
    if (const engine::Joystick* j = mJoystick.Get()) return {j->Horizontal(), j->Vertical()};
    return {0.0f, 0.0f};
}

SSteeringCommand CJoystickDriverBase::Steer() {
    const engine::Vec2 stick = ReadJoystick();
    const float h = stick.x, v = stick.y;
    float m = std::sqrt(h * h + v * v);
    // At the default 10 percent dead zone, a deflection of 0.02 becomes 1 here and so drives at
    // full speed.
    if (m > 0.01f && DriveWithMaxSpeed) m = 1.0f;

    SSteeringCommand c;
    c.driving = engine::Ctx().input.GetPointer() && m > JoystickDeadZonePercent * 0.01f;
    // atan2 counts from +x towards +z, the heading from +z towards +x, hence 90 minus the angle:
    // stick right (1, 0) gives 90, stick up (0, 1) gives 0.
    if (c.driving) LastHeadingDeg = 90.0f - std::atan2(v, h) * engine::kRadToDeg;
    const float rad = LastHeadingDeg * engine::kDegToRad;
    c.direction = {std::sin(rad), 0.0f, std::cos(rad)};

    // The root lifts small deflections: 0.25 asks for half of MaxSpeed.
    JoystickSpeedCommand = std::sqrt(m);
    SpeedRamp.SetRampRate(SpeedRampRate);
    SpeedRamp.SetTargetVal(JoystickSpeedCommand * MaxSpeed);
    c.speed = SpeedRamp.Update();
    return c;
}
