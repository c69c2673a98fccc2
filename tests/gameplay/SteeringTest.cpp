// Joystick steering over the nav-mesh: heading from the stick, the dead zone and full-speed
// driving, the speed ramp, braking on release, and obstacles the saw cannot drive through.
#include <gtest/gtest.h>

#include "ArenaTestSupport.h"
#include "engine/ui/Joystick.h"
#include "gameplay/CNavMeshDriver.h"

using namespace arena_test;

namespace {

class SteeringTest : public ArenaFixture {
protected:
    // The floor box is 1 high and centred at -0.5, so its top lies at y 0, where the saw starts,
    // and it reaches 20 units each way. The agent's own speed of 10 is above the 5 at which the
    // ramp settles.
    void SetUp() override {
        ArenaFixture::SetUp();
        engine::SceneObject& floor = Scene().CreateObject("Floor");
        floor.GetTransform().SetPosition({0, -0.5f, 0});
        floor.AddComponent<engine::NavSurface>().size = {40, 1, 40};
        joystick = &Scene().CreateObject("Joystick").AddComponent<engine::Joystick>();
        engine::SceneObject& saw = Inactive("Saw");
        saw.AddComponent<engine::NavMeshAgent>().SetSpeed(10.0f);
        saw.AddComponent<CNavmeshBasedMotionController>();
        driver = &saw.AddComponent<CNavMeshDriver>();
        saw.SetActive(true);
        driver->mJoystick = joystick;
        this->saw = &saw;
    }
    void AddObstacle(engine::Vec3 at, engine::Vec3 size) {
        engine::SceneObject& o = Scene().CreateObject("Obstacle");
        o.GetTransform().SetPosition(at);
        o.AddComponent<engine::NavObstacle>().size = size;
    }
    /// Frames with the stick at `stick` and the pointer held (or not), the driver stepped by its host.
    void Drive(engine::Vec2 stick, bool held, float seconds) {
        ctx.input.SetJoystickOverride(stick);
        if (held) ctx.input.PointerDown({10, 10});
        else ctx.input.PointerUp();
        // Adding a half rounds to the nearest frame; plain truncation could lose one when the
        // division lands just under a whole number.
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) {
            // The driver runs before the tick, so the command of this frame is in place when the
            // engine steps the agent.
            driver->ExternalUpdate(kDt);
            engine.Tick(kDt);
        }
    }
    engine::Vec3 Pos() const { return saw->GetTransform().GetPosition(); }

    engine::Joystick* joystick = nullptr;
    CNavMeshDriver* driver = nullptr;
    engine::SceneObject* saw = nullptr;
};

TEST_F(SteeringTest, TheStickSetsTheHeadingAndTheSawMovesThatWay) {
    struct Case {
        engine::Vec2 stick;
        float heading;
        engine::Vec3 way;
    };
    for (Case c : {Case{{0, -1}, 180, {0, 0, -1}}, Case{{1, 0}, 90, {1, 0, 0}}, Case{{0, 1}, 0, {0, 0, 1}},
                   Case{{-1, 0}, -90, {-1, 0, 0}}}) {
        const engine::Vec3 from = Pos();
        Drive(c.stick, true, 0.5f);
        EXPECT_NEAR(driver->LastHeadingDeg, c.heading, 1e-3f);
        const engine::Vec3 moved = Pos() - from;
        // The dot product is the distance covered in the expected direction, so sideways drift
        // does not count.
        EXPECT_GT(moved.x * c.way.x + moved.z * c.way.z, 0.8f) << c.heading;
        // Brakes before the next direction, so that leftover speed does not count towards it or
        // against it.
        Drive({0, 0}, false, 0.5f);
    }
}

TEST_F(SteeringTest, ASmallDeflectionDrivesAtFullSpeedOnlyWithDriveWithMaxSpeed) {
    Drive({0.05f, 0}, true, 1.0f);
    EXPECT_FLOAT_EQ(driver->JoystickSpeedCommand, 1.0f);
    // The ramp covers about 0.6 units in its quarter second and the rest of the second 3.75 at
    // full speed, some 4.4 in all, so 3.5 leaves a margin.
    EXPECT_GT(Pos().x, 3.5f) << "about 5 m/s after a quarter-second ramp";
    Drive({0, 0}, false, 1.0f);
    driver->DriveWithMaxSpeed = false;
    const float x = Pos().x;
    Drive({0.05f, 0}, true, 1.0f);
    EXPECT_NEAR(Pos().x, x, 0.05f) << "inside the 10 % dead zone the saw brakes";
    Drive({0.5f, 0}, true, 1.0f);
    // The square root of 0.5: above the dead zone the command grows faster than the deflection.
    EXPECT_NEAR(driver->JoystickSpeedCommand, 0.7071f, 1e-3f);
}

TEST_F(SteeringTest, TheSpeedRampReachesFiveInAQuarterSecondAndReleaseBrakesOnTheLastHeading) {
    Drive({0, 1}, true, 0.1f);
    // At 20 m/s per second, 0.1 s gives about 2; a ramp that jumped straight to 5 would fail here.
    EXPECT_LT(driver->SpeedRamp.GetCurrentVal(), 4.0f);
    Drive({0, 1}, true, 0.2f);
    EXPECT_FLOAT_EQ(driver->SpeedRamp.GetCurrentVal(), 5.0f);
    Drive({0, 0}, false, 1.0f);
    EXPECT_EQ(driver->LastHeadingDeg, 0.0f);
    const auto* agent = saw->GetComponent<engine::NavMeshAgent>();
    EXPECT_EQ(agent->GetAcceleration(), 64.0f);
    EXPECT_LT(agent->GetVelocity().Length(), 0.1f) << "braked";
}

TEST_F(SteeringTest, AnObstacleStopsTheSawOnTheMesh) {
    // The box spans x from 4 to 6 and z from -3 to 3, right across the way of a saw driving along
    // x from the origin.
    AddObstacle({5, 1, 0}, {2, 2, 6});
    Drive({1, 0}, true, 3.0f);
    EXPECT_LT(Pos().x, 4.0f) << "kept out of the obstacle and its margin";
    // Up to 1.5 s at 5 m/s along -z takes the saw beyond the end of the box at -3, so the same
    // push along x now has a free way.
    Drive({0, -1}, true, 1.5f);
    Drive({1, 0}, true, 3.0f);
    EXPECT_GT(Pos().x, 6.0f) << "past it once clear";
}

}  // namespace
