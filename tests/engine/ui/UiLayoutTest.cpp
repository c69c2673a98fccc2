// Layout: anchors, pivot, size and offset against the parent rect; the canvas scale; nested
// rects on a scaled canvas agreeing with hit-testing; screen-point placement; and the cached
// rects following parent, screen and hierarchy changes.
#include <cmath>
#include "engine/runtime/StandardEngine.h"

#include "UiTestSupport.h"

namespace uitest {
namespace {

struct LayoutCase {
    const char* what;
    Vec2 anchor_min, anchor_max, pivot, position, size_delta;
    Rect want;  // in a 1000x800 parent at the origin
};

TEST(UiLayout, AnchorsPivotSizeAndOffsetGiveTheRect) {
    const LayoutCase cases[] = {
        {"pinned to the centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {450, 375, 100, 50}},
        {"pinned bottom left, pivot there", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"pinned top right, pivot there", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {890, 730, 100, 50}},
        {"pinned centre, pivot bottom left", {.5f, .5f}, {.5f, .5f}, {0, 0}, {0, 0}, {100, 50}, {500, 400, 100, 50}},
        {"stretched over the parent", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {0, 0, 1000, 800}},
        {"stretched with an inset", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}, {10, 20, 980, 760}},
        {"stretched, pivot corner, offset", {0, 0}, {1, 1}, {0, 0}, {5, 5}, {-10, -10}, {5, 5, 990, 790}},
        {"top bar: wide stretch, pinned top", {0, 1}, {1, 1}, {.5f, 1}, {0, -10}, {-100, 80}, {50, 710, 900, 80}},
        {"middle half, grows upwards", {.25f, .5f}, {.75f, .5f}, {.5f, 0}, {0, 0}, {0, 100}, {250, 400, 500, 100}},
    };
    EngineContext ctx;
    ctx.screen.width = 1000;
    ctx.screen.height = 800;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    engine.CreateActiveScene("ui");
    SceneObject& canvas = engine.ActiveScene().CreateObject("Canvas");
    canvas.AddComponent<Canvas>().reference_resolution = {1000, 800};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto& rt = engine.ActiveScene().CreateObject(c.what, &canvas).AddComponent<RectTransform>();
        rt.SetAnchors(c.anchor_min, c.anchor_max);
        rt.SetPivot(c.pivot);
        rt.SetAnchoredPosition(c.position);
        rt.SetSizeDelta(c.size_delta);
        ExpectRectNear(rt.GetRect(), c.want);
        ExpectRectNear(rt.GetScreenRect(), c.want);  // scale 1: canvas pixels are screen pixels
    }
}

struct ScaleCase {
    int width, height;
    Vec2 reference;
    float match;
    float want;
    CanvasScaleMode mode = CanvasScaleMode::MatchWidthOrHeight;
};

TEST(UiLayout, CanvasScaleFactorBlendsWidthAndHeightRatios) {
    const ScaleCase cases[] = {
        {540, 960, {1080, 1920}, 0.0f, 0.5f},
        {540, 960, {1080, 1920}, 1.0f, 0.5f},
        {1080, 2400, {1080, 1920}, 0.0f, 1.0f},
        {1080, 2400, {1080, 1920}, 1.0f, 1.25f},
        {1080, 2400, {1080, 1920}, 0.5f, std::sqrt(1.25f)},
        {1080, 2400, {1080, 1920}, 7.0f, 1.25f},  // match held to 0..1
        {1080, 0, {1080, 1920}, 0.0f, 1.0f},      // no screen yet
        {1080, 1920, {0, 1920}, 0.0f, 1.0f},      // no reference
        // Expand takes the smaller ratio whatever the match, so the reference rect stays whole
        {1280, 720, {1080, 1920}, 0.0f, 0.375f, CanvasScaleMode::Expand},
        {600, 1300, {1080, 1920}, 1.0f, 600.0f / 1080.0f, CanvasScaleMode::Expand},
        {1080, 2400, {1080, 1920}, 0.5f, 1.0f, CanvasScaleMode::Expand},
        {720, 1280, {1080, 1920}, 0.5f, 720.0f / 1080.0f, CanvasScaleMode::Expand},
        {0, 1280, {1080, 1920}, 0.5f, 1.0f, CanvasScaleMode::Expand},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " match " << c.match);
        EngineContext ctx;
        ctx.screen.width = c.width;
        ctx.screen.height = c.height;
        Canvas canvas;
        canvas.reference_resolution = c.reference;
        canvas.match_width_or_height = c.match;
        canvas.scale_mode = c.mode;
        EXPECT_NEAR(canvas.ScaleFactor(ctx.screen), c.want, 1e-5f);
    }
}

