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
    /// portrait 9:16 phone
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
