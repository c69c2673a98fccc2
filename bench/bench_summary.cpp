// The run summary of a store with many keys: its cost must grow in proportion to the number of
// keys (it once grew with their square: 200,000 keys took minutes). Reports the fitted
// complexity over 1,000 to 64,000 keys.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "game/Summary.h"

namespace {

void BM_SummaryOfStoredKeys(benchmark::State& state) {
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    const int keys = static_cast<int>(state.range(0));
    for (int i = 0; i < keys; ++i) ctx.prefs->SetInt("key_" + std::to_string(i), i);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = game::BuildSummaryJson(engine, {});
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(keys);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SummaryOfStoredKeys)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
