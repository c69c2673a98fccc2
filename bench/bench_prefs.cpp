// Preference store speed: a cached read, and a durable write (one commit) on a real file, with
// the median and 99th percentile of single writes published as counters median_us and p99_us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

namespace {

namespace fs = std::filesystem;

/// A store file in a scratch folder of the system temp folder (a disk, not tmpfs, on the build
/// machines), removed after the benchmark.
class ScratchStore {
public:
    ScratchStore() {
        std::string pattern = (fs::temp_directory_path() / "saw-prefs-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
        if (auto opened = engine::OpenSqlitePrefStore((dir_ / "prefs.db").string(), log_)) {
            store_ = std::move(opened).Value();
        }
    }
    ~ScratchStore() {
        store_.reset();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

    engine::PrefStore* Get() const { return store_.get(); }

private:
    fs::path dir_;
    engine::Log log_;
    std::unique_ptr<engine::PrefStore> store_;
};

/// A store holding as many keys as a played-through profile (a few hundred).
void FillTypicalProfile(engine::PrefStore& store) {
    for (int i = 0; i < 300; ++i) store.SetInt("level_" + std::to_string(i) + "_best_score", i * 10);
}

void BM_PrefGetIntCached(benchmark::State& state) {
    ScratchStore scratch;
    if (!scratch.Get()) return state.SkipWithError("cannot open the store");
    FillTypicalProfile(*scratch.Get());
    const std::string key = "level_150_best_score";
    for (auto _ : state) benchmark::DoNotOptimize(scratch.Get()->GetInt(key));
}
BENCHMARK(BM_PrefGetIntCached);

void BM_PrefFindMissingKey(benchmark::State& state) {
    ScratchStore scratch;
    if (!scratch.Get()) return state.SkipWithError("cannot open the store");
    FillTypicalProfile(*scratch.Get());
    for (auto _ : state) benchmark::DoNotOptimize(scratch.Get()->Find("tutorial_seen"));
}
BENCHMARK(BM_PrefFindMissingKey);

/// Times each durable write alone; range(0) = 1 overwrites one key, 0 adds a new key per write.
void BM_PrefSetIntDurable(benchmark::State& state) {
    ScratchStore scratch;
    if (!scratch.Get()) return state.SkipWithError("cannot open the store");
    engine::PrefStore& store = *scratch.Get();
    FillTypicalProfile(store);
    const bool overwrite = state.range(0) == 1;
    std::vector<std::string> keys;
    std::vector<double> micros;
    constexpr int kKeyPool = 1 << 16;
    keys.reserve(kKeyPool);
    for (int i = 0; i < kKeyPool; ++i) keys.push_back("coins_" + std::to_string(i));
    micros.reserve(1 << 20);

    int i = 0;
    for (auto _ : state) {
        const std::string& key = overwrite ? keys[0] : keys[static_cast<std::size_t>(i) % kKeyPool];
        auto start = std::chrono::steady_clock::now();
        bool ok = store.SetInt(key, i);
        auto end = std::chrono::steady_clock::now();
        if (!ok) return state.SkipWithError("write failed");
        if (micros.size() < micros.capacity()) {
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        ++i;
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_PrefSetIntDurable)->ArgName("overwrite")->Arg(1)->Arg(0)->MinTime(2.0);

/// A level change's progress save (18 keys) as one batch: one commit instead of eighteen.
void BM_PrefProgressSaveBatch(benchmark::State& state) {
    ScratchStore scratch;
    if (!scratch.Get()) return state.SkipWithError("cannot open the store");
    engine::PrefStore& store = *scratch.Get();
    FillTypicalProfile(store);
    std::vector<std::string> keys;
    for (int i = 0; i < 18; ++i) keys.push_back("progress_" + std::to_string(i));
    int value = 0;
    for (auto _ : state) {
        engine::PrefBatch batch(store);
        for (const std::string& key : keys) store.SetInt(key, ++value);
        if (!batch.Commit()) return state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_PrefProgressSaveBatch)->Unit(benchmark::kMicrosecond);

/// The checkpoint that makes changes survive a power loss, after a level's worth of writes.
void BM_PrefSyncAfter50Writes(benchmark::State& state) {
    ScratchStore scratch;
    if (!scratch.Get()) return state.SkipWithError("cannot open the store");
    engine::PrefStore& store = *scratch.Get();
    FillTypicalProfile(store);
    int value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 50; ++i) store.SetInt("level_" + std::to_string(i) + "_best_score", ++value);
        state.ResumeTiming();
        if (!store.Sync()) return state.SkipWithError("sync failed");
    }
}
BENCHMARK(BM_PrefSyncAfter50Writes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
