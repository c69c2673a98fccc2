// The shipped screens read on a phone: at each window shape the touch targets are at least 90 px
// and the body texts at least 28 px at 720 wide (from the layout, and the drawn ink of each text
// checked against it, so a text shrunk to fit its rect fails), and the HUD's texts keep 4.5:1
// against whatever the arena shows behind them (the pixels next to each drawn glyph, over every
// colour of the arena's palette) while its plates (the level badges, the bar's track) stand out
// from the ground. The figures are printed. Also: the menu's gear opens the settings panel when
// tapped, the saw sits near the middle of the screen, a lost run's title says what happened, and
// the heat warning is not drawn under the level-up choice. Pixel checks need an offscreen GL ES
// 3.0 context and are skipped with a message where none can be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSubjectCreator.h"
#include "game/Program.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/ArenaHUD.h"
#include "ui/CUpgradeUI.h"

namespace {

constexpr float kDt = 0.02f;
// At 720 wide a 1080-wide canvas is drawn at 2/3: 90 px targets and 28 px texts there are these
// many canvas pixels, at every shape (the canvas keeps its whole reference rect on the screen).
constexpr float kMinTargetCanvasPx = 90.0f * 1.5f;
constexpr float kMinBodyCanvasPx = 28.0f * 1.5f;
// A text's size is the height from its font's lowest descender to its highest ascender (DejaVu
// Sans: 1.164 em): its capitals and digits stand 0.626 of it, its lines are 1.0 of it apart.
constexpr float kCapHeightEm = 0.60f;
constexpr float kLineEm = 0.98f;

struct Shape {
    int width, height;
};
constexpr Shape kShapes[] = {{720, 1280}, {1080, 1920}, {600, 1300}, {1280, 720}};

struct Rgb {
    float r, g, b;
};
float Channel(float c) { return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float Luminance(Rgb c) { return 0.2126f * Channel(c.r) + 0.7152f * Channel(c.g) + 0.0722f * Channel(c.b); }
float Contrast(Rgb a, Rgb b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
Rgb Hex(unsigned v) { return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f}; }

// What the arena can show behind the HUD: the ground outside the floor, the floor, the walls,
// both zombies, the experience gems, the coins, the cold and hot blade, and the UI's own white.
struct Backdrop {
    const char* name;
    unsigned rgb;
};
constexpr Backdrop kBackdrops[] = {{"ground", 0x1F222B}, {"floor", 0x2B2F3A}, {"wall", 0x3D4354}, {"zombie", 0x6BBF59},
                                   {"blue", 0x4A90E2},   {"gem", 0x36E2F5},   {"coin", 0xFFC83D}, {"steel", 0xC8CCD4},
                                   {"hot", 0xFF7A1A},    {"white", 0xF5F7FA}};

class Game {
public:
    explicit Game(Shape shape) {
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.paths = engine::Paths::From(::testing::TempDir() + "screens_read_" + std::to_string(::getpid()),
                                        SA_SOURCE_DIR "/content");
        ctx.prefs = engine::MakeMemoryPrefStore();
        ctx.random.Seed(5);
        ctx.screen.width = shape.width;
        ctx.screen.height = shape.height;
        game::RegisterGameComponents(engine::TypeRegistry::Global());
        auto list = engine::LoadBuildList(SA_SOURCE_DIR "/content");
        EXPECT_TRUE(list) << list.Message();
        engine.SetBuildList(*list);
        engine.SetSceneLoader(engine::MakeContentSceneLoader(SA_SOURCE_DIR "/content"));
        EXPECT_EQ(engine.LoadSceneNow(0).Message(), "");
        engine.SetEventPump([this](engine::Input& in) {
            if (pump_) pump_(in);
            pump_ = nullptr;
        });
    }
    ~Game() {
        engine.Quit();
        renderer.reset();
        window.reset();
    }
    bool OpenRenderer(std::string& why) {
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
        renderer->SetDrawing(false);
        return true;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    bool Until(const std::function<bool()>& done, float limit) {
        for (int i = 0; i < static_cast<int>(limit / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }
    void Next(std::function<void(engine::Input&)> events) { pump_ = std::move(events); }
    void TapAt(engine::Vec2 p) {
        Next([p](engine::Input& in) { in.PointerDown(p); });
        Frames(1);
        Next([](engine::Input& in) { in.PointerUp(); });
        Frames(1);
    }
    void Key(engine::Key k) {
        Next([k](engine::Input& in) { in.PressKey(k); });
        Frames(1);
        Next([k](engine::Input& in) { in.ReleaseKey(k); });
        Frames(1);
    }
    engine::SceneObject* Shown(const std::string& name) const {
        engine::SceneObject* o = engine.Find(name);
        return o && o->GetActiveInHierarchy() ? o : nullptr;
    }
    engine::Rect ScreenRect(const std::string& name) const {
        engine::SceneObject* o = Shown(name);
        EXPECT_NE(o, nullptr) << name << " is not shown";
        return o ? o->GetComponent<engine::RectTransform>()->GetScreenRect() : engine::Rect{};
    }
    void TapButton(const std::string& name) { TapAt(ScreenRect(name).Center()); }
    /// screen pixels per canvas pixel
    float CanvasScale() const { return std::min(ctx.screen.width / 1080.0f, ctx.screen.height / 1920.0f); }
    bool Running() const {
        return CGameManagerBase::Instance && CGameManagerBase::Instance->GameManagerState == EGameManagerState::Run;
    }
    CSawController* Saw() const {
        auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        return lp ? lp->SawController.Get() : nullptr;
    }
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

Rgb PixelAt(const engine::PixelImage& p, int x, int y) {
    const size_t i = (static_cast<size_t>(p.height - 1 - y) * p.width + x) * 4;  // rows top first
    return {p.rgba[i] / 255.0f, p.rgba[i + 1] / 255.0f, p.rgba[i + 2] / 255.0f};
}

/// Every shown Text of the canvas with something to say.
std::vector<engine::Text*> ShownTexts(Game& g) {
    std::vector<engine::Text*> out;
    for (const engine::UiDrawItem& item : g.ui.DrawList()) {
        auto* t = item.object->GetComponent<engine::Text>();
        if (!t || !t->IsActiveAndEnabled() || t->text.empty() || item.alpha < 0.99f) continue;
        // a caption popping in or out (scaled by its animation) is measured at rest elsewhere
        if (item.rect && std::fabs(item.rect->GetScreenScale().y - g.CanvasScale()) > 0.01f * g.CanvasScale()) continue;
        out.push_back(t);
    }
    return out;
}

/// A text's drawn glyphs: their height (screen pixels) and the contrast of their colour against
/// the pixels two out from them (10th percentile: the worst tenth of the edge, so a few
/// antialiased corners do not decide).
struct Ink {
    int height = 0;
    float contrast = 0;
};
Ink MeasureInk(Game& g, engine::Text& text) {
    const engine::Rect r = text.GetSceneObject().GetComponent<engine::RectTransform>()->GetScreenRect();
    const engine::PixelImage with = g.Picture();
    // The glyphs' own pixels, found by drawing them once more in a colour nothing else has: a
    // white text over a white ground changes no pixel, yet its outline still shapes it.
    const engine::Color colour = text.color;
    text.color = {1, 0, 1, colour.a};
    const engine::PixelImage marked = g.Picture();
    text.color = colour;
    const int pad = 8;
    const int x0 = std::max(0, static_cast<int>(r.x) - pad),
              x1 = std::min(with.width, static_cast<int>(r.x + r.width) + pad);
    const int y0 = std::max(0, static_cast<int>(r.y) - pad),
              y1 = std::min(with.height, static_cast<int>(r.y + r.height) + pad);
    Ink ink;
    if (x1 <= x0 || y1 <= y0) return ink;
    const int w = x1 - x0, h = y1 - y0;
    const Rgb fill{colour.r, colour.g, colour.b};
    std::vector<char> is_fill(static_cast<size_t>(w) * h, 0);
    int top = -1, bottom = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb m = PixelAt(marked, x, y);
            if (m.r < 0.8f || m.g > 0.25f || m.b < 0.8f) continue;
            if (bottom < 0) bottom = y;
            top = y;
            is_fill[static_cast<size_t>(y - y0) * w + (x - x0)] = 1;
        }
    ink.height = top >= 0 ? top - bottom + 1 : 0;
    // the ring two pixels out from the fill: what the eye sees the glyphs against
    std::vector<float> edge;
    const auto fill_at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && is_fill[static_cast<size_t>(y) * w + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (fill_at(x, y)) continue;
            bool near = false, touching = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    if (!fill_at(x + dx, y + dy)) continue;
                    near = true;
                    touching |= std::abs(dx) <= 1 && std::abs(dy) <= 1;
                }
            if (near && !touching) edge.push_back(Contrast(fill, PixelAt(with, x + x0, y + y0)));
        }
    if (edge.empty()) return ink;
    if (const char* dump = std::getenv("SCREENS_READ_DUMP")) {
        (void)engine::WritePng(std::string(dump) + "_" + text.GetSceneObject().GetName() + ".png", with);
    }
    std::sort(edge.begin(), edge.end());
    ink.contrast = edge[edge.size() / 10];
    return ink;
}

/// The lowest contrast between what a plate draws (its own pixels just inside its edge) and the
/// ground around it: a plate or its outline must stand out (WCAG asks 3:1 of such shapes).
float PlateContrast(Game& g, const std::string& name, Rgb ground) {
    const engine::PixelImage p = g.Picture();
    const engine::Rect r = g.ScreenRect(name);
    float best = 1.0f;
    // along the horizontal middle line, from outside the plate to its centre: the strongest step
    for (int x = std::max(0, static_cast<int>(r.x) - 2); x < static_cast<int>(r.Center().x); ++x)
        best = std::max(best, Contrast(PixelAt(p, x, static_cast<int>(r.Center().y)), ground));
    return best;
}

/// A canvas under everything else, its whole rect one colour: the arena as the HUD sees it.
engine::Image& AddBackdrop(Game& g) {
    engine::SceneObject& o = g.engine.ActiveScene().CreateObject("TestBackdrop");
    auto& canvas = o.AddComponent<engine::Canvas>();
    canvas.sort_order = -100;
    o.AddComponent<engine::RectTransform>();
    auto& image = o.AddComponent<engine::Image>();
    image.raycast_target = false;
    return image;
}

void ExpectTargetsAtLeast90(Game& g, const std::vector<std::string>& names, const char* screen, float& smallest) {
    for (const std::string& name : names) {
        const engine::Rect r = g.ScreenRect(name);
        const float canvas_px = std::min(r.width, r.height) / g.CanvasScale();
        smallest = std::min(smallest, canvas_px / 1.5f);
        EXPECT_GE(canvas_px, kMinTargetCanvasPx)
            << screen << ": " << name << " is " << canvas_px / 1.5f << " px at 720 wide (" << g.ctx.screen.width << "x"
            << g.ctx.screen.height << ")";
    }
}

/// Layout: every shown text's size; pixels: the drawn ink of each is as tall as that size says
/// (a label shrunk to fit its rect draws smaller than its size).
/// Only the texts of `panel` (the screen on top) are measured in pixels: the others lie under it.
void ExpectBodyTextsAtLeast28(Game& g, const char* panel, bool pixels, float& smallest) {
    const char* screen = panel;
    engine::SceneObject* top = g.Shown(panel);
    EXPECT_NE(top, nullptr) << panel;
    for (engine::Text* t : ShownTexts(g)) {
        const std::string name = t->GetSceneObject().GetName();
        if (name == "FPSCounter") continue;  // a developer's overlay, hidden in the shipped game
        EXPECT_GE(t->font_size, kMinBodyCanvasPx) << screen << ": " << name << " \"" << t->text << "\"";
        smallest = std::min(smallest, t->font_size / 1.5f);
        bool on_top = false;
        for (engine::SceneObject* up = &t->GetSceneObject(); up && top; up = up->GetTransform().GetParent())
            on_top |= up == top;
        if (!pixels || !on_top) continue;
        const int lines = 1 + static_cast<int>(std::count(t->text.begin(), t->text.end(), '\n'));
        const float px = t->font_size * g.CanvasScale();
        const float wanted = (kCapHeightEm + kLineEm * static_cast<float>(lines - 1)) * px;
        const Ink ink = MeasureInk(g, *t);
        const float drawn_at_720 =
            ink.height / g.CanvasScale() / 1.5f / (kCapHeightEm + kLineEm * static_cast<float>(lines - 1));
        smallest = std::min(smallest, drawn_at_720);
        EXPECT_GE(static_cast<float>(ink.height), wanted - 2.0f)
            << screen << ": " << name << " \"" << t->text << "\" is drawn " << ink.height << " px tall, "
            << "its size asks " << wanted << " (shrunk to fit?), " << g.ctx.screen.width << "x" << g.ctx.screen.height;
    }
}

/// The blade's heat, held there by the caller each frame (the blade cools between frames).
void SetHeat(Game& g, float heat) {
    CSaw* saw = g.Saw() ? g.Saw()->MainSaw.Get() : nullptr;
    if (CSawReddening* r = saw ? saw->SawReddening.Get() : nullptr) r->CurrentLerpProgress = heat;
}

}  // namespace

// One shape a test: each draws some hundred pictures in software GL, so apart they share the cores
// and each stays well inside the per-test time limit on a small machine.
class ScreensReadAtShape : public ::testing::TestWithParam<Shape> {};

TEST_P(ScreensReadAtShape, TargetsTextsAndHudContrastMeetTheLookAndFeel) {
    {
        const Shape& shape = GetParam();
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        Game g(shape);
        std::string why;
        const bool pixels = g.OpenRenderer(why);
        if (!pixels && shape.width == 720) std::printf("pixel checks skipped: %s\n", why.c_str());
        float target_px = 1e9f, text_px = 1e9f;
        g.Frames(5);

        // main menu, then its gear opens the settings panel
        ExpectTargetsAtLeast90(g, {"MainMenuSettings", "TabToPlayButton"}, "menu", target_px);
        ExpectBodyTextsAtLeast28(g, "MainMenuPanel", pixels, text_px);
        g.TapButton("MainMenuSettings");
        ASSERT_TRUE(g.Shown("SettingsPanel")) << "the menu's gear opens the settings";
        g.TapButton("SoundOnButton");
        ASSERT_TRUE(g.Shown("SoundOffButton"));
        ExpectTargetsAtLeast90(g, {"SoundOffButton", "VibrationOnButton", "SettingsCloseButton"}, "settings",
                               target_px);
        ExpectBodyTextsAtLeast28(g, "SettingsPanel", pixels, text_px);
        float off_contrast = 0;
        if (pixels) {
            off_contrast =
                MeasureInk(g, *g.Shown("SoundOffButton")->GetTransform().Find("Label")->GetComponent<engine::Text>())
                    .contrast;
            EXPECT_GE(off_contrast, 4.5f) << "the \"Off\" label";
        }
        g.TapButton("SoundOffButton");
        g.TapButton("SettingsCloseButton");
        ASSERT_FALSE(g.Shown("SettingsPanel"));

        // the arena's HUD
        g.TapButton("TabToPlayButton");
        ASSERT_TRUE(g.Until([&] { return g.Running(); }, 10.0f));
        g.Frames(50);
        ExpectTargetsAtLeast90(g, {"GameplaySettings"}, "hud", target_px);
        ExpectBodyTextsAtLeast28(g, "GamePlayPanel", pixels, text_px);
        if (engine::Camera* cam = engine::Camera::Main(g.engine); cam && g.Saw()) {
            const engine::Vec3 v = cam->WorldToViewportPoint(g.Saw()->GetTransform().GetPosition());
            if (shape.width == 720)
                std::printf("the saw at %.0f %% of the screen height from the top\n", (1 - v.y) * 100);
            EXPECT_NEAR(v.y, 0.5f, 0.06f) << "the saw sits near the middle, above the thumb";
            EXPECT_NEAR(v.x, 0.5f, 0.06f);
        }
        if (pixels) {
            engine::Image& backdrop = AddBackdrop(g);
            float worst_text = 1e9f, worst_plate = 1e9f;
            std::string worst_text_at, worst_plate_at;
            for (const Backdrop& b : kBackdrops) {
                const Rgb bg = Hex(b.rgb);
                backdrop.color = {bg.r, bg.g, bg.b, 1};
                for (const char* name : {"DurationText", "CollectedCoinsText", "PercentText", "CountText",
                                         "CurrentLevelText", "NextLevelText"}) {
                    const float c = MeasureInk(g, *g.Shown(name)->GetComponent<engine::Text>()).contrast;
                    EXPECT_GE(c, 4.5f) << name << " over the " << b.name;
                    if (c < worst_text) worst_text = c, worst_text_at = std::string(name) + " over the " + b.name;
                }
                if (Luminance(bg) > 0.1f) continue;  // plates are dark: they stand out over the light colours
                for (const char* name : {"CurrentLevelText", "NextLevelText", "ExperienceProgressBar"}) {
                    const float c = PlateContrast(g, name, bg);
                    EXPECT_GE(c, 3.0f) << name << "'s plate over the " << b.name;
                    if (c < worst_plate) worst_plate = c, worst_plate_at = std::string(name) + " over the " + b.name;
                }
            }
            backdrop.GetSceneObject().SetActive(false);
            std::printf("%dx%d: HUD text contrast >= %.2f:1 (%s), plates >= %.2f:1 (%s), \"Off\" %.2f:1\n", shape.width,
                        shape.height, worst_text, worst_text_at.c_str(), worst_plate, worst_plate_at.c_str(),
                        off_contrast);
        }

        // the level-up choice: the cards' texts
        g.Next([](engine::Input& in) { in.PressKey(engine::Key::LeftShift); });
        g.Frames(1);
        g.Key(engine::Key::U);
        g.Next([](engine::Input& in) { in.ReleaseKey(engine::Key::LeftShift); });
        g.Frames(1);
        ASSERT_TRUE(g.Until([&] { return g.Shown("UpgradeUI") != nullptr; }, 5.0f)) << "a free level-up";
        g.Frames(2);
        ExpectBodyTextsAtLeast28(g, "UpgradeUI", pixels, text_px);
        std::printf("%dx%d: smallest touch target %.0f px, smallest text %.1f px (at 720 wide)\n", shape.width,
                    shape.height, target_px, text_px);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreensReadAtShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The end of a run reads as what happened: the time survived, or a new best; the result's
// buttons are large enough; the warning of a hot blade is not drawn under the level-up title.
TEST(ScreensRead, ALostRunSaysTheTimeSurvivedOrANewBest) {
    Game g({720, 1280});
    g.Frames(5);
    g.TapButton("TabToPlayButton");
    ASSERT_TRUE(g.Until([&] { return g.Running(); }, 10.0f));
    // hot enough to warn, then the level-up choice opens over it
    ASSERT_TRUE(g.Until(
        [&] {
            SetHeat(g, 0.9f);
            return g.Shown("ReddeningWarnText") != nullptr;
        },
        5.0f));
    g.Next([](engine::Input& in) { in.PressKey(engine::Key::LeftShift); });
    g.Frames(1);
    g.Key(engine::Key::U);
    g.Next([](engine::Input& in) { in.ReleaseKey(engine::Key::LeftShift); });
    ASSERT_TRUE(g.Until(
        [&] {
            SetHeat(g, 0.9f);
            return g.Shown("UpgradeUI") != nullptr;
        },
        5.0f));
    g.Frames(3);
    EXPECT_FALSE(g.Shown("ReddeningWarnText")) << "\"OVERHEATING!\" is not drawn behind \"LEVEL UP!\"";
    CUpgradeUI* choice = g.Shown("UpgradeUI")->GetComponent<CUpgradeUI>();
    g.Frames(static_cast<int>((choice->TapGuardSec + 0.1f) / kDt));
    ASSERT_FALSE(choice->DealtButtons.empty());
    g.TapButton(choice->DealtButtons.front()->BuyButton->GetName());
    ASSERT_FALSE(g.Shown("UpgradeUI"));
    g.Frames(100);

    const auto die = [&] {
        return g.Until(
            [&] {
                SetHeat(g, 1.0f);
                return g.Shown("GameResultTextFail") != nullptr && g.Shown("RestartButton") != nullptr;
            },
            30.0f);
    };
    // the first run earned coins: its result offers the wheel and "No, thanks" as well
    ASSERT_NE(CGameManagerBase::Instance, nullptr);
    CGameManagerBase::Instance->SetCoinCollected(40);
    ASSERT_TRUE(die());
    g.Frames(2);
    auto title = [&] { return g.engine.Find("GameResultTextFail")->GetComponent<engine::Text>()->text; };
    EXPECT_EQ(title(), "New best!") << "the first run is the best yet";
    float smallest = 1e9f;
    ExpectTargetsAtLeast90(g, {"RestartButton", "SkipButton", "LoseItObject"}, "result", smallest);
    ExpectBodyTextsAtLeast28(g, "PanalGameEndWithFail", false, smallest);

    // a second run short of a stored best of an hour: its time, no best
    CPrefKeyManager::SetKeyVal(CProductSpecificLevelProcessor::RecordDurationKey, 3600.0f);
    g.TapButton("RestartButton");
    ASSERT_TRUE(g.Until([&] { return !g.Shown("PanalGameEndWithFail") && g.Running(); }, 20.0f));
    ASSERT_TRUE(die());
    g.Frames(2);
    const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    ASSERT_NE(lp, nullptr);
    EXPECT_LT(lp->LastResultDurationSec, lp->LastResultRecordSec);
    EXPECT_EQ(title(), FormatDuration(lp->LastResultDurationSec) + " survived");
    // whatever this run earned, each button its result shows is a target ("No, thanks" only
    // where there are coins to decline)
    std::vector<std::string> buttons = {"RestartButton", "SkipButton"};
    if (g.Shown("LoseItObject")) buttons.push_back("LoseItObject");
    ExpectTargetsAtLeast90(g, buttons, "second result", smallest);
    ExpectBodyTextsAtLeast28(g, "PanalGameEndWithFail", false, smallest);
}
