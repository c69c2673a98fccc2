// Window over SDL2: video start-up, the GL ES 3.0 context, and SDL events mapped onto the
// engine's pointer, keys, focus and pause.
#include "engine/platform/Window.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/input/Input.h"
#include "engine/scene/Engine.h"

namespace engine {

struct Window::State {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool offscreen = false;
    bool vsync = false;
    bool close_requested = false;
    bool pointer_down = false;
    SDL_FingerID finger = 0;  // the finger that is the primary pointer while one is down
    bool finger_held = false;
    bool minimised = false;
    std::chrono::steady_clock::time_point last_frame{};
    /// the engine the last PumpEvents fed (the page's visibility callback pauses it at once)
    Engine* engine = nullptr;
};

namespace {

// Maps a physical key position, not the character it types. Letters and 1 to 9 go by offset, which
// needs Key to list them in the same unbroken order as SDL: SDL_SCANCODE_C is two past A, so it
// becomes Key::A + 2.
Key KeyOf(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_1));
    // SDL places 0 after 9, not before 1, so it falls outside the digit range above and is matched
    // by name.
    switch (s) {
        case SDL_SCANCODE_0: return Key::Alpha0;
        case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT: return Key::RightShift;
        case SDL_SCANCODE_LCTRL: return Key::LeftControl;
        case SDL_SCANCODE_RCTRL: return Key::RightControl;
        case SDL_SCANCODE_LALT: return Key::LeftAlt;
        case SDL_SCANCODE_RALT: return Key::RightAlt;
        case SDL_SCANCODE_LGUI: return Key::LeftMeta;
        case SDL_SCANCODE_RGUI: return Key::RightMeta;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_RETURN: return Key::Return;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_UP: return Key::UpArrow;
        case SDL_SCANCODE_DOWN: return Key::DownArrow;
        case SDL_SCANCODE_LEFT: return Key::LeftArrow;
        case SDL_SCANCODE_RIGHT: return Key::RightArrow;
        // PumpEvents drops keys that map to None, on press and release alike.
        default: return Key::None;
    }
}

