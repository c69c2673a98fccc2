// The renderer offscreen (Mesa's software GL through SDL's offscreen driver): the scene lands
// where the camera's own conversions say, draw calls do not grow with the instance count, UI
// images, fills, canvas-group alpha and texts change the pixels they should, a missing font
// leaves the rest drawing. Skips with a message where no GL ES 3.0 context can be made.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/files/Files.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

using namespace engine;

namespace {

struct Rgb {
    int r, g, b;
};

class RendererTest : public ::testing::Test {
protected:
    static constexpr int kW = 360, kH = 640;

    void SetUp() override {
        // Mesa's software rasteriser on the test thread alone: no driver threads at exit for the
        // leak checker to stop (one crashed stopping them under a loaded machine)
        setenv("LP_NUM_THREADS", "0", 0);
        WindowOptions wo;
        wo.offscreen = true;
        wo.width = kW;
        wo.height = kH;
        auto opened = Window::Open(wo);
        if (!opened) GTEST_SKIP() << "no offscreen GL ES 3.0 context here: " << opened.Message();
        window = std::move(opened).Value();
        window->PumpEvents(engine);
        engine.CreateActiveScene("render");
        renderer = MakeRenderer();
        ASSERT_TRUE(renderer);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }

    std::unique_ptr<Renderer> MakeRenderer(const RendererOptions& o = {}) {
        auto made = Renderer::Create(engine, ui, o);
        EXPECT_TRUE(made) << made.Message();
        return made ? std::move(made).Value() : nullptr;
    }

    Camera& TopDownCamera() {
        SceneObject& o = engine.ActiveScene().CreateObject("Camera");
        o.SetTag("MainCamera");
        o.GetTransform().SetPosition({0, 10, -6});
        o.GetTransform().SetRotation(Quat::LookRotation(Vec3{0, -10, 6}.Normalized()));
        return o.AddComponent<Camera>();
    }
    MeshRenderer& Mesh(const char* name, MeshKind kind, Vec3 at, Vec3 scale, Color base, const char* material = "Lit") {
        SceneObject& o = engine.ActiveScene().CreateObject(name);
        o.GetTransform().SetPosition(at);
        o.GetTransform().SetLocalScale(scale);
        auto& r = o.AddComponent<MeshRenderer>();
        r.mesh = kind;
        r.base_color = base;
        r.material = material;
        return r;
    }
    SceneObject& UiCanvas() {
        SceneObject& o = engine.ActiveScene().CreateObject("Canvas");
        o.AddComponent<RectTransform>();
        o.AddComponent<Canvas>().reference_resolution = {kW, kH};
        return o;
    }
    /// An element at a rect of canvas pixels (bottom-left anchors and pivot).
    SceneObject& UiRect(const char* name, SceneObject& parent, Rect r) {
        SceneObject& o = engine.ActiveScene().CreateObject(name, &parent);
        auto& rt = o.AddComponent<RectTransform>();
        rt.SetAnchors({0, 0}, {0, 0});
        rt.SetPivot({0, 0});
        rt.SetAnchoredPosition(r.Min());
        rt.SetSizeDelta(r.Size());
        return o;
    }
    Image& UiImage(const char* name, SceneObject& parent, Rect r, Color c) {
        Image& image = UiRect(name, parent, r).AddComponent<Image>();
        image.color = c;
        return image;
    }

