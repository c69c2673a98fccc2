// Analytics speed: one event from the manager's call to the durable queue (median, 99th and
// 99.9th percentile published as counters median_us, p99_us and p999_us), and the upload of
// 1,000 queued events to a collector on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/TestCollector.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CSubjectCreator.h"
#include "services/AnalyticsSdk.h"
#include "services/CAnalyticsManager.h"
#include "services/CAnalyticsServiceImplementor.h"

namespace {

namespace fs = std::filesystem;

/// A scratch folder in the system temp folder (a disk on the build machines), removed after.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "saw-analytics-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const char* name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

/// The start-up scene's analytics: a manager with the service implementor on one object,
/// talking to `sdk`.
struct AnalyticsScene {
    explicit AnalyticsScene(AnalyticsSdk& sdk) : engine(ctx) {
        CSubjectCreator::ResetForTests();
        CAnalyticsServiceImplementor::SdkOverride = &sdk;
        engine.CreateActiveScene("startup");
        engine.ActiveScene().CreateObject("SubjectCreator").AddComponent<CSubjectCreator>();
        engine::SceneObject& o = engine.ActiveScene().CreateObject("Analytics");
        o.SetActive(false);
        auto& backend = o.AddComponent<CAnalyticsServiceImplementor>();
        manager = &o.AddComponent<CAnalyticsManager>();
        manager->AnalyticsProvider = &backend;
        o.SetActive(true);
    }
    ~AnalyticsScene() { CAnalyticsServiceImplementor::SdkOverride = nullptr; }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine;
    CAnalyticsManager* manager = nullptr;
};

/// range(0): 0 = a design event (button click), 1 = a progression event (level complete);
/// range(1): 1 = also written as a JSON line.
void BM_AnalyticsEventToDurableQueue(benchmark::State& state) {
    ScratchDir dir;
    SAnalyticsSdkConfig config;
    config.QueuePath = dir.File("analytics.db");
    if (state.range(1) == 1) config.JsonLinesPath = dir.File("analytics.jsonl");
    AnalyticsSdk sdk(config);
    AnalyticsScene scene(sdk);
    if (!sdk.Queue()) return state.SkipWithError("no queue");
    const bool progression = state.range(0) == 1;

    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (progression) scene.manager->OnLevelCompleted();
        else scene.manager->LogButtonClick("restartongamelay");
        const auto end = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["max_us"] = micros.back();
    state.counters["p999_us"] = micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)];
}
BENCHMARK(BM_AnalyticsEventToDurableQueue)
    ->ArgNames({"progression", "jsonl"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->MinTime(2.0);

/// 1,000 queued design events uploaded in batches of range(0) events, gzip-compressed when
/// range(1) is 1, timed from the first pump to the queue being empty (request building, HTTP on
/// loopback over one kept connection, the collector's answer, removal from the queue). The pump
/// is called in a tight loop here; the game calls it once a frame.
void BM_AnalyticsUpload1000Events(benchmark::State& state) {
    test::CollectorOptions plain;
    plain.max_lifetime_sec = 600.0;
    test::TestCollector collector([](const test::CollectedRequest&, int) { return test::CollectorAnswer::Code(200); },
                                  plain);
    if (!collector.IsListening()) return state.SkipWithError("no collector");
    ScratchDir dir;
    SAnalyticsSdkConfig config;
    config.QueuePath = dir.File("analytics.db");
    config.CollectorUrl = collector.Url();
    config.MaxBatchEvents = static_cast<int32_t>(state.range(0));
    config.MaxBatchBytes = 4 << 20;
    config.FlushIntervalSec = 0.0;
    config.GzipMinBytes = state.range(1) == 1 ? 0 : -1;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    AnalyticsSdk sdk(config);
    sdk.Initialize();
    if (!sdk.Queue()) return state.SkipWithError("no queue");

    double longest_pump_us = 0.0;
    const auto deadline_of = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(30); };
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t missing = 1000 - sdk.Queue()->Count();
        for (int64_t i = 0; i < missing; ++i)
            sdk.NewDesignEvent("buttonclick:level_7:reallevel_2:stage_3:buttonname_restartongamelay", 12.5f);
        state.ResumeTiming();
        const auto deadline = deadline_of();
        while (sdk.Queue()->Count() > 0 || sdk.IsUploading()) {
            const auto start = std::chrono::steady_clock::now();
            sdk.Pump();
            const auto end = std::chrono::steady_clock::now();
            longest_pump_us = std::max(longest_pump_us, std::chrono::duration<double, std::micro>(end - start).count());
            if (end > deadline) return state.SkipWithError("upload stuck");
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    // what one frame's pump can cost the main thread at worst
    state.counters["max_pump_us"] = longest_pump_us;
    if (sdk.UploadStats().Failures > 0) state.SkipWithError("an upload failed");
}
BENCHMARK(BM_AnalyticsUpload1000Events)
    ->ArgNames({"batch", "gzip"})
    ->Args({1000, 0})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
