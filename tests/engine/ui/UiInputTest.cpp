// Pointer routing: which element a tap reaches (draw order, canvas order, inactive objects,
// canvas groups), what counts as a click, toggles, sliders, the joystick, pointer handlers.
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/PointerHandler.h"

namespace uitest {
namespace {

class UiInput : public UiFixture {
protected:
    void SetUp() override { canvas = &MakeCanvas(); }
    SceneObject* canvas = nullptr;
};

struct CoverCase {
    const char* what;
    std::function<void(SceneObject& top)> setup;
    int want_top, want_bottom;
};

// Two overlapping buttons; the later sibling is drawn on top. Each case changes the top one.
TEST_F(UiInput, TapGoesToTheTopmostElementThatCatchesIt) {
    const CoverCase cases[] = {
        {"plain: the top one", [](SceneObject&) {}, 1, 0},
        {"top inactive: falls to the bottom one", [](SceneObject& t) { t.SetActive(false); }, 0, 1},
        {"top not interactable: swallowed", [](SceneObject& t) { t.GetComponent<Button>()->interactable = false; }, 0,
         0},
        {"top Button disabled, its Image still catches",
         [](SceneObject& t) { t.GetComponent<Button>()->SetEnabled(false); }, 0, 0},
        {"top Button disabled, Image no target: falls through",
         [](SceneObject& t) {
             t.GetComponent<Button>()->SetEnabled(false);
             t.GetComponent<Image>()->raycast_target = false;
         },
         0, 1},
        {"top in a non-interactable group: swallowed",
         [](SceneObject& t) { t.AddComponent<CanvasGroup>().interactable = false; }, 0, 0},
        {"top in a group that lets taps through",
         [](SceneObject& t) { t.AddComponent<CanvasGroup>().blocks_raycasts = false; }, 0, 1},
        {"top faded out but still blocking: still the top one",
         [](SceneObject& t) { t.AddComponent<CanvasGroup>().alpha = 0; }, 1, 0},
        {"disabled group has no effect",
         [](SceneObject& t) {
             auto& g = t.AddComponent<CanvasGroup>();
             g.interactable = false;
             g.SetEnabled(false);
         },
         1, 0},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine.CreateActiveScene(c.what);
        SceneObject& root = MakeCanvas();
        int bottom_clicks = 0, top_clicks = 0;
        MakeButton("Bottom", root, {100, 100, 300, 300}, &bottom_clicks);
        Button& top = MakeButton("Top", root, {200, 200, 300, 300}, &top_clicks);
        c.setup(top.GetSceneObject());
        Tap({250, 250});
        EXPECT_EQ(top_clicks, c.want_top);
        EXPECT_EQ(bottom_clicks, c.want_bottom);
    }
}

TEST_F(UiInput, HigherSortOrderCanvasIsOnTopWhateverTheCreationOrder) {
    int front = 0, back = 0;
    SceneObject& front_canvas = MakeCanvas("Popup", 10);
    MakeButton("Ok", front_canvas, {0, 0, 500, 500}, &front);
    MakeButton("Play", *canvas, {0, 0, 500, 500}, &back);
    Tap({250, 250});
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0);
    // Draw order agrees: back canvas first.
    ui.Layout();
    ASSERT_GE(ui.DrawList().size(), 4u);
    EXPECT_EQ(ui.DrawList().back().object->GetName(), "Ok");
    // A switched-off canvas neither draws nor catches.
    front_canvas.GetComponent<Canvas>()->SetEnabled(false);
    Tap({250, 250});
    EXPECT_EQ(back, 1);
}

TEST_F(UiInput, ClickNeedsDownAndUpOnTheSameButton) {
    int a = 0, b = 0;
    MakeButton("A", *canvas, {0, 0, 100, 100}, &a);
    MakeButton("B", *canvas, {200, 0, 100, 100}, &b);
    Down({50, 50});
    UpAt({250, 50});  // down inside A, up on B
    EXPECT_EQ(a + b, 0);
    Down({50, 50});
    UpAt({150, 50});  // down inside, up outside everything
    EXPECT_EQ(a, 0);
    Down({50, 50});
    Move({150, 50});  // dragged out and back in before the release
    UpAt({60, 60});
    EXPECT_EQ(a, 1);
    Down({150, 50});
    UpAt({50, 50});  // down outside, up inside
    EXPECT_EQ(a, 1);
    // A whole tap between two frames still clicks.
    Frame([](Input& in) {
        in.PointerDown({250, 50});
        in.PointerUp();
    });
    EXPECT_EQ(b, 1);
}

// A button that appears under a finger: taps and presses by name are refused for the guard's
// unscaled time, also while game time stands still, then taken again.
TEST_F(UiInput, AGuardedButtonRefusesTapsAndPressesUntilItsGuardRunsOut) {
    int clicks = 0;
    Button& button = MakeButton("Card", *canvas, {0, 0, 100, 100}, &clicks);
    ctx.time.SetTimeScale(0.0f);
    button.IgnoreClicksFor(0.4);
    Tap({50, 50});
    EXPECT_EQ(clicks, 0) << "a tap within the guard";
    const Status early = PressButtonByName(engine, "Card");
    EXPECT_NE(early.Message().find("Cannot press 'Card': its Button ignores taps for another"), std::string::npos)
        << early.Message();
    EXPECT_EQ(clicks, 0);
    while (button.ClickGuardLeft() > 0) Frame();
    Tap({50, 50});
    EXPECT_EQ(clicks, 1) << "the guard runs on unscaled time";
    EXPECT_TRUE(PressButtonByName(engine, "Card").IsOk());
    EXPECT_EQ(clicks, 2);
    button.IgnoreClicksFor(5.0);
    button.IgnoreClicksFor(0.0);  // lifted
    Tap({50, 50});
    EXPECT_EQ(clicks, 3);
}

TEST_F(UiInput, TapOnALabelReachesItsButtonAndHiddenButtonsGetNothing) {
    int clicks = 0;
    Button& b = MakeButton("Play", *canvas, {0, 0, 300, 100}, &clicks);
    MakeImage("Label", b.GetSceneObject(), {10, 10, 100, 50});  // a child drawn over the button
    Tap({20, 20});
    EXPECT_EQ(clicks, 1);
    // Switched off between the down and the up: no click, and none later either.
    Down({20, 20});
    b.GetSceneObject().SetActive(false);
    Up();
    b.GetSceneObject().SetActive(true);
    EXPECT_EQ(clicks, 1);
    // Switched off while hidden behind an inactive parent.
    canvas->SetActive(false);
    Tap({20, 20});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiInput, ToggleFlipsAndAGroupKeepsOneOn) {
    SceneObject& bar = MakeRect("Tabs", *canvas, {0, 0, 600, 100});
    auto& group = bar.AddComponent<ToggleGroup>();
    std::vector<std::string> changes;
    auto make = [&](const char* name, float x) -> Toggle& {
        SceneObject& o = MakeImage(name, bar, {x, 0, 100, 100});
        auto& t = o.AddComponent<Toggle>();
        t.SetGroup(&group);
        t.on_value_changed.AddListener(
            [&changes, name](bool on) { changes.push_back(std::string(name) + (on ? "+" : "-")); });
        return t;
    };
    Toggle& a = make("A", 0);
    Toggle& b = make("B", 200);
    Tap({50, 50});
    EXPECT_TRUE(a.IsOn());
    Tap({250, 50});
    EXPECT_FALSE(a.IsOn());
    EXPECT_TRUE(b.IsOn());
    Tap({250, 50});  // the group does not allow none on: B stays on
    EXPECT_TRUE(b.IsOn());
    EXPECT_EQ(changes, (std::vector<std::string>{"A+", "A-", "B+"}));
    EXPECT_EQ(group.ActiveToggle(), &b);
    group.allow_switch_off = true;
    Tap({250, 50});
    EXPECT_FALSE(group.AnyTogglesOn());
    // A toggle out of the group is independent.
    b.SetGroup(nullptr);
    a.SetIsOn(true);
    b.SetIsOn(true);
    EXPECT_TRUE(a.IsOn());
    EXPECT_TRUE(b.IsOn());
}

TEST_F(UiInput, SliderFollowsTheDragWithinItsRange) {
    SceneObject& o = MakeImage("Volume", *canvas, {100, 100, 400, 50});
    auto& s = o.AddComponent<Slider>();
    s.SetMinValue(0);
    s.SetMaxValue(10);
    SceneObject& fill = MakeRect("Fill", o, {0, 0, 0, 0});
    auto& fill_rt = *fill.GetComponent<RectTransform>();
    fill_rt.SetAnchors({0, 0}, {0, 1});
    s.SetFillRect(&fill_rt);
    std::vector<float> seen;
    s.on_value_changed.AddListener([&](float v) { seen.push_back(v); });

    Down({200, 120});  // a quarter along
    EXPECT_FLOAT_EQ(s.GetValue(), 2.5f);
    Move({400, 120});
    EXPECT_FLOAT_EQ(s.GetValue(), 7.5f);
    EXPECT_NEAR(fill_rt.GetScreenRect().width, 300, 1e-3f);  // the fill follows
    Move({900, 900});                                        // far outside: held at the end, still dragging
    EXPECT_FLOAT_EQ(s.GetValue(), 10.0f);
    Up();
    Move({200, 120});  // released: no more following
    EXPECT_FLOAT_EQ(s.GetValue(), 10.0f);
    EXPECT_EQ(seen, (std::vector<float>{2.5f, 7.5f, 10.0f}));

    s.SetWholeNumbers(true);
    Down({230, 120});  // 3.25 rounds to 3
    Up();
    EXPECT_FLOAT_EQ(s.GetValue(), 3.0f);
    s.SetValue(-5);
    EXPECT_FLOAT_EQ(s.GetValue(), 0.0f);
    s.interactable = false;
    Down({400, 120});
    Up();
    EXPECT_FLOAT_EQ(s.GetValue(), 0.0f);
}

class UiJoystick : public UiInput {
protected:
    void SetUp() override {
        UiInput::SetUp();
        // A 400x400 pad centred on (300, 300), full deflection 100 canvas pixels out.
        SceneObject& pad = MakeImage("Stick", *canvas, {100, 100, 400, 400});
        stick = &pad.AddComponent<Joystick>();
        stick->handle_range = 100;
        SceneObject& knob = engine.ActiveScene().CreateObject("Knob", &pad);
        knob_rt = &knob.AddComponent<RectTransform>();
        stick->handle = knob_rt;
    }
    Joystick* stick = nullptr;
    RectTransform* knob_rt = nullptr;
};

TEST_F(UiJoystick, DragDeflectsWithinTheUnitCircleAndReleaseCentres) {
    Down({300, 300});
    EXPECT_TRUE(stick->IsDragging());
    EXPECT_EQ(stick->Direction(), Vec2(0, 0));
    Move({350, 300});
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0.5f);
    EXPECT_FLOAT_EQ(stick->Vertical(), 0.0f);
    EXPECT_NEAR(knob_rt->GetScreenPosition().x, 350, 1e-3f);
    Move({300, 0});  // 300 px down, off the pad: clamped to full deflection
    EXPECT_FLOAT_EQ(stick->Vertical(), -1.0f);
    Move({400, 400});  // diagonal: the length is held to 1
    EXPECT_NEAR(stick->Direction().Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(stick->Horizontal(), std::sqrt(0.5f), 1e-5f);
    Up();
    EXPECT_EQ(stick->Direction(), Vec2(0, 0));
    EXPECT_EQ(knob_rt->GetAnchoredPosition(), Vec2(0, 0));
    // A drag that started outside the pad does nothing.
    Down({700, 700});
    Move({350, 300});
    EXPECT_EQ(stick->Direction(), Vec2(0, 0));
    Up();
}

TEST_F(UiJoystick, DeadZoneFloatingModeAndTheScriptOverride) {
    stick->dead_zone = 0.2f;
    Down({300, 300});
    Move({315, 300});
    EXPECT_EQ(stick->Direction(), Vec2(0, 0));
    Move({330, 300});
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0.3f);
    Up();
    // Floating: measured from where the thumb went down, not from the pad's centre.
    stick->mode = JoystickMode::Floating;
    Down({150, 150});
    Move({150, 200});
    EXPECT_FLOAT_EQ(stick->Vertical(), 0.5f);
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0.0f);
    // The override wins while set, drag or not.
    ctx.input.SetJoystickOverride(Vec2{-0.25f, 3.0f});
    EXPECT_EQ(stick->Direction(), Vec2(-0.25f, 1.0f));
    Up();
    EXPECT_EQ(stick->Direction(), Vec2(-0.25f, 1.0f));
    ctx.input.SetJoystickOverride(std::nullopt);
    EXPECT_EQ(stick->Direction(), Vec2(0, 0));
}