    PixelImage Frame() {
        engine.Tick(0.02f);
        return renderer->ReadPixels();
    }
    /// pixel at screen point (origin bottom left, as the engine's screen points)
    static Rgb At(const PixelImage& img, Vec2 p) {
        const int x = std::clamp(static_cast<int>(p.x), 0, img.width - 1);
        const int y = std::clamp(img.height - 1 - static_cast<int>(p.y), 0, img.height - 1);
        const uint8_t* px = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        return {px[0], px[1], px[2]};
    }
    static int Differing(const PixelImage& a, const PixelImage& b) {
        int n = 0;
        for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i += 4)
            n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
        return n;
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    UiSystem ui{engine};
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererTest, OffscreenWindowSetsTheScreenToItsDrawable) {
    EXPECT_TRUE(window->IsOffscreen());
    EXPECT_EQ(ctx.screen.width, kW);
    EXPECT_EQ(ctx.screen.height, kH);
    const PixelImage img = Frame();
    EXPECT_EQ(img.width, kW);
    EXPECT_EQ(img.height, kH);
    EXPECT_EQ(img.rgba.size(), static_cast<size_t>(kW) * kH * 4);
}

// The scene pass and Camera::WorldToScreenPoint agree, so floating texts and pointer rays
// line up with what is drawn: an emissive blade shows at its projected point, the floor
// around it, and the blade's emission colour (the heat) changes what is seen there.
TEST_F(RendererTest, SceneObjectsAppearWhereTheCameraProjectsThem) {
    Camera& cam = TopDownCamera();
    Mesh("Floor", MeshKind::Quad, {0, 0, 0}, {40, 1, 40}, {0.169f, 0.184f, 0.227f}, "Floor");
    MeshRenderer& blade = Mesh("Blade", MeshKind::Blade, {2, 0.3f, 1}, {1.5f, 1.5f, 1.5f}, {0.2f, 0.2f, 0.2f}, "Unlit");
    blade.SetColor("_EmissionColor", {1.0f, 0.48f, 0.1f});
    PixelImage img = Frame();
    const Vec3 s = cam.WorldToScreenPoint({2, 0.3f, 1});
    ASSERT_GT(s.z, 0);
    const Rgb hot = At(img, {s.x, s.y});
    EXPECT_EQ(hot.r, 255) << "unlit: base + emission, clipped";
    EXPECT_GT(hot.r, hot.b + 60);
    const Vec3 far = cam.WorldToScreenPoint({-4, 0, 4});
    const Rgb floor = At(img, {far.x, far.y});
    EXPECT_LT(floor.r, 120);
    EXPECT_NEAR(floor.r, floor.g, 40) << "the floor is a dark desaturated grey-blue";

    blade.SetColor("_EmissionColor", Color::Black());
    blade.SetColor("_BaseColor", {0.1f, 0.1f, 0.9f});
    img = Frame();
    const Rgb cold = At(img, {s.x, s.y});
    EXPECT_GT(cold.b, cold.r + 100);
}

// Instancing: a hundred times more zombies of one mesh and material, all in view, are still
// one call.
TEST_F(RendererTest, DrawCallsDoNotGrowWithTheNumberOfObjects) {
    TopDownCamera();
    Mesh("Floor", MeshKind::Quad, {0, 0, 0}, {40, 1, 40}, {0.169f, 0.184f, 0.227f}, "Floor");
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i)
            Mesh("Zombie", MeshKind::Capsule,
                 {static_cast<float>(i % 20) * 0.2f - 2, 1, static_cast<float>(i / 20) * 0.12f}, {0.6f, 0.9f, 0.6f},
                 {0.42f, 0.75f, 0.35f});
    };
    add(5);
    Frame();
    const RenderStats few = renderer->LastFrameStats();
    add(495);
    Frame();
    const RenderStats many = renderer->LastFrameStats();
    EXPECT_EQ(few.mesh_instances, 6);
    EXPECT_EQ(many.mesh_instances, 501);
    EXPECT_EQ(many.shadows, 500);
    EXPECT_EQ(few.draw_calls, many.draw_calls);
    EXPECT_EQ(few.state_changes, many.state_changes);
}

