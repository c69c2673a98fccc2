// The engine context: the services every component reaches (log, clocks, random, input,
// preference store, screen, folders, rumble). The program installs one; tests install their own.
#pragma once

#include <cassert>
#include <memory>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Rumble.h"
#include "engine/jobs/Jobs.h"
#include "engine/prefs/PrefStore.h"

namespace engine {

struct Screen {
    int width = 1080;   ///< pixels
    int height = 1920;  ///< pixels
    float dpi = 160.0f;
};

struct Paths {
    /// where the preference store and the persistent-data folder live
    std::string data_dir;
    /// data_dir + "/persistent": files the game writes (XML records, snapshots)
    std::string persistent_data;
    /// the shipped content folder: scenes, templates, streaming assets and text resources
    std::string content_dir;
    /// content_dir + "/StreamingAssets"
    std::string streaming_assets;
    /// content_dir + "/Resources"
    std::string resources;

    /// Fills the derived folders from a data directory and a content directory.
    static Paths From(const std::string& data_dir, const std::string& content_dir);
};

struct EngineContext {
    Log log;
    Time time;
    Random random;
    Input input;
    Audio audio;
    Screen screen;
    Paths paths;
    std::unique_ptr<PrefStore> prefs = MakeMemoryPrefStore();
    /// the controller's motors; nothing is opened until the first use
    Rumble rumble;
    /// the worker threads of the parallel loops (the crowd, the triggers); SA_WORKERS or none
    Jobs jobs;
    /// false in tools that look at content without playing it ("edit mode")
    bool is_playing = true;
};

/// The installed context. Asserts when none is installed.
EngineContext& Ctx();
bool HasContext();
/// Installs `ctx` (not owned) and returns the one it replaces.
EngineContext* InstallContext(EngineContext* ctx);

/// Installs a context for a scope and restores the previous one after (tests).
class ScopedContext {
public:
    explicit ScopedContext(EngineContext& ctx) : previous_(InstallContext(&ctx)) {}
    ~ScopedContext() { InstallContext(previous_); }
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

private:
    EngineContext* previous_;
};

}  // namespace engine
