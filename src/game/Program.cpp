// Engine set-up, content boot and the headless loop of the sawarena program.
#include "game/Program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/CSceneManagerBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/files/Files.h"
#include "engine/files/FolderLock.h"
#include "engine/platform/FrameLoop.h"
#include "engine/platform/SdlAudio.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
#include "game/Autopilot.h"
#include "game/FrameTimeHistogram.h"
#include "game/InputScript.h"
#include "game/LoadErrorScreen.h"
#include "game/Summary.h"
#include "services/AnalyticsSdk.h"
#include "services/CLocalFileRemoteConfigImplementor.h"
#include "services/SimulatedAdsProvider.h"

#ifndef SA_DEFAULT_CONTENT_DIR
#define SA_DEFAULT_CONTENT_DIR "content"
#endif

namespace game {

namespace {

/// the exit code of a run stopped by a scene of the content that failed to load
constexpr int kSceneLoadFailedExit = 4;

/// unscaled seconds between two live states handed to a page (a browser's tests read them)
constexpr double kPageStatusEverySec = 0.2;

/// unscaled seconds an autoplayed run lingers on its result screen before the last screenshot
constexpr double kResultSettleSec = 1.5;

std::string ResolveContentDir(const Options& o) {
    if (!o.content_dir.empty()) return o.content_dir;
    // The build bakes in the source tree's content folder; a copied binary falls back to ./content.
    if (engine::FileExists(std::string(SA_DEFAULT_CONTENT_DIR) + "/build.json")) return SA_DEFAULT_CONTENT_DIR;
    return "content";
}

// Writes the frame the renderer drew last; a failure is a console line, the run goes on.
bool WriteScreenshot(const engine::Renderer& renderer, const std::string& path) {
    if (engine::Status written = engine::WritePng(path, renderer.ReadPixels()); !written) {
        std::fprintf(stderr, "sawarena: screenshot: %s\n", written.Message().c_str());
        return false;
    }
    return true;
}

/// The --runs-out file, opened before anything else is touched so that a path that cannot be
/// written stops the program with nothing changed; each run's line is flushed as it ends.
class RunsOutFile {
public:
    RunsOutFile() = default;
    RunsOutFile(const RunsOutFile&) = delete;
    RunsOutFile& operator=(const RunsOutFile&) = delete;
    ~RunsOutFile() {
        if (file_) std::fclose(file_);
    }
    /// Opens (truncates) `path`; the error names the file.
    engine::Status Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) return engine::Status::Error("cannot write '" + path + "': " + std::strerror(errno));
        path_ = path;
        return engine::Status::Ok();
    }
    bool IsOpen() const { return file_ != nullptr; }
    engine::Status WriteLine(const std::string& line) {
        if (!file_) return engine::Status::Ok();
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
            return engine::Status::Error("cannot write '" + path_ + "': " + std::strerror(errno));
        return engine::Status::Ok();
    }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

/// The end of a run, in one order whichever way RunProgram returns: the analytics SDK closes
/// (its queue and connections) while the log and the store are there, the store writes its last
/// values and closes (its closing checkpoint may log), and only then does the log sink leave the
/// log and go. Declared after the context and before everything the run builds, so it runs after
/// the engine is gone and before the context and the data-folder lock.
class ProgramTeardown {
public:
    explicit ProgramTeardown(engine::EngineContext& ctx) : ctx_(ctx) {}
    ProgramTeardown(const ProgramTeardown&) = delete;
    ProgramTeardown& operator=(const ProgramTeardown&) = delete;
    ~ProgramTeardown() {
        AnalyticsSdk::Configure(SAnalyticsSdkConfig{});
        ctx_.prefs->Sync();
        ctx_.prefs = engine::MakeMemoryPrefStore();  // closes the file store while the sink is there
        if (sink_) ctx_.log.RemoveSink(sink_.get());
    }
    void AttachLogSink(std::unique_ptr<engine::ILogSink> sink) {
        sink_ = std::move(sink);
        ctx_.log.AddSink(sink_.get());
    }

private:
    engine::EngineContext& ctx_;
    std::unique_ptr<engine::ILogSink> sink_;
};

/// Whether `path` could be created or replaced as a file, without touching it: not a folder,
/// and in a folder that exists. The error names the path.
engine::Status CheckFileCanBeMade(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return engine::Status::Error("cannot write '" + path + "': it is a folder");
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return engine::Status::Error("cannot write '" + path + "': the folder '" + folder.string() +
                                     "' does not exist");
    return engine::Status::Ok();
}

std::string SeriesPath(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/shot-%04d.png", index);
    return dir + name;
}

}  // namespace

