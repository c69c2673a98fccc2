// The run summary written by --summary-json: what a script or a test needs to see of a run.
#pragma once

#include <optional>
#include <string>

#include "game/Autopilot.h"

namespace engine {
class Engine;
}

namespace game {

/// What the summary reports of the running game; taken before the engine quits, since quitting
/// tears the scenes down.
struct RunState {
    std::optional<std::string> app_state;           ///< the application controller's state, by name
    std::optional<std::string> game_manager_state;  ///< the game manager's state, by name
    std::optional<int> level;                       ///< the level number shown to the player
    bool sound = true;                              ///< the sound setting: the audio is not paused
    bool vibration = true;                          ///< the vibration setting
    /// the last result screen's wheel: section, multiplier and coins paid (0 until a video paid)
    struct Wheel {
        int section = 0;
        float multiplier = 0.0f;
        int coins_paid = 0;
    };
    std::optional<Wheel> wheel;
    /// the coins the arena's current (or last ended) run earned; absent outside an arena
    std::optional<int> coins_earned;
};

/// What an autoplayed run adds to the summary.
struct AutoplaySummary {
    std::optional<AutoplayStats> stats;  ///< absent when the run did not end in time
    long frames = 0;                     ///< engine frames stepped
    /// wall-clock ms per engine frame; null in the JSON when `wall_clock` is off
    bool wall_clock = true;
    double sim_ms_mean = 0.0;
    double sim_ms_p99 = 0.0;
    /// runs that ended by the explosion (--runs plays several)
    int runs = 0;
};

/// One line of --runs-out: a run of an autoplayed series.
struct RunRecord {
    int run = 0;               ///< 1-based, in play order
    std::string scene;         ///< the arena's scene
    std::optional<int> level;  ///< the level number shown to the player
    /// "explosion", or "timeLimit" for a run cut short by --seconds (its figures so far)
    std::string ended;
    std::optional<AutoplayStats> stats;  ///< absent when the run had not started
    long frames = 0;                     ///< frames from the end of the run before to this one's
    bool wall_clock = true;
    double sim_ms_mean = 0.0;
    double sim_ms_p99 = 0.0;
};

RunState CaptureRunState();

/// The summary as JSON text: scenes loaded in order, the last states, the level shown, the saved
/// coin total, the coins the run earned (coinsEarned, null outside an arena), the workshop's
/// levels bought, the settings, the wheel of the last result screen (when there was one) and every
/// preference key with its value (read after the engine has quit, so
/// everything saved on the way out is in it).
/// With `autoplay`, also survivalSeconds, kills, sawLevel, upgrades, maxLiveZombies (of the last
/// run that ended), runs, and frames and simMsPerFrame {mean, p99} over the whole program.
std::string BuildSummaryJson(const engine::Engine& engine, const RunState& state,
                             const AutoplaySummary* autoplay = nullptr);

/// The run as one line of compact JSON, newline included: run, scene, level, ended, the run's
/// figures (survivalSeconds, kills, sawLevel, upgrades, maxLiveZombies, coinsEarned), frames,
/// simMsPerFrame.
std::string BuildRunJsonLine(const RunRecord& record);

/// The live state a page shows its scripts (the browser tests read it): appState,
/// gameManagerState, level, sound, coins, the running arena's `run` (seconds, kills, sawLevel,
/// heat, the saw's x and z) while one runs, `upgrades` (each upgradable of the arena by its
/// public and private key: its level), `buttons`: the centre of every active pressable
/// button among the named ones of the game's UI (main menu, settings, level-up cards, result
/// screen) in drawable pixels from the top left, `screen` [width, height], and `prefs`.
std::string BuildPageStatusJson(const engine::Engine& engine);

}  // namespace game
