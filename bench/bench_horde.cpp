// The horde arena's content at its peak, and what one content zombie costs in memory.
//
// BM_HordeFrame: the shipped horde scene loaded as the program loads it, the autopilot steering
// the saw, the live horde held at N (the kills of each frame are made good between the timed
// frames, as the waves would): milliseconds and heap allocations per frame with every gameplay
// component of the real content (cuts, halves, pickups, effects). The blade does not heat, so the
// saw lives through the measurement.
//
// BM_ZombieMemory: N zombies of one content template taken from the arena's pool and set walking
// (their copies, components, colliders and crowd agents), for two N in one arena: the slope of the
// heap in use over N is the bytes one more zombie costs; the process's peak RSS is reported beside.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/CountingAllocator.h"
#include "support/ShippedScene.h"

#include "app/CAppBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSaw.h"
#include "gameplay/CZombieContainer.h"
#include "gameplay/CZombieController.h"
#include "util/CObjectPoolingSystem.h"

namespace {

constexpr float kDt = 0.02f;
/// build-list positions
constexpr int kArena1 = 1;
constexpr int kHorde = 4;

/// A shipped scene loaded from content as the program loads it, the scene manager resuming it.
struct ShippedScene : bench::ShippedScene {
    CZombieContainer* waves_ = nullptr;

    ShippedScene(int index, uint32_t seed) : bench::ShippedScene(index, seed, kDt) {}

    /// the level's wave spawner (the level may not have woken yet)
    CZombieContainer* Waves() {
        if (!waves_)
            for (const auto& o : engine->ActiveScene().Objects())
                if (CZombieContainer* z = o->GetComponentInChildren<CZombieContainer>(true)) {
                    waves_ = z;
                    break;
                }
        return waves_;
    }
    /// One zombie of `type` from the pool at `at`, walking at the saw and listed as live, as the
    /// wave routine places one.
    CZombieController* Spawn(EEntityType type, engine::Vec3 at) {
        const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
        CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
        CZombieContainer* waves = Waves();
        if (!dc || !pool || !waves) return nullptr;
        engine::SceneObject* obj = pool->GetObjectFromPool(dc->GetEnemyTemplate(static_cast<int32_t>(type)));
        if (!obj) return nullptr;
        obj->GetTransform().SetPosition(at);
        obj->SetActive(true);
        auto* z = obj->GetComponent<CZombieController>();
        if (!z) return nullptr;
        z->SetState(EZombieStates::StartMoving);
        z->SetTargetObject(waves->Target.Get());
        waves->Zombies.emplace_back(z);
        return z;
    }
    /// a point of a disc of `radius` m round the saw, clamped to the floor's `half` m
    engine::Vec3 Around(float radius, float half) {
        CZombieContainer* waves = Waves();
        const engine::Vec3 o =
            waves && waves->Target ? waves->Target->GetTransform().GetPosition() : engine::Vec3{0, 0, 0};
        const float a = ctx.random.Range(0.0f, 6.2831853f);
        const float r = radius * std::sqrt(ctx.random.Range(0.02f, 1.0f));
        return {std::fmax(-half, std::fmin(half, o.x + r * std::cos(a))), 0.0f,
                std::fmax(-half, std::fmin(half, o.z + r * std::sin(a)))};
    }
};

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }
double PeakRssBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0;
}