// A 540x960 screen showing a 1080x1920 layout: every canvas pixel is half a screen pixel.
class UiScaledCanvas : public UiFixture {
protected:
    void SetUp() override {
        ctx.screen.width = 540;
        ctx.screen.height = 960;
        SceneObject& canvas = MakeCanvas();
        // A panel stretched over the canvas with a 40 px margin all round.
        panel = &engine.ActiveScene().CreateObject("Panel", &canvas);
        auto& prt = panel->AddComponent<RectTransform>();
        prt.SetAnchors({0, 0}, {1, 1});
        prt.SetSizeDelta({-80, -80});
        panel->AddComponent<Image>();
        // A button pinned 20 px inside the panel's top right corner, pivot on that corner.
        SceneObject& b = engine.ActiveScene().CreateObject("Close", panel);
        button_rt = &b.AddComponent<RectTransform>();
        button_rt->SetAnchors({1, 1}, {1, 1});
        button_rt->SetPivot({1, 1});
        button_rt->SetAnchoredPosition({-20, -20});
        button_rt->SetSizeDelta({200, 100});
        b.AddComponent<Image>();
        button = &b.AddComponent<Button>();
        button->on_click.AddListener([this] { ++clicks; });
        // Its icon fills the left half of the button.
        icon = &engine.ActiveScene().CreateObject("Icon", &b);
        auto& irt = icon->AddComponent<RectTransform>();
        irt.SetAnchors({0, 0}, {0.5f, 1});
        irt.SetSizeDelta({0, 0});
        icon->AddComponent<Image>();
    }

