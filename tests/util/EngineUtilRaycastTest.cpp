// CEngineUtil::Raycast: the camera's ray through a screen point or the pointer, and a plain ray,
// against the physics world, with the layer mask and the maximum distance passed in.
#include <gtest/gtest.h>

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "util/CEngineUtil.h"

using namespace engine;

namespace {

// Casts rays at one physics floor and checks where they land and what makes them miss. Set-up puts
// the floor's top face at height 0 (centre -0.5 plus half its thickness of 1) and a camera 10
// above it looking straight down, so the expected hits follow from simple geometry. The tests then
// vary one input at a time: layer mask, maximum distance, screen point or ray.
class EngineUtilRaycast : public ::testing::Test {
protected:
    void SetUp() override {
        engine.CreateActiveScene("test");
        auto& floor = engine.ActiveScene().CreateObject("floor");
        floor.GetTransform().SetPosition({0, -0.5f, 0});
        floor.SetLayer(3);
        floor.AddComponent<BoxCollider>().size = {100, 1, 100};
        auto& cam_obj = engine.ActiveScene().CreateObject("cam");
        cam_obj.SetTag("MainCamera");
        cam_obj.GetTransform().SetPosition({0, 10, 0});
        cam_obj.GetTransform().SetRotation(Quat::Euler(90, 0, 0));  // looking straight down
        cam = &cam_obj.AddComponent<Camera>();
        engine.Tick(0.02f);
    }
    Vec2 ScreenCentre() const { return {ctx.screen.width * 0.5f, ctx.screen.height * 0.5f}; }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    Camera* cam = nullptr;
};

TEST_F(EngineUtilRaycast, CameraRayThroughAScreenPointHitsTheFloorOnItsLayer) {
    RaycastHit hit;
    // The mask has one bit per layer, so layer 3 needs 1u << 3. The floor is 10 away: a limit of
    // 100 reaches it and the limit of 5 below does not.
    ASSERT_TRUE(CEngineUtil::Raycast(*cam, 1u << 3, 100, ScreenCentre(), hit));
    EXPECT_EQ(hit.collider->GetSceneObject().GetName(), "floor");
    EXPECT_NEAR(hit.point.x, 0, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);
    EXPECT_FALSE(CEngineUtil::Raycast(*cam, 1u << 2, 100, ScreenCentre(), hit)) << "floor's layer masked out";
    EXPECT_FALSE(CEngineUtil::Raycast(*cam, kAllLayers, 5, ScreenCentre(), hit)) << "beyond the maximum distance";
}

TEST_F(EngineUtilRaycast, PointerAndPlainRayForms) {
    ctx.input.PointerMove({ctx.screen.width * 0.75f, ctx.screen.height * 0.5f});
    RaycastHit pointer_hit, point_hit;
    ASSERT_TRUE(CEngineUtil::Raycast(*cam, kAllLayers, 100, pointer_hit));
    // Passing the pointer's position by hand must give exactly the point that the pointer form
    // found by itself.
    ASSERT_TRUE(CEngineUtil::Raycast(*cam, kAllLayers, 100, ctx.input.GetPointerPosition(), point_hit));
    EXPECT_EQ(pointer_hit.point, point_hit.point);
    EXPECT_GT(pointer_hit.point.x, 1.0f) << "right of the centre";
    RaycastHit hit;
    ASSERT_TRUE(CEngineUtil::Raycast(engine, {2, 5, 2}, {0, -2, 0}, kAllLayers, 10, hit));
    // The direction has length 2, yet the distance is 5, the drop from height 5 to 0: it is
    // measured in world units, not in multiples of the direction, which would give 2.5.
    EXPECT_NEAR(hit.distance, 5, 1e-3f);
}

}  // namespace
