// Command-line parsing with CLI11; every bad flag or value is a message and exit code 2.
#include "game/Options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>

#include "engine/jobs/Jobs.h"
#include "engine/net/HttpText.h"

namespace game {

namespace {
// Turns argv into a ParseResult in two stages. CLI11 first fills an Options while a validator on
// an option may refuse its text; hand-written checks then cover what depends on two options, on
// the engine's float clock or on the environment. The first failure returns at once with code 2
// and a message, and a request for help returns its text with code 0. The Options are copied into
// the result as the last step, so a caller never receives a half-checked set.
constexpr double kMaxSeconds = 1e9;
/// frames one run may step (--seconds / --dt)
constexpr double kMaxFrames = 1e8;

/// Accepts a finite number in (low, high] (or [low, high] when `low_inclusive`); the error says
/// what was expected rather than CLI11's generic range text.
CLI::Validator NumberIn(std::string what, double low, bool low_inclusive, double high) {
    // CLI11 takes an empty string as acceptance and other text as the error. The lambda captures
    // by copy because it runs during parse, long after this function has returned. The second
    // argument is the description shown in the help.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            double v = std::strtod(text.c_str(), &end);
            // The whole text must be one number: "10s" stops at the "s" and fails. Empty text
            // needs its own test, since strtod then reads nothing and `*end` is already the
            // terminator. The finite test turns away "nan", "inf" and overflows such as "1e999".
            bool ok = end && *end == '\0' && !text.empty() && std::isfinite(v) &&
                      (low_inclusive ? v >= low : v > low) && v <= high;
            return ok ? std::string() : "expected " + what + ", got '" + text + "'";
        },
        what);
}

/// Refuses an empty value, which would otherwise stand for the option's default.
CLI::Validator NonEmpty(std::string what) {
    return CLI::Validator(
        [=](std::string& text) -> std::string { return text.empty() ? "expected " + what + ", got ''" : ""; }, what);
}

/// A file name whose folder exists (the program writes the file, never the folder).
CLI::Validator FileInExistingFolder() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            namespace fs = std::filesystem;
            const fs::path path(text);
            // A path that ends in a slash, such as "out/", has an empty filename() and is refused
            // here.
            if (text.empty() || path.filename().empty()) return "expected a file name, got '" + text + "'";
            // A bare "run.json" has no parent path, so the current folder is the one tested.
            const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
            std::error_code ec;
            // The error_code form does not throw for a folder that cannot be examined; it returns
            // false, which gives the same message as a missing one.
            if (!fs::is_directory(folder, ec))
                return "the folder '" + folder.string() + "' of '" + text + "' does not exist";
            return "";
        },
        "FILE");
}
}  // namespace