// Pins the GL driver's libraries (Mesa's EGL/GLX front and its DRI/gallium back end) in memory
// for the rest of the process. SDL unloads them when the window closes; the driver's own
// allocations then have no owner left, which sanitizer runs report as leaks, and a second window
// (tests open several) would load and initialise the driver again.
void PinGlDriver() {
#ifndef __EMSCRIPTEN__
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            const char* name = info->dlpi_name;
            if (name && *name &&
                (std::strstr(name, "_dri") || std::strstr(name, "gallium") || std::strstr(name, "EGL_mesa") ||
                 std::strstr(name, "GLX_mesa") || std::strstr(name, "libLLVM") || std::strstr(name, "libglapi")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

#ifdef __EMSCRIPTEN__
// A hidden page gets no animation frames, so the pause cannot wait for the next PumpEvents:
// the engine hears of it in the browser's own event, saves what it saves on a pause, and the
// page's stored files are synced before the tab may be discarded.
EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* event, void* user) {
    auto* state = static_cast<Window::State*>(user);
    const bool hidden = event->hidden != 0;
    if (state->engine && hidden != state->minimised) {
        if (hidden && (state->pointer_down || state->finger_held)) state->engine->Context().input.PointerUp();
        if (hidden) state->pointer_down = state->finger_held = false;
        state->minimised = hidden;
        state->engine->SendApplicationPause(hidden);
        EM_ASM({
            if (Module.sawPersist) Module.sawPersist();
        });
    }
    return EM_FALSE;
}

// The page's message where the game cannot draw (no WebGL2).
void ShowPageError(const std::string& message) {
    EM_ASM(
        {
            if (Module.showError) Module.showError(UTF8ToString($0));
        },
        message.c_str());
}
#endif

}  // namespace

bool HasDisplay() {
#ifdef __EMSCRIPTEN__
    return true;  // the page's canvas
#endif
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

WindowSize FitWindowInArea(WindowSize wanted, int area_w, int area_h, int frame_w, int frame_h) {
    if (area_w <= 0 || area_h <= 0 || wanted.width <= 0 || wanted.height <= 0) return wanted;
    const int room_w = std::max(1, area_w - std::max(0, frame_w));
    const int room_h = std::max(1, area_h - std::max(0, frame_h));
    if (wanted.width <= room_w && wanted.height <= room_h) return wanted;
    const double k = std::min(static_cast<double>(room_w) / wanted.width, static_cast<double>(room_h) / wanted.height);
    return {std::max(1, static_cast<int>(wanted.width * k)), std::max(1, static_cast<int>(wanted.height * k))};
}

int FrameCapFor(int display_hz, int target_fps) {
    if (display_hz > 0) return display_hz;
    return target_fps > 0 ? target_fps : 60;
}

namespace {

#ifndef __EMSCRIPTEN__
// The first window fits the usable area of the display it opens on (the desktop less its
// panels), title bar included, and sits in the middle of it: a portrait window taller than a
// landscape screen would otherwise open with its top off the screen.
void FitToUsableArea(SDL_Window* window, WindowSize wanted) {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    const WindowSize fitted = FitWindowInArea(wanted, usable.w, usable.h, left + right, top + bottom);
    if (fitted != wanted) SDL_SetWindowSize(window, fitted.width, fitted.height);
    SDL_SetWindowPosition(window, usable.x + left + (usable.w - left - right - fitted.width) / 2,
                          usable.y + top + (usable.h - top - bottom - fitted.height) / 2);
}

#endif

}  // namespace

Result<std::unique_ptr<Window>> Window::Open(const WindowOptions& options) {
    using R = Result<std::unique_ptr<Window>>;
    if (options.width <= 0 || options.height <= 0)
        return R::Error("window: the size must be positive, not " + std::to_string(options.width) + "x" +
                        std::to_string(options.height));
    // The driver is chosen when video starts, so the hint goes first. Offscreen is Mesa's
    // software renderer behind SDL's own driver: no display needed, the same GL ES as a window.
    // Offscreen wins over an SDL_VIDEODRIVER in the environment (a CI machine may name x11 and
    // have no display); a window takes whatever SDL or the environment chooses.
    if (options.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // Touch is read as touch; the mouse events SDL would synthesise from it would double every tap.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return R::Error(std::string("window: no video (") + SDL_GetError() + ")");

    auto state = std::make_unique<State>();
    state->offscreen = options.offscreen;
    auto fail = [&](const std::string& what) -> R {
        std::string message = "window: " + what + " (" + SDL_GetError() + ")";
        if (state->gl) SDL_GL_DeleteContext(state->gl);
        if (state->window) SDL_DestroyWindow(state->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return R::Error(message);
    };

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!options.offscreen) flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int width = options.width, height = options.height;
#ifdef __EMSCRIPTEN__
    // The canvas fills the page (its style says so); the window is the page's size in CSS
    // pixels, the drawable that times devicePixelRatio, and SDL follows the page's resizes.
    double css_w = 0, css_h = 0;
    if (emscripten_get_element_css_size("#canvas", &css_w, &css_h) == EMSCRIPTEN_RESULT_SUCCESS && css_w >= 1 &&
        css_h >= 1) {
        width = static_cast<int>(css_w);
        height = static_cast<int>(css_h);
    }
#endif
    state->window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!state->window) return fail("cannot create the window");
#ifndef __EMSCRIPTEN__
    if (!options.offscreen) FitToUsableArea(state->window, {options.width, options.height});
#endif
    state->gl = SDL_GL_CreateContext(state->window);
#ifdef __EMSCRIPTEN__
    if (!state->gl) ShowPageError("This browser cannot draw the game: it has no WebGL 2.");
#endif
    if (!state->gl) return fail("no OpenGL ES 3.0 context");
    int major = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (major < 3 || !version || std::string_view(version).find("OpenGL ES 3") == std::string_view::npos)
        return fail(std::string("the context is not OpenGL ES 3 but ") + (version ? version : "unknown"));
    PinGlDriver();
#ifdef __EMSCRIPTEN__
    // the browser's animation frames pace the loop (engine/platform/FrameLoop)
    state->vsync = true;
    emscripten_set_visibilitychange_callback(state.get(), EM_FALSE, OnVisibilityChange);
#else
    state->vsync = options.vsync && !options.offscreen && SDL_GL_SetSwapInterval(1) == 0;
    if (!state->vsync) SDL_GL_SetSwapInterval(0);
#endif
    state->last_frame = std::chrono::steady_clock::now();
    return std::unique_ptr<Window>(new Window(std::move(state)));
}

Window::Window(std::unique_ptr<State> state) : state_(std::move(state)) {}

Window::~Window() {
#ifdef __EMSCRIPTEN__
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
#endif
    SDL_GL_MakeCurrent(state_->window, nullptr);
    SDL_GL_DeleteContext(state_->gl);
    SDL_DestroyWindow(state_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Asks SDL on each call, so a resize or a move to a screen of another density shows at once.
int Window::DrawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(state_->window, &w, &h);
    return w;
}

int Window::DrawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(state_->window, &w, &h);
    return h;
}

bool Window::IsOffscreen() const { return state_->offscreen; }
bool Window::CloseRequested() const { return state_->close_requested; }

// Needs the context to be current, since the strings come from GL; a null string prints as "?".
std::string Window::Describe() const {
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(v ? v : "?") + " on " + (r ? r : "?") + (state_->offscreen ? ", offscreen" : "") +
           (state_->vsync ? ", vsync" : "");
}

void Window::PumpEvents(Engine& engine) {
    state_->engine = &engine;
    Input& input = engine.Context().input;
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(state_->window, &dw, &dh);
    SDL_GetWindowSize(state_->window, &ww, &wh);
    // Mouse coordinates come in window points from the top left; the engine wants drawable
    // pixels from the bottom left (a high-DPI drawable has more pixels than points).
    const float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    auto from_window = [&](int x, int y) {
        return Vec2{static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy};
    };
    auto from_touch = [&](float x, float y) {
        return Vec2{x * static_cast<float>(dw), (1.0f - y) * static_cast<float>(dh)};
    };

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: state_->close_requested = true; break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || state_->finger_held)
                    break;
                input.PointerDown(from_window(e.button.x, e.button.y));
                state_->pointer_down = true;
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || state_->finger_held) break;
                input.PointerMove(from_window(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !state_->pointer_down)
                    break;
                input.PointerMove(from_window(e.button.x, e.button.y));
                input.PointerUp();
                state_->pointer_down = false;
                break;
            // The first finger down is the primary pointer until it lifts; others are ignored.
            case SDL_FINGERDOWN:
                if (state_->finger_held || state_->pointer_down) break;
                state_->finger_held = true;
                state_->finger = e.tfinger.fingerId;
                input.PointerDown(from_touch(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERMOTION:
                if (state_->finger_held && e.tfinger.fingerId == state_->finger)
                    input.PointerMove(from_touch(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERUP:
                if (state_->finger_held && e.tfinger.fingerId == state_->finger) {
                    input.PointerMove(from_touch(e.tfinger.x, e.tfinger.y));
                    input.PointerUp();
                    state_->finger_held = false;
                }
                break;
            case SDL_KEYDOWN:
                if (!e.key.repeat)
                    if (Key k = KeyOf(e.key.keysym.scancode); k != Key::None) input.PressKey(k);
                break;
            case SDL_KEYUP:
                if (Key k = KeyOf(e.key.keysym.scancode); k != Key::None) input.ReleaseKey(k);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: engine.SendApplicationFocus(true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // A pointer held when focus goes would otherwise stay held for ever.
                        if (state_->pointer_down || state_->finger_held) input.PointerUp();
                        state_->pointer_down = state_->finger_held = false;
                        engine.SendApplicationFocus(false);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (!state_->minimised) engine.SendApplicationPause(true);
                        state_->minimised = true;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_SHOWN:
                        if (state_->minimised) engine.SendApplicationPause(false);
                        state_->minimised = false;
                        break;
                    case SDL_WINDOWEVENT_CLOSE: state_->close_requested = true; break;
                    default: break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                if (!state_->minimised) engine.SendApplicationPause(true);
                state_->minimised = true;
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                if (state_->minimised) engine.SendApplicationPause(false);
                state_->minimised = false;
                break;
            default: break;
        }
    }
    SDL_GL_GetDrawableSize(state_->window, &dw, &dh);
    Screen& screen = engine.Context().screen;
    screen.width = dw > 0 ? dw : 1;
    screen.height = dh > 0 ? dh : 1;
    float ddpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(state_->window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
        screen.dpi = ddpi;
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(state_->window); }

int Window::DisplayRefreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(state_->window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

WindowSize Window::Size() const {
    WindowSize s;
    SDL_GetWindowSize(state_->window, &s.width, &s.height);
    return s;
}

// Sleeps until one period after the last frame mark. At 50 fps the period is 20 ms: with the mark
// at 100 ms and now at 105 ms, it sleeps until 120 ms.
void Window::LimitFrameRate(int target_fps) {
    const auto now = std::chrono::steady_clock::now();
    if (target_fps > 0 && !state_->vsync) {
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / target_fps));
        const auto next = state_->last_frame + period;
        if (next > now) {
            std::this_thread::sleep_until(next);
            // Stores the planned time, not the wake-up time, so oversleeping does not add up:
            // waking at 121 ms still leaves the next frame due at 140 ms.
            state_->last_frame = next;
            return;
        }
    }
    // A late or unlimited frame restarts the count from now, so a long stall is not followed by a
    // burst of unpaced frames.
    state_->last_frame = now;
}

}  // namespace engine
