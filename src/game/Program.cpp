// Engine set-up, content boot and the headless loop of the sawarena program.
#include "game/Program.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "engine/content/ContentLoader.h"
#include "engine/files/Files.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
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
        script.emplace(std::move(events).Value(), [&live_engine](std::string_view name) -> std::string {
            if (!live_engine) return "the engine is not running";
            return engine::PressButtonByName(*live_engine, name).error;
        });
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

    std::string data_dir = options.data_dir.empty() ? engine::DefaultDataDir("SawArena") : options.data_dir;
    if (engine::Status made = engine::CreateDirectories(data_dir); !made) {
        std::fprintf(stderr, "sawarena: %s\n", made.Message().c_str());
        return 2;
    }
    const std::string content_dir = ResolveContentDir(options);
    ctx.paths = engine::Paths::From(data_dir, content_dir);
    if (engine::Status made = engine::CreateDirectories(ctx.paths.persistent_data); !made)
        ctx.log.Error(made.Message());

    if (auto store = engine::OpenSqlitePrefStore(data_dir + "/prefs.db", ctx.log)) {
        ctx.prefs = std::move(store);
    } else {
        ctx.log.Error("Preference store: running with an in-memory store; nothing will be kept");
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

        if (script) {
            engine.SetEventPump([&](engine::Input&) {
                script->Feed(ctx, ctx.time.GetUnscaledTime());
                script->RunPresses(ctx);
            });
        }

        if (!options.headless)
            std::fprintf(stderr, "sawarena: no window in this build yet; running headless\n");
        const float dt = static_cast<float>(options.dt);
        const long frames = std::lround(options.seconds / options.dt);
        for (long i = 0; i < frames && !engine.IsQuitting(); ++i) engine.Tick(dt);

        std::printf("sawarena: %ld frames of %.3f s (%.2f s unscaled, %.2f s game time), seed %u, scene %s\n",
                    frames, options.dt, ctx.time.GetUnscaledTime(), ctx.time.GetTime(), options.seed,
                    engine.ActiveScene().GetName().c_str());
        const RunState state = CaptureRunState();
        engine.Quit();
        live_engine = nullptr;
        if (!options.summary_json.empty()) {
            if (engine::Status written = engine::WriteFileAtomic(options.summary_json, BuildSummaryJson(engine, state)); !written) {
                std::fprintf(stderr, "sawarena: --summary-json: %s\n", written.Message().c_str());
                exit_code = 1;
            }
        }
    }
    ctx.prefs->Sync();
    ctx.log.RemoveSink(sink.get());
    return exit_code;
}

}  // namespace game