/// The horde arena at N live zombies (three common ones to one blue, the waves' mix).
void BM_HordeFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ShippedScene horde(kHorde, 1);
    if (!horde.ok || !horde.Waves()) {
        state.SkipWithError("the horde arena did not load");
        return;
    }
    game::Autopilot pilot(*horde.engine);
    horde.engine->SetEventPump([&](engine::Input&) { pilot.Feed(horde.ctx); });
    // The autopilot starts the run; the waves then stop, the benchmark keeps the count.
    for (int i = 0; i < static_cast<int>(3.0f / kDt); ++i) horde.engine->Tick(kDt);
    CZombieContainer* waves = horde.Waves();
    waves->StopCreatingEnemies();
    if (auto* blade = horde.engine->ActiveScene().FindWithTag("MainPlayer")) {
        if (auto* heat = blade->GetComponentInChildren<CSawReddening>(true)) {
            heat->IncreaseSpeedPerSec = 0.0f;
            heat->MaxIncreasePerSec = 0.0f;
            heat->HotMaxIncreasePerSec = 0.0f;
        }
    }
    long spawned = 0;
    auto top_up = [&] {
        while (static_cast<int>(waves->Zombies.size()) < n) {
            const EEntityType type = spawned++ % 4 == 3 ? EEntityType::ZombieBlue : EEntityType::Zombie;
            if (!horde.Spawn(type, horde.Around(90.0f, 118.0f))) break;
        }
    };
    top_up();
    // A minute of play: the horde closes in on the saw and the pools of halves, effects and
    // pickups reach the size the kills need (in the first seconds they grow at every few kills).
    for (int i = 0; i < static_cast<int>(60.0f / kDt); ++i) {
        horde.engine->Tick(kDt);
        top_up();
    }
    long allocations = 0, frames = 0, live = 0, kills_before = 0;
    const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    kills_before = lp ? lp->CurrentEnemyKilledCount : 0;
    for (auto _ : state) {
        const long before = bench::g_allocations.load();
        horde.engine->Tick(kDt);
        allocations += bench::g_allocations.load() - before;
        ++frames;
        state.PauseTiming();
        live += static_cast<long>(waves->Zombies.size());
        top_up();
        state.ResumeTiming();
    }
    const double f = frames ? static_cast<double>(frames) : 1.0;
    state.counters["live_zombies"] = static_cast<double>(live) / f;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / f;
    state.counters["kills_per_frame"] = static_cast<double>((lp ? lp->CurrentEnemyKilledCount : 0) - kills_before) / f;
    state.counters["peak_rss_MB"] = PeakRssBytes() / 1e6;
}
BENCHMARK(BM_HordeFrame)->ArgName("zombies")->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

/// Bytes one more content zombie costs: template `range(0)` (0 Zombie, 1 ZombieBlue) of arena
/// `range(1)` (1: the shipped Arena1, 4: the horde), the heap slope between 2,000 and 4,000 live (more than any pool
/// holds at load).
void BM_ZombieMemory(benchmark::State& state) {
    const EEntityType type = state.range(0) == 0 ? EEntityType::Zombie : EEntityType::ZombieBlue;
    const int scene = static_cast<int>(state.range(1));
    constexpr int kSmall = 2000, kLarge = 4000;
    double per_zombie = 0.0, rss = 0.0;
    for (auto _ : state) {
        double heap[2] = {0, 0};
        int i = 0;
        for (int n : {kSmall, kLarge}) {
            ShippedScene arena(scene, 1);
            if (!arena.ok || !arena.Waves()) {
                state.SkipWithError("the arena did not load");
                return;
            }
            arena.Waves()->StopCreatingEnemies();
            arena.engine->Tick(kDt);
            const double before = HeapInUse();
            for (int k = 0; k < n; ++k) arena.Spawn(type, arena.Around(25.0f, 28.0f));
            // a frame: the crowd and the triggers take the new ones in
            arena.engine->Tick(kDt);
            heap[i++] = HeapInUse() - before;
        }
        per_zombie = (heap[1] - heap[0]) / static_cast<double>(kLarge - kSmall);
        rss = PeakRssBytes();
    }
    state.counters["bytes_per_zombie"] = per_zombie;
    state.counters["peak_rss_MB"] = rss / 1e6;
}
BENCHMARK(BM_ZombieMemory)
    ->ArgNames({"blue", "scene"})
    ->Args({0, kArena1})
    ->Args({1, kArena1})
    ->Args({0, kHorde})
    ->Args({1, kHorde})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
