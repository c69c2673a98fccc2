// The sawarena program from outside: flags, exit codes, an input script walking the flow, the
// run summary, and progress kept across two processes over one data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/SawarenaProcess.h"

namespace {

namespace fs = std::filesystem;

using Result = testsupport::SawarenaResult;
using testsupport::RunSawarena;

/// A per-process file name: CTest runs these tests side by side.
std::string Temp(const std::string& name) { return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name; }

// The stream is a temporary, destroyed at the end of its statement, so the text is flushed and the
// file closed before the path is handed to a launched program.
std::string Write(const std::string& name, const std::string& text) {
    std::string path = Temp(name);
    std::ofstream(path) << text;
    return path;
}

// With exceptions off, a missing, empty or malformed file gives a discarded value instead of a
// throw. is_object() and contains() are both false on it, which is why callers test one of those
// before they index.
nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(SawarenaCli, BadFlagsAndValuesExitWithCode2) {
    // 1e-50 is above 0 as a double and 0 as the engine's float step; few enough frames to run.
    for (const char* args : {"--bogus", "--headless --dt 0", "--headless --dt 2", "--headless --seconds abc",
                             "--headless --seed -1", "--headless --ads sometimes",
                             "--headless --dt 1e-50 --seconds 1e-46", "--headless --dt 1e-40 --seconds 1e-36"}) {
        // The two tiny-step cases each ask for about 10,000 frames (1e-46 / 1e-50 and 1e-36 /
        // 1e-40), far below the step limit, so the refusal has to come from the step itself. 1e-40
        // does not round to zero as a float, but it lies below the smallest normal one (about
        // 1.2e-38).
        Result r = RunSawarena(args);
        EXPECT_EQ(r.exit_code, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("sawarena: "), std::string::npos) << args;
    }
}

TEST(SawarenaCli, ValuesThatWouldBeTakenSilentlyAreRefusedNamingTheBound) {
    const std::string missing = Temp("no_such_folder");
    // One case below needs this folder to be absent, and the check after the loop needs the
    // program not to have made it.
    fs::remove_all(missing);
    struct Case {
        std::string args;
        std::string says;
    };
    // Each message must name the value or the bound, not just fail. In the third case both flags
    // are acceptable alone: 1e8 seconds is under the 1e9 bound, but at 0.5 s a step it makes 2e8
    // steps, twice the limit. The worker case 65 is the first value past the range. The quotes in
    // '' are consumed by the shell, so the program receives an empty argument.
    const std::vector<Case> cases = {
        // empty would mean the default folder in the home folder
        {"--headless --seconds 0.1 --data-dir ''", "--data-dir: expected a folder name, got ''"},
        {"--headless --seconds 1e12", "expected a number of seconds > 0 and <= 1e9, got '1e12'"},
        {"--headless --seconds 1e8 --dt 0.5", "more than the 1e+08 a run may step"},
        {"--headless --seconds 0.1 --data-dir " + Temp("summary_data") + " --summary-json " + missing + "/s.json",
         "the folder '" + missing + "' of '" + missing + "/s.json' does not exist"},
        {"--headless --seconds 0.1 --workers 65", "--workers: '65' is not a worker count (0..64)"},
        {"--headless --seconds 0.1 --workers two", "--workers: 'two' is not a worker count (0..64)"},
        {"--headless --seconds 0.1 --workers ''", "--workers: '' is not a worker count"},
    };
    for (const Case& c : cases) {
        Result r = RunSawarena(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(missing)) << "the summary's folder was created";
    // The environment's worker count is checked as the flag is (the flag wins over it).
    Result env =
        testsupport::RunShellCommand("SA_WORKERS=lots " + std::string(SA_SAWARENA_BIN) + " --headless --seconds 0.1");
    EXPECT_EQ(env.exit_code, 2) << env.output;
    EXPECT_NE(env.output.find("SA_WORKERS: 'lots' is not a worker count (0..64)"), std::string::npos) << env.output;
    // Unlike the refused launches, this one is expected to run, so it gets its own data folder
    // instead of the default one in the home folder.
    Result flag =
        testsupport::RunShellCommand("SA_WORKERS=lots " + std::string(SA_SAWARENA_BIN) +
                                     " --headless --seconds 0.1 --workers 1 --data-dir " + Temp("workers_data"));
    EXPECT_EQ(flag.exit_code, 0) << flag.output;
}

// A damaged build list on a first launch (no store yet) stops with the list's error and exit
// code 1, and the program still tears down in order: the store's closing lines reach a live log.
TEST(SawarenaCli, ADamagedBuildListOnAFirstLaunchStopsWithItsError) {
    const std::string shipped = std::string(SA_SOURCE_DIR) + "/content";
    std::ifstream in(shipped + "/build.json");
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration.
    const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string build_json;
        std::string says;
    };
    // Three kinds of damage: text that is no longer JSON, valid JSON that repeats a name for two
    // different files, and valid JSON with nothing to load. The duplicate must be reported by its
    // scene name; for the other two, naming the file is enough.
    const std::vector<Case> cases = {
        {"truncated", list.substr(0, list.size() / 2), "build.json"},
        {"duplicate scene name",
         R"({"scenes":[{"name":"Startup","file":"scenes/startup.json"},{"name":"Startup","file":"scenes/arena1.json"}]})",
         "Startup"},
        {"empty list", R"({"scenes":[]})", "build.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = Temp("damaged_content");
        const std::string data = Temp("damaged_data");
        // The cases share these two paths. The copy below has no overwrite option, so it would
        // throw on files left by the previous case, and a leftover store would mean this is no
        // longer a first launch.
        fs::remove_all(content);
        fs::remove_all(data);
        fs::copy(shipped, content, fs::copy_options::recursive);
        // Only the copy is damaged; the shipped content stays as it was for the other tests.
        std::ofstream(content + "/build.json", std::ios::trunc) << c.build_json;
        for (bool log_to_file : {false, true}) {
            Result r = RunSawarena("--headless --seconds 1 --content " + content + " --data-dir " + data +
                                   (log_to_file ? " --log-out " + Temp("damaged.log") : std::string()));
            // A content error ends with 1, which keeps it apart from the 2 that refused flags and
            // values give.
            EXPECT_EQ(r.exit_code, 1) << r.output;
            EXPECT_NE(r.output.find("sawarena: "), std::string::npos) << r.output;
            EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
            // This can only fail in a sanitizer build; elsewhere the text does not occur and the
            // other checks carry the test.
            EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << r.output;
            fs::remove_all(data);  // each launch a first one
        }
    }
}

// Whichever step stops the program (before the data folder, with the context, with the engine
// running), it says why with exit code 2, ends what it had built without a sanitizer report,
// and the progress stored by the program before is still there for the next.
TEST(SawarenaCli, AnExitAtEachStepTearsDownCleanlyAndKeepsTheStore) {
    const std::string data = Temp("exit_data");
    fs::remove_all(data);
    const std::string summary = Temp("exit_summary.json");
    // Creates the store and counts its first session, which the last launch of this test looks
    // for.
    Result first = RunSawarena("--headless --seconds 0.5 --data-dir " + data);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    // A regular file used as a parent folder makes any path below it impossible to create,
    // whatever the permissions, so it fails for root too.
    const std::string plain = Write("exit_plain_file", "not a folder");
    struct Case {
        std::string args;
        std::string says;
    };
    const std::vector<Case> cases = {
        // before the data folder is made
        {"--input " + Temp("exit_no_such_script.jsonl"), "sawarena: --input: "},
        // with the context set up, before the engine
        {"--log-out " + plain + "/log.txt", "cannot write the log file"},
        // with the engine running and the first scene loaded
        {"--screenshot-every 1 " + plain + "/shots", "sawarena: --screenshot-every: "},
    };
    // The data folder is deliberately not cleared between these launches: harm done to the store
    // by one of them has to be visible to the final run.
    for (const Case& c : cases) {
        Result r = RunSawarena("--headless --seconds 0.5 --data-dir " + data + " " + c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
        // The shorter word matches the headings of both AddressSanitizer and LeakSanitizer, so
        // leaks at exit are caught as well.
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << c.args << "\n" << r.output;
    }
    Result after = RunSawarena("--headless --seconds 0.5 --data-dir " + data + " --summary-json " + summary);
    ASSERT_EQ(after.exit_code, 0) << after.output;
    // The first run and this one make 2, and a store that was lost and recreated would show 1. The
    // bound is not exact because a stopped launch may have counted a session too.
    EXPECT_GE(ReadJson(summary)["prefs"]["__TotalSessionCount"].get<int>(), 2) << "the first run's session is kept";
}

// The first script line is valid and the second has a time but no known action, so the ":2:" in
// the message shows that lines are counted from 1 and that the good line was accepted.
TEST(SawarenaCli, AMalformedInputLineStopsWithItsLineNumber) {
    std::string script =
        Write("bad_script.jsonl", "{\"at\":0.1,\"key\":\"LeftShift+S\"}\n{\"at\":0.2,\"jump\":true}\n");
    Result r = RunSawarena("--headless --seconds 1 --input " + script);
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("bad_script.jsonl:2: needs exactly one of"), std::string::npos) << r.output;
}

TEST(SawarenaCli, AScriptedRunWalksTheFlowAndTheNextRunResumes) {
    const std::string data = Temp("cli_data");
    fs::remove_all(data);
    const std::string summary = Temp("cli_summary.json");
    const std::string log = Temp("cli.log");
    // Menu -> play -> first touch -> lose -> skip to the next level -> an unknown button.
    std::string script = Write("flow.jsonl",
                               "{\"at\":0.5,\"press\":\"TabToPlayButton\"}\n"
                               "{\"at\":1.0,\"pointer\":\"down\",\"pos\":[0.5,0.4]}\n"
                               "{\"at\":1.1,\"pointer\":\"up\"}\n"
                               "{\"at\":2.0,\"key\":\"LeftMeta+LeftShift+Escape\"}\n"
                               "{\"at\":12.0,\"press\":\"SkipButton\"}\n"
                               "{\"at\":13.0,\"press\":\"NoSuchButton\"}\n");
    const std::string analytics = Temp("cli_analytics.jsonl");
    Result r = RunSawarena("--headless --seconds 14 --dt 0.02 --seed 7 --data-dir " + data + " --log-out " + log +
                           " --input " + script + " --summary-json " + summary + " --analytics-out " + analytics);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    nlohmann::json s = ReadJson(summary);
    // Stops here on an unreadable summary, since indexing a discarded value below would throw.
    ASSERT_TRUE(s.is_object()) << "summary is not JSON";
    // The list holds the scenes in the order they were loaded, so it shows that the skip at 12 s
    // led on to Arena2 without loading Arena1 again.
    EXPECT_EQ(s["scenes"], nlohmann::json::array({"Startup", "Arena1", "Arena2"}));
    // The skipped-to level waits at its menu: the script's only later event, at 13 s, presses a
    // button that does not exist.
    EXPECT_EQ(s["appState"], "MainMenuEntered");
    EXPECT_EQ(s["level"], 2);
    // The lost run's coins are kept (zombies cut and the seconds survived); the next level has
    // earned none yet.
    EXPECT_GE(s["coins"].get<int>(), 30);
    EXPECT_EQ(s["coinsEarned"], 0);
    // The menu's workshop keeps a level for each of its upgrades; nothing was bought in this flow.
    const nlohmann::json none_bought = {{"Cooling", 0}, {"Damage", 0}, {"Reach", 0}, {"SecondChance", 0}, {"Speed", 0}};
    // The whole object is compared, so an upgrade added to or removed from the workshop fails here
    // until the expected list is changed with it.
    EXPECT_EQ(s["workshop"], none_bought);
    EXPECT_EQ(s["prefs"]["CurrentSceneInd"], 2);
    EXPECT_EQ(s["prefs"]["LevelFailCount"], 0) << "a skip resets the fail count";
    std::ifstream in(log);
    std::string log_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unknown button is a runtime error that is logged while the run goes on to exit code 0,
    // unlike a malformed line, which stops the program with code 2.
    EXPECT_NE(log_text.find("[error] Input script line 6: Cannot press 'NoSuchButton'"), std::string::npos) << log_text;

    // The analytics of the run: the level's progression, design events and the level-end ad.
    std::ifstream events(analytics);
    std::vector<nlohmann::json> lines;
    // One event per line. A line that is not JSON becomes a discarded value, which matches nothing
    // in the search below.
    for (std::string line; std::getline(events, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    // True if some event holds every wanted key with an equal value. Further keys are ignored, so
    // {"kind":"progression","status":"Fail","p2":"level1"} matches whatever p3 is, and the order
    // of events is not checked.
    auto has = [&](const nlohmann::json& want) {
        for (const auto& l : lines) {
            bool all = true;
            // contains() must come first: the event is const, and operator[] on a const object is
            // undefined for a missing key. Once a key has failed, && skips the lookups for the
            // rest.
            for (auto it = want.begin(); it != want.end(); ++it)
                all = all && l.contains(it.key()) && l[it.key()] == it.value();
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(has({{"kind", "progression"}, {"status", "Start"}, {"p2", "level1"}, {"p3", "reallevel1"}}));
    EXPECT_TRUE(has({{"kind", "progression"}, {"status", "Fail"}, {"p2", "level1"}}));
    EXPECT_TRUE(has({{"kind", "design"}, {"id", "levelloaded:level_2:reallevel_2"}}));
    EXPECT_TRUE(
        has({{"kind", "ad"}, {"action", "Show"}, {"adType", "Interstitial"}, {"placement", "LevelEndIntersitial"}}));

    // No script this time, so the scene reached comes from the stored progress alone. The summary
    // file of the first run is overwritten.
    Result again = RunSawarena("--headless --seconds 1 --data-dir " + data + " --summary-json " + summary);
    ASSERT_EQ(again.exit_code, 0) << again.output;
    nlohmann::json s2 = ReadJson(summary);
    EXPECT_EQ(s2["scenes"], nlohmann::json::array({"Startup", "Arena2"})) << "progress survives the process";
    // An exact count works here because the data folder was removed at the start and just two
    // launches have used it.
    EXPECT_EQ(s2["prefs"]["__TotalSessionCount"], 2);
}

// Checks only that the flag selects the provider, by the mode it logs. The run has no script and
// lasts one second, so it does not wait on an ad.
TEST(SawarenaCli, AdsHangRunsTheProviderThatNeverReportsAnAdsEnd) {
    const std::string log = Temp("hang.log");
    Result r = RunSawarena("--headless --seconds 1 --ads hang --data-dir " + Temp("hang_data") + " --log-out " + log);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::ifstream in(log);
    std::string log_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log_text.find("Simulated ads provider: mode hang"), std::string::npos) << log_text;
}

TEST(SawarenaCli, TheDemoScriptWinsLosesAndRetriesWithoutAnError) {
    const std::string data = Temp("demo_data");
    fs::remove_all(data);
    const std::string summary = Temp("demo_summary.json");
    const std::string log = Temp("demo.log");
    Result r = RunSawarena("--headless --seconds 30 --dt 0.02 --seed 1 --data-dir " + data + " --log-out " + log +
                           " --summary-json " + summary + " --input " + std::string(SA_SOURCE_DIR) +
                           "/content/scripts/demo.jsonl");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    nlohmann::json s = ReadJson(summary);
    ASSERT_TRUE(s.is_object()) << "summary is not JSON";
    // Arena2 is listed twice because a retry is a scene load of its own, not a reset of the
    // running scene.
    EXPECT_EQ(s["scenes"], nlohmann::json::array({"Startup", "Arena1", "Arena2", "Arena2"}))
        << "the retry plays a freshly loaded arena";
    EXPECT_EQ(s["appState"], "WaitLevelFinish") << "the retried level is being played";
    EXPECT_EQ(s["gameManagerState"], "Run");
    std::ifstream in(log);
    std::string log_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The exit code is not enough: a press on a button that cannot be found is only logged and the
    // run still exits with 0. This search is what catches a demo script that no longer fits the
    // screens.
    EXPECT_EQ(log_text.find("[error]"), std::string::npos) << log_text;
}

}  // namespace

TEST(SawarenaCli, SettingsChosenInThePanelSurviveARestartOfTheProgram) {
    const std::string data = Temp("settings_data");
    std::filesystem::remove_all(data);
    const std::string summary = Temp("settings_summary.json");
    // The settings are reached from inside a started level, hence the play press first. Each
    // switch is pressed once, and the expected values below are off, so both start switched on in
    // a new data folder.
    const std::string script = Write("settings.jsonl",
                                     "{\"at\":0.5,\"press\":\"TabToPlayButton\"}\n"
                                     "{\"at\":1.0,\"press\":\"GameplaySettings\"}\n"
                                     "{\"at\":1.5,\"press\":\"SoundOnButton\"}\n"
                                     "{\"at\":2.0,\"press\":\"VibrationOnButton\"}\n"
                                     "{\"at\":2.5,\"press\":\"SettingsCloseButton\"}\n");
    Result r = RunSawarena("--headless --seconds 3 --data-dir " + data + " --input " + script);
    ASSERT_EQ(r.exit_code, 0) << r.output;

    // A second process writes the summary, so the values in it must have come from the data folder
    // and not from the memory of the run that changed them.
    Result again = RunSawarena("--headless --seconds 1 --data-dir " + data + " --summary-json " + summary);
    ASSERT_EQ(again.exit_code, 0) << again.output;
    const nlohmann::json s = ReadJson(summary);
    // The summary is const here, so looking up a missing key would be undefined; this check has to
    // come before the lookups.
    ASSERT_TRUE(s.contains("settings")) << s.dump();
    EXPECT_EQ(s["settings"]["sound"], false) << "switched off in the first run";
    EXPECT_EQ(s["settings"]["vibration"], false);
    // The same switch seen in the store itself: sound off is kept as the number 0, while the
    // settings block shows it as a boolean.
    EXPECT_EQ(s["prefs"]["SoundFx"], 0);
}
