// The shipped screens played as a person plays them, headless with a fixed step and a seeded
// generator: every press goes through the pointer at the centre of the button's screen rect (no
// press by name), the saw is steered by mouse drags on the floating joystick, the HUD's numbers
// and the timer's pixels change while the level runs, and every drawn rect stays on the screen
// at each window shape and through a live resize. Drawing needs an offscreen GL ES 3.0 context;
// where none can be made the pixel checks are skipped with a message and the rest still runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "game/Program.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSawController.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "ui/CUpgradeUI.h"

#include "support/ContentBoot.h"

namespace {

constexpr float kDt = 0.02f;

struct Shape {
    int width, height;
};
constexpr Shape kShapes[] = {{720, 1280}, {1080, 1920}, {1280, 720}, {600, 1300}};

/// The game over the shipped content with the pointer as its only way in; a renderer when an
/// offscreen context can be made.
class PlayedGame {
public:
    explicit PlayedGame(Shape shape) {
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.paths = engine::Paths::From(::testing::TempDir() + "screens_data_" + std::to_string(::getpid()),
                                        SA_SOURCE_DIR "/content");
        ctx.prefs = engine::MakeMemoryPrefStore();
        ctx.random.Seed(11);
        Resize(shape);
        EXPECT_EQ(testsupport::BootContent(engine), "");
        engine.SetEventPump([this](engine::Input& in) {
            if (pump_) pump_(in);
            pump_ = nullptr;
        });
    }
    ~PlayedGame() {
        engine.Quit();
        renderer.reset();
        window.reset();
    }

    /// An offscreen window and renderer of the current size; false (with `why`) where none.
    bool OpenRenderer(std::string& why) {
        // Mesa's software rasteriser without driver threads, none left for the leak checker
        setenv("LP_NUM_THREADS", "0", 0);
        engine::WindowOptions wo;
        wo.offscreen = true;
        wo.width = ctx.screen.width;
        wo.height = ctx.screen.height;
        auto opened = engine::Window::Open(wo);
        if (!opened) {
            why = opened.Message();
            return false;
        }
        window = std::move(opened).Value();
        auto made = engine::Renderer::Create(engine, ui);
        if (!made) {
            why = made.Message();
            return false;
        }
        renderer = std::move(made).Value();
        renderer->SetDrawing(false);  // software drawing is slow: only the frames looked at
        return true;
    }