// The renderer draws what its engine lists as enabled: a renderer switched off, one under an
// inactive parent, one destroyed and one on a pooled copy put away are not drawn, and come back
// when enabled again.
TEST_F(RendererTest, OnlyEnabledRenderersOnActiveObjectsAreDrawn) {
    TopDownCamera();
    MeshRenderer& a = Mesh("A", MeshKind::Box, {0, 0.5f, 0}, {1, 1, 1}, {1, 0, 0});
    MeshRenderer& b = Mesh("B", MeshKind::Box, {2, 0.5f, 0}, {1, 1, 1}, {0, 1, 0});
    SceneObject& parent = engine.ActiveScene().CreateObject("Parent");
    MeshRenderer& child = Mesh("Child", MeshKind::Zombie, {-2, 0, 0}, {1, 1, 1}, {0, 0, 1});
    child.GetTransform().SetParent(&parent, true);
    SceneObject& gone = Mesh("Gone", MeshKind::Gem, {0, 0.5f, 2}, {1, 1, 1}, {1, 1, 1}).GetSceneObject();
    const auto drawn = [&] {
        Frame();
        return renderer->LastFrameStats().mesh_instances;
    };
    EXPECT_EQ(drawn(), 4);
    a.SetEnabled(false);
    parent.SetActive(false);
    engine.Destroy(&gone);
    EXPECT_EQ(drawn(), 2) << "a destroyed object lasts until the end of its frame";
    EXPECT_EQ(drawn(), 1);
    SceneObject& copy = engine.Instantiate(b.GetSceneObject());
    EXPECT_EQ(drawn(), 2) << "a copy draws";
    copy.SetActive(false);
    EXPECT_EQ(drawn(), 1);
    a.SetEnabled(true);
    parent.SetActive(true);
    copy.SetActive(true);
    EXPECT_EQ(drawn(), 4);
    EXPECT_EQ(engine.MeshRenderers().Items().size(), 4u);
}

TEST_F(RendererTest, ParticlesAreDrawnInOneCallAndShowOverTheFloor) {
    Camera& cam = TopDownCamera();
    SceneObject& o = engine.ActiveScene().CreateObject("Sparks");
    o.GetTransform().SetPosition({0, 1, 0});
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.start_speed = 0;
    ps.start_size = 2.0f;
    ps.start_color = {1, 0.84f, 0.29f, 1};
    ps.end_color = ps.start_color;
    ps.rate_over_time = 0;
    ps.Emit(20);
    const PixelImage img = Frame();
    EXPECT_EQ(renderer->LastFrameStats().particles, 20);
    const Vec3 s = cam.WorldToScreenPoint({0, 1, 0});
    const Rgb c = At(img, {s.x, s.y});
    EXPECT_GT(c.r, 200);
    EXPECT_GT(c.g, 150);
}

// Culling: an instance whose bounds lie outside the camera's view is neither drawn nor counted
// as drawn, and leaves the picture as it was; one whose bounds reach into the view is drawn
// even when its centre or its parent is outside (a long wall, a child placed back into view by
// its offset), and a blob whose caster is above the top edge still shades the floor in view.
TEST_F(RendererTest, InstancesOutsideTheViewAreCulledAndThoseReachingIntoItAreDrawn) {
    Camera& cam = TopDownCamera();
    const PixelImage empty = Frame();
    struct Case {
        const char* name;
        Vec3 parent_at;  ///< the parent's world position (the object is its child)
        Vec3 local_at;
        Vec3 scale;
        bool drawn;
        int shadows;
        Vec3 seen;  ///< a world point that must change colour when drawn
    };
    const Case cases[] = {
        {"in the middle", {0, 0, 0}, {0, 0.5f, 0}, {1, 1, 1}, true, 1, {0, 0.5f, 0}},
        {"far to the left", {0, 0, 0}, {-40, 0.5f, 0}, {1, 1, 1}, false, 0, {}},
        {"behind the camera", {0, 0, 0}, {0, 0.5f, -30}, {1, 1, 1}, false, 0, {}},
        {"beyond the far side", {0, 0, 0}, {0, 0.5f, 400}, {1, 1, 1}, false, 0, {}},
        {"a long wall reaching in from the left", {0, 0, 0}, {-14, 0.5f, 0}, {30, 1, 1}, true, 1, {0, 0.5f, 0}},
        {"under a parent far away, offset back into view", {-40, 0, 0}, {40, 0.5f, 0}, {1, 1, 1}, true, 1, {0, 0.5f, 0}},
        {"under a parent in view, offset far away", {0, 0, 0}, {-40, 0.5f, 0}, {1, 1, 1}, false, 0, {}},
        {"high above the top edge, its shadow below it in view", {0, 0, 0}, {0, 60, 0}, {1, 1, 1}, false, 1, {}},
    };
    for (const Case& c : cases) {
        SceneObject& parent = engine.ActiveScene().CreateObject("Parent");
        parent.GetTransform().SetPosition(c.parent_at);
        MeshRenderer& r = Mesh(c.name, MeshKind::Box, {0, 0, 0}, c.scale, {0.9f, 0.2f, 0.2f}, "Unlit");
        r.GetTransform().SetParent(&parent, false);
        r.GetTransform().SetLocalPosition(c.local_at);
        const PixelImage img = Frame();
        const RenderStats& stats = renderer->LastFrameStats();
        EXPECT_EQ(stats.mesh_instances, c.drawn ? 1 : 0) << c.name;
        EXPECT_EQ(stats.culled_instances, c.drawn ? 0 : 1) << c.name;
        EXPECT_EQ(stats.shadows, c.shadows) << c.name;
        if (c.drawn) {
            const Vec3 p = cam.WorldToScreenPoint(c.seen);
            EXPECT_GT(At(img, {p.x, p.y}).r, 200) << c.name;
        } else if (c.shadows == 0) {
            EXPECT_EQ(Differing(img, empty), 0) << c.name << ": culling took away nothing visible";
        }
        parent.SetActive(false);
    }
}