TEST_F(UiJoystick, RangeIsInCanvasPixels) {
    ctx.screen.width = 540;  // half-size screen: 100 canvas px is 50 screen px
    ctx.screen.height = 960;
    Down({150, 150});
    Move({175, 150});
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0.5f);
    Up();
}

struct Recorder final : Component, IPointerHandler {
    SA_COMPONENT(Recorder)
public:
    std::vector<std::string>* log = nullptr;
    void Add(const char* what, const PointerEvent& e) {
        log->push_back(std::string(what) + "@" + std::to_string(static_cast<int>(e.position.x)));
    }
    void OnPointerDown(const PointerEvent& e) override { Add("down", e); }
    void OnPointerUp(const PointerEvent& e) override { Add("up", e); }
    void OnPointerClick(const PointerEvent& e) override { Add("click", e); }
    void OnPointerEnter(const PointerEvent& e) override { Add("enter", e); }
    void OnPointerExit(const PointerEvent& e) override { Add("exit", e); }
    void OnDrag(const PointerEvent& e) override { Add("drag", e); }
};

TEST_F(UiInput, PointerHandlersGetTheWholePressAndNothingWhenNotInteractable) {
    std::vector<std::string> log;
    SceneObject& area = MakeRect("TapToStart", *canvas, {0, 0, 500, 500});
    area.AddComponent<Recorder>().log = &log;
    Down({100, 100});
    Move({200, 100});
    Move({600, 100});  // out of the area, still held
    Move({300, 100});
    UpAt({300, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"enter@100", "down@100", "drag@200", "exit@600", "drag@600", "enter@300",
                                             "drag@300", "up@300", "click@300", "exit@300"}));
    log.clear();
    area.AddComponent<CanvasGroup>().interactable = false;
    Tap({100, 100});
    EXPECT_TRUE(log.empty());
}

