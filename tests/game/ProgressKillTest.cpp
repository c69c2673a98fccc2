// Progress across kills: sawarena plays four levels (a win, a fail skipped, a win that wraps the
// scene list, a win) and is killed at each write of its preference store in turn (strace stops it
// with SIGKILL at the N-th write); a relaunch on what it left must resume at least as far as a
// relaunch after any earlier kill point: no won level replayed, no fall back to level 1, no
// played level uncounted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/SawarenaProcess.h"

namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command, std::string* output = nullptr) {
    testsupport::SawarenaResult r = testsupport::RunShellCommand(command);
    if (output) *output = std::move(r.output);
    return r.exit_code;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Four levels of 12.5 s each: menu play, first touch, the level's end, then on to the next.
std::string Script() {
    std::string lines;
    for (int k = 0; k < 4; ++k) {
        const double t0 = 12.5 * k;
        const bool fail = k == 1;
        auto at = [&](double t) { return "{\"at\":" + std::to_string(t0 + t); };
        lines += at(0.5) + ",\"press\":\"TabToPlayButton\"}\n";
        lines += at(1.0) + ",\"pointer\":\"down\",\"pos\":[0.5,0.4]}\n";
        lines += at(1.2) + ",\"pointer\":\"up\"}\n";
        lines +=
            at(4.0) + (fail ? ",\"key\":\"LeftMeta+LeftShift+Escape\"}\n" : ",\"key\":\"LeftMeta+LeftShift+W\"}\n");
        lines += at(12.0) + (fail ? ",\"press\":\"SkipButton\"}\n" : ",\"press\":\"NextLevelButton\"}\n");
    }
    return lines;
}

/// What a relaunch on a data folder shows: the level it resumes at and the stored counters.
struct Resumed {
    int level = -1;
    int total_unique = -1;
    int loop_count = -1;
    std::string problem;  // why the relaunch cannot be trusted, or ""
};

Resumed Relaunch(const std::string& data, const std::string& work) {
    Resumed r;
    fs::create_directories(work);
    const std::string summary = work + "/summary.json";
    const std::string log = work + "/relaunch.log";
    std::string output;
    const int code = Shell(std::string(SA_SAWARENA_BIN) + " --headless --seconds 0.3 --data-dir " + data +
                               " --summary-json " + summary + " --log-out " + log,
                           &output);
    if (code != 0) {
        r.problem = "relaunch exited with " + std::to_string(code) + ": " + output;
        return r;
    }
    const std::string log_text = ReadText(log);
    if (log_text.find("[error] prefs") != std::string::npos || log_text.find("moved it aside") != std::string::npos) {
        r.problem = "the store did not open cleanly: " + log_text;
    }
    nlohmann::json s = nlohmann::json::parse(ReadText(summary), nullptr, false);
    if (!s.is_object()) {
        r.problem = "no summary";
        return r;
    }
    r.level = s.value("level", -1);
    const nlohmann::json& prefs = s["prefs"];
    r.total_unique = prefs.value("TotalUniqueLevelPlayed", 0);
    r.loop_count = prefs.value("LoopCount", 0);
    return r;
}

TEST(ProgressKill, NoKillAtAnyWriteOfTheStoreLosesProgress) {
    if (Shell("strace -qq -o /dev/null true") != 0) GTEST_SKIP() << "strace cannot trace here (ptrace refused?)";

    const fs::path root = fs::path(::testing::TempDir()) / ("sawarena_progress_kill_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string script = (root / "levels.jsonl").string();
    std::ofstream(script) << Script();
    const std::string play = " --headless --seconds 52 --dt 0.02 --seed 3 --input " + script;
    // LeakSanitizer cannot run under ptrace; the relaunches keep it.
    auto traced = [&](const std::string& data, const std::string& how) {
        return "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -y " + how + " -e trace=pwrite64 -P " + data +
               "/prefs.db -P " + data + "/prefs.db-wal " + SA_SAWARENA_BIN + play + " --data-dir " + data +
               " --log-out " + data + ".log";
    };

    // The uninterrupted run, its writes listed: the kill points are each write that starts a
    // change of the file (a frame of the log, its header, a checkpoint write). The page that
    // follows a frame header adds no kill point: without it the frame is as absent as before.
    const std::string reference = (root / "reference").string();
    ASSERT_EQ(Shell(traced(reference, "-o " + reference + ".trace")), 0);
    std::vector<int> kill_points;
    {
        std::ifstream trace(reference + ".trace");
        const std::regex call(R"(pwrite64\(\d+<([^>]*)>.*, (\d+), \d+\) = -?\d+)");
        int index = 0;
        for (std::string line; std::getline(trace, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, call)) continue;
            ++index;
            const bool wal = m[1].str().ends_with("-wal");
            if (!wal || m[2].str() != "4096") kill_points.push_back(index);
        }
    }
    ASSERT_GT(kill_points.size(), 10u) << "the trace holds too few writes; was the store written at all?";
    const Resumed finished = Relaunch(reference, reference + "-work");
    ASSERT_TRUE(finished.problem.empty()) << finished.problem;
    ASSERT_GE(finished.level, 5) << "the script did not play its four levels";
    ASSERT_EQ(finished.loop_count, 1) << "the script did not wrap the scene list";

    // Every kill point, a few at a time.
    std::vector<Resumed> resumed(kill_points.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w) {
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < kill_points.size();) {
                const std::string data = (root / ("kill" + std::to_string(kill_points[i]))).string();
                const std::string how =
                    "-o /dev/null -e inject=pwrite64:signal=KILL:when=" + std::to_string(kill_points[i]);
                std::string output;
                const int code = Shell(traced(data, how), &output);
                if (code != 128 + SIGKILL && code != 137) {
                    resumed[i].problem = "not killed (exit " + std::to_string(code) + "): " + output;
                    continue;
                }
                resumed[i] = Relaunch(data, data + "-work");
            }
        });
    }
    for (std::thread& t : workers) t.join();

    int lost = 0;
    Resumed best;
    best.level = 0;
    best.total_unique = 0;
    for (size_t i = 0; i < resumed.size(); ++i) {
        const Resumed& r = resumed[i];
        SCOPED_TRACE("killed at write " + std::to_string(kill_points[i]));
        ASSERT_TRUE(r.problem.empty()) << r.problem;
        const bool went_back = r.level < best.level || r.total_unique < best.total_unique;
        lost += went_back;
        EXPECT_FALSE(went_back) << "resumed at level " << r.level << " with " << r.total_unique
                                << " levels played, after an earlier kill had resumed at level " << best.level
                                << " with " << best.total_unique;
        best.level = std::max(best.level, r.level);
        best.total_unique = std::max(best.total_unique, r.total_unique);
        EXPECT_LE(r.level, finished.level);
    }
    EXPECT_EQ(lost, 0) << lost << " of " << kill_points.size() << " kill points lost progress";
    std::printf("[ kill test ] %zu kill points, %d lost progress\n", kill_points.size(), lost);
    fs::remove_all(root);
}

}  // namespace
