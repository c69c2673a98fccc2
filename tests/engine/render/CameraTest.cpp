// Camera: which camera is the main one, and the world / viewport / screen conversions at the
// centre, the frustum edges and for a turned camera.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Camera.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Compares each axis separately, so a failure shows which component is off.
void ExpectNear(Vec3 got, Vec3 want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

class CameraTest : public ::testing::Test {
protected:
    // The size gives an aspect of 2 and puts the screen centre at (500, 250), numbers the tests
    // below count on.
    void SetUp() override {
        ctx.screen.width = 1000;
        ctx.screen.height = 500;
        engine.CreateActiveScene("test");
    }
    // The scene object owns the camera, so the reference holds only until that object is
    // destroyed.
    Camera& MakeCamera(const char* name, const char* tag = "MainCamera") {
        auto& o = engine.ActiveScene().CreateObject(name);
        o.SetTag(tag);
        return o.AddComponent<Camera>();
    }

    EngineContext ctx;
    // Declared between the context and the engine: both this and the engine refer to ctx, and
    // members are destroyed in reverse order, so ctx goes last.
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
};

TEST_F(CameraTest, MainIsTheFirstEnabledActiveCameraTaggedMainCamera) {
    EXPECT_EQ(Camera::Main(engine), nullptr);
    Camera& untagged = MakeCamera("side", "Untagged");
    EXPECT_EQ(Camera::Main(engine), nullptr) << "only the tag makes a camera the main one";
    Camera& first = MakeCamera("first");
    Camera& second = MakeCamera("second");
    EXPECT_EQ(Camera::Main(engine), &first);

    first.SetEnabled(false);
    EXPECT_EQ(Camera::Main(engine), &second);
    first.SetEnabled(true);
    EXPECT_EQ(Camera::Main(engine), &second) << "re-enabling puts a camera at the end of the list";

    second.GetSceneObject().SetActive(false);
    EXPECT_EQ(Camera::Main(engine), &first);
    engine.Destroy(&first.GetSceneObject());
    // The check follows a tick, so the test asks only that the camera is gone once a frame has
    // run.
    engine.Tick(0.02f);
    EXPECT_EQ(Camera::Main(engine), nullptr) << "a destroyed camera must leave the list";
    (void)untagged;
}

TEST_F(CameraTest, PointStraightAheadIsAtTheViewportCentreWithItsDepth) {
    Camera& cam = MakeCamera("cam");
    cam.GetTransform().SetPosition({1, 2, 3});
    // The camera is not turned and stands at z = 3, so a point at z = 13 has depth 10. On the
    // screen, half of 1000 by 500 gives (500, 250).
    ExpectNear(cam.WorldToViewportPoint({1, 2, 13}), {0.5f, 0.5f, 10});
    ExpectNear(cam.WorldToScreenPoint({1, 2, 13}), {500, 250, 10});
}

TEST_F(CameraTest, FrustumEdgesMapToViewportZeroAndOne) {
    Camera& cam = MakeCamera("cam");
    const float depth = 4.0f;
    // Half the visible height at this depth, from half the vertical angle. With a 60 degree field
    // of view it would be 4 * 0.577, about 2.31, and the half width about 4.62.
    const float half_h = depth * std::tan(cam.field_of_view * kDegToRad * 0.5f);
    const float half_w = half_h * 2.0f;  // aspect 1000 / 500
    struct Case {
        Vec3 world;
        Vec3 viewport;
    };
    const Case cases[] = {
        {{half_w, 0, depth}, {1, 0.5f, depth}},   // right edge: +x is to the right
        {{-half_w, 0, depth}, {0, 0.5f, depth}},  // left edge
        {{0, half_h, depth}, {0.5f, 1, depth}},   // top edge: +y is up
        {{0, -half_h, depth}, {0.5f, 0, depth}},  // bottom edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world.x << "," << c.world.y);
        ExpectNear(cam.WorldToViewportPoint(c.world), c.viewport);
        // The same pair is checked backwards, so the two conversions must be inverses at the
        // edges.
        ExpectNear(cam.ViewportToWorldPoint(c.viewport), c.world);
    }
}

TEST_F(CameraTest, TurnedCameraLooksAlongItsForward) {
    Camera& cam = MakeCamera("cam");
    // Looking straight down from 10 m: the screen's up is world +z.
    cam.GetTransform().SetPosition({0, 10, 0});
    cam.GetTransform().SetEulerAngles({90, 0, 0});
    ExpectNear(cam.Forward(), {0, -1, 0});
    ExpectNear(cam.WorldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10});
    EXPECT_GT(cam.WorldToViewportPoint({0, 0, 1}).y, 0.5f);
    EXPECT_GT(cam.WorldToViewportPoint({1, 0, 0}).x, 0.5f);

    // Any pose: screen -> world -> screen returns the same point.
    cam.GetTransform().SetPosition({-3, 5, 7});
    cam.GetTransform().SetEulerAngles({20, 130, 10});
    const Vec3 screen{120, 410, 25};
    // The z of 25 is the depth that picks one point along the pixel's line. The tolerance is wider
    // because the values are pixels in the hundreds and pass through two conversions in float.
    ExpectNear(cam.WorldToScreenPoint(cam.ScreenToWorldPoint(screen)), screen, 1e-2f);
}

TEST_F(CameraTest, ScreenPointRayStartsOnTheNearPlaneAndPassesThroughThePixel) {
    Camera& cam = MakeCamera("cam");
    cam.GetTransform().SetPosition({2, 1, -5});
    cam.GetTransform().SetEulerAngles({0, 90, 0});
    Ray centre = cam.ScreenPointToRay({500, 250});
    ExpectNear(centre.direction, cam.Forward());
    // For the centre pixel, the near plane is reached by going near_clip straight ahead from the
    // camera.
    ExpectNear(centre.origin, Vec3{2, 1, -5} + cam.Forward() * cam.near_clip);

    const Vec3 target{30, -4, -9};
    const Vec3 s = cam.WorldToScreenPoint(target);
    Ray ray = cam.ScreenPointToRay({s.x, s.y});
    EXPECT_NEAR(ray.direction.Length(), 1.0f, 1e-5f);
    const Vec3 to_target = target - ray.origin;
    // The cross product of a unit direction with the target vector, divided by that vector's
    // length, has the size of the sine of the angle between them. Zero means they are parallel,
    // but also allows opposite directions, which the next check rules out.
    ExpectNear(Cross(ray.direction, to_target) / to_target.Length(), {0, 0, 0});
    EXPECT_GT(Dot(ray.direction, to_target), 0.0f);
}

}  // namespace
