// Pressing widgets by object name: which object is taken, what pressing does, and the message
// for every reason a press is refused.
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/PointerHandler.h"

namespace uitest {
namespace {

// Canvas > Panel > Play (a button counting into `clicks`), in a fresh active scene.
class UiPressByName : public UiFixture {
protected:
    // Each call points canvas, panel and play at the objects just made and sets the count back to
    // zero, so a test that calls it again must go on through these members and not through
    // references taken earlier.
    void Build() {
        engine.CreateActiveScene("menu");
        clicks = 0;
        canvas = &MakeCanvas();
        panel = &MakeRect("Panel", *canvas, {0, 0, 1080, 1920});
        play = &MakeButton("Play", *panel, {100, 100, 300, 100}, &clicks);
    }
    // The sink is attached before the first Build, so messages logged while the scene is made are
    // captured too.
    void SetUp() override {
        ctx.log.AddSink(&log);
        Build();
    }
    // The log belongs to this class and is destroyed before the base fixture's ctx, so it has to
    // be detached here or ctx would be left pointing at a dead sink.
    void TearDown() override { ctx.log.RemoveSink(&log); }

    CaptureLogSink log;
    SceneObject* canvas = nullptr;
    SceneObject* panel = nullptr;
    Button* play = nullptr;
    int clicks = 0;
};

// Stands for a widget that is neither Button nor Toggle. It records each kind of event apart, so a
// test can tell a full press from a bare click.
struct Tapper final : Component, IPointerHandler {
    SA_COMPONENT(Tapper)
public:
    std::vector<Vec2> clicks_at;
    int downs = 0, ups = 0;
    void OnPointerDown(const PointerEvent&) override { ++downs; }
    void OnPointerUp(const PointerEvent&) override { ++ups; }
    void OnPointerClick(const PointerEvent& e) override { clicks_at.push_back(e.position); }
};

// One refused press: setup spoils a freshly built scene, and want is the whole message, compared
// for equality rather than searched for.
struct RefusedCase {
    const char* name;  // pressed
    // The objects come in as arguments because every row runs on a new set of them, made after the
    // table itself.
    std::function<void(SceneObject& canvas, SceneObject& panel, Button& play)> setup;
    const char* want;
};

TEST_F(UiPressByName, RefusalsNameTheObjectAndTheReason) {
    auto group = [](SceneObject& o) -> CanvasGroup& { return o.AddComponent<CanvasGroup>(); };
    // Each row departs from a pressable Play in one way, so its message can have one cause only.
    // Switching off Play itself and switching off Panel are separate rows because the second must
    // name the ancestor. In the last row Play stays under Panel, but Panel has become a root, so
    // no Canvas is left above.
    const RefusedCase cases[] = {
        {"Nope", [](SceneObject&, SceneObject&, Button&) {},
         "Cannot press 'Nope': there is no object of that name in the running scenes"},
        {"Play", [](SceneObject&, SceneObject&, Button& play) { play.GetSceneObject().SetActive(false); },
         "Cannot press 'Play': it is switched off"},
        {"Play", [](SceneObject&, SceneObject& panel, Button&) { panel.SetActive(false); },
         "Cannot press 'Play': it is inactive ('Panel' above it is switched off)"},
        {"Panel", [](SceneObject&, SceneObject&, Button&) {},
         "Cannot press 'Panel': it has no Button, Toggle or pointer handler"},
        {"Play", [](SceneObject&, SceneObject&, Button& play) { play.SetEnabled(false); },
         "Cannot press 'Play': its Button is disabled"},
        {"Play", [](SceneObject&, SceneObject&, Button& play) { play.interactable = false; },
         "Cannot press 'Play': its Button is not interactable"},
        {"Play", [&](SceneObject&, SceneObject& panel, Button&) { group(panel).interactable = false; },
         "Cannot press 'Play': it is behind the CanvasGroup on 'Panel', which is not interactable"},
        {"Play", [&](SceneObject&, SceneObject& panel, Button&) { group(panel).blocks_raycasts = false; },
         "Cannot press 'Play': it is behind the CanvasGroup on 'Panel', which lets taps through (blocks_raycasts off)"},
        {"Play", [](SceneObject& canvas, SceneObject&, Button&) { canvas.GetComponent<Canvas>()->SetEnabled(false); },
         "Cannot press 'Play': the Canvas on 'Canvas' is disabled"},
        {"Play", [](SceneObject&, SceneObject& panel, Button&) { panel.GetTransform().SetParent(nullptr); },
         "Cannot press 'Play': it is not under a Canvas"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.want);
        // The setups are destructive, so without a new scene the disabled objects of one row would
        // decide the message of the next.
        Build();
        log.Clear();
        c.setup(*canvas, *panel, *play);
        Status r = PressButtonByName(engine, c.name);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.Message(), c.want);
        EXPECT_TRUE(log.Entries().empty()) << "the caller decides how to report a refusal";
        // A refusal must come before any effect: the listener has not run even once.
        EXPECT_EQ(clicks, 0);
    }
}

TEST_F(UiPressByName, PressesTheFirstActiveObjectWithAWidget) {
    Status r = PressButtonByName(engine, "Play");
    EXPECT_TRUE(r) << r.Message();
    EXPECT_TRUE(r.Message().empty());
    EXPECT_EQ(clicks, 1);

    // An earlier "Close" is hidden, an earlier active one is only a label: the live button wins.
    SceneObject& hidden = MakeRect("Hidden", *panel, {0, 0, 10, 10});
    int hidden_clicks = 0, live_clicks = 0;
    MakeButton("Close", hidden, {0, 0, 10, 10}, &hidden_clicks);
    // The button's own switch stays on and only its parent goes off, so the search has to look at
    // the state of the ancestors as well.
    hidden.SetActive(false);
    MakeRect("Close", *panel, {0, 0, 10, 10}).AddComponent<Text>().text = "Close";
    Button& live = MakeButton("Close", *panel, {0, 0, 10, 10}, &live_clicks);
    EXPECT_TRUE(PressButtonByName(engine, "Close"));
    EXPECT_EQ(hidden_clicks, 0);
    EXPECT_EQ(live_clicks, 1);
    // With both buttons hidden, the refusal is about the first button, not the visible label.
    live.GetSceneObject().SetActive(false);
    // The second button is switched off itself and would give "it is switched off"; the text about
    // 'Hidden' shows that the button created first is the one reported.
    EXPECT_EQ(PressButtonByName(engine, "Close").Message(),
              "Cannot press 'Close': it is inactive ('Hidden' above it is switched off)");
}

TEST_F(UiPressByName, FindsPersistentObjectsTogglesAndPointerHandlers) {
    // A HUD kept across scene loads.
    SceneObject& hud = MakeCanvas("Hud");
    int pauses = 0;
    MakeButton("Pause", hud, {0, 0, 100, 100}, &pauses);
    engine.DontDestroyOnLoad(hud);
    // The HUD must be marked as persistent before this call, and the press that follows shows that
    // the search reaches beyond the active scene.
    Build();  // a new active scene
    EXPECT_TRUE(PressButtonByName(engine, "Pause"));
    EXPECT_EQ(pauses, 1);

    Toggle& sound = MakeImage("Sound", *panel, {0, 0, 100, 100}).AddComponent<Toggle>();
    EXPECT_TRUE(PressButtonByName(engine, "Sound"));
    EXPECT_TRUE(sound.IsOn());

    auto& tapper = MakeRect("TapToStart", *panel, {200, 400, 100, 50}).AddComponent<Tapper>();
    EXPECT_TRUE(PressButtonByName(engine, "TapToStart"));
    EXPECT_EQ(tapper.downs, 1);
    EXPECT_EQ(tapper.ups, 1);
    // Panel starts at (0, 0), so the rect's own numbers hold on screen: x = 200 + 100 / 2 = 250
    // and y = 400 + 50 / 2 = 425. One entry also means one click.
    EXPECT_EQ(tapper.clicks_at, (std::vector<Vec2>{{250, 425}}));  // the rect's centre on screen
}

}  // namespace
}  // namespace uitest
