// VirtualCamera and CameraNoise: the main camera follows the target at the offset and aims at
// it, the lens follows the rig, bad clip planes are refused, and the noise shakes only while
// enabled, by its gains, the same way for the same seed.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Camera.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/vcam/VirtualCamera.h"

using namespace engine;

namespace {

// Each test drives the rig through engine.Tick and reads the result off the main camera, so a pose
// or lens set on the rig shows up on the camera only after a tick.
class VirtualCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        engine.CreateActiveScene("test");
        SceneObject& cam_obj = engine.ActiveScene().CreateObject("Main Camera");
        cam_obj.SetTag("MainCamera");
        cam = &cam_obj.AddComponent<Camera>();
        target = &engine.ActiveScene().CreateObject("saw");
        SceneObject& rig = engine.ActiveScene().CreateObject("rig");
        vcam = &rig.AddComponent<VirtualCamera>();
        SceneObject& noise_obj = engine.ActiveScene().CreateObject("noise");
        // The noise sits on a child of the rig, so the shake test also covers noise that is not on
        // the rig's own object.
        noise_obj.GetTransform().SetParent(&rig, false);
        noise = &noise_obj.AddComponent<CameraNoise>();
        // Off by default, so the tests that expect exact positions see no shake; the noise test
        // switches it on itself.
        noise->SetEnabled(false);
        vcam->SetFollowAndLookAt(target);
        vcam->follow_offset = {0, 10, -5};
    }

    EngineContext ctx;
    // Declaration order matters here: scope and engine are built from ctx, so ctx comes first and
    // is destroyed last.
    ScopedContext scope{ctx};
    CaptureLogSink sink;
    StandardEngine engine{ctx};
    Camera* cam = nullptr;
    SceneObject* target = nullptr;
    VirtualCamera* vcam = nullptr;
    CameraNoise* noise = nullptr;
};

TEST_F(VirtualCameraTest, MainCameraFollowsAtTheOffsetAndLooksAtTheTarget) {
    target->GetTransform().SetPosition({3, 0, 4});
    engine.Tick(0.02f);
    // Target plus offset: (3, 0, 4) + (0, 10, -5) = (3, 10, -1).
    Vec3 p = cam->GetTransform().GetPosition();
    EXPECT_NEAR(p.x, 3, 1e-4f);
    EXPECT_NEAR(p.y, 10, 1e-4f);
    EXPECT_NEAR(p.z, -1, 1e-4f);
    Vec3 aim = (Vec3{3, 0, 4} - p).Normalized();
    Vec3 fwd = cam->Forward();
    // For two unit vectors a dot product of 1 means the same direction, so the camera looks
    // straight at the target.
    EXPECT_NEAR(Dot(aim, fwd), 1.0f, 1e-4f);
    Vec3 vp = cam->WorldToViewportPoint({3, 0, 4});
    EXPECT_NEAR(vp.x, 0.5f, 1e-4f);
    EXPECT_NEAR(vp.y, 0.5f, 1e-4f);
}

// A confined rig follows the target inside its box and stops at the box's edge: past a corner
// the camera holds still (position and aim) and the target walks off the screen's centre.
TEST_F(VirtualCameraTest, AConfinedRigStopsAtTheBoxAndTheTargetLeavesTheCentre) {
    vcam->confine_min = {-20, 0, -20};
    vcam->confine_max = {20, 0, 20};
    struct Case {
        Vec3 target, followed;
    };
    // Each row pairs the target with the point the rig should follow, which is the target clamped
    // to the box on x and z. For {29, 0, 29} that is {20, 0, 20}, putting the camera at x 20, z
    // 15: the box limits the followed point, not the camera.
    const Case cases[] = {
        {{3, 0, 4}, {3, 0, 4}}, {{29, 0, 29}, {20, 0, 20}}, {{-29, 0, 5}, {-20, 0, 5}}, {{0, 0, -35}, {0, 0, -20}}};
    for (const Case& c : cases) {
        target->GetTransform().SetPosition(c.target);
        engine.Tick(0.02f);
        const Vec3 p = cam->GetTransform().GetPosition();
        EXPECT_NEAR(p.x, c.followed.x, 1e-4f) << c.target.x << "," << c.target.z;
        EXPECT_NEAR(p.z, c.followed.z - 5, 1e-4f) << c.target.x << "," << c.target.z;
        const Vec3 centre = cam->WorldToViewportPoint(c.followed);
        EXPECT_NEAR(centre.x, 0.5f, 1e-4f);
        EXPECT_NEAR(centre.y, 0.5f, 1e-4f);
        const bool clamped = c.target.x != c.followed.x || c.target.z != c.followed.z;
        const Vec3 seen = cam->WorldToViewportPoint(c.target);
        // The target must be visibly off centre exactly when the box held the rig back; unclamped,
        // target and followed point coincide and the sum is near 0.
        EXPECT_EQ(std::fabs(seen.x - 0.5f) + std::fabs(seen.y - 0.5f) > 0.05f, clamped);
    }
}