// The renderer culls from copies of the transforms' values that their writes keep, so every way
// an object can come into view must reach those copies: each case draws a culled frame first,
// then moves the object (or one above it) into the middle of the view in one of those ways.
TEST_F(RendererTest, AnObjectCulledOnceIsDrawnAfterEveryKindOfMoveIntoView) {
    Camera& cam = TopDownCamera();
    struct Case {
        const char* name;
        void (*move)(SceneObject& parent, SceneObject& object, SceneObject& elsewhere);
    };
    const Case cases[] = {
        {"its world position set",
         [](SceneObject&, SceneObject& o, SceneObject&) {
             o.GetTransform().SetPosition({0, 0.5f, 0});
         }},
        {"its local position set",
         [](SceneObject&, SceneObject& o, SceneObject&) {
             o.GetTransform().SetLocalPosition({40, 0.5f, 0});
         }},
        {"its parent moved",
         [](SceneObject& p, SceneObject&, SceneObject&) {
             p.GetTransform().SetPosition({40, 0, 0});
         }},
        {"its parent turned half round",
         [](SceneObject& p, SceneObject&, SceneObject&) {
             p.GetTransform().SetLocalRotation(Quat::AngleAxis(180, Vec3::Up()));
         }},
        {"its parent turned by Rotate",
         [](SceneObject& p, SceneObject&, SceneObject&) {
             p.GetTransform().Rotate({0, 180, 0});
         }},
        {"its parent turned by Euler angles",
         [](SceneObject& p, SceneObject&, SceneObject&) {
             p.GetTransform().SetLocalEulerAngles({0, 180, 0});
         }},
        {"its parent turned to look back",
         [](SceneObject& p, SceneObject&, SceneObject&) {
             p.GetTransform().LookAt({-40, 0, -1});
         }},
        {"its own scale grown to reach",
         [](SceneObject&, SceneObject& o, SceneObject&) {
             o.GetTransform().SetLocalScale({170, 1, 1});
         }},
        {"moved under another parent, keeping its local values",
         [](SceneObject&, SceneObject& o, SceneObject& e) { o.GetTransform().SetParent(&e, false); }},
        {"taken out of its parent, keeping its local values",
         [](SceneObject&, SceneObject& o, SceneObject&) {
             o.GetTransform().SetParent(nullptr, false);
             o.GetTransform().SetLocalPosition({0, 0.5f, 0});
         }},
    };
    for (const Case& c : cases) {
        // the parent at x -40, the box 40 further left: far out of view until moved
        SceneObject& parent = engine.ActiveScene().CreateObject("Parent");
        parent.GetTransform().SetPosition({-40, 0, 0});
        SceneObject& elsewhere = engine.ActiveScene().CreateObject("Elsewhere");
        elsewhere.GetTransform().SetPosition({40, 0, 0});
        MeshRenderer& r = Mesh(c.name, MeshKind::Box, {0, 0, 0}, {1, 1, 1}, {0.9f, 0.2f, 0.2f}, "Unlit");
        r.cast_shadow = false;
        r.GetTransform().SetParent(&parent, false);
        r.GetTransform().SetLocalPosition({-40, 0.5f, 0});
        Frame();
        EXPECT_EQ(renderer->LastFrameStats().mesh_instances, 0) << c.name << ": in view before the move";
        c.move(parent, r.GetSceneObject(), elsewhere);
        const PixelImage img = Frame();
        EXPECT_EQ(renderer->LastFrameStats().mesh_instances, 1) << c.name;
        const Vec3 p = cam.WorldToScreenPoint({0, 0.5f, 0});
        EXPECT_GT(At(img, {p.x, p.y}).r, 200) << c.name;
        parent.SetActive(false);
        elsewhere.SetActive(false);
        r.GetSceneObject().SetActive(false);
    }
}

