// FrameLoop: the desktop's plain loop, or the browser's one callback per animation frame.
#include "engine/platform/FrameLoop.h"

#include <cstdio>
#include <exception>
#include <memory>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine {

void FrameTask::promise_type::unhandled_exception() {
    std::fputs("a program's run ended by an exception\n", stderr);
    std::terminate();
}

#ifdef __EMSCRIPTEN__

namespace {

// The running program, kept on the heap from the first frame to its end.
std::unique_ptr<FrameTask> g_running;

void BrowserFrame() {
    if (g_running->Resume()) return;
    const int code = g_running->ExitCode();
    emscripten_cancel_main_loop();
    g_running.reset();  // the program's destructors run now: its stores close and sync
    EM_ASM(
        {
            if (Module.onExit) Module.onExit($0);
        },
        code);
}

}  // namespace

bool ClosedWithoutQuitWhenHidden() { return true; }
bool PageTakesStatus() { return true; }

void PublishPageStatus(const std::string& json) {
    EM_ASM(
        {
            Module.sawStatus = JSON.parse(UTF8ToString($0));
            if (!Module.sawFirstStatusAt) Module.sawFirstStatusAt = performance.now();
        },
        json.c_str());
}

int RunFrameTask(FrameTask task) {
    if (!task.Resume()) return task.ExitCode();
    g_running = std::make_unique<FrameTask>(std::move(task));
    // 0 frames per second: the browser's requestAnimationFrame paces the loop; true: the
    // call unwinds the stack and never returns, the page goes on.
    emscripten_set_main_loop(BrowserFrame, 0, true);
    return 0;
}

#else

bool ClosedWithoutQuitWhenHidden() { return false; }
bool PageTakesStatus() { return false; }
void PublishPageStatus(const std::string&) {}

int RunFrameTask(FrameTask task) {
    while (task.Resume()) {
    }
    return task.ExitCode();
}

#endif

}  // namespace engine