    void Resize(Shape s) {
        ctx.screen.width = s.width;
        ctx.screen.height = s.height;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }
    bool Until(const std::function<bool()>& done, float limit = 20.0f) {
        for (int i = 0; i < static_cast<int>(limit / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }
    /// The pointer's events for the next frame.
    void Next(std::function<void(engine::Input&)> events) { pump_ = std::move(events); }

    /// A whole tap at a screen point: down one frame, up the next.
    void TapAt(engine::Vec2 p) {
        Next([p](engine::Input& in) { in.PointerDown(p); });
        Frames(1);
        Next([](engine::Input& in) { in.PointerUp(); });
        Frames(1);
    }
    /// The active object of that name (nullptr when there is none or it is hidden).
    engine::SceneObject* Shown(const std::string& name) const {
        engine::SceneObject* o = engine.Find(name);
        return o && o->GetActiveInHierarchy() ? o : nullptr;
    }
    /// Where the named button is drawn; the test fails when it is not on the screen.
    engine::Rect ButtonRect(const std::string& name) const {
        engine::SceneObject* o = Shown(name);
        EXPECT_NE(o, nullptr) << name << " is not shown";
        if (!o) return {};
        EXPECT_NE(o->GetComponent<engine::Button>(), nullptr) << name;
        return o->GetComponent<engine::RectTransform>()->GetScreenRect();
    }
    /// A tap at the centre of the named button, as a player would hit it.
    void TapButton(const std::string& name) { TapAt(ButtonRect(name).Center()); }

    std::string TextOf(const std::string& name) const {
        engine::SceneObject* o = engine.Find(name);
        const engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : "<no text " + name + ">";
    }
    bool InState(EAppState s) const { return CAppBase::Instance && CAppBase::Instance->AppState == s; }
    bool Running() const {
        return CGameManagerBase::Instance && CGameManagerBase::Instance->GameManagerState == EGameManagerState::Run;
    }
    engine::Vec3 SawPosition() const {
        auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        CSawController* saw = lp ? lp->SawController.Get() : nullptr;
        return saw ? saw->GetTransform().GetPosition() : engine::Vec3{};
    }

    /// One drawn frame's pixels.
    engine::PixelImage Picture() {
        renderer->SetDrawing(true);
        Frames(1);
        renderer->SetDrawing(false);
        return renderer->ReadPixels();
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;

private:
    std::function<void(engine::Input&)> pump_;
};

/// Share of the pixels inside `r` (screen pixels, origin bottom left) that differ between two pictures.
double DifferenceIn(const engine::PixelImage& a, const engine::PixelImage& b, const engine::Rect& r) {
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 0;
    int changed = 0, total = 0;
    for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(a.height, static_cast<int>(r.y + r.height)); ++y)
        for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(a.width, static_cast<int>(r.x + r.width)); ++x) {
            // rows are stored top first
            const size_t i = (static_cast<size_t>(a.height - 1 - y) * a.width + x) * 4;
            ++total;
            changed += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
        }
    return total ? static_cast<double>(changed) / total : 0;
}

/// Holds the pointer down and drags it round a circle for `seconds`: the floating joystick steers.
void SteerInCircles(PlayedGame& game, float seconds, const std::function<void()>& every_frame = {}) {
    const engine::Vec2 centre{game.ctx.screen.width * 0.5f, game.ctx.screen.height * 0.3f};
    const float radius = game.ctx.screen.width * 0.08f;
    game.Next([centre](engine::Input& in) { in.PointerDown(centre); });
    game.Frames(1);
    const int frames = static_cast<int>(seconds / kDt);
    for (int i = 0; i < frames; ++i) {
        const float a = static_cast<float>(i) * 0.05f;
        const engine::Vec2 p{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
        game.Next([p](engine::Input& in) { in.PointerMove(p); });
        game.Frames(1);
        if (every_frame) every_frame();
    }
    game.Next([](engine::Input& in) { in.PointerUp(); });
    game.Frames(1);
}

/// When the level-up choice is up, lifts the finger, waits out the cards' tap guard, taps the
/// first dealt card at its centre and, while `steering`, puts the finger back where the steering
/// holds it (as a player does); true when a card was taken.
bool TakeACardIfOffered(PlayedGame& game, bool steering = false) {
    engine::SceneObject* panel = game.Shown("UpgradeUI");
    if (!panel) return false;
    CUpgradeUI* choice = panel->GetComponent<CUpgradeUI>();
    game.Next([](engine::Input& in) { in.PointerUp(); });
    game.Frames(1);
    game.Seconds(choice->TapGuardSec + 0.1f);
    EXPECT_FALSE(choice->DealtButtons.empty());
    if (choice->DealtButtons.empty()) return false;
    game.TapButton(choice->DealtButtons.front()->BuyButton->GetName());
    EXPECT_FALSE(game.Shown("UpgradeUI")) << "a tap at a card's centre takes it";
    if (!steering) return true;
    const engine::Vec2 held{game.ctx.screen.width * 0.5f, game.ctx.screen.height * 0.3f};
    game.Next([held](engine::Input& in) { in.PointerDown(held); });
    game.Frames(1);
    return true;
}

TEST(ScreensPlay, ALevelSteeredByMouseDragsAndTheResultScreensPressedByButtonPositions) {
    PlayedGame game({720, 1280});
    std::string why;
    const bool drawing = game.OpenRenderer(why);
    if (!drawing) std::printf("no offscreen GL ES 3.0 context here (%s): pixel checks skipped\n", why.c_str());
    ASSERT_TRUE(game.Until([&] { return game.InState(EAppState::MainMenuEntered); })) << "no main menu";
    game.Frames(2);

    game.TapButton("TabToPlayButton");
    ASSERT_TRUE(game.Until([&] { return game.InState(EAppState::WaitLevelFinish); })) << "PLAY did not start";
    EXPECT_TRUE(game.Shown("TapAndDragIndicator")) << "the first-touch hint";
    // The debug controls of other game modes stay off the arena's HUD.
    for (const char* hidden : {"SkipGamePlay", "GamePlayRestartButton", "ProgressBar", "LevelText", "FPSCounter"})
        EXPECT_FALSE(game.Shown(hidden)) << hidden;

    const engine::Vec3 start = game.SawPosition();
    SteerInCircles(game, 1.0f);
    EXPECT_FALSE(game.Shown("TapAndDragIndicator")) << "the hint leaves at the first touch";
    ASSERT_TRUE(game.Running());
    const std::string time_before = game.TextOf("DurationText");
    const std::string kills_before = game.TextOf("CountText");
    const std::string percent_before = game.TextOf("PercentText");
    const engine::Rect timer = game.engine.Find("DurationText")->GetComponent<engine::RectTransform>()->GetScreenRect();
    engine::PixelImage before, after;
    if (drawing) before = game.Picture();

    int cards = 0;
    float travelled = 0;
    engine::Vec3 last = game.SawPosition();
    SteerInCircles(game, 24.0f, [&] {
        cards += TakeACardIfOffered(game, true) ? 1 : 0;
        const engine::Vec3 now = game.SawPosition();
        travelled += engine::Distance(now, last);
        last = now;
    });
    EXPECT_GT(travelled, 10.0f) << "the drags steer the saw (moved " << engine::Distance(start, last) << " m net)";
    EXPECT_NE(game.TextOf("DurationText"), time_before);
    EXPECT_NE(game.TextOf("CountText"), kills_before) << "zombies were cut";
    EXPECT_NE(game.TextOf("PercentText") + "/" + game.TextOf("CurrentLevelText"), percent_before + "/1")
        << "the experience bar moved";
    if (drawing) {
        after = game.Picture();
        EXPECT_GT(DifferenceIn(before, after, timer), 0.01) << "the timer's pixels changed with its text";
    }

    // The run ends (the fail shortcut), the ad plays out, the result screen is pressed through.
    const auto keys = [&](std::initializer_list<engine::Key> held) {
        const std::vector<engine::Key> k(held);
        game.Next([k](engine::Input& in) {
            for (engine::Key key : k) in.PressKey(key);
        });
        game.Frames(1);
        game.Next([k](engine::Input& in) {
            for (engine::Key key : k) in.ReleaseKey(key);
        });
        game.Frames(1);
    };
    const auto fail_and_wait_for_the_result = [&] {
        keys({engine::Key::LeftMeta, engine::Key::LeftShift, engine::Key::Escape});
        const bool shown = game.Until([&] { return game.Shown("PanalGameEndWithFail") != nullptr; }, 30.0f);
        game.Seconds(0.5f);
        return shown;
    };
    ASSERT_TRUE(fail_and_wait_for_the_result()) << "no result screen";
    for (const char* part : {"AlivedDurationText", "RecordDurationText", "KillCountText", "Tachometer",
                             "NextLevelButtonWithAd", "LoseItObject", "RestartButton"})
        EXPECT_TRUE(game.Shown(part)) << part;
    game.TapButton("RestartButton");
    ASSERT_TRUE(game.Until([&] { return game.Shown("PanalGameEndWithFail") == nullptr && game.Running(); }))
        << "RESTART at its place did not replay the level";
    EXPECT_EQ(game.engine.ActiveScene().GetName(), "Arena1");

    // Declining the multiplied reward ("No, thanks") goes on to the next arena. The replay
    // lasts long enough to earn coins (the survival bonus at least): a run without any is
    // offered nothing to multiply or decline.
    game.Frames(5);
    game.TapAt({game.ctx.screen.width * 0.5f, game.ctx.screen.height * 0.3f});
    game.Seconds(8.0f);
    ASSERT_TRUE(fail_and_wait_for_the_result()) << "no result screen after the replay";
    game.TapButton("LoseItObject");
    ASSERT_TRUE(game.Until([&] { return game.engine.ActiveScene().GetName() == "Arena2"; }))
        << "the decline went nowhere";

    // A won level, and NEXT at its place goes on again.
    ASSERT_TRUE(game.Until([&] { return game.Shown("TabToPlayButton") != nullptr; }));
    game.Frames(2);
    game.TapButton("TabToPlayButton");
    game.TapAt({game.ctx.screen.width * 0.5f, game.ctx.screen.height * 0.3f});
    ASSERT_TRUE(game.Until([&] { return game.Running(); }));
    keys({engine::Key::LeftMeta, engine::Key::LeftShift, engine::Key::W});
    ASSERT_TRUE(game.Until([&] { return game.Shown("NextLevelButton") != nullptr; }, 30.0f)) << "no success panel";
    game.Seconds(0.5f);
    game.TapButton("NextLevelButton");
    ASSERT_TRUE(game.Until([&] { return game.engine.ActiveScene().GetName() == "Arena3"; })) << "NEXT went nowhere";
}

/// Every drawn element inside the screen (the hint hand and floating numbers travel in from
/// outside on purpose), and the HUD's parts clear of one another.
void ExpectLaidOutOnScreen(PlayedGame& game, const std::string& screen) {
    const float w = static_cast<float>(game.ctx.screen.width), h = static_cast<float>(game.ctx.screen.height);
    const std::string shape = std::to_string(game.ctx.screen.width) + "x" + std::to_string(game.ctx.screen.height);
    int drawn = 0;
    for (const engine::UiDrawItem& item : game.ui.DrawList()) {
        if (item.alpha <= 0.001f) continue;
        const std::string& name = item.object->GetName();
        if (name == "TapAndDragIndicator" || name == "ExperienceText" || name == "cloned ExperienceText" ||
            name == "Joystick")
            continue;
        const engine::Rect& r = item.screen_rect;
        if (r.width <= 0.5f || r.height <= 0.5f) continue;  // popped-away captions
        ++drawn;
        EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.width <= w + 1 && r.y + r.height <= h + 1)
            << screen << " at " << shape << ": " << name << " at " << r.x << "," << r.y << " size " << r.width << "x"
            << r.height;
    }
    EXPECT_GT(drawn, 3) << screen << " at " << shape;
    if (screen != "HUD") return;
    const char* parts[] = {"GameplaySettings",  "DurationText",  "ExperienceProgressBar",  "KillCountUI",
                           "CurrentLevelText",  "NextLevelText", "GamePlayPanelCoinImage", "CollectedCoinsText",
                           "ReddeningWarnText", "HeatGauge"};
    std::vector<engine::Rect> rects;
    for (const char* p : parts) {
        engine::SceneObject* o = game.Shown(p);
        ASSERT_NE(o, nullptr) << p << " at " << shape;
        rects.push_back(o->GetComponent<engine::RectTransform>()->GetScreenRect());
    }
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const engine::Rect &a = rects[i], &b = rects[j];
            const bool apart =
                a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
            // the level numbers sit at the bar's ends by design
            const bool bar_and_level =
                std::string(parts[i]) == "ExperienceProgressBar" &&
                (std::string(parts[j]) == "CurrentLevelText" || std::string(parts[j]) == "NextLevelText");
            EXPECT_TRUE(apart || bar_and_level) << parts[i] << " overlaps " << parts[j] << " at " << shape;
        }
}

TEST(ScreensPlay, EveryDrawnRectStaysOnTheScreenAtEachShapeAndThroughALiveResize) {
    for (const Shape& start : kShapes) {
        SCOPED_TRACE(testing::Message() << "started at " << start.width << "x" << start.height);
        PlayedGame game(start);
        ASSERT_TRUE(game.Until([&] { return game.InState(EAppState::MainMenuEntered); }));
        game.Frames(2);
        for (const Shape& s : kShapes) {
            game.Resize(s);
            game.Frames(1);
            ExpectLaidOutOnScreen(game, "main menu");
        }
        game.Resize(start);
        game.Frames(1);
        game.TapButton("TabToPlayButton");
        ASSERT_TRUE(game.Until([&] { return game.InState(EAppState::WaitLevelFinish); }));
        game.Next([&](engine::Input& in) { in.PointerDown({start.width * 0.5f, start.height * 0.3f}); });
        game.Seconds(3.0f);  // "Good Luck" has popped and gone
        for (const Shape& s : kShapes) {
            game.Resize(s);  // the window changes shape mid-run, the pointer still held
            game.Frames(1);
            // the heat warning as the saw shows it on a hot blade (the saw's next frame takes it
            // away again on this cool one)
            CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance->ActivateReddeningWarnUI(true);
            ExpectLaidOutOnScreen(game, "HUD");
            EXPECT_FALSE(
                game.Shown("AchivementObject") &&
                game.engine.Find("AchivementObject")->GetComponent<engine::RectTransform>()->GetScreenRect().width > 1)
                << "the caption left the arena";
        }
        CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance->ActivateReddeningWarnUI(false);
        game.Next([](engine::Input& in) { in.PointerUp(); });
        game.Frames(1);
        game.Next([](engine::Input& in) {
            in.PressKey(engine::Key::LeftShift);
            in.PressKey(engine::Key::U);  // a level-up by its debug key
        });
        ASSERT_TRUE(game.Until([&] { return game.Shown("UpgradeUI") != nullptr; }, 3.0f)) << "no level-up choice";
        game.Next([](engine::Input& in) {
            in.ReleaseKey(engine::Key::LeftShift);
            in.ReleaseKey(engine::Key::U);
        });
        for (const Shape& s : kShapes) {
            game.Resize(s);
            game.Frames(1);
            ExpectLaidOutOnScreen(game, "upgrade choice");
        }
        // After the resize the cards are still hit where they are drawn.
        game.Resize(start);
        ASSERT_TRUE(TakeACardIfOffered(game));
        game.TapButton("GameplaySettings");
        ASSERT_TRUE(game.Shown("SettingsPanel")) << "SETTINGS at its place";
        for (const Shape& s : kShapes) {
            game.Resize(s);
            game.Frames(1);
            ExpectLaidOutOnScreen(game, "settings");
        }
        game.Resize(start);
        game.Frames(1);
        game.TapButton("SettingsCloseButton");
        EXPECT_FALSE(game.Shown("SettingsPanel"));
    }
}

}  // namespace
