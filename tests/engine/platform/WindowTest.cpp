// The window's event mapping, on SDL's offscreen driver with events pushed into SDL's queue as
// a desktop or a phone would send them: mouse and first finger as the primary pointer (drawable
// pixels, origin bottom left), keys as engine keys, focus and minimise as the application focus
// and pause the components receive. Skips with a message where no GL ES 3.0 context can be made.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/platform/Window.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"

using namespace engine;

namespace {

struct AppProbe final : Component {
    SA_COMPONENT(AppProbe)
public:
    std::vector<std::string> calls;
    void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void OnApplicationFocus(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }
};

class WindowTest : public ::testing::Test {
protected:
    static constexpr int kW = 400, kH = 800;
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
        engine.CreateActiveScene("w");
        probe = &engine.ActiveScene().CreateObject("Probe").AddComponent<AppProbe>();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { window.reset(); }

    /// one frame whose platform events are `push`ed first
    template <class F>
    void Frame(F push) {
        engine.SetEventPump([&](Input&) {
            push();
            window->PumpEvents(engine);
        });
        engine.Tick(0.02f);
        engine.SetEventPump(nullptr);
    }
    static void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.which = which;
        }
        SDL_PushEvent(&e);
    }
    static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    static void WindowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    static void KeyEvent(Uint32 type, SDL_Scancode code, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&e);
    }
    Input& In() { return ctx.input; }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    std::unique_ptr<Window> window;
    AppProbe* probe = nullptr;
};

TEST_F(WindowTest, MouseIsThePointerInPixelsFromTheBottomLeft) {
    Frame([] { Mouse(SDL_MOUSEBUTTONDOWN, 100, 50); });
    EXPECT_EQ(ctx.screen.width, kW);
    EXPECT_EQ(ctx.screen.height, kH);
    EXPECT_TRUE(In().GetPointerDown());
    EXPECT_TRUE(In().GetPointer());
    EXPECT_EQ(In().GetPointerPosition(), (Vec2{100, kH - 50}));
    Frame([] { Mouse(SDL_MOUSEMOTION, 120, 700); });
    EXPECT_EQ(In().GetPointerPosition(), (Vec2{120, kH - 700}));
    Frame([] { Mouse(SDL_MOUSEBUTTONUP, 130, 710); });
    EXPECT_TRUE(In().GetPointerUp());
    EXPECT_FALSE(In().GetPointer());
    EXPECT_EQ(In().GetPointerPosition(), (Vec2{130, kH - 710}));
}

// The first finger is the pointer until it lifts; a second finger and the mouse events SDL
// synthesises from touch change nothing, so a tap counts once.
TEST_F(WindowTest, TheFirstFingerIsThePointerAndOthersAreIgnored) {
    Frame([] {
        Finger(SDL_FINGERDOWN, 7, 0.25f, 0.75f);
        Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID);
    });
    EXPECT_TRUE(In().GetPointerDown());
    EXPECT_EQ(In().GetPointerPosition(), (Vec2{kW * 0.25f, kH * 0.25f}));
    Frame([] {
        Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f);
        Finger(SDL_FINGERMOTION, 8, 0.9f, 0.1f);
        Finger(SDL_FINGERUP, 8, 0.9f, 0.1f);
        Mouse(SDL_MOUSEMOTION, 5, 5);  // a mouse moved while a finger holds: ignored too
    });
    EXPECT_FALSE(In().GetPointerUp());
    EXPECT_TRUE(In().GetPointer());
    EXPECT_EQ(In().GetPointerPosition(), (Vec2{kW * 0.25f, kH * 0.25f}));
    Frame([] { Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f); });
    EXPECT_EQ(In().GetPointerPosition(), (Vec2{kW * 0.5f, kH * 0.5f}));
    Frame([] { Finger(SDL_FINGERUP, 7, 0.5f, 0.5f); });
    EXPECT_TRUE(In().GetPointerUp());
    EXPECT_FALSE(In().GetPointer());
}

