// FrameLoop: a program's run written as one coroutine that awaits NextFrame after each frame it
// shows, so the same code runs under a plain loop on the desktop and under the browser's
// animation frames (a page cannot block: each frame is one callback, and everything the run
// holds must outlive the call that started it, which a coroutine's frame on the heap does).
#pragma once

#include <string>
#include <utility>

#include "engine/routine/Coroutine.h"

namespace engine {

/// The run of a program: a coroutine returning its exit code. Move-only; owns its frame.
class FrameTask {
public:
    struct promise_type {
        int exit_code = 0;
        FrameTask get_return_object() { return FrameTask(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_value(int code) { exit_code = code; }
        void unhandled_exception();
    };
    using Handle = coro::coroutine_handle<promise_type>;

    FrameTask(FrameTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    FrameTask& operator=(FrameTask&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    FrameTask(const FrameTask&) = delete;
    FrameTask& operator=(const FrameTask&) = delete;
    ~FrameTask() {
        if (handle_) handle_.destroy();
    }

    /// Runs the program up to its next NextFrame (or its end); false once it has ended.
    bool Resume() {
        if (handle_ && !handle_.done()) handle_.resume();
        return handle_ && !handle_.done();
    }
    bool Done() const { return !handle_ || handle_.done(); }
    /// the exit code the program returned (0 until it has ended)
    int ExitCode() const { return handle_ && handle_.done() ? handle_.promise().exit_code : 0; }

private:
    explicit FrameTask(Handle handle) : handle_(handle) {}
    Handle handle_;
};

/// Awaited by a program once after each frame it has shown: the platform resumes it for the
/// next frame (at once on the desktop, where the loop paces itself; at the browser's next
/// animation frame in a page).
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

/// Runs `task` to its end and returns its exit code. On the desktop: a loop, resuming it until
/// it ends. In a browser: the first frame runs now; then the task moves to the heap and is
/// resumed once per animation frame; this call does not return (the page keeps running), and
/// when the task ends its exit code goes to the page (Module.onExit).
int RunFrameTask(FrameTask task);

/// True where a hidden program may be closed without another frame or a quit (a browser tab):
/// what must go out then (an upload) is started while the pause is announced.
bool ClosedWithoutQuitWhenHidden();

/// True where a page shows the program's live state to its scripts (in a browser): the
/// program then hands it over a few times a second with PublishPageStatus.
bool PageTakesStatus();
/// Hands `json` (an object) to the page as Module.sawStatus; nothing on the desktop.
void PublishPageStatus(const std::string& json);

}  // namespace engine