TEST_F(VirtualCameraTest, LensFollowsTheRigAndBadClipPlanesAreRefused) {
    vcam->SetClipPlanes(0.5f, 200.0f);
    // Near 0 is refused, and so is far 1 below near 5 in the next call. Each refusal logs once,
    // and the earlier 0.5 and 200 stay in force.
    vcam->SetClipPlanes(0.0f, 10.0f);
    vcam->SetClipPlanes(5.0f, 1.0f);
    EXPECT_EQ(sink.Count("clip planes"), 2);
    engine.Tick(0.02f);
    EXPECT_FLOAT_EQ(cam->near_clip, 0.5f);
    EXPECT_FLOAT_EQ(cam->far_clip, 200.0f);
    EXPECT_FLOAT_EQ(cam->field_of_view, vcam->field_of_view);
}

TEST_F(VirtualCameraTest, DampingClosesTheGapOverTime) {
    // Settles the rig on the target's starting point before damping is set, so the gap measured
    // below is the full 10 units.
    engine.Tick(0.02f);
    vcam->damping = 0.5f;
    target->GetTransform().SetPosition({10, 0, 0});
    engine.Tick(0.02f);
    float x1 = vcam->RigPosition().x;
    EXPECT_GT(x1, 0.0f);
    EXPECT_LT(x1, 10.0f);
    // 50 ticks of 0.02 make one second, twice the damping value; by then at most 1% of the gap may
    // remain.
    for (int i = 0; i < 50; ++i) engine.Tick(0.02f);
    EXPECT_NEAR(vcam->RigPosition().x, 10.0f, 0.1f);
}

TEST_F(VirtualCameraTest, NoiseShakesOnlyWhileEnabledAndScalesWithItsGain) {
    engine.Tick(0.02f);
    Vec3 still = cam->GetTransform().GetPosition();
    engine.Tick(0.02f);
    EXPECT_EQ(cam->GetTransform().GetPosition(), still);

    noise->SetEnabled(true);
    noise->amplitude_gain = 10.0f;
    noise->frequency_gain = 15.0f;
    float max_offset = 0.0f;
    for (int i = 0; i < 50; ++i) {
        engine.Tick(0.02f);
        // Keeps the largest offset over the run, since a single sample may happen to pass close to
        // zero.
        max_offset = std::max(max_offset, Distance(cam->GetTransform().GetPosition(), still));
    }
    EXPECT_GT(max_offset, 0.01f);
    // The limit is 10 * 0.03 = 0.3 units from the resting position.
    EXPECT_LE(max_offset, 10.0f * 0.03f) << "bounded by gain times the profile's amplitude";

    noise->SetEnabled(false);
    engine.Tick(0.02f);
    // Back at the exact resting position: the shake is added on top of the pose and leaves no
    // drift behind.
    EXPECT_EQ(cam->GetTransform().GetPosition(), still);
}

TEST(CameraNoiseTest, SameSeedSameShake) {
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    engine.CreateActiveScene("test");
    auto& a = engine.ActiveScene().CreateObject("a").AddComponent<CameraNoise>();
    auto& b = engine.ActiveScene().CreateObject("b").AddComponent<CameraNoise>();
    auto& c = engine.ActiveScene().CreateObject("c").AddComponent<CameraNoise>();
    // a and b keep the same default seed; only c differs.
    c.seed = 7;
    bool differs = false;
    for (int i = 0; i < 30; ++i) {
        Vec3 pa, ea, pb, eb, pc, ec;
        a.Advance(0.05f, pa, ea);
        b.Advance(0.05f, pb, eb);
        c.Advance(0.05f, pc, ec);
        EXPECT_EQ(pa, pb);
        EXPECT_EQ(ea, eb);
        // One differing step is enough, as two seeds may agree at some moment.
        differs = differs || !(pa == pc);
    }
    EXPECT_TRUE(differs);
}

}  // namespace
