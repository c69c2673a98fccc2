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
#include "engine/runtime/StandardEngine.h"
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
    ~RunsOutFile() { Close(); }
    /// Opens (truncates) `path`; the error names the file.
    engine::Status Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) return engine::Status::Error("cannot write '" + path + "': " + std::strerror(errno));
        path_ = path;
        return engine::Status::Ok();
    }
    bool IsOpen() const { return file_ != nullptr; }
    void Close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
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

/// The end of the context's services, in one order whichever way the run ends: the analytics SDK
/// closes (its queue and connections) while the log and the store are there, the store writes its
/// last values and closes (its closing checkpoint may log), and only then does the log sink leave
/// the log and go. ProgramRun ends it after the engine is gone and before the context and the
/// data-folder lock.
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

/// One run of the program, in the steps a reader meets them: the command line's files, the data
/// folder, the context, the outside services, the engine, the presentation (window, renderer,
/// sound), the loop and the end. A step that stops the program returns its exit code; whichever
/// step that is, the destructor tears down what was built in one fixed order.
class ProgramRun {
public:
    /// nullopt: go on to the next step; a value: the program's exit code, now
    using Step = std::optional<int>;

    explicit ProgramRun(Options options) : options_(std::move(options)) {}
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() { TearDown(); }

    bool Windowed() const { return windowed_; }

    /// The input script, and whether the --runs-out path could be a file; the data folder is
    /// not made until both are known to be good.
    Step ReadCommandLineFiles() {
        if (!options_.input_path.empty()) {
            auto events = LoadInputScript(options_.input_path);
            if (!events) {
                std::fprintf(stderr, "sawarena: --input: %s\n", events.Message().c_str());
                return 2;
            }
            script_.emplace(std::move(events).Value(), [this](std::string_view name) -> engine::Status {
                if (!live_engine_) return engine::Status::Error("the engine is not running");
                return engine::PressButtonByName(*live_engine_, name);
            });
        }
        // The file itself is opened (truncated) only once the folder's lock is ours.
        if (!options_.runs_out.empty()) {
            if (engine::Status usable = CheckFileCanBeMade(options_.runs_out); !usable) {
                std::fprintf(stderr, "sawarena: --runs-out: %s\n", usable.Message().c_str());
                return 2;
            }
        }
        return std::nullopt;
    }

    /// Makes the data folder, takes its lock and opens the output files.
    Step TakeDataFolder() {
        data_dir_ = options_.data_dir.empty() ? engine::DefaultDataDir("SawArena") : options_.data_dir;
        if (engine::Status made = engine::CreateDirectories(data_dir_); !made) {
            std::fprintf(stderr, "sawarena: %s\n", made.Message().c_str());
            return 2;
        }
        // One program per data folder for its whole run: two would overwrite each other's
        // progress. Taken before anything is written (the log file included), so a second
        // program changes nothing, and before the context, so the stores it holds close while
        // the folder is ours.
        engine::Result<engine::FolderLock> lock = engine::FolderLock::Acquire(data_dir_);
        if (!lock) {
            std::fprintf(stderr, "sawarena: %s\n", lock.Message().c_str());
            return 3;
        }
        data_lock_ = std::move(lock).Value();
        // Every output file is opened once the folder is ours: a program refused above has
        // touched none of them, so the files of the program that holds the folder stay as it
        // writes them.
        if (!options_.runs_out.empty()) {
            if (engine::Status opened = runs_out_.Open(options_.runs_out); !opened) {
                std::fprintf(stderr, "sawarena: --runs-out: %s\n", opened.Message().c_str());
                return 2;
            }
        }
        return std::nullopt;
    }