// The whole run as one coroutine: on the desktop it runs straight through; in a browser each
// windowed frame is one animation-frame callback, with every local here kept in the
// coroutine's frame on the heap between them.
engine::FrameTask RunProgramFrames(Options options) {
    const auto program_started = std::chrono::steady_clock::now();
    engine::Engine* live_engine = nullptr;  // set while the engine runs; the script presses into it
    std::optional<InputScriptPlayer> script;
    if (!options.input_path.empty()) {
        auto events = LoadInputScript(options.input_path);
        if (!events) {
            std::fprintf(stderr, "sawarena: --input: %s\n", events.Message().c_str());
            co_return 2;
        }
        script.emplace(std::move(events).Value(), [&live_engine](std::string_view name) -> engine::Status {
            if (!live_engine) return engine::Status::Error("the engine is not running");
            return engine::PressButtonByName(*live_engine, name);
        });
    }

    // A --runs-out path that cannot be a file stops the program before the data folder is made;
    // the file itself is opened (truncated) only once the folder's lock is ours, below.
    if (!options.runs_out.empty()) {
        if (engine::Status usable = CheckFileCanBeMade(options.runs_out); !usable) {
            std::fprintf(stderr, "sawarena: --runs-out: %s\n", usable.Message().c_str());
            co_return 2;
        }
    }

    std::string data_dir = options.data_dir.empty() ? engine::DefaultDataDir("SawArena") : options.data_dir;
    if (engine::Status made = engine::CreateDirectories(data_dir); !made) {
        std::fprintf(stderr, "sawarena: %s\n", made.Message().c_str());
        co_return 2;
    }
    // One program per data folder for its whole run: two would overwrite each other's progress.
    // Taken before anything is written (the log file included), so a second program changes
    // nothing, and before the context, so the stores it holds close while the folder is ours.
    engine::Result<engine::FolderLock> data_lock = engine::FolderLock::Acquire(data_dir);
    if (!data_lock) {
        std::fprintf(stderr, "sawarena: %s\n", data_lock.Message().c_str());
        co_return 3;
    }

    // Every output file is opened once the folder is ours: a program refused above has touched
    // none of them, so the files of the program that holds the folder stay as it writes them.
    RunsOutFile runs_out;
    if (!options.runs_out.empty()) {
        if (engine::Status opened = runs_out.Open(options.runs_out); !opened) {
            std::fprintf(stderr, "sawarena: --runs-out: %s\n", opened.Message().c_str());
            co_return 2;
        }
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    ctx.random.Seed(options.seed);
    ctx.jobs.SetWorkers(options.workers);
    // From here on every return, early or not, ends the run through this one owner.
    ProgramTeardown teardown(ctx);

    if (!options.log_out.empty()) {
        auto file = std::make_unique<engine::FileLogSink>(options.log_out);
        if (!file->IsOpen()) {
            std::fprintf(stderr, "sawarena: cannot write the log file '%s'\n", options.log_out.c_str());
            co_return 2;
        }
        teardown.AttachLogSink(std::move(file));
    } else {
        teardown.AttachLogSink(std::make_unique<engine::ConsoleLogSink>());
    }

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
        co_return 1;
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
        // Every load goes through here: the last scene that loaded is remembered, and the first
        // that fails stops the game on the error screen (below) instead of a dark, dead frame.
        std::string last_loaded_scene;
        std::optional<std::string> load_error;
        engine.SetSceneLoader([&last_loaded_scene, &load_error, load = MakeGameSceneLoader(content_dir, registry)](
                                  engine::Engine& e, engine::Scene& scene, const engine::SceneEntry& entry) {
            engine::Status loaded = load(e, scene, entry);
            if (loaded) last_loaded_scene = entry.name;
            else if (!load_error) load_error = "Scene '" + entry.name + "' failed to load: " + loaded.Message();
            return loaded;
        });
        if (engine::Status loaded = engine.LoadSceneNow(0); !loaded) ctx.log.Error(loaded.Message());
        bool error_screen = false;
        bool close_pressed = false;
        // After a frame: a scene that failed to load is shown on the error screen (once), and the
        // scene to resume goes back to one that loaded. True while the error screen is up.
        auto on_load_error = [&]() {
            if (!load_error) return false;
            if (error_screen) return true;
            error_screen = true;
            std::fprintf(stderr, "sawarena: %s\n", load_error->c_str());
            if (CSceneManagerBase* sm = CSceneManagerBase::Instance) sm->ResumeFromLoadedScene(last_loaded_scene);
            ShowLoadErrorScreen(engine, *load_error, [&close_pressed] { close_pressed = true; });
            exit_code = kSceneLoadFailedExit;
            return true;
        };

        // A window when there is a display and one is wanted; an offscreen GL context when a
        // headless run takes screenshots; otherwise no GL at all.
        const bool wants_pictures = !options.screenshot.empty() || options.screenshot_every > 0;
        bool windowed = !options.headless;
        if (windowed && !engine::HasDisplay()) {
            std::fprintf(stderr, "sawarena: no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless\n");
            windowed = false;
        }
        std::unique_ptr<engine::Window> window;
        if (windowed || wants_pictures) {
            engine::WindowOptions wo;
            wo.width = options.window_width;
            wo.height = options.window_height;
            wo.offscreen = !windowed;
            auto opened = engine::Window::Open(wo);
            if (!opened && windowed) {
                std::fprintf(stderr, "sawarena: %s; running headless\n", opened.Message().c_str());
                windowed = false;
                wo.offscreen = true;
                if (wants_pictures) opened = engine::Window::Open(wo);
            }
            if (opened) {
                window = std::move(opened).Value();
                ctx.log.Info("window: " + window->Describe());
            } else if (wants_pictures) {
                std::fprintf(stderr, "sawarena: %s; no screenshots\n", opened.Message().c_str());
            }
        }
        std::unique_ptr<engine::Renderer> renderer;
        if (window) {
            auto made = engine::Renderer::Create(engine, ui);
            if (made) {
                renderer = std::move(made).Value();
            } else {
                std::fprintf(stderr, "sawarena: %s; nothing is drawn\n", made.Message().c_str());
                ctx.log.Error(made.Message());
                if (windowed) windowed = false;
                window.reset();
            }
        }
        if (windowed && window) {
            if (auto audio = engine::OpenSdlAudio()) {
                ctx.audio.SetBackend(std::move(audio).Value());
            } else {
                std::fprintf(stderr, "sawarena: %s; the game is silent\n", audio.Message().c_str());
                ctx.log.Info(audio.Message() + "; the game is silent");
            }
        }

        std::optional<Autopilot> autopilot;
        AutopilotSettings pilot_settings;
        pilot_settings.idle = options.idle;
        pilot_settings.workshop_spend = options.workshop_spend;
        if (options.autoplay) autopilot.emplace(engine, pilot_settings);
        engine.SetEventPump([&](engine::Input&) {
            if (window) window->PumpEvents(engine);
            if (script) {
                script->Feed(ctx, ctx.time.GetUnscaledTime());
                script->RunPresses(ctx);
            }
            if (autopilot) autopilot->Feed(ctx);
        });
        if (window) window->PumpEvents(engine);  // the screen size is the drawable's from the first frame

        if (options.screenshot_every > 0) {
            if (engine::Status made = engine::CreateDirectories(options.screenshot_dir); !made) {
                std::fprintf(stderr, "sawarena: --screenshot-every: %s\n", made.Message().c_str());
                co_return 2;
            }
        }
        int shots = 0;
        double next_shot = options.screenshot_every;
        auto series_due = [&] {
            return renderer && options.screenshot_every > 0 && ctx.time.GetUnscaledTime() >= next_shot;
        };
        auto take_series = [&] {
            WriteScreenshot(*renderer, SeriesPath(options.screenshot_dir, ++shots));
            while (next_shot <= ctx.time.GetUnscaledTime()) next_shot += options.screenshot_every;
        };

        // The autopilot's summary reports the simulation's own cost per frame (wall clock), over
        // the whole program and over the run being played.
        FrameTimeHistogram frame_ms, run_ms;
        long frames = 0;
        // The start-up's cost as the player meets it: from here to the end of the first frame.
        auto note_first_frame = [&] {
            if (frames != 1) return;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - program_started).count();
            char line[64];
            std::snprintf(line, sizeof line, "first frame after %.1f ms", ms);
            ctx.log.Info(line);
        };
        // The first frame loads the first level: a first launch stores a default or a counter for
        // each thing it meets there. One commit holds them all (a kill before it ends leaves the
        // store as the launch found it, and the next launch writes them again).
        auto tick = [&](float step) {
            if (frames > 0) return engine.Tick(step);
            ::engine::PrefBatch first_frame(*ctx.prefs);
            engine.Tick(step);
        };
        // The runs of an autoplayed series: each one's line is written as it ends.
        int runs_ended = 0;
        long run_first_frame = 0;
        std::optional<AutoplayStats> last_stats;
        auto end_run = [&](const char* ended, std::optional<AutoplayStats> stats) {
            RunRecord record;
            record.run = runs_ended + 1;
            record.scene = engine.ActiveScene().GetName();
            if (CSceneManagerBase* sm = CSceneManagerBase::Instance) record.level = sm->GetLevelIndex();
            record.ended = ended;
            record.stats = stats;
            record.frames = frames - run_first_frame;
            record.wall_clock = !options.no_wall_clock;
            record.sim_ms_mean = run_ms.Mean();
            record.sim_ms_p99 = run_ms.P99();
            if (stats) {
                std::printf(
                    "sawarena: autoplay run %d (%s): %s after %.2f s, kills %d, level %d, max live zombies %d, "
                    "frames %ld\n",
                    record.run, record.scene.c_str(), ended, static_cast<double>(stats->survival_seconds), stats->kills,
                    stats->saw_level, stats->max_live_zombies, record.frames);
            }
            if (engine::Status written = runs_out.WriteLine(BuildRunJsonLine(record)); !written) {
                std::fprintf(stderr, "sawarena: --runs-out: %s\n", written.Message().c_str());
                exit_code = 1;
            }
            run_first_frame = frames;
            run_ms.Clear();
        };
        // After each frame: a finished run is written down and, while runs remain, left through
        // the result screen. True when the series is complete.
        auto series_done = [&]() {
            if (!autopilot || !autopilot->Finished()) return false;
            last_stats = autopilot->Stats();
            end_run("explosion", last_stats);
            ++runs_ended;
            if (runs_ended >= options.runs) return true;
            autopilot->PlayAnotherRun();
            return false;
        };
        if (windowed) {
            // Real time: each frame steps by the wall time since the last (at most 0.1 s, so a
            // stall does not jump the game), paced by vsync or the target frame rate.
            auto last = std::chrono::steady_clock::now();
            on_load_error();
            // Without vsync the loop is paced at the display's own rate: 50 frames a second on a
            // 60 Hz screen would show some frames twice and judder.
            const int frame_cap = engine::FrameCapFor(window->DisplayRefreshRate(), ctx.time.GetTargetFrameRate());
            ctx.log.Info("window: " + std::to_string(window->Size().width) + "x" +
                         std::to_string(window->Size().height) + ", frames capped at " + std::to_string(frame_cap) +
                         " per second without vsync");
            double next_status = 0.0;
            while (!engine.IsQuitting() && !window->CloseRequested() && !close_pressed) {
                const auto now = std::chrono::steady_clock::now();
                const double wall = std::chrono::duration<double>(now - last).count();
                last = now;
                tick(static_cast<float>(std::clamp(wall, 1e-4, 0.1)));
                ++frames;
                note_first_frame();
                if (series_due()) take_series();
                window->SwapBuffers();
                window->LimitFrameRate(frame_cap);
                if (engine::PageTakesStatus() && ctx.time.GetUnscaledTime() >= next_status) {
                    engine::PublishPageStatus(BuildPageStatusJson(engine));
                    next_status = ctx.time.GetUnscaledTime() + kPageStatusEverySec;
                }
                co_await engine::NextFrame{};  // the browser shows the frame and calls back
                // the error screen stays until the player closes it
                if (on_load_error()) continue;
                if (options.seconds_given && ctx.time.GetUnscaledTime() >= options.seconds) break;
                if (series_done()) break;
            }
        } else {
            const float dt = static_cast<float>(options.dt);
            // An autoplayed run ends with the run; --seconds (or an hour a run) bounds it.
            const double seconds = options.autoplay && !options.seconds_given ? 3600.0 * options.runs : options.seconds;
            const long total = std::lround(seconds / options.dt);
            // --realtime paces the frames to the wall clock, so that waits measured on it (the
            // analytics back-off, Retry-After, network time-outs) pass as they would in a window.
            const auto started = std::chrono::steady_clock::now();
            // Headless, the error screen is laid out in one more frame (for a screenshot) and the
            // run stops with its exit code.
            bool stop_after_frame = on_load_error();
            for (long i = 0; i < total && !engine.IsQuitting(); ++i) {
                if (options.realtime)
                    std::this_thread::sleep_until(started +
                                                  std::chrono::duration<double>(static_cast<double>(i) * options.dt));
                // Offscreen drawing is slow (software): only the frames a screenshot needs are drawn.
                if (renderer)
                    renderer->SetDrawing(i + 1 == total || (options.screenshot_every > 0 &&
                                                            ctx.time.GetUnscaledTime() + options.dt >= next_shot));
                const auto t0 = std::chrono::steady_clock::now();
                tick(dt);
                ++frames;
                note_first_frame();
                if (series_due()) take_series();
                if (stop_after_frame) break;
                if (on_load_error()) {
                    stop_after_frame = true;
                    continue;
                }
                if (autopilot) {
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                    frame_ms.Add(ms);
                    run_ms.Add(ms);
                    if (series_done()) break;
                }
            }
        }
        if (renderer && !options.screenshot.empty() && !windowed && autopilot && autopilot->Finished()) {
            // The run ended the frame the result screen came up: let its panels and the wheel
            // settle (unscaled time, not counted in the run's figures) so the picture shows them.
            const long settle = std::lround(kResultSettleSec / options.dt);
            for (long k = 0; k < settle && !engine.IsQuitting(); ++k) engine.Tick(static_cast<float>(options.dt));
        }
        if (renderer && !options.screenshot.empty() && (windowed || autopilot || error_screen)) {
            // a swapped back buffer holds no defined picture, and an autoplayed run may end
            // before its last planned frame: the last frame is drawn again
            ui.Layout();
            renderer->SetDrawing(true);
            renderer->Render();
        }
        if (renderer && !options.screenshot.empty() && WriteScreenshot(*renderer, options.screenshot))
            std::printf("sawarena: screenshot of the last frame: %s\n", options.screenshot.c_str());
        if (shots > 0) std::printf("sawarena: %d screenshots in %s\n", shots, options.screenshot_dir.c_str());

        // a window's frames vary: their mean step is printed
        const double mean_dt =
            windowed && frames > 0 ? ctx.time.GetUnscaledTime() / static_cast<double>(frames) : options.dt;
        std::printf("sawarena: %ld frames of %.3f s (%.2f s unscaled, %.2f s game time), seed %u, scene %s\n", frames,
                    mean_dt, ctx.time.GetUnscaledTime(), ctx.time.GetTime(), options.seed,
                    engine.ActiveScene().GetName().c_str());
        const RunState state = CaptureRunState();
        AutoplaySummary autoplay;
        if (autopilot) {
            // A run cut short by the time limit still gets its line, with its figures so far.
            if (runs_ended < options.runs) end_run(error_screen ? "loadError" : "timeLimit", autopilot->CurrentStats());
            autoplay.frames = frames;
            autoplay.runs = runs_ended;
            autoplay.wall_clock = !options.no_wall_clock;
            autoplay.sim_ms_mean = frame_ms.Mean();
            autoplay.sim_ms_p99 = frame_ms.P99();
            autoplay.stats = last_stats;
            if (const auto& st = last_stats)
                std::printf(
                    "sawarena: autoplay: survived %.2f s, kills %d, level %d, max live zombies %d, frames %ld, "
                    "sim %.3f ms/frame mean, %.3f p99\n",
                    static_cast<double>(st->survival_seconds), st->kills, st->saw_level, st->max_live_zombies, frames,
                    autoplay.sim_ms_mean, autoplay.sim_ms_p99);
            if (runs_ended < options.runs && !error_screen)
                std::printf("sawarena: autoplay: the run did not end within %.0f s of unscaled time (%ld frames)\n",
                            ctx.time.GetUnscaledTime(), frames);
        }
        engine.Quit();
        renderer.reset();  // GL objects go while their context is current
        window.reset();
        live_engine = nullptr;
        if (!options.summary_json.empty()) {
            const std::string summary = BuildSummaryJson(engine, state, autopilot ? &autoplay : nullptr);
            if (engine::Status written = engine::WriteFileAtomic(options.summary_json, summary); !written) {
                std::fprintf(stderr, "sawarena: --summary-json: %s\n", written.Message().c_str());
                exit_code = 1;
            }
        }
    }
    co_return exit_code;
}

int RunProgram(const Options& options) { return engine::RunFrameTask(RunProgramFrames(options)); }

}  // namespace game
