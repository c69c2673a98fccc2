// Window: the desktop (or phone) window over SDL2 with its OpenGL ES 3.0 context, and the
// events of a frame fed to the engine: pointer (mouse or first finger), keys, focus, minimise.
// The header names no SDL type; one window per process (SDL's video subsystem is global).
#pragma once

#include <memory>
#include <string>

#include "engine/core/Status.h"

namespace engine {

class Engine;

struct WindowOptions {
    std::string title = "Saw Arena";
    /// logical size (points); the drawable may be larger on a high-DPI screen. 720x1280: a
    /// portrait 9:16 phone. A window is scaled down to fit the display's usable area.
    int width = 720;
    int height = 1280;
    /// no display: SDL's offscreen video driver, rendered by Mesa's software rasteriser; the
    /// drawable is exactly width x height pixels and nothing is shown
    bool offscreen = false;
    /// swap in step with the display's refresh where it offers it
    bool vsync = true;
};

/// true when the environment names a display to open a window on (X11 or Wayland)
bool HasDisplay();

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};
/// `wanted` scaled down, keeping its shape, until it and the frame round it (`frame_w` x
/// `frame_h`: the title bar and borders) fit in an `area_w` x `area_h` area; unchanged when it
/// fits or the area is unknown (non-positive). A 720x1280 window on a 1080-line screen becomes
/// about 576x1024 instead of opening partly off the screen.
WindowSize FitWindowInArea(WindowSize wanted, int area_w, int area_h, int frame_w = 0, int frame_h = 0);
/// The frame cap of a loop without vsync: the display's refresh rate when it is known (a cap
/// below it drops frames unevenly and judders), else the content's target, else 60.
int FrameCapFor(int display_hz, int target_fps);

class Window {
public:
    /// Opens the window and makes its GL ES 3.0 context current. Errors (no video driver, no
    /// GL ES 3.0 context) carry SDL's reason; nothing stays open after one.
    [[nodiscard]] static Result<std::unique_ptr<Window>> Open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Feeds the pending events to `engine` and its input (call from the engine's event pump):
    /// pointer down / move / up in drawable pixels with the origin at the bottom left, keys,
    /// focus (SendApplicationFocus), minimise and restore (SendApplicationPause). Also keeps
    /// the engine's screen size equal to the drawable size.
    void PumpEvents(Engine& engine);
    /// the user asked to close the window (or SDL_QUIT arrived)
    bool CloseRequested() const;
    /// Shows the frame just drawn.
    void SwapBuffers();
    /// Waits so that frames are at least 1 / target_fps seconds apart (no wait when vsync
    /// already paces them, or target_fps <= 0).
    void LimitFrameRate(int target_fps);

    /// the refresh rate of the display the window is on, in Hz; 0 when SDL cannot tell
    int DisplayRefreshRate() const;
    /// logical size of the window (what Open made of the options' size after fitting it)
    WindowSize Size() const;
    /// pixels of the GL drawable
    int DrawableWidth() const;
    int DrawableHeight() const;
    bool IsOffscreen() const;
    /// "OpenGL ES 3.2 Mesa ... (llvmpipe)": what the context is, for the log
    std::string Describe() const;

    struct State;

private:
    explicit Window(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace engine