    /// The engine context: random seed, log sink, paths, the stored preferences, the build list.
    Step SetUpContext() {
        ctx_.emplace();
        scope_.emplace(*ctx_);
        engine::EngineContext& ctx = *ctx_;
        ctx.random.Seed(options_.seed);
        ctx.jobs.SetWorkers(options_.workers);
        // From here on every return, early or not, ends the run through this one owner.
        teardown_.emplace(ctx);
        if (!options_.log_out.empty()) {
            auto file = std::make_unique<engine::FileLogSink>(options_.log_out);
            if (!file->IsOpen()) {
                std::fprintf(stderr, "sawarena: cannot write the log file '%s'\n", options_.log_out.c_str());
                return 2;
            }
            teardown_->AttachLogSink(std::move(file));
        } else {
            teardown_->AttachLogSink(std::make_unique<engine::ConsoleLogSink>());
        }

        content_dir_ = ResolveContentDir(options_);
        ctx.paths = engine::Paths::From(data_dir_, content_dir_);
        if (engine::Status made = engine::CreateDirectories(ctx.paths.persistent_data); !made)
            ctx.log.Error(made.Message());

        if (auto store = engine::OpenSqlitePrefStore(data_dir_ + "/prefs.db", ctx.log)) {
            ctx.prefs = std::move(store).Value();
        } else {
            ctx.log.Error(store.Message() + "; running with an in-memory store, nothing will be kept");
        }

        auto build_list = engine::LoadBuildList(content_dir_);
        if (!build_list) {
            std::fprintf(stderr, "sawarena: %s\n", build_list.Message().c_str());
            return 1;
        }
        build_list_ = std::move(build_list).Value();
        return std::nullopt;
    }

    /// Outside services read their settings when the start-up scene creates them.
    void ConfigureServices() {
        SAnalyticsSdkConfig analytics;
        analytics.JsonLinesPath = options_.analytics_out;
        analytics.CollectorUrl = options_.analytics_url;
        analytics.CaFile = options_.analytics_ca;
        AnalyticsSdk::Configure(std::move(analytics));
        CLocalFileRemoteConfigImplementor::ConfigFileOverride = options_.remote_config;
        // The simulated ad provider reads its mode when it starts; "off" keeps it out of the run.
        SimulatedAdsProvider::Mode = *engine::EnumFromName<ESimulatedAdsMode>(options_.ads);
        RegisterGameComponents(engine::TypeRegistry::Global());
    }

    /// The engine and its UI, with the first scene loaded.
    void StartEngine() {
        engine_.emplace(*ctx_);
        ui_.emplace(*engine_);  // lays out the canvases and routes the pointer to widgets
        live_engine_ = &*engine_;
        engine_->SetBuildList(std::move(build_list_));
        // Every load goes through here: the last scene that loaded is remembered, and the first
        // that fails stops the game on the error screen instead of a dark, dead frame.
        engine_->SetSceneLoader([this, load = MakeGameSceneLoader(content_dir_, engine::TypeRegistry::Global())](
                                    engine::Engine& e, engine::Scene& scene, const engine::SceneEntry& entry) {
            engine::Status loaded = load(e, scene, entry);
            if (loaded) last_loaded_scene_ = entry.name;
            else if (!load_error_) load_error_ = "Scene '" + entry.name + "' failed to load: " + loaded.Message();
            return loaded;
        });
        if (engine::Status loaded = engine_->LoadSceneNow(0); !loaded) ctx_->log.Error(loaded.Message());
    }

    /// A window when there is a display and one is wanted; an offscreen GL context when a
    /// headless run takes screenshots; otherwise no GL at all. Then the renderer and, in a
    /// window, the sound.
    void OpenPresentation() {
        engine::EngineContext& ctx = *ctx_;
        const bool wants_pictures = !options_.screenshot.empty() || options_.screenshot_every > 0;
        windowed_ = !options_.headless;
        if (windowed_ && !engine::HasDisplay()) {
            std::fprintf(stderr, "sawarena: no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless\n");
            windowed_ = false;
        }
        if (windowed_ || wants_pictures) {
            engine::WindowOptions wo;
            wo.width = options_.window_width;
            wo.height = options_.window_height;
            wo.offscreen = !windowed_;
            auto opened = engine::Window::Open(wo);
            if (!opened && windowed_) {
                std::fprintf(stderr, "sawarena: %s; running headless\n", opened.Message().c_str());
                windowed_ = false;
                wo.offscreen = true;
                if (wants_pictures) opened = engine::Window::Open(wo);
            }
            if (opened) {
                window_ = std::move(opened).Value();
                ctx.log.Info("window: " + window_->Describe());
            } else if (wants_pictures) {
                std::fprintf(stderr, "sawarena: %s; no screenshots\n", opened.Message().c_str());
            }
        }
        if (window_) {
            auto made = engine::Renderer::Create(*engine_, *ui_);
            if (made) {
                renderer_ = std::move(made).Value();
            } else {
                std::fprintf(stderr, "sawarena: %s; nothing is drawn\n", made.Message().c_str());
                ctx.log.Error(made.Message());
                windowed_ = false;
                window_.reset();
            }
        }
        if (windowed_ && window_) {
            if (auto audio = engine::OpenSdlAudio()) {
                ctx.audio.SetBackend(std::move(audio).Value());
            } else {
                std::fprintf(stderr, "sawarena: %s; the game is silent\n", audio.Message().c_str());
                ctx.log.Info(audio.Message() + "; the game is silent");
            }
        }
    }

