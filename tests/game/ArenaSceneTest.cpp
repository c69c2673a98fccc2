// The real arena as the player sees it while the autopilot plays. Headless: the main camera follows
// the saw through the virtual camera, frames it low in the middle of a 9:16 screen with room around
// it, takes the rig's lens and shakes briefly at the explosion. Drawn offscreen: the floor's colour
// fills the middle of the screen, the blade shows steel where the camera projects it and glows red
// when its heat is raised, and live zombies show their kind's colour where they stand (skips with
// a message where no GL ES 3.0 context can be made).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/ContentLoader.h"
#include "engine/nav/NavComponents.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/UiSystem.h"
#include "engine/vcam/VirtualCamera.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/CSaw.h"
#include "gameplay/CZombieController.h"
#include "services/SimulatedAdsProvider.h"

#include "support/ContentBoot.h"

namespace {

using engine::Color;
using engine::Vec3;

constexpr float kDt = 0.02f;
constexpr int kW = 360, kH = 640;  // 9:16, small enough for the software rasteriser under sanitizers

struct Rgb {
    int r, g, b;
};

Rgb At(const engine::PixelImage& img, int x, int y_from_bottom) {
    const int x0 = std::clamp(x, 0, img.width - 1);
    const int y0 = std::clamp(img.height - 1 - y_from_bottom, 0, img.height - 1);
    const uint8_t* p = &img.rgba[(static_cast<size_t>(y0) * img.width + x0) * 4];
    return {p[0], p[1], p[2]};
}

int Dominant(float r, float g, float b) { return r >= g && r >= b ? 0 : g >= b ? 1 : 2; }

class ArenaScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Mesa's software rasteriser on the test thread alone (no driver threads at exit)
        setenv("LP_NUM_THREADS", "0", 0);
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        const std::string content = std::string(SA_SOURCE_DIR) + "/content";
        ctx.random.Seed(5);
        ctx.paths = engine::Paths::From(::testing::TempDir() + "arena_scene_" + std::to_string(::getpid()), content);
        testsupport::ResumeAtArena(ctx, 1);
        ctx.screen.width = kW;  // headless, the screen keeps this 9:16 size
        ctx.screen.height = kH;
        ASSERT_EQ(testsupport::BootContent(engine, content), "");
        pilot = std::make_unique<game::Autopilot>(engine);
        engine.SetEventPump([this](engine::Input&) {
            if (window) window->PumpEvents(engine);
            pilot->Feed(ctx);
        });
    }
    /// An offscreen window and the renderer over it; false (the test skips) without GL ES 3.0.
    bool OpenRenderer() {
        engine::WindowOptions wo;
        wo.offscreen = true;
        wo.width = kW;
        wo.height = kH;
        auto opened = engine::Window::Open(wo);
        if (!opened) {
            skipped = "no offscreen GL ES 3.0 context here: " + opened.Message();
            return false;
        }
        window = std::move(opened).Value();
        window->PumpEvents(engine);
        auto made = engine::Renderer::Create(engine, ui);
        EXPECT_TRUE(made) << made.Message();
        if (!made) return false;
        renderer = std::move(made).Value();
        renderer->SetDrawing(false);
        return true;
    }
    void TearDown() override {
        engine.Quit();
        renderer.reset();
        window.reset();
    }

    engine::PixelImage Draw() {
        renderer->SetDrawing(true);
        engine.Tick(kDt);
        renderer->SetDrawing(false);
        return renderer->ReadPixels();
    }
    template <class T>
    T* FindLive() {
        std::vector<T*> found;
        engine.FindObjectsOfType(found);
        return found.empty() ? nullptr : found.front();
    }
    /// Live zombies whose torso the camera sees inside the frame, away from the blade.
    std::vector<CZombieController*> ZombiesInView(const engine::Camera& cam, Vec3 blade) {
        std::vector<CZombieController*> all, seen;
        engine.FindObjectsOfType(all);
        for (CZombieController* z : all) {
            if (z->GetDied()) continue;
            const Vec3 p = z->GetTransform().GetPosition();
            const Vec3 v = cam.WorldToViewportPoint(p + Vec3{0, 1.2f, 0});
            if (v.z > 0 && v.x > 0.1f && v.x < 0.9f && v.y > 0.1f && v.y < 0.75f && engine::Distance(p, blade) > 2.5f)
                seen.push_back(z);
        }
        return seen;
    }
    /// Share of the pixels within `radius` px of `centre` that `match`.
    template <class F>
    static double Share(const engine::PixelImage& img, Vec3 centre, float radius, F match) {
        int n = 0, hits = 0;
        for (int dy = -static_cast<int>(radius); dy <= radius; ++dy)
            for (int dx = -static_cast<int>(radius); dx <= radius; ++dx) {
                if (dx * dx + dy * dy > radius * radius) continue;
                ++n;
                hits += match(At(img, static_cast<int>(centre.x) + dx, static_cast<int>(centre.y) + dy)) ? 1 : 0;
            }
        return n ? static_cast<double>(hits) / n : 0.0;
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<game::Autopilot> pilot;
    std::string skipped;
};