// The compact records (position, heading, look) draw the picture the matrix records draw:
// figures turned to many headings and scaled unevenly, lit, unlit and glowing, on the floor;
// a tilted box and more distinct looks than the table holds go by matrix in the same frame.
TEST_F(RendererTest, CompactInstancesDrawThePictureTheMatrixPathDraws) {
    TopDownCamera();
    Mesh("Floor", MeshKind::Quad, {0, 0, 0}, {40, 1, 40}, {0.169f, 0.184f, 0.227f}, "Floor");
    for (int i = 0; i < 90; ++i) {
        const float x = static_cast<float>(i % 10) * 0.7f - 3.2f, z = static_cast<float>(i / 10) * 0.8f - 2.5f;
        const MeshKind kind = i % 3 == 0 ? MeshKind::Zombie : i % 3 == 1 ? MeshKind::Gem : MeshKind::Blade;
        // 90 shades of green: more looks than one frame's table, so some go by matrix
        MeshRenderer& r = Mesh("Figure", kind, {x, 0, z}, {0.6f + 0.01f * static_cast<float>(i % 7), 0.5f, 0.45f},
                               {0.3f, 0.4f + 0.005f * static_cast<float>(i), 0.3f}, i % 4 == 3 ? "Unlit" : "Lit");
        r.GetTransform().SetRotation(Quat::Euler(0, 37.0f * static_cast<float>(i) - 170.0f, 0));
        if (i % 5 == 0) r.SetColor("_EmissionColor", {0.8f, 0.3f, 0.1f});
        r.smoothness = 0.1f * static_cast<float>(i % 8);
    }
    MeshRenderer& tilted = Mesh("Tilted", MeshKind::Box, {2.5f, 1.5f, 3}, {1, 0.5f, 0.8f}, {0.8f, 0.8f, 0.2f});
    tilted.GetTransform().SetRotation(Quat::Euler(30, 20, 10));

    const PixelImage compact = Frame();
    const RenderStats with = renderer->LastFrameStats();
    EXPECT_EQ(with.culled_instances, 0);
    EXPECT_EQ(with.mesh_instances, 92);
    EXPECT_EQ(with.compact_instances, 64) << "the table's 64 looks: the floor's and the first 63 figures'; the "
                                             "tilted box and the other figures go by matrix";

    RendererOptions matrix_only;
    matrix_only.compact_instances = false;
    renderer.reset();
    renderer = MakeRenderer(matrix_only);
    ASSERT_TRUE(renderer);
    const PixelImage full = Frame();
    const RenderStats without = renderer->LastFrameStats();
    EXPECT_EQ(without.compact_instances, 0);
    EXPECT_EQ(without.mesh_instances, with.mesh_instances);
    EXPECT_LT(with.uploaded_bytes, without.uploaded_bytes);

    // Headings are kept to 0.0055 degrees and the shader rebuilds the same matrix, so at most an
    // edge pixel here and there differs, and by little.
    int off = 0, far_off = 0;
    for (size_t i = 0; i < compact.rgba.size(); i += 4)
        for (int ch = 0; ch < 3; ++ch) {
            const int d = std::abs(compact.rgba[i + ch] - full.rgba[i + ch]);
            off += d > 2;
            far_off += d > 40;
        }
    EXPECT_LT(off, kW * kH / 500) << "pixels differing";
    EXPECT_LT(far_off, 40) << "pixels differing much";
}

