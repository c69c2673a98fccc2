// A headless frame of the application flow with an idle level: the shipped content is booted,
// the level started and left running with nothing happening. Reports the per-frame cost of the
// application controller, game manager and screens controller together, and of a whole frame
// with its heap allocations (0 in steady play).
#include <benchmark/benchmark.h>

#include "support/CountingAllocator.h"

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "game/Program.h"
#include "ui/CGameplayUIBase.h"

#ifndef SA_SOURCE_DIR
#define SA_SOURCE_DIR "."
#endif

namespace {

/// Boots the content and plays into a running, idle level.
struct IdleLevel {
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};

    IdleLevel() {
        CSubjectCreator::ResetForTests();
        ctx.log.SetEnabled(false);
        const std::string content = std::string(SA_SOURCE_DIR) + "/content";
        ctx.paths = engine::Paths::From("/tmp/sawarena_bench_flow", content);
        game::RegisterGameComponents(engine::TypeRegistry::Global());
        engine.SetBuildList(*engine::LoadBuildList(content));
        engine.SetSceneLoader(engine::MakeContentSceneLoader(content));
        if (engine::Status loaded = engine.LoadSceneNow(0); !loaded) {
            std::fprintf(stderr, "bench_flow: %s\n", loaded.Message().c_str());
            std::abort();
        }
        for (int i = 0; i < 50; ++i) engine.Tick(0.016f);
        if (engine::Status pressed = engine::PressButtonByName(engine, "TabToPlayButton"); !pressed)
            ctx.log.Error(pressed.Message());  // the benchmark then measures the menu, and says so
        for (int i = 0; i < 20; ++i) engine.Tick(0.016f);
        engine.SetEventPump([](engine::Input& in) { in.PointerDown({540, 900}); });
        engine.Tick(0.016f);
        engine.SetEventPump([](engine::Input& in) { in.PointerUp(); });
        engine.Tick(0.016f);
        engine.SetEventPump(nullptr);
        for (int i = 0; i < 100; ++i) engine.Tick(0.016f);
    }
    bool Running() const {
        return CAppBase::Instance && CAppBase::Instance->AppState == EAppState::WaitLevelFinish &&
               CGameManagerBase::Instance && CGameManagerBase::Instance->GameManagerState == EGameManagerState::Run;
    }
};

void BM_FlowControllersPerFrame(benchmark::State& state) {
    IdleLevel level;
    if (!level.Running()) {
        state.SkipWithError("the level did not reach its running state");
        return;
    }
    CAppBase* app = CAppBase::Instance;
    CGameManagerBase* gm = CGameManagerBase::Instance;
    CGameplayUIBase* ui = CGameplayUIBase::Instance;
    for (auto _ : state) {
        // The engine's own frame around them, untimed, so clocks and input move on as in play.
        state.PauseTiming();
        level.engine.Tick(0.016f);
        state.ResumeTiming();
        app->Update();
        gm->Update();
        ui->Update();
        ui->LateUpdate();
    }
}
BENCHMARK(BM_FlowControllersPerFrame)->Unit(benchmark::kMicrosecond);

void BM_FlowWholeFrameIdleLevel(benchmark::State& state) {
    IdleLevel level;
    if (!level.Running()) {
        state.SkipWithError("the level did not reach its running state");
        return;
    }
    const long before = bench::g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        level.engine.Tick(0.016f);
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(bench::g_allocations.load() - before) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_FlowWholeFrameIdleLevel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
