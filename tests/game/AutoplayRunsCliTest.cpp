// Autoplayed series from outside the program: --runs N plays run after run through the result
// screen and writes one line per run to --runs-out; bad values stop it with nothing touched; the
// same arguments over the same data folder give the same bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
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

/// A per-process path: CTest runs these tests side by side.
std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "runs_" + std::to_string(::getpid()) + "_" + name;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

// An idle saw dies within a minute: short runs, stepped coarsely, keep the series cheap.
const std::string kIdleSeries = "--headless --autoplay --idle --dt 0.05 --seed 5 --no-wall-clock";

TEST(AutoplayRunsCli, BadValuesExitWithCode2AndTouchNothing) {
    const std::string data = Temp("bad_data");
    fs::remove_all(data);
    const std::string out = Temp("bad_runs.jsonl");
    struct Case {
        std::string args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"--autoplay --runs 0", "--runs"},
        {"--autoplay --runs -3", "--runs"},
        {"--autoplay --runs 2.5", "Could not convert: --runs"},
        {"--autoplay --runs many", "--runs"},
        {"--runs 2", "--runs needs --autoplay"},
        {"--runs-out " + out, "--runs-out needs --autoplay"},
        {"--idle", "--idle needs --autoplay"},
        {"--autoplay --runs 2 --runs-out " + Temp("no_such_folder") + "/runs.jsonl", "--runs-out: cannot write"},
        {"--autoplay --runs-out " + ::testing::TempDir(), "--runs-out: cannot write"},
    };
    for (const Case& c : cases) {
        Result r = RunSawarena("--headless --seconds 1 --data-dir " + data + " " + c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find("sawarena: " + c.says), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_FALSE(fs::exists(data)) << c.args << ": the data folder was made";
        EXPECT_FALSE(fs::exists(out)) << c.args << ": the runs file was made";
    }
}

TEST(AutoplayRunsCli, EachRunIsALineAndTheNextRunPlaysTheNextArena) {
    // A folder that the program has opened once (it picks its install id on the first start)
    // is copied, so both series start from the same stored state.
    const std::string seed_data = Temp("series_seed");
    fs::remove_all(seed_data);
    ASSERT_EQ(RunSawarena("--headless --seconds 0.1 --data-dir " + seed_data).exit_code, 0);
    std::string runs_text[2], summary_text[2];
    for (int i = 0; i < 2; ++i) {
        const std::string data = Temp("series_data" + std::to_string(i));
        fs::remove_all(data);
        fs::copy(seed_data, data, fs::copy_options::recursive);
        const std::string runs = Temp("series" + std::to_string(i) + ".jsonl");
        const std::string summary = Temp("series" + std::to_string(i) + ".json");
        Result r = RunSawarena(kIdleSeries + " --runs 3 --data-dir " + data + " --runs-out " + runs +
                               " --summary-json " + summary);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        runs_text[i] = ReadText(runs);
        summary_text[i] = ReadText(summary);
    }
    EXPECT_EQ(runs_text[0], runs_text[1]) << "the same arguments gave other runs";
    EXPECT_EQ(summary_text[0], summary_text[1]) << "the same arguments gave another summary";

    const std::vector<nlohmann::json> lines = ReadLines(Temp("series0.jsonl"));
    ASSERT_EQ(lines.size(), 3u) << runs_text[0];
    long frames = 0;
    int coins_earned = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& l = lines[i];
        ASSERT_TRUE(l.is_object()) << "line " << i + 1 << " is not JSON";
        EXPECT_EQ(l["run"], i + 1);
        // The result screen's next button moves on one level, one arena, per run.
        EXPECT_EQ(l["level"], i + 1);
        EXPECT_EQ(l["scene"], "Arena" + std::to_string(i + 1));
        EXPECT_EQ(l["ended"], "explosion");
        EXPECT_GT(l["survivalSeconds"].get<double>(), 1.0);
        EXPECT_GT(l["kills"].get<int>(), 0);
        EXPECT_GE(l["sawLevel"].get<int>(), 1);
        // A card at each level-up, but for one that comes in the half second before the explosion.
        EXPECT_LE(l["upgrades"].size(), l["sawLevel"].get<size_t>() - 1);
        EXPECT_GE(l["upgrades"].size() + 1, l["sawLevel"].get<size_t>() - 1);
        EXPECT_GT(l["maxLiveZombies"].get<int>(), 0);
        EXPECT_GT(l["coinsEarned"].get<int>(), 0) << "kills and the seconds survived pay coins";
        coins_earned += l["coinsEarned"].get<int>();
        EXPECT_TRUE(l["simMsPerFrame"].is_null()) << "--no-wall-clock";
        frames += l["frames"].get<long>();
    }
    const nlohmann::json s = nlohmann::json::parse(summary_text[0], nullptr, false);
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["scenes"], nlohmann::json::array({"Startup", "Arena1", "Arena2", "Arena3"}));
    EXPECT_EQ(s["runs"], 3);
    EXPECT_EQ(s["frames"], frames) << "every frame belongs to one run";
    for (const char* field : {"survivalSeconds", "kills", "sawLevel", "upgrades", "maxLiveZombies", "coinsEarned"})
        EXPECT_EQ(s[field], lines.back()[field]) << field << ": the summary reports the last run";
    // Every run's coins were credited: the balance is the starting 30 and what the runs earned.
    EXPECT_EQ(s["coins"], 30 + coins_earned);
}

TEST(AutoplayRunsCli, ARunCutByTheTimeLimitIsWrittenWithItsFiguresSoFar) {
    const std::string data = Temp("cut_data");
    fs::remove_all(data);
    const std::string runs = Temp("cut.jsonl");
    // With the wall clock: the run's frame times are measured.
    Result r = RunSawarena("--headless --autoplay --idle --dt 0.05 --runs 3 --seconds 5 --data-dir " + data +
                           " --runs-out " + runs);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<nlohmann::json> lines = ReadLines(runs);
    ASSERT_EQ(lines.size(), 1u) << "only the run under way when time ran out";
    EXPECT_EQ(lines[0]["run"], 1);
    EXPECT_EQ(lines[0]["ended"], "timeLimit");
    EXPECT_EQ(lines[0]["frames"], 100);
    ASSERT_TRUE(lines[0].contains("survivalSeconds")) << lines[0].dump();
    EXPECT_GT(lines[0]["survivalSeconds"].get<double>(), 0.0);
    EXPECT_LT(lines[0]["survivalSeconds"].get<double>(), 5.0);
    ASSERT_TRUE(lines[0]["simMsPerFrame"].is_object()) << lines[0].dump();
    EXPECT_GT(lines[0]["simMsPerFrame"]["mean"].get<double>(), 0.0);
    // 100 frames: the 99th percentile is the slowest frame, never below the mean.
    EXPECT_GE(lines[0]["simMsPerFrame"]["p99"].get<double>(), lines[0]["simMsPerFrame"]["mean"].get<double>());
}

}  // namespace