// UI: a plain rect, a half horizontal fill, a quarter radial fill from the top (clockwise,
// so the top-right quarter), and a canvas group at alpha 0 that hides its subtree.
TEST_F(RendererTest, UiImagesFillsAndGroupAlphaCoverThePixelsTheyShould) {
    SceneObject& canvas = UiCanvas();
    UiImage("Plain", canvas, {10, 10, 100, 50}, {1, 0, 0, 1});
    Image& bar = UiImage("Bar", canvas, {10, 100, 200, 40}, {0, 1, 0, 1});
    bar.type = ImageType::Filled;
    bar.fill_method = ImageFillMethod::Horizontal;
    bar.SetFillAmount(0.5f);
    Image& dial = UiImage("Dial", canvas, {100, 200, 160, 160}, {0, 0, 1, 1});
    dial.type = ImageType::Filled;
    dial.fill_method = ImageFillMethod::Radial360;
    dial.fill_origin = ImageFillOrigin::Top;
    dial.SetFillAmount(0.25f);
    SceneObject& hidden = UiRect("Hidden", canvas, {200, 10, 100, 50});
    hidden.AddComponent<CanvasGroup>().alpha = 0.0f;
    UiImage("UnderGroup", hidden, {0, 0, 100, 50}, {1, 1, 1, 1});

    const PixelImage img = Frame();
    const Rgb plain = At(img, {60, 35});
    EXPECT_EQ(plain.r, 255);
    EXPECT_EQ(plain.g, 0);
    EXPECT_EQ(At(img, {50, 120}).g, 255) << "the filled half";
    EXPECT_LT(At(img, {170, 120}).g, 60) << "the empty half";
    EXPECT_EQ(At(img, {220, 320}).b, 255) << "top right quarter of the dial";
    EXPECT_LT(At(img, {140, 320}).b, 60) << "top left: not yet swept";
    EXPECT_LT(At(img, {220, 240}).b, 60) << "bottom right: not yet swept";
    const Rgb under = At(img, {250, 35});
    EXPECT_LT(under.r, 60) << "alpha 0 hides the group's subtree";

    bar.SetFillAmount(1.0f);
    EXPECT_EQ(At(Frame(), {170, 120}).g, 255);
}

// A needle turned with its Transform is drawn turned about its pivot (the base), its child
// turns with it, and a tap finds it where it is drawn; an upright neighbour is hit as before.
TEST_F(RendererTest, AUiElementTurnedByItsTransformIsDrawnAndHitTurnedAboutItsPivot) {
    SceneObject& canvas = UiCanvas();
    const Vec2 base{180, 200};
    SceneObject& needle = UiRect("Needle", canvas, {base.x, base.y, 12, 200});
    needle.GetComponent<RectTransform>()->SetPivot({0.5f, 0.0f});
    needle.AddComponent<Image>().color = {1, 1, 1, 1};
    // a red tip on the needle's last 30 px, as a child laid out in the needle's rect
    SceneObject& tip = UiRect("Tip", needle, {0, 170, 12, 30});
    tip.AddComponent<Image>().color = {1, 0, 0, 1};
    Image& upright = UiImage("Upright", canvas, {10, 500, 80, 80}, {0, 1, 0, 1});
    upright.raycast_target = true;

    // Counter-clockwise degrees on the screen (y up), as the wheel's needle turns.
    for (const float degrees : {0.0f, 45.0f, -45.0f, 90.0f, -30.0f}) {
        needle.GetTransform().SetLocalRotation(Quat::AngleAxis(degrees, {0, 0, 1}));
        const PixelImage img = Frame();
        const float a = degrees * kDegToRad;
        const Vec2 up{-std::sin(a), std::cos(a)};  // the needle's length direction
        const Vec2 mid = base + up * 100.0f, tip_px = base + up * 185.0f;
        const Rgb at_mid = At(img, mid), at_tip = At(img, tip_px);
        EXPECT_EQ(at_mid.r + at_mid.g + at_mid.b, 3 * 255) << degrees << " deg: the needle's middle";
        EXPECT_EQ(at_tip.r, 255) << degrees << " deg: the tip";
        EXPECT_LT(at_tip.g, 60) << degrees << " deg: the tip is red";
        if (degrees != 0.0f) {
            const Rgb upright_mid = At(img, base + Vec2{0, 100});
            EXPECT_LT(upright_mid.r, 60) << degrees << " deg: nothing left where the upright needle was";
        }
        EXPECT_EQ(At(img, {50, 540}).g, 255) << "the upright neighbour stays";
        needle.GetComponent<Image>()->raycast_target = true;
        EXPECT_EQ(ui.Raycast(mid), &needle) << degrees << " deg: hit where drawn";
        if (degrees != 0.0f) {
            EXPECT_NE(ui.Raycast(base + Vec2{0, 100}), &needle) << degrees;
        }
        EXPECT_EQ(ui.Raycast({50, 540}), &upright.GetSceneObject());
    }
}