TEST_F(UiInput, CanvasGroupsMultiplyAlphaAndAndTheirSwitches) {
    SceneObject& outer = MakeRect("Outer", *canvas, {0, 0, 500, 500});
    SceneObject& inner = MakeRect("Inner", outer, {0, 0, 100, 100});
    SceneObject& leaf = MakeImage("Leaf", inner, {0, 0, 10, 10});
    auto& go = outer.AddComponent<CanvasGroup>();
    auto& gi = inner.AddComponent<CanvasGroup>();
    go.alpha = 0.5f;
    gi.alpha = 0.4f;
    gi.interactable = false;
    CanvasGroupState s = CanvasGroup::StateOf(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.2f);
    EXPECT_FALSE(s.interactable);
    EXPECT_TRUE(s.blocks_raycasts);
    go.blocks_raycasts = false;
    gi.alpha = 4.0f;  // read as 1
    s = CanvasGroup::StateOf(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.5f);
    EXPECT_FALSE(s.blocks_raycasts);
    ui.Layout();
    for (const UiDrawItem& item : ui.DrawList())
        if (item.object == &leaf) {
            EXPECT_FLOAT_EQ(item.alpha, 0.5f);
            EXPECT_FALSE(item.raycast_target);
        }
}

}  // namespace
}  // namespace uitest
