// Cost of one engine frame's dispatch with 10,000 live components whose Update does nothing,
// and the number of heap allocations such a frame makes in steady state (should be 0); the cost
// of resolving object handles (Ref<T>), which gameplay code does many times a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/CountingAllocator.h"

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

namespace {

class Idle final : public engine::Component {
    SA_COMPONENT(Idle)
public:
    void Update() override { benchmark::ClobberMemory(); }
};

void BM_EngineFrame10kIdleComponents(benchmark::State& state) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    engine.CreateActiveScene("bench");
    const int count = static_cast<int>(state.range(0));
    // 100 objects of 100 components: a realistic spread of owners.
    for (int o = 0; o < count / 100; ++o) {
        auto& obj = engine.ActiveScene().CreateObject("o");
        for (int c = 0; c < 100; ++c) obj.AddComponent<Idle>();
    }
    for (int i = 0; i < 3; ++i) engine.Tick(0.016f);  // Start runs, lists settle

    long before = bench::g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        engine.Tick(0.016f);
        ++frames;
    }
    long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    state.counters["components"] = static_cast<double>(engine.UpdateListSize());
}
BENCHMARK(BM_EngineFrame10kIdleComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RefResolve10k(benchmark::State& state) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    engine.CreateActiveScene("bench");
    std::vector<engine::Ref<engine::SceneObject>> refs;
    for (int i = 0; i < 10000; ++i) refs.emplace_back(&engine.ActiveScene().CreateObject("o"));
    for (auto _ : state) {
        int live = 0;
        for (const auto& r : refs) live += r ? 1 : 0;
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refs.size()));
}
BENCHMARK(BM_RefResolve10k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