    /// What feeds each frame (window events, the input script, the autopilot) and the folder of
    /// a screenshot series.
    Step PrepareLoop() {
        AutopilotSettings pilot_settings;
        pilot_settings.idle = options_.idle;
        pilot_settings.workshop_spend = options_.workshop_spend;
        if (options_.autoplay) autopilot_.emplace(*engine_, pilot_settings);
        engine_->SetEventPump([this](engine::Input&) {
            if (window_) window_->PumpEvents(*engine_);
            if (script_) {
                script_->Feed(*ctx_, ctx_->time.GetUnscaledTime());
                script_->RunPresses(*ctx_);
            }
            if (autopilot_) autopilot_->Feed(*ctx_);
        });
        if (window_) window_->PumpEvents(*engine_);  // the screen size is the drawable's from the first frame

        if (options_.screenshot_every > 0) {
            if (engine::Status made = engine::CreateDirectories(options_.screenshot_dir); !made) {
                std::fprintf(stderr, "sawarena: --screenshot-every: %s\n", made.Message().c_str());
                return 2;
            }
        }
        next_shot_ = options_.screenshot_every;
        return std::nullopt;
    }

    // --- the windowed loop: real time, one frame per call, the browser's callback between ----

    /// Each frame steps by the wall time since the last (at most 0.1 s, so a stall does not
    /// jump the game), paced by vsync or the target frame rate.
    void BeginWindowedLoop() {
        last_frame_at_ = std::chrono::steady_clock::now();
        OnLoadError();
        // Without vsync the loop is paced at the display's own rate: 50 frames a second on a
        // 60 Hz screen would show some frames twice and judder.
        frame_cap_ = engine::FrameCapFor(window_->DisplayRefreshRate(), ctx_->time.GetTargetFrameRate());
        ctx_->log.Info("window: " + std::to_string(window_->Size().width) + "x" +
                       std::to_string(window_->Size().height) + ", frames capped at " + std::to_string(frame_cap_) +
                       " per second without vsync");
        next_status_ = 0.0;
    }

    bool WindowStaysOpen() const { return !engine_->IsQuitting() && !window_->CloseRequested() && !close_pressed_; }

    /// Steps, draws and shows one frame.
    void WindowedFrame() {
        const auto now = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(now - last_frame_at_).count();
        last_frame_at_ = now;
        Tick(static_cast<float>(std::clamp(wall, 1e-4, 0.1)));
        ++frames_;
        NoteFirstFrame();
        if (SeriesShotDue()) TakeSeriesShot();
        window_->SwapBuffers();
        window_->LimitFrameRate(frame_cap_);
        const engine::Time& time = ctx_->time;
        if (engine::PageTakesStatus() && time.GetUnscaledTime() >= next_status_) {
            engine::PublishPageStatus(BuildPageStatusJson(*engine_));
            next_status_ = time.GetUnscaledTime() + kPageStatusEverySec;
        }
    }

    /// After the frame was shown: true when the loop ends.
    bool WindowedLoopEnds() {
        if (OnLoadError()) return false;  // the error screen stays until the player closes it
        if (options_.seconds_given && ctx_->time.GetUnscaledTime() >= options_.seconds) return true;
        return SeriesDone();
    }

    // --- the headless loop: fixed steps ------------------------------------------------------

