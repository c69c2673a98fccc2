// Engine set-up, content boot and the headless loop of the sawarena program.
#include "game/Program.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <memory>
#include <optional>
#include <vector>

#include "engine/content/ContentLoader.h"
#include "engine/files/Files.h"
#include "engine/files/FolderLock.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
#include "game/Autopilot.h"
#include "game/InputScript.h"
#include "services/AnalyticsSdk.h"
#include "services/CLocalFileRemoteConfigImplementor.h"
#include "services/SimulatedAdsProvider.h"
#include "game/Summary.h"

#ifndef SA_DEFAULT_CONTENT_DIR
#define SA_DEFAULT_CONTENT_DIR "content"
#endif

namespace game {

namespace {

std::string ResolveContentDir(const Options& o) {
    if (!o.content_dir.empty()) return o.content_dir;
    // The build bakes in the source tree's content folder; a copied binary falls back to ./content.
    if (engine::FileExists(std::string(SA_DEFAULT_CONTENT_DIR) + "/build.json")) return SA_DEFAULT_CONTENT_DIR;
    return "content";
}

}  // namespace

int RunProgram(const Options& options) {
    engine::Engine* live_engine = nullptr;  // set while the engine runs; the script presses into it
    std::optional<InputScriptPlayer> script;
    if (!options.input_path.empty()) {
        auto events = LoadInputScript(options.input_path);
        if (!events) {
            std::fprintf(stderr, "sawarena: --input: %s\n", events.Message().c_str());
            return 2;
        }
        script.emplace(std::move(events).Value(), [&live_engine](std::string_view name) -> engine::Status {
            if (!live_engine) return engine::Status::Error("the engine is not running");
            return engine::PressButtonByName(*live_engine, name);
        });
    }

    std::string data_dir = options.data_dir.empty() ? engine::DefaultDataDir("SawArena") : options.data_dir;
    if (engine::Status made = engine::CreateDirectories(data_dir); !made) {
        std::fprintf(stderr, "sawarena: %s\n", made.Message().c_str());
        return 2;
    }
    // One program per data folder for its whole run: two would overwrite each other's progress.
    // Taken before anything is written (the log file included), so a second program changes
    // nothing, and before the context, so the stores it holds close while the folder is ours.
    engine::Result<engine::FolderLock> data_lock = engine::FolderLock::Acquire(data_dir);
    if (!data_lock) {
        std::fprintf(stderr, "sawarena: %s\n", data_lock.Message().c_str());
        return 3;
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    ctx.random.Seed(options.seed);

    std::unique_ptr<engine::ILogSink> sink;
    if (!options.log_out.empty()) {
        auto file = std::make_unique<engine::FileLogSink>(options.log_out);
        if (!file->IsOpen()) {
            std::fprintf(stderr, "sawarena: cannot write the log file '%s'\n", options.log_out.c_str());
            return 2;
        }
        sink = std::move(file);
    } else {
        sink = std::make_unique<engine::ConsoleLogSink>();
    }
    ctx.log.AddSink(sink.get());

    const std::string content_dir = ResolveContentDir(options);
    ctx.paths = engine::Paths::From(data_dir, content_dir);
    if (engine::Status made = engine::CreateDirectories(ctx.paths.persistent_data); !made)
        ctx.log.Error(made.Message());

    if (auto store = engine::OpenSqlitePrefStore(data_dir + "/prefs.db", ctx.log)) {
        ctx.prefs = std::move(store).Value();
    } else {
        ctx.log.Error(store.Message() + "; running with an in-memory store, nothing will be kept");
    }

    auto build_list = engine::LoadBuildList(content_dir);
    if (!build_list) {
        std::fprintf(stderr, "sawarena: %s\n", build_list.Message().c_str());
        return 1;
    }

    // Outside services read their settings when the start-up scene creates them.
    SAnalyticsSdkConfig analytics;
    analytics.JsonLinesPath = options.analytics_out;
    analytics.CollectorUrl = options.analytics_url;
    analytics.CaFile = options.analytics_ca;
    AnalyticsSdk::Configure(std::move(analytics));
    CLocalFileRemoteConfigImplementor::ConfigFileOverride = options.remote_config;
    // The simulated ad provider reads its mode when it starts; "off" keeps it out of the run.
    SimulatedAdsProvider::Mode = *engine::EnumFromName<ESimulatedAdsMode>(options.ads);

    engine::TypeRegistry& registry = engine::TypeRegistry::Global();
    RegisterGameComponents(registry);

    int exit_code = 0;
    {
        engine::Engine engine(ctx);
        engine::UiSystem ui(engine);  // lays out the canvases and routes the pointer to widgets
        live_engine = &engine;
        engine.SetBuildList(std::move(build_list).Value());
        engine.SetSceneLoader(engine::MakeContentSceneLoader(content_dir, registry));
        if (engine::Status loaded = engine.LoadSceneNow(0); !loaded) {
            ctx.log.Error(loaded.Message());
            std::fprintf(stderr, "sawarena: %s\n", loaded.Message().c_str());
            return 1;
        }

        std::optional<Autopilot> autopilot;
        if (options.autoplay) autopilot.emplace(engine);
        if (script || autopilot) {
            engine.SetEventPump([&](engine::Input&) {
                if (script) {
                    script->Feed(ctx, ctx.time.GetUnscaledTime());
                    script->RunPresses(ctx);
                }
                if (autopilot) autopilot->Feed(ctx);
            });
        }

        if (!options.headless)
            std::fprintf(stderr, "sawarena: no window in this build yet; running headless\n");
        const float dt = static_cast<float>(options.dt);
        // An autoplayed run ends with the run; --seconds (or an hour) bounds it.
        const double seconds = options.autoplay && !options.seconds_given ? 3600.0 : options.seconds;
        const long frames = std::lround(seconds / options.dt);
        std::vector<double> frame_ms;
        if (autopilot) frame_ms.reserve(static_cast<size_t>(std::min(frames, 1L << 22)));
        long stepped = 0;
        // --realtime paces the frames to the wall clock, so that waits measured on it (the
        // analytics back-off, Retry-After, network time-outs) pass as they would in a window.
        const auto started = std::chrono::steady_clock::now();
        for (long i = 0; i < frames && !engine.IsQuitting(); ++i) {
            if (options.realtime)
                std::this_thread::sleep_until(started + std::chrono::duration<double>(static_cast<double>(i) * options.dt));
            const auto t0 = std::chrono::steady_clock::now();
            engine.Tick(dt);
            ++stepped;
            if (autopilot) {
                if (frame_ms.size() < frame_ms.capacity())
                    frame_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (autopilot->Finished()) break;
            }
        }

        std::printf("sawarena: %ld frames of %.3f s (%.2f s unscaled, %.2f s game time), seed %u, scene %s\n",
                    stepped, options.dt, ctx.time.GetUnscaledTime(), ctx.time.GetTime(), options.seed,
                    engine.ActiveScene().GetName().c_str());
        const RunState state = CaptureRunState();
        AutoplaySummary autoplay;
        if (autopilot) {
            autoplay.frames = stepped;
            if (!frame_ms.empty()) {
                double sum = 0.0;
                for (double ms : frame_ms) sum += ms;
                autoplay.sim_ms_mean = sum / static_cast<double>(frame_ms.size());
                const size_t k = std::min(frame_ms.size() - 1, frame_ms.size() * 99 / 100);
                std::nth_element(frame_ms.begin(), frame_ms.begin() + static_cast<std::ptrdiff_t>(k), frame_ms.end());
                autoplay.sim_ms_p99 = frame_ms[k];
            }
            autoplay.stats = autopilot->Stats();
            if (const auto& st = autopilot->Stats())
                std::printf("sawarena: autoplay: survived %.2f s, kills %d, level %d, max live zombies %d, frames %ld, "
                            "sim %.3f ms/frame mean, %.3f p99\n",
                            static_cast<double>(st->survival_seconds), st->kills, st->saw_level, st->max_live_zombies,
                            stepped, autoplay.sim_ms_mean, autoplay.sim_ms_p99);
            else
                std::printf("sawarena: autoplay: the run did not end within %.0f s (%ld frames)\n", seconds, stepped);
        }
        engine.Quit();
        live_engine = nullptr;
        if (!options.summary_json.empty()) {
            const std::string summary = BuildSummaryJson(engine, state, autopilot ? &autoplay : nullptr);
            if (engine::Status written = engine::WriteFileAtomic(options.summary_json, summary); !written) {
                std::fprintf(stderr, "sawarena: --summary-json: %s\n", written.Message().c_str());
                exit_code = 1;
            }
        }
    }
    // The analytics SDK (its queue and connections) closes while the log and the store are there.
    AnalyticsSdk::Configure(SAnalyticsSdkConfig{});
    ctx.prefs->Sync();
    // The analytics queue closes (and checkpoints) while the folder is still ours.
    AnalyticsSdk::Configure(SAnalyticsSdkConfig{});
    ctx.log.RemoveSink(sink.get());
    return exit_code;
}

}  // namespace game
