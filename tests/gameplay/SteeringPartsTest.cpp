// The small steering parts: the physics-body driver (deflection to target velocity through the
// dead zone, the full-deflection option and the speed ramp), the start hint that hides at the
// first touch with its hand kept upright, and constant-velocity movement on game time.
#include <gtest/gtest.h>

#include <cmath>

#include "ArenaTestSupport.h"
#include "character/CPhysicsBodyController.h"
#include "engine/ui/Joystick.h"
#include "gameplay/CEightJoyistick.h"
#include "gameplay/CPhysicsBodyDriver.h"
#include "gameplay/Movement.h"

using namespace arena_test;

namespace {

class PhysicsBodyDriverTest : public ArenaFixture {
protected:
    // The character is switched on once its body, controller and driver are all present. The
    // joystick is assigned afterwards, before the first frame is run.
    void SetUp() override {
        ArenaFixture::SetUp();
        joystick = &Scene().CreateObject("Joystick").AddComponent<engine::Joystick>();
        engine::SceneObject& character = Inactive("Character");
        body = &character.AddComponent<engine::Rigidbody>();
        // There is no floor in this scene; without this the body would fall while the tests
        // measure its motion in the plane.
        body->use_gravity = false;
        controller = &character.AddComponent<CPhysicsBodyController>();
        driver = &character.AddComponent<CPhysicsBodyDriver>();
        character.SetActive(true);
        driver->mJoystick = joystick;
        this->character = &character;
    }
    /// Frames with the stick at `stick` and the pointer held (or not), the driver stepped by the
    /// job runner (its default: no host steps it).
    void Drive(engine::Vec2 stick, bool held, float seconds) {
        // Deflection and touch are set separately, which allows the case of a deflected stick
        // without a touch.
        ctx.input.SetJoystickOverride(stick);
        if (held) ctx.input.PointerDown({10, 10});
        else ctx.input.PointerUp();
        Seconds(seconds);
    }
    engine::Vec3 Target() const { return controller->GetTargetVelocity(); }