    SceneObject* panel = nullptr;
    SceneObject* icon = nullptr;
    RectTransform* button_rt = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(UiScaledCanvas, NestedRectsResolveInCanvasAndScreenPixels) {
    ExpectRectNear(panel->GetComponent<RectTransform>()->GetRect(), {40, 40, 1000, 1840});
    ExpectRectNear(panel->GetComponent<RectTransform>()->GetScreenRect(), {20, 20, 500, 920});
    ExpectRectNear(button_rt->GetRect(), {820, 1760, 200, 100});
    ExpectRectNear(button_rt->GetScreenRect(), {410, 880, 100, 50});
    ExpectRectNear(icon->GetComponent<RectTransform>()->GetScreenRect(), {410, 880, 50, 50});
}

TEST_F(UiScaledCanvas, HitTestingAgreesWithTheLayoutAtEveryEdge) {
    struct Probe {
        Vec2 at;
        const char* hit;     // topmost raycast target
        const char* target;  // who gets the tap
    };
    const Probe probes[] = {
        {{410, 880}, "Icon", "Close"},                                            // the button's corner, on the icon
        {{459.9f, 905}, "Icon", "Close"},     {{460.1f, 905}, "Close", "Close"},  // right of the icon, still the button
        {{509.9f, 929.9f}, "Close", "Close"},                                     // the button's far corner
        {{510.1f, 905}, "Panel", nullptr},  // just outside: the panel, which takes no taps
        {{409.9f, 905}, "Panel", nullptr},    {{470, 930.1f}, "Panel", nullptr},
        {{10, 10}, nullptr, nullptr},  // the margin outside the panel
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.at.x << "," << p.at.y);
        SceneObject* hit = ui.Raycast(p.at);
        EXPECT_EQ(hit ? hit->GetName() : "none", p.hit ? p.hit : "none");
        SceneObject* target = ui.PointerTargetAt(p.at);
        EXPECT_EQ(target ? target->GetName() : "none", p.target ? p.target : "none");
    }
    Tap({470, 905});
    EXPECT_EQ(clicks, 1);
    Tap({405, 905});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiScaledCanvas, TransformScaleShrinksTheRectTowardsItsPivot) {
    button_rt->GetTransform().SetLocalScale({0.5f, 0.5f, 1});
    // The layout rect is unchanged; on screen it halves towards the top-right pivot.
    ExpectRectNear(button_rt->GetRect(), {820, 1760, 200, 100});
    ExpectRectNear(button_rt->GetScreenRect(), {460, 905, 50, 25});
    ExpectRectNear(icon->GetComponent<RectTransform>()->GetScreenRect(), {460, 905, 25, 25});
    Tap({450, 900});
    EXPECT_EQ(clicks, 0);
    Tap({500, 925});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiScaledCanvas, SetScreenPositionPutsThePivotOnTheScreenPoint) {
    // The icon's pivot is its centre; its parent (the button) is scaled, so canvas pixels of
    // anchored position are a quarter of a screen pixel here.
    button_rt->GetTransform().SetLocalScale({0.5f, 0.5f, 1});
    auto* irt = icon->GetComponent<RectTransform>();
    irt->SetScreenPosition({100, 200});
    EXPECT_NEAR(irt->GetScreenPosition().x, 100, 1e-3f);
    EXPECT_NEAR(irt->GetScreenPosition().y, 200, 1e-3f);
    EXPECT_NEAR(irt->GetScreenRect().Center().x, 100, 1e-3f);
    EXPECT_NEAR(irt->GetScreenRect().Center().y, 200, 1e-3f);
    EXPECT_EQ(ui.Raycast({100, 200}), icon);
}

TEST_F(UiScaledCanvas, CachedRectsFollowParentScreenAndHierarchyChanges) {
    auto* irt = icon->GetComponent<RectTransform>();
    ExpectRectNear(irt->GetScreenRect(), {410, 880, 50, 50});
    // The parent grows leftwards (pivot on the right): the stretched icon follows.
    button_rt->SetSizeDelta({400, 100});
    ExpectRectNear(irt->GetScreenRect(), {310, 880, 100, 50});
    // The screen doubles: so does everything on it.
    ctx.screen.width = 1080;
    ctx.screen.height = 1920;
    ExpectRectNear(irt->GetScreenRect(), {620, 1760, 200, 100});
    // Moved straight under the panel, the icon stretches over the panel's left half.
    icon->GetTransform().SetParent(panel, false);
    ExpectRectNear(irt->GetScreenRect(), {40, 40, 500, 1840});
    // The per-frame layout sees the same as the on-demand queries.
    ui.Layout();
    bool found = false;
    for (const UiDrawItem& item : ui.DrawList())
        if (item.object == icon) {
            ExpectRectNear(item.screen_rect, {40, 40, 500, 1840});
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(UiFixture, SetSizeKeepsAnchorsAndGivesTheSize) {
    SceneObject& canvas = MakeCanvas();
    auto& rt = engine.ActiveScene().CreateObject("Bar", &canvas).AddComponent<RectTransform>();
    rt.SetAnchors({0.1f, 0.5f}, {0.9f, 0.5f});
    rt.SetSize({500, 40});
    EXPECT_EQ(rt.GetAnchorMin(), Vec2(0.1f, 0.5f));
    EXPECT_NEAR(rt.GetSize().x, 500, 1e-3f);
    EXPECT_NEAR(rt.GetSize().y, 40, 1e-3f);
}

}  // namespace
}  // namespace uitest
