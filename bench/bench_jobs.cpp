// Cost of the job runner's update pass over many runner-stepped jobs that stay in Updating
// (as the saw and zombie processors do), and of entity queries over a crowd of zombies; also
// the heap allocations of a steady runner pass (should be 0).
#include <benchmark/benchmark.h>

#include "support/CountingAllocator.h"

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CEntityContainer.h"
#include "framework/CJobRunner.h"
#include "framework/CProductSpecificEntity.h"

namespace {

/// Never completes, so every pass runs OnUpdate.
class BusyJob final : public CJobBase {
    SA_COMPONENT(BusyJob)
public:
    void OnUpdate() override { benchmark::ClobberMemory(); }
};

void BM_RunnerUpdatePass(benchmark::State& state) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    engine.CreateActiveScene("bench");
    auto& runner = engine.ActiveScene().CreateObject("runner").AddComponent<CJobRunner>();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& o = engine.ActiveScene().CreateObject("job");
        o.SetActive(false);
        o.AddComponent<BusyJob>().UpdateStartMode = EUpdateStartMode::Immediate;
        o.SetActive(true);
    }
    for (int i = 0; i < 4; ++i) engine.Tick(0.016f);  // Init, Idle, Started: now Updating

    const long before = bench::g_allocations.load();
    long passes = 0;
    for (auto _ : state) {
        runner.Update();
        ++passes;
    }
    const long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_pass"] = passes ? static_cast<double>(allocations) / static_cast<double>(passes) : 0.0;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RunnerUpdatePass)->Arg(100)->Arg(1000);

void BM_FindClosestZombie(benchmark::State& state) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    engine.CreateActiveScene("bench");
    auto& container = engine.ActiveScene().CreateObject("container").AddComponent<CEntityContainer>();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& o = engine.ActiveScene().CreateObject("zombie");
        o.SetActive(false);
        o.GetTransform().SetPosition({static_cast<float>(i % 37), 0.0f, static_cast<float>(i % 53)});
        o.AddComponent<CProductSpecificEntity>().EntityType = EEntityType::Zombie;
        o.SetActive(true);
    }
    for (auto _ : state) {
        CEntityBase* e = container.FindClosestEntity(0, EEntityType::Zombie, EEntityQueryArg::Unlocked, {5, 0, 5});
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FindClosestZombie)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
