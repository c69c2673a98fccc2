// Flushes to disk before the first frame: each fdatasync costs a phone's flash 5 to 20 ms, so a
// launch may make at most a few before the player sees anything. The real program runs under
// strace (a first launch on an empty data folder, then two later ones on what it left); the
// flushes are counted up to the log line of its first frame. Those the program makes on its way
// out (the stores' checkpoints, which make their last changes survive a power cut) must remain.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/SawarenaProcess.h"

namespace {

namespace fs = std::filesystem;

/// The most flushes a launch may make before its first frame.
constexpr int kMostSyncsBeforeFirstFrame = 4;

struct Launch {
    bool first_frame_seen = false;
    int syncs_before_first_frame = 0;
    int syncs_after_first_frame = 0;
    bool store_flushed_after = false;  // an fdatasync of prefs.db after the first frame
    bool queue_flushed_after = false;  // an fdatasync of analytics.db after the first frame
    std::string output;
};

Launch TracedLaunch(const std::string& data, const std::string& trace) {
    const std::string log = data + ".log";
    // LeakSanitizer cannot run under ptrace. -y names each call's file, so the log line that
    // marks the first frame is told apart from other writes.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -y -s 64 -e trace=fdatasync,fsync,write -o " + trace + " " +
        SA_SAWARENA_BIN + " --headless --seconds 0.1 --data-dir " + data + " --log-out " + log;
    testsupport::SawarenaResult r = testsupport::RunShellCommand(command);
    Launch launch;
    launch.output = r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::ifstream in(trace);
    const std::regex sync(R"((fdatasync|fsync)\(\d+<([^>]*)>\))");
    for (std::string line; std::getline(in, line);) {
        if (line.find("write(") != std::string::npos && line.find(log + ">") != std::string::npos &&
            line.find("first frame after") != std::string::npos) {
            launch.first_frame_seen = true;
            continue;
        }
        std::smatch m;
        if (!std::regex_search(line, m, sync)) continue;
        if (!launch.first_frame_seen) {
            ++launch.syncs_before_first_frame;
            continue;
        }
        ++launch.syncs_after_first_frame;
        launch.store_flushed_after |= m[2].str() == data + "/prefs.db";
        launch.queue_flushed_after |= m[2].str() == data + "/analytics.db";
    }
    return launch;
}

TEST(StartupSync, FirstAndLaterLaunchesFlushAtMostFourTimesBeforeTheFirstFrame) {
    if (testsupport::RunShellCommand("strace -qq -o /dev/null true").exit_code != 0)
        GTEST_SKIP() << "strace is missing or cannot trace here (ptrace refused?): the flushes cannot be counted";

    const fs::path root = fs::path(::testing::TempDir()) / ("sawarena_startup_sync_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string data = (root / "data").string();

    for (const char* which : {"first", "second", "third"}) {
        SCOPED_TRACE(which);
        const Launch launch = TracedLaunch(data, (root / (std::string(which) + "-launch.trace")).string());
        ASSERT_TRUE(launch.first_frame_seen) << "no 'first frame after' line in the log\n" << launch.output;
        EXPECT_LE(launch.syncs_before_first_frame, kMostSyncsBeforeFirstFrame);
        EXPECT_TRUE(launch.store_flushed_after) << "the preference store was not flushed on the way out";
        EXPECT_TRUE(launch.queue_flushed_after) << "the analytics queue was not flushed on the way out";
        std::printf("[ startup  ] %s launch: %d flushes before the first frame, %d after\n", which,
                    launch.syncs_before_first_frame, launch.syncs_after_first_frame);
    }

    // What the launches stored is there for the next: the install is counted in sessions.
    const testsupport::SawarenaResult last = testsupport::RunSawarena(
        "--headless --seconds 0.1 --data-dir " + data + " --summary-json " + (root / "summary.json").string());
    ASSERT_EQ(last.exit_code, 0) << last.output;
    std::ifstream summary(root / "summary.json");
    const std::string text((std::istreambuf_iterator<char>(summary)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"AnalyticsSessionNumber\": 4"), std::string::npos) << text;
    fs::remove_all(root);
}

}  // namespace