TEST_F(RendererTest, TextChangesThePixelsOfItsRectAndDiffersByContent) {
    ASSERT_TRUE(renderer->HasFont()) << "fonts-dejavu-core is installed by scripts/install-deps.sh";
    SceneObject& canvas = UiCanvas();
    SceneObject& label = UiRect("Label", canvas, {20, 300, 320, 80});
    Text& text = label.AddComponent<Text>();
    text.font_size = 48;
    text.color = Color::White();
    text.alignment = TextAlignment::MiddleCenter;
    const PixelImage empty = Frame();
    text.text = "LV. 12";
    const PixelImage twelve = Frame();
    text.text = "LV. 13";
    const PixelImage thirteen = Frame();
    EXPECT_GT(Differing(empty, twelve), 300);
    EXPECT_GT(Differing(twelve, thirteen), 30);
    EXPECT_LT(Differing(twelve, thirteen), Differing(empty, twelve));
    // Malformed UTF-8 and characters the atlas lacks draw as '?', never out of bounds.
    text.text = "\xff\xfe \xe2\x82 \xf0\x9f\x98\x80";
    Frame();
}

TEST_F(RendererTest, AMissingFontIsAnErrorLineAndEverythingElseStillDraws) {
    struct Sink : ILogSink {
        std::string errors;
        void Write(LogChannel channel, std::string_view line) override {
            if (channel == LogChannel::Error) errors += std::string(line) + "\n";
        }
    } sink;
    ctx.log.AddSink(&sink);
    renderer.reset();
    RendererOptions o;
    o.font_regular = "/nonexistent/DejaVuSans.ttf";
    o.font_bold = "/nonexistent/DejaVuSans-Bold.ttf";
    renderer = MakeRenderer(o);
    ctx.log.RemoveSink(&sink);
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(renderer->HasFont());
    EXPECT_NE(sink.errors.find("/nonexistent/DejaVuSans.ttf"), std::string::npos) << sink.errors;
    SceneObject& canvas = UiCanvas();
    UiImage("Plain", canvas, {10, 10, 100, 50}, {1, 0, 0, 1});
    UiRect("Label", canvas, {10, 100, 200, 50}).AddComponent<Text>().text = "no font";
    EXPECT_EQ(At(Frame(), {60, 35}).r, 255);
}

TEST_F(RendererTest, ScreenshotsAreWrittenAsPngAndABadPathIsAnError) {
    const std::string dir = ::testing::TempDir() + "/render_png_" + std::to_string(getpid());
    ASSERT_TRUE(CreateDirectories(dir));
    const PixelImage img = Frame();
    EXPECT_TRUE(WritePng(dir + "/frame.png", img));
    auto bytes = ReadFile(dir + "/frame.png");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->substr(1, 3), "PNG");
    const Status bad = WritePng(dir + "/no/such/folder/frame.png", img);
    EXPECT_FALSE(bad);
    EXPECT_NE(bad.Message().find("no/such/folder"), std::string::npos);
    EXPECT_FALSE(WritePng(dir + "/empty.png", PixelImage{}));
}

}  // namespace