TEST_F(ArenaScene, TheCameraFollowsTheSawNearTheMiddleWithRoomAroundAndShakesBrieflyAtTheExplosion) {
    for (int i = 0; i < static_cast<int>(5.0f / kDt); ++i) engine.Tick(kDt);  // into play
    engine::SceneObject* saw = engine.FindWithTag("MainPlayer");
    auto* heat = FindLive<CSawReddening>();
    auto* rig = FindLive<engine::VirtualCamera>();
    ASSERT_TRUE(saw && heat && rig);
    for (int i = 0; i < static_cast<int>(2.0f / kDt); ++i) {
        engine.Tick(kDt);
        const engine::Camera* cam = engine::Camera::Main(engine);
        ASSERT_TRUE(cam);
        EXPECT_EQ(cam->near_clip, rig->near_clip);
        EXPECT_EQ(cam->far_clip, rig->far_clip);
        EXPECT_EQ(cam->field_of_view, rig->field_of_view);
        const Vec3 at = saw->GetTransform().GetPosition();
        EXPECT_LT(engine::Distance(rig->RigPosition(), at + rig->follow_offset), 1.0f) << "the rig follows the saw";
        const Vec3 v = cam->WorldToViewportPoint(at);
        ASSERT_GT(v.z, 0);
        EXPECT_NEAR(v.x, 0.5f, 0.08f) << "the saw in the middle";
        EXPECT_NEAR(v.y, 0.5f, 0.06f) << "the saw near the middle, clear of the thumb on the stick below";
        // At the saw's depth the view spans at least 7 m to each side.
        const Vec3 left = cam->ViewportToWorldPoint({0, v.y, v.z}), right = cam->ViewportToWorldPoint({1, v.y, v.z});
        EXPECT_GT(engine::Distance(left, right), 14.0f);
    }

    // Full heat: the saw explodes and the camera gives a short, small kick, then settles.
    heat->CurrentLerpProgress = 1.0f;
    float kick = 0.0f;
    for (int i = 0; i < static_cast<int>(0.5f / kDt); ++i) {
        engine.Tick(kDt);
        kick = std::max(
            kick, engine::Distance(engine::Camera::Main(engine)->GetTransform().GetPosition(), rig->RigPosition()));
    }
    EXPECT_GT(kick, 0.05f) << "the explosion shakes the camera";
    EXPECT_LT(kick, 1.5f) << "a small shake";
    for (int i = 0; i < static_cast<int>(0.5f / kDt); ++i) engine.Tick(kDt);
    EXPECT_EQ(engine::Camera::Main(engine)->GetTransform().GetPosition(), rig->RigPosition()) << "the shake is over";
}

// The camera stops at the arena's walls, but never so early that the saw leaves the screen: on
// a 9:16 screen the view is narrower than it is deep, so the sides are the close call.
TEST_F(ArenaScene, AtEveryWallAndCornerOfEachArenaTheSawStaysWellInsideTheScreen) {
    for (int arena = 1; arena <= 3; ++arena) {
        SCOPED_TRACE("arena " + std::to_string(arena));
        if (arena > 1) {
            ASSERT_EQ(engine.LoadSceneNow(arena).Message(), "");
        }
        for (int i = 0; i < static_cast<int>(5.0f / kDt); ++i) engine.Tick(kDt);  // into play
        engine::SceneObject* saw = engine.FindWithTag("MainPlayer");
        ASSERT_NE(saw, nullptr);
        engine::NavMeshAgent* agent = saw->GetComponent<engine::NavMeshAgent>();
        ASSERT_NE(agent, nullptr);
        const engine::NavSurface* floor = nullptr;
        std::vector<engine::NavSurface*> surfaces;
        engine.FindObjectsOfType(surfaces);
        for (engine::NavSurface* s : surfaces)
            if (!floor || s->size.x * s->size.z > floor->size.x * floor->size.z) floor = s;
        ASSERT_NE(floor, nullptr);
        const float hx = 0.5f * floor->size.x - 1.5f, hz = 0.5f * floor->size.z - 1.5f;
        for (Vec3 at :
             {Vec3{-hx, 0, 0}, Vec3{hx, 0, 0}, Vec3{0, 0, -hz}, Vec3{0, 0, hz}, Vec3{-hx, 0, -hz}, Vec3{hx, 0, hz}}) {
            // Held there (the autopilot would steer it away): the agent is put back every frame.
            for (int i = 0; i < static_cast<int>(1.5f / kDt); ++i) {
                ASSERT_TRUE(agent->Warp(at));
                engine.Tick(kDt);  // the camera catches up
            }
            const Vec3 v = engine::Camera::Main(engine)->WorldToViewportPoint(saw->GetTransform().GetPosition());
            EXPECT_GT(v.x, 0.1f) << at.x << ", " << at.z;
            EXPECT_LT(v.x, 0.9f) << at.x << ", " << at.z;
            EXPECT_GT(v.y, 0.1f) << at.x << ", " << at.z;
            EXPECT_LT(v.y, 0.9f) << at.x << ", " << at.z;
        }
    }
}

