// The sawarena command line: its options and their parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct Options {
    bool headless = false;
    /// seconds of unscaled time to run headless; the run steps seconds / dt frames
    double seconds = 10.0;
    /// whether --seconds was on the command line: an autoplay run otherwise plays to its end, a
    /// window run to its close
    bool seconds_given = false;
    /// the autopilot plays a run and the program stops when it is over
    bool autoplay = false;
    /// with autoplay: the autopilot holds the pointer and never deflects the stick (tuning checks)
    bool idle = false;
    /// with autoplay: runs played in a row, each left through the result screen's next (or
    /// restart) button; 1..100000
    int runs = 1;
    /// with autoplay: on each main menu, spend the coins in the workshop (cheapest upgrade first)
    /// before pressing play
    bool workshop_spend = false;
    /// with autoplay: one JSON line per run is written here as each run ends; empty = none
    std::string runs_out;
    /// leave the wall-clock figures (simMsPerFrame) out of the summary and the run lines, so that
    /// two programs given the same arguments write the same bytes
    bool no_wall_clock = false;
    /// seconds per frame, fixed, headless
    double dt = 0.02;
    uint32_t seed = 1;
    /// where the preference store and the game's files live (default: XDG data dir)
    std::string data_dir;
    /// the shipped content folder (default: the one next to the build, then ./content)
    std::string content_dir;
    /// engine log file; empty = console
    std::string log_out;
    /// timed input events, one JSON object per line (see InputScript.h)
    std::string input_path;
    /// where to write the run summary (JSON) at exit
    std::string summary_json;
    /// the simulated ad provider's behaviour: fill, nofill, fail, slow, hang or off (no provider)
    std::string ads = "fill";
    /// analytics SDK calls as JSON lines; empty = none
    std::string analytics_out;
    /// analytics collector, "http[s]://host[:port][/path]", checked at parse; empty = no upload
    std::string analytics_url;
    /// PEM file of a private certificate authority for an https collector; empty = the system's
    std::string analytics_ca;
    /// headless: pace the frames to the wall clock (one dt per dt of real time)
    bool realtime = false;
    /// remote-config file (experiment name and parameters) instead of the content's own
    std::string remote_config;
    /// a PNG of the last frame, also headless (drawn offscreen); empty = none
    std::string screenshot;
    /// > 0: a PNG every that many seconds of unscaled time into screenshot_dir (shot-0001.png, ...)
    double screenshot_every = 0.0;
    std::string screenshot_dir;
    /// the window's logical size (and the offscreen picture's), pixels; portrait 9:16 by default
    int window_width = 720;
    int window_height = 1280;
    /// the engine's worker threads beside the main one: --workers, else SA_WORKERS, else the
    /// hardware threads less one, at most 3
    int workers = 0;
};

struct ParseResult {
    std::optional<Options> options;  ///< set when the program should run
    int exit_code = 0;               ///< 0 for --help, 2 for a bad flag or value
    std::string message;             ///< help text or the error, for the console
};

ParseResult ParseOptions(int argc, const char* const* argv);

}  // namespace game