    engine::Joystick* joystick = nullptr;
    engine::Rigidbody* body = nullptr;
    CPhysicsBodyController* controller = nullptr;
    CPhysicsBodyDriver* driver = nullptr;
    engine::SceneObject* character = nullptr;
};

TEST_F(PhysicsBodyDriverTest, TheDeflectionBecomesTheTargetVelocityThroughTheDeadZoneAndTheFullDeflectionOption) {
    struct Case {
        const char* name;
        engine::Vec2 stick;
        bool full;
        bool held;
        engine::Vec3 velocity;  // after the ramp has settled, MaxSpeed 5
        float heading;
    };
    // The speed follows the square root of the deflection: 0.5 gives about 0.707 of the maximum 5,
    // or 3.54 m/s.
    const float half = std::sqrt(0.5f) * 5.0f;
    // The rows share one driver and their order matters, because the heading carries over. The
    // last two rows expect the -90 left by the row that steers left, even when the stick points up
    // without a touch.
    for (Case c : {Case{"small deflection counts as full", {0.05f, 0}, true, true, {5, 0, 0}, 90},
                   Case{"small deflection inside the dead zone", {0.05f, 0}, false, true, {0, 0, 0}, 90},
                   Case{"half deflection without full", {0.5f, 0}, false, true, {half, 0, 0}, 90},
                   Case{"stick down", {0, -1}, true, true, {0, 0, -5}, 180},
                   Case{"stick left", {-1, 0}, true, true, {-5, 0, 0}, -90},
                   Case{"released keeps the heading", {0, 0}, true, false, {0, 0, 0}, -90},
                   Case{"deflected without a touch", {0, 1}, true, false, {0, 0, 0}, -90}}) {
        driver->DriveWithMaxSpeed = c.full;
        // One second is well beyond the quarter second the ramp needs for 5 m/s, so each row sees
        // a settled speed.
        Drive(c.stick, c.held, 1.0f);
        const engine::Vec3 v = Target();
        EXPECT_NEAR(v.x, c.velocity.x, 1e-3f) << c.name;
        EXPECT_NEAR(v.y, 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(v.z, c.velocity.z, 1e-3f) << c.name;
        EXPECT_NEAR(driver->LastHeadingDeg, c.heading, 1e-3f) << c.name;
        // The body follows the target in the plane.
        EXPECT_NEAR(body->GetVelocity().x, c.velocity.x, 1e-2f) << c.name;
        EXPECT_NEAR(body->GetVelocity().z, c.velocity.z, 1e-2f) << c.name;
    }
}

TEST_F(PhysicsBodyDriverTest, FromStandstillTheSpeedRampsAtItsRateAndDrivingCallsTheCallbacks) {
    int driving = 0, stopped = 0;
    driver->OnDrivingCallback = [&](CPhysicsBodyDriver*) { ++driving; };
    driver->OnStopedCallback = [&](CPhysicsBodyDriver*) { ++stopped; };
    Drive({0, 0}, false, 0.5f);
    EXPECT_EQ(driving, 0);
    EXPECT_GT(stopped, 0);
    Drive({1, 0}, true, 0.1f);
    // 20 times 0.1 s gives 2 m/s. The tolerance of 0.45 leaves room for one frame more or less,
    // which is 0.4 m/s at 0.02 s a frame.
    EXPECT_NEAR(Target().x, 2.0f, 0.45f) << "20 m/s per second for 0.1 s";
    Drive({1, 0}, true, 0.2f);
    EXPECT_NEAR(Target().x, 5.0f, 1e-3f) << "5 m/s within 0.25 s, then held";
    // The callback comes once per driven frame: 0.1 s and 0.2 s make 15 frames of 0.02 s. It is
    // counted here, before the next drive adds more.
    EXPECT_EQ(driving, 15);
    // Taken after the ramp has finished, so the distance below is covered at constant speed.
    const float x = character->GetTransform().GetPosition().x;
    Drive({1, 0}, true, 1.0f);
    EXPECT_NEAR(character->GetTransform().GetPosition().x - x, 5.0f, 0.2f) << "one second at 5 m/s";
}

class StartHintTest : public ArenaFixture {};

TEST_F(StartHintTest, TheHintHidesAtTheFirstTouchAndItsHandStaysUpright) {
    engine::SceneObject& hint = Inactive("Hint");
    engine::SceneObject& hand = Scene().CreateObject("Hand");
    hand.GetTransform().SetParent(&hint, false);
    // The hand starts 30 degrees off, so even the first frame, in which the hint is not turned,
    // needs a correction.
    hand.GetTransform().SetLocalRotation(engine::Quat::Euler({0, 0, 30}));
    hint.AddComponent<CEightJoyistick>().Hand = &hand;
    hint.SetActive(true);
    for (int i = 0; i < 10; ++i) {
        // the hint's parent animation turns it; the hand stays upright
        hint.GetTransform().SetEulerAngles({0, 0, 10.0f * static_cast<float>(i)});
        // The hint is turned before the tick, so the hand has to be put right within that same
        // frame.
        engine.Tick(kDt);
        const engine::Quat r = hand.GetTransform().GetRotation();
        // An upright hand has the identity rotation, whose w is 1 or -1, as both signs mean the
        // same rotation; hence the absolute value.
        EXPECT_NEAR(std::abs(r.w), 1.0f, 1e-4f) << "frame " << i;
    }
    EXPECT_TRUE(hint.GetActiveSelf()) << "no touch yet";
    // The touch arrives through the event pump, during the tick itself. The pump is removed
    // afterwards so that it cannot press again.
    engine.SetEventPump([](engine::Input& in) { in.PointerDown({100, 100}); });
    engine.Tick(kDt);
    engine.SetEventPump(nullptr);
    EXPECT_FALSE(hint.GetActiveSelf()) << "gone at the first touch";
}

class MovementTest : public ArenaFixture {};

// One second at (2, 0, -1) moves the object from the origin to x 2 and z -1. The second one, with
// the time scale at 0, must add nothing.
TEST_F(MovementTest, MovesAtItsVelocityOnGameTimeAndHoldsWhilePaused) {
    engine::SceneObject& o = Inactive("Mover");
    o.AddComponent<Movement>().movementVector = {2, 0, -1};
    o.SetActive(true);
    Seconds(1.0f);
    EXPECT_NEAR(o.GetTransform().GetPosition().x, 2.0f, 1e-3f);
    EXPECT_NEAR(o.GetTransform().GetPosition().z, -1.0f, 1e-3f);
    ctx.time.SetTimeScale(0.0f);
    Seconds(1.0f);
    EXPECT_NEAR(o.GetTransform().GetPosition().x, 2.0f, 1e-3f) << "a paused game holds it";
}

}  // namespace