    void RunHeadless() {
        const engine::Time& time = ctx_->time;
        const float dt = static_cast<float>(options_.dt);
        // An autoplayed run ends with the run; --seconds (or an hour a run) bounds it.
        const double seconds = options_.autoplay && !options_.seconds_given ? 3600.0 * options_.runs : options_.seconds;
        const long total = std::lround(seconds / options_.dt);
        // --realtime paces the frames to the wall clock, so that waits measured on it (the
        // analytics back-off, Retry-After, network time-outs) pass as they would in a window.
        const auto started = std::chrono::steady_clock::now();
        // Headless, the error screen is laid out in one more frame (for a screenshot) and the
        // run stops with its exit code.
        bool stop_after_frame = OnLoadError();
        for (long i = 0; i < total && !engine_->IsQuitting(); ++i) {
            if (options_.realtime)
                std::this_thread::sleep_until(started +
                                              std::chrono::duration<double>(static_cast<double>(i) * options_.dt));
            // Offscreen drawing is slow (software): only the frames a screenshot needs are drawn.
            if (renderer_)
                renderer_->SetDrawing(i + 1 == total || (options_.screenshot_every > 0 &&
                                                         time.GetUnscaledTime() + options_.dt >= next_shot_));
            const auto t0 = std::chrono::steady_clock::now();
            Tick(dt);
            ++frames_;
            NoteFirstFrame();
            if (SeriesShotDue()) TakeSeriesShot();
            if (stop_after_frame) break;
            if (OnLoadError()) {
                stop_after_frame = true;
                continue;
            }
            if (autopilot_) {
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                frame_ms_.Add(ms);
                run_ms_.Add(ms);
                if (SeriesDone()) break;
            }
        }
    }

    // --- the end ----------------------------------------------------------------------------

    /// The last screenshot, the closing lines and the summary; returns the exit code.
    int Finish() {
        WriteLastScreenshot();
        PrintClosingLines();
        const RunState state = CaptureRunState();
        AutoplaySummary autoplay = EndAutoplay();
        StopPresentation();
        if (!options_.summary_json.empty()) {
            const std::string summary = BuildSummaryJson(*engine_, state, autopilot_ ? &autoplay : nullptr);
            if (engine::Status written = engine::WriteFileAtomic(options_.summary_json, summary); !written) {
                std::fprintf(stderr, "sawarena: --summary-json: %s\n", written.Message().c_str());
                exit_code_ = 1;
            }
        }
        return exit_code_;
    }

private:
    // After a frame: a scene that failed to load is shown on the error screen (once), and the
    // scene to resume goes back to one that loaded. True while the error screen is up.
    bool OnLoadError() {
        if (!load_error_) return false;
        if (error_screen_) return true;
        error_screen_ = true;
        std::fprintf(stderr, "sawarena: %s\n", load_error_->c_str());
        if (CSceneManagerBase* sm = CSceneManagerBase::Instance) sm->ResumeFromLoadedScene(last_loaded_scene_);
        ShowLoadErrorScreen(*engine_, *load_error_, [this] { close_pressed_ = true; });
        exit_code_ = kSceneLoadFailedExit;
        return true;
    }

    // The first frame loads the first level: a first launch stores a default or a counter for
    // each thing it meets there. One commit holds them all (a kill before it ends leaves the
    // store as the launch found it, and the next launch writes them again).
    void Tick(float step) {
        if (frames_ > 0) return engine_->Tick(step);
        ::engine::PrefBatch first_frame(*ctx_->prefs);
        engine_->Tick(step);
    }