TEST_F(WindowTest, KeysArriveAsEngineKeysWithoutRepeats) {
    Frame([] {
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W);
        KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    });
    EXPECT_TRUE(In().GetKeyDown(Key::LeftShift));
    EXPECT_TRUE(In().GetKeyDown(Key::W));
    EXPECT_TRUE(In().GetKeyDown(Key::Escape));
    Frame([] { KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, true); });
    EXPECT_FALSE(In().GetKeyDown(Key::W)) << "a held key's repeats are not new presses";
    EXPECT_TRUE(In().GetKey(Key::W));
    Frame([] { KeyEvent(SDL_KEYUP, SDL_SCANCODE_W); });
    EXPECT_TRUE(In().GetKeyUp(Key::W));
    EXPECT_TRUE(In().GetKey(Key::LeftShift));
}

// Losing focus releases a held pointer (its up would never come) and tells the game; minimise
// pauses once however many events say so, and restoring resumes.
TEST_F(WindowTest, FocusAndMinimiseReachTheGameAsFocusAndPause) {
    Frame([] { Mouse(SDL_MOUSEBUTTONDOWN, 10, 10); });
    Frame([] { WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); });
    EXPECT_TRUE(In().GetPointerUp());
    EXPECT_FALSE(In().GetPointer());
    Frame([] {
        WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
        WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    });
    Frame([] {
        WindowEvent(SDL_WINDOWEVENT_RESTORED);
        WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    EXPECT_FALSE(window->CloseRequested());
    Frame([] { WindowEvent(SDL_WINDOWEVENT_CLOSE); });
    EXPECT_TRUE(window->CloseRequested());
}

TEST(WindowOpen, ABadSizeIsAnErrorNamingIt) {
    WindowOptions wo;
    wo.offscreen = true;
    wo.width = 0;
    auto opened = Window::Open(wo);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.Message().find("0x1280"), std::string::npos) << opened.Message();
}

}  // namespace

// The first window fits the display's usable area with its frame, keeping its shape: a portrait
// 720x1280 window on a 1080-line desktop opened with its top off the screen.
TEST(WindowFit, AWindowTooLargeForTheUsableAreaShrinksKeepingItsShape) {
    struct Case {
        WindowSize wanted;
        int area_w, area_h, frame_w, frame_h;
        WindowSize fitted;
    };
    const Case cases[] = {
        {{720, 1280}, 1920, 1080, 0, 0, {607, 1080}},   // a 1080-line screen, no frame
        {{720, 1280}, 1920, 1053, 2, 29, {576, 1024}},  // less a panel, with a title bar
        {{720, 1280}, 1080, 1920, 0, 0, {720, 1280}},   // fits: unchanged
        {{1280, 720}, 1024, 768, 0, 0, {1024, 576}},    // landscape, too wide
        {{720, 1280}, 0, 0, 0, 0, {720, 1280}},         // area unknown: unchanged
    };
    for (const Case& c : cases) {
        const WindowSize got = FitWindowInArea(c.wanted, c.area_w, c.area_h, c.frame_w, c.frame_h);
        EXPECT_EQ(got, c.fitted) << c.area_w << "x" << c.area_h << ": " << got.width << "x" << got.height;
        if (c.area_w > 0) {
            EXPECT_LE(got.width + c.frame_w, c.area_w);
            EXPECT_LE(got.height + c.frame_h, c.area_h);
        }
        EXPECT_NEAR(static_cast<double>(got.width) / got.height, static_cast<double>(c.wanted.width) / c.wanted.height,
                    0.01);
    }
}

// Without vsync the loop runs at the display's refresh rate, whatever the content's target (50
// frames a second on a 60 Hz screen judder); the target and then 60 where the rate is unknown.
TEST(WindowFit, TheFrameCapIsTheDisplaysRefreshRate) {
    EXPECT_EQ(FrameCapFor(60, 50), 60);
    EXPECT_EQ(FrameCapFor(144, 50), 144);
    EXPECT_EQ(FrameCapFor(0, 50), 50);
    EXPECT_EQ(FrameCapFor(0, 0), 60);
}