ParseResult ParseOptions(int argc, const char* const* argv) {
    // The add_option calls below bind to these fields by reference, so `o` has to live until parse
    // is done. A field whose option is absent keeps its initialiser from Options.
    Options o;
    CLI::App app{"Saw Arena: steer a spinning saw through waves of zombies."};
    app.add_flag("--headless", o.headless, "run without a window, with a fixed time step");
    app.add_option("--seconds", o.seconds, "seconds of unscaled time to run headless (> 0 and <= 1e9)")
        ->check(NumberIn("a number of seconds > 0 and <= 1e9", 0.0, false, kMaxSeconds));
    app.add_option("--dt", o.dt, "seconds per frame when headless (0 < dt <= 1)")
        ->check(NumberIn("a number of seconds > 0 and <= 1", 0.0, false, 1.0));
    app.add_option("--seed", o.seed, "seed of the engine's random generator");
    // An empty value would silently fall back to the default folder in the home folder.
    app.add_option("--data-dir", o.data_dir, "folder of the preference store and saved files")
        ->check(NonEmpty("a folder name"));
    app.add_option("--content", o.content_dir, "folder of the game's content")->check(CLI::ExistingDirectory);
    // Not checked here: ProgramRun::SetUpContext opens the file and stops with code 2 if it
    // cannot.
    app.add_option("--log-out", o.log_out, "write the engine log to this file");
    app.add_option("--input", o.input_path, "play timed input events from this JSON-lines file")
        ->check(CLI::ExistingFile);
    // Checked at start, not at exit: a long run would otherwise end with nowhere to write, and a
    // mistyped folder would be created silently.
    app.add_option("--summary-json", o.summary_json,
                   "write a JSON summary of the run to this file at exit (its folder must exist)")
        ->check(FileInExistingFolder());
    // ProgramRun::ConfigureServices dereferences the EnumFromName result for this text without a
    // test, so this set must hold only names that ESimulatedAdsMode knows.
    app.add_option("--ads", o.ads,
                   "simulated ads: fill (default), nofill, fail, slow, hang (never reports an ad's end), or off")
        ->check(CLI::IsMember({"fill", "nofill", "fail", "slow", "off", "hang"}));
    app.add_option("--analytics-out", o.analytics_out, "write every analytics SDK call to this file as JSON lines");
    app.add_option("--analytics-url", o.analytics_url, "upload analytics in batches to this collector (http[s]://...)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Parsed only to validate: the result is dropped and the option keeps the text,
                // which is later handed to the analytics SDK.
                engine::Result<engine::HttpUrl> url = engine::ParseHttpUrl(text);
                return url ? std::string() : url.Message();
            },
            "URL"));
    app.add_option("--analytics-ca", o.analytics_ca, "trust this PEM certificate authority for an https collector")
        ->check(CLI::ExistingFile);
    app.add_flag("--realtime", o.realtime, "headless: pace the frames to the wall clock");
    app.add_flag("--autoplay", o.autoplay,
                 "headless: the autopilot plays one run from the main menu to the result screen (at most --seconds)");
    app.add_flag("--idle", o.idle, "with --autoplay: hold the pointer and leave the stick alone (the saw stands)");
    // The count also scales the time limit: without --seconds, RunHeadless allows 3600 s a run, so
    // 3 runs get 10800 s.
    app.add_option("--runs", o.runs,
                   "with --autoplay: play this many runs in a row, leaving each through the result screen (>= 1)")
        ->check(NumberIn("a whole number of runs >= 1", 1.0, true, 100000.0));
    app.add_flag("--workshop-spend", o.workshop_spend,
                 "with --autoplay: on each main menu, spend the coins in the workshop, cheapest upgrade first");
    app.add_option("--runs-out", o.runs_out, "with --autoplay: write one JSON line per run to this file");
    app.add_flag("--no-wall-clock", o.no_wall_clock,
                 "leave the wall-clock figures (simMsPerFrame) out, so the same arguments give the same files");
    app.add_option("--remote-config", o.remote_config, "read the remote configuration from this JSON file")
        ->check(CLI::ExistingFile);

    app.add_option("--screenshot", o.screenshot, "write a PNG of the last frame to this file (headless too)");
    // This string, `workers` and `every` receive raw text that is converted after parse; like `o`,
    // they must outlive it.
    std::string window_size;
    app.add_option("--window-size", window_size, "WxH: the window's size (and the screenshots'), 720x1280 by default");
    std::string workers;
    app.add_option("--workers", workers,
                   "N: worker threads for the simulation beside the main one, 0..64 (default: SA_WORKERS, else "
                   "the hardware threads less one, at most 3)");
    std::vector<std::string> every;
    app.add_option("--screenshot-every", every, "S DIR: write a PNG every S seconds into DIR (headless too)")
        ->expected(2)
        ->allow_extra_args(false);

    ParseResult result;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.message = app.help();
        return result;
    } catch (const CLI::ParseError& e) {
        result.exit_code = 2;
        result.message = std::string("sawarena: ") + e.what() + "\nRun with --help for the options.";
        return result;
    }
    // The engine steps in float: a step that passes the check as a double but rounds to 0 (or
    // to a denormal) as a float would freeze every clock, so the float the engine gets is checked.
    if (!(static_cast<float>(o.dt) >= std::numeric_limits<float>::min())) {
        result.exit_code = 2;
        std::ostringstream message;
        message << "sawarena: --dt must be at least " << std::numeric_limits<float>::min()
                << " seconds (the engine steps its clocks in float)";
        result.message = message.str();
        return result;
    }
    // The defaults give 10 / 0.02 = 500 frames, while 1e9 seconds at 0.02 would be 5e10 and is
    // refused. The default seconds count too: --dt 1e-8 alone gives 1e9 frames and fails.
    if (!std::isfinite(o.seconds) || o.seconds / o.dt > kMaxFrames) {
        result.exit_code = 2;
        std::ostringstream message;
        message << "sawarena: --seconds / --dt gives " << o.seconds / o.dt << " frames, more than the " << kMaxFrames
                << " a run may step";
        result.message = message.str();
        return result;
    }
    // The value cannot tell a typed 10 from the default 10, so the parser is asked. Both the
    // window loop and RunHeadless depend on the difference.
    o.seconds_given = app.count("--seconds") > 0;
    // Counting occurrences also catches a flag typed with its default value, such as --runs 1.
    for (const char* flag : {"--idle", "--runs", "--runs-out", "--workshop-spend"}) {
        if (app.count(flag) > 0 && !o.autoplay) {
            result.exit_code = 2;
            result.message = std::string("sawarena: ") + flag + " needs --autoplay (the autopilot plays the runs)";
            return result;
        }
    }
    // Later code reads an empty name as "no file", so the run lines would be dropped without a
    // word.
    if (app.count("--runs-out") > 0 && o.runs_out.empty()) {
        result.exit_code = 2;
        result.message = "sawarena: --runs-out needs a file name";
        return result;
    }
    {
        // One place decides the worker count: the flag, the environment (so a whole test run can
        // be made to use workers), or the hardware.
        engine::Result<std::optional<int>> env = engine::WorkersFromEnvironment();
        // The flag wins, then an error in the environment, then its value, then the hardware
        // default. An unreadable variable therefore does not matter when --workers is given.
        // `env.Value()` tests whether the optional is set, not the number, so a 0 from the
        // environment counts as a choice.
        engine::Result<int> chosen = app.count("--workers") > 0 ? engine::ParseWorkerCount(workers, "--workers")
                                     : !env                     ? engine::Result<int>::Error(env.Message())
                                     : env.Value()              ? engine::Result<int>(*env.Value())
                                                                : engine::Result<int>(engine::DefaultGameWorkers());
        if (!chosen) {
            result.exit_code = 2;
            result.message = "sawarena: " + chosen.Message();
            return result;
        }
        o.workers = chosen.Value();
    }
    if (!window_size.empty()) {
        int w = 0, h = 0;
        char tail = 0;
        // `tail` catches leftovers: "720x1280" converts 2 items, "720x1280p" converts 3 and "720"
        // only 1, so just the first passes.
        if (std::sscanf(window_size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 || w > 8192 ||
            h > 8192) {
            result.exit_code = 2;
            result.message = "sawarena: --window-size takes WxH, each 64..8192 pixels, got '" + window_size + "'";
            return result;
        }
        o.window_width = w;
        o.window_height = h;
    }
    if (!every.empty()) {
        char* end = nullptr;
        const double s = std::strtod(every[0].c_str(), &end);
        // The size test comes first so that `every[1]` is read only when it exists. The interval
        // must be above 0 because TakeSeriesShot adds it repeatedly until the next shot lies past
        // the clock, and 0 would never get there.
        if (every.size() != 2 || end == every[0].c_str() || *end != '\0' || !std::isfinite(s) || s <= 0 ||
            every[1].empty()) {
            result.exit_code = 2;
            result.message = "sawarena: --screenshot-every takes a number of seconds > 0 and a folder, got '" +
                             every[0] + (every.size() > 1 ? " " + every[1] : std::string()) + "'";
            return result;
        }
        o.screenshot_every = s;
        o.screenshot_dir = every[1];
    }
    result.options = o;
    return result;
}

}  // namespace game