    // The start-up's cost as the player meets it: from the program's start to the end of the
    // first frame.
    void NoteFirstFrame() {
        if (frames_ != 1) return;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - program_started_).count();
        char line[64];
        std::snprintf(line, sizeof line, "first frame after %.1f ms", ms);
        ctx_->log.Info(line);
    }

    bool SeriesShotDue() const {
        return renderer_ && options_.screenshot_every > 0 && ctx_->time.GetUnscaledTime() >= next_shot_;
    }

    void TakeSeriesShot() {
        WriteScreenshot(*renderer_, SeriesPath(options_.screenshot_dir, ++shots_));
        while (next_shot_ <= ctx_->time.GetUnscaledTime()) next_shot_ += options_.screenshot_every;
    }

    // The runs of an autoplayed series: each one's line is written as it ends.
    void EndRun(const char* ended, std::optional<AutoplayStats> stats) {
        RunRecord record;
        record.run = runs_ended_ + 1;
        record.scene = engine_->ActiveScene().GetName();
        if (CSceneManagerBase* sm = CSceneManagerBase::Instance) record.level = sm->GetLevelIndex();
        record.ended = ended;
        record.stats = stats;
        record.frames = frames_ - run_first_frame_;
        record.wall_clock = !options_.no_wall_clock;
        record.sim_ms_mean = run_ms_.Mean();
        record.sim_ms_p99 = run_ms_.P99();
        if (stats) {
            std::printf(
                "sawarena: autoplay run %d (%s): %s after %.2f s, kills %d, level %d, max live zombies %d, "
                "frames %ld\n",
                record.run, record.scene.c_str(), ended, static_cast<double>(stats->survival_seconds), stats->kills,
                stats->saw_level, stats->max_live_zombies, record.frames);
        }
        if (engine::Status written = runs_out_.WriteLine(BuildRunJsonLine(record)); !written) {
            std::fprintf(stderr, "sawarena: --runs-out: %s\n", written.Message().c_str());
            exit_code_ = 1;
        }
        run_first_frame_ = frames_;
        run_ms_.Clear();
    }

    // After each frame: a finished run is written down and, while runs remain, left through the
    // result screen. True when the series is complete.
    bool SeriesDone() {
        if (!autopilot_ || !autopilot_->Finished()) return false;
        last_stats_ = autopilot_->Stats();
        EndRun("explosion", last_stats_);
        ++runs_ended_;
        if (runs_ended_ >= options_.runs) return true;
        autopilot_->PlayAnotherRun();
        return false;
    }

    void WriteLastScreenshot() {
        if (!renderer_ || options_.screenshot.empty()) return;
        if (!windowed_ && autopilot_ && autopilot_->Finished()) {
            // The run ended the frame the result screen came up: let its panels and the wheel
            // settle (unscaled time, not counted in the run's figures) so the picture shows them.
            const long settle = std::lround(kResultSettleSec / options_.dt);
            for (long k = 0; k < settle && !engine_->IsQuitting(); ++k) engine_->Tick(static_cast<float>(options_.dt));
        }
        if (windowed_ || autopilot_ || error_screen_) {
            // a swapped back buffer holds no defined picture, and an autoplayed run may end
            // before its last planned frame: the last frame is drawn again
            ui_->Layout();
            renderer_->SetDrawing(true);
            renderer_->Render();
        }
        if (WriteScreenshot(*renderer_, options_.screenshot))
            std::printf("sawarena: screenshot of the last frame: %s\n", options_.screenshot.c_str());
    }

    void PrintClosingLines() const {
        const engine::Time& time = ctx_->time;
        if (shots_ > 0) std::printf("sawarena: %d screenshots in %s\n", shots_, options_.screenshot_dir.c_str());
        // a window's frames vary: their mean step is printed
        const double mean_dt =
            windowed_ && frames_ > 0 ? time.GetUnscaledTime() / static_cast<double>(frames_) : options_.dt;
        std::printf("sawarena: %ld frames of %.3f s (%.2f s unscaled, %.2f s game time), seed %u, scene %s\n", frames_,
                    mean_dt, time.GetUnscaledTime(), time.GetTime(), options_.seed,
                    engine_->ActiveScene().GetName().c_str());
    }

    // The autoplayed series' figures; a run cut short by the time limit still gets its line,
    // with its figures so far.
    AutoplaySummary EndAutoplay() {
        AutoplaySummary autoplay;
        if (!autopilot_) return autoplay;
        if (runs_ended_ < options_.runs) EndRun(error_screen_ ? "loadError" : "timeLimit", autopilot_->CurrentStats());
        autoplay.frames = frames_;
        autoplay.runs = runs_ended_;
        autoplay.wall_clock = !options_.no_wall_clock;
        autoplay.sim_ms_mean = frame_ms_.Mean();
        autoplay.sim_ms_p99 = frame_ms_.P99();
        autoplay.stats = last_stats_;
        if (const auto& st = last_stats_)
            std::printf(
                "sawarena: autoplay: survived %.2f s, kills %d, level %d, max live zombies %d, frames %ld, "
                "sim %.3f ms/frame mean, %.3f p99\n",
                static_cast<double>(st->survival_seconds), st->kills, st->saw_level, st->max_live_zombies, frames_,
                autoplay.sim_ms_mean, autoplay.sim_ms_p99);
        if (runs_ended_ < options_.runs && !error_screen_)
            std::printf("sawarena: autoplay: the run did not end within %.0f s of unscaled time (%ld frames)\n",
                        ctx_->time.GetUnscaledTime(), frames_);
        return autoplay;
    }

    // The scenes end (their components see the quit), then the GL objects go while their
    // context is current, then the window. The engine itself stays for the summary.
    void StopPresentation() {
        if (engine_) engine_->Quit();
        renderer_.reset();
        window_.reset();
        live_engine_ = nullptr;
    }

    // The one teardown order, whichever step the run stopped at: the presentation, the
    // autopilot, the UI and the engine; then the services and the store (ProgramTeardown), the
    // context; then the output files, the data folder's lock and the input script.
    void TearDown() {
        StopPresentation();
        autopilot_.reset();
        ui_.reset();
        engine_.reset();
        teardown_.reset();
        scope_.reset();
        ctx_.reset();
        runs_out_.Close();
        data_lock_ = engine::FolderLock();
        script_.reset();
    }

    const Options options_;
    const std::chrono::steady_clock::time_point program_started_ = std::chrono::steady_clock::now();

    // the command line's files and the data folder
    engine::Engine* live_engine_ = nullptr;  // set while the engine runs; the script presses into it
    std::optional<InputScriptPlayer> script_;
    std::string data_dir_;
    engine::FolderLock data_lock_;
    RunsOutFile runs_out_;

    // the context
    std::optional<engine::EngineContext> ctx_;
    std::optional<engine::ScopedContext> scope_;
    std::optional<ProgramTeardown> teardown_;
    std::string content_dir_;
    std::vector<engine::SceneEntry> build_list_;

    // the engine and the presentation
    std::optional<engine::StandardEngine> engine_;
    std::optional<engine::UiSystem> ui_;
    std::string last_loaded_scene_;
    std::optional<std::string> load_error_;
    bool error_screen_ = false;
    bool close_pressed_ = false;
    bool windowed_ = false;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
    std::optional<Autopilot> autopilot_;

    // the loop
    int exit_code_ = 0;
    long frames_ = 0;
    int shots_ = 0;
    double next_shot_ = 0.0;
    std::chrono::steady_clock::time_point last_frame_at_;
    int frame_cap_ = 0;
    double next_status_ = 0.0;
    // The autopilot's summary reports the simulation's own cost per frame (wall clock), over
    // the whole program and over the run being played.
    FrameTimeHistogram frame_ms_, run_ms_;
    int runs_ended_ = 0;
    long run_first_frame_ = 0;
    std::optional<AutoplayStats> last_stats_;
};

}  // namespace

// The whole run as one coroutine: on the desktop it runs straight through; in a browser each
// windowed frame is one animation-frame callback, with the run kept in the coroutine's frame on
// the heap between them.
engine::FrameTask RunProgramFrames(Options options) {
    ProgramRun run(std::move(options));
    if (auto stopped = run.ReadCommandLineFiles()) co_return *stopped;
    if (auto stopped = run.TakeDataFolder()) co_return *stopped;
    if (auto stopped = run.SetUpContext()) co_return *stopped;
    run.ConfigureServices();
    run.StartEngine();
    run.OpenPresentation();
    if (auto stopped = run.PrepareLoop()) co_return *stopped;
    if (run.Windowed()) {
        run.BeginWindowedLoop();
        while (run.WindowStaysOpen()) {
            run.WindowedFrame();
            co_await engine::NextFrame{};  // the browser shows the frame and calls back
            if (run.WindowedLoopEnds()) break;
        }
    } else {
        run.RunHeadless();
    }
    co_return run.Finish();
}

int RunProgram(const Options& options) { return engine::RunFrameTask(RunProgramFrames(options)); }

}  // namespace game