TEST_F(ArenaScene, TheFloorTheBladeAndTheZombiesAreDrawnWhereTheyAreAndTheBladeGlowsWithItsHeat) {
    if (!OpenRenderer()) GTEST_SKIP() << skipped;
    // Play until zombies walk in view of the camera.
    engine::Camera* cam = nullptr;
    CSawReddening* heat = nullptr;
    for (int i = 0; i < static_cast<int>(60.0f / kDt); ++i) {
        engine.Tick(kDt);
        cam = engine::Camera::Main(engine);
        heat = FindLive<CSawReddening>();
        if (cam && heat && ZombiesInView(*cam, heat->GetTransform().GetPosition()).size() >= 2) break;
    }
    ASSERT_TRUE(cam && heat) << "no camera or no blade in " << engine.ActiveScene().GetName();
    ASSERT_FALSE(ZombiesInView(*cam, heat->GetTransform().GetPosition()).empty()) << "no zombie came into view";

    // A cold blade: steel, neutral and bright, over the disc the camera projects.
    heat->CurrentLerpProgress = 0.0f;
    const engine::PixelImage cold = Draw();
    const Vec3 blade = heat->GetTransform().GetPosition();
    const Vec3 centre = cam->WorldToScreenPoint(blade);
    const float radius = std::fabs(cam->WorldToScreenPoint(blade + Vec3{1.2f, 0, 0}).x - centre.x);
    ASSERT_GT(centre.z, 0);
    ASSERT_GT(radius, 8.0f) << "the blade is too small to see";
    const auto steel = [](Rgb c) {
        return std::min({c.r, c.g, c.b}) > 140 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 50;
    };
    EXPECT_GT(Share(cold, centre, radius, steel), 0.3) << "at " << centre.x << ", " << centre.y;

    // The floor's own colour (as the content gives it) fills much of the middle of the screen.
    engine::MeshRenderer* floor = nullptr;
    std::vector<engine::MeshRenderer*> meshes;
    engine.FindObjectsOfType(meshes);
    for (engine::MeshRenderer* m : meshes)
        if (m->material == "Floor" && m->GetSceneObject().GetName() == "Surface") floor = m;
    ASSERT_TRUE(floor) << "the arena has no floor surface";
    const Color f = floor->base_color;
    const auto floor_like = [&](Rgb c) {
        return std::abs(c.r - f.r * 255) < 22 && std::abs(c.g - f.g * 255) < 22 && std::abs(c.b - f.b * 255) < 26;
    };
    EXPECT_GT(Share(cold, {kW * 0.5f, kH * 0.5f, 0}, kW * 0.3f, floor_like), 0.25);

    // Each kind of zombie is drawn in its own colour: some zombie in view shows its renderer's
    // dominant colour (green or blue) at its torso.
    int shown = 0;
    for (CZombieController* z : ZombiesInView(*cam, blade)) {
        const engine::MeshRenderer* body = nullptr;
        std::vector<engine::MeshRenderer*> parts;
        z->GetSceneObject().GetComponentsInChildren(parts);
        for (const engine::MeshRenderer* p : parts)
            if (p->mesh == engine::MeshKind::Zombie) body = p;
        ASSERT_TRUE(body) << z->GetSceneObject().GetName() << " has no body mesh";
        const int kind = Dominant(body->base_color.r, body->base_color.g, body->base_color.b);
        ASSERT_NE(kind, 0) << "zombies are green or blue";
        const Vec3 s = cam->WorldToScreenPoint(z->GetTransform().GetPosition() + Vec3{0, 1.2f, 0});
        shown += Share(cold, s, 3.0f, [&](Rgb c) {
                     const int lead =
                         Dominant(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b));
                     const int spread = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
                     return lead == kind && spread > 40;
                 }) > 0.2;
    }
    EXPECT_GT(shown, 0) << "no zombie in view shows its colour";

    // Raised heat reaches the drawn blade through its material: it glows red. (0.7: below the HUD's
    // heat warning, whose red wash would tint the whole frame.)
    heat->CurrentLerpProgress = 0.7f;
    const engine::PixelImage hot = Draw();
    const Vec3 hot_centre = cam->WorldToScreenPoint(heat->GetTransform().GetPosition());
    const auto glowing = [](Rgb c) { return c.r > 200 && c.r > c.g + 70 && c.r > c.b + 100; };
    EXPECT_GT(Share(hot, hot_centre, radius, glowing), 0.3);
    EXPECT_LT(Share(cold, centre, radius, glowing), 0.05);
}

}  // namespace
