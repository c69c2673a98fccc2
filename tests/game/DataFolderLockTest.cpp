// One sawarena per data folder: a second program on a folder in use stops at once with a message
// naming the folder and exit code 3, and writes nothing, neither in the folder nor elsewhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/FolderLock.h"
#include "support/SawarenaProcess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using ProgramRun = testsupport::SawarenaResult;
using testsupport::RunSawarena;

/// Every file under `dir` with its bytes: what "writes nothing" compares.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

class DataFolderLock : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / ("sawarena_lock_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        data_ = (root_ / "data").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    std::string data_;
};

TEST_F(DataFolderLock, ASecondProgramStopsNamingTheFolderAndWritesNothing) {
    // A first run leaves a store behind, then another holder takes the folder.
    ASSERT_EQ(RunSawarena("--headless --seconds 2 --data-dir " + data_).exit_code, 0);
    engine::Result<engine::FolderLock> held = engine::FolderLock::Acquire(data_);
    ASSERT_TRUE(held) << held.Message();
    // The holder's own outputs, which the refused program is also pointed at: none is touched.
    const std::string log = (root_ / "second.log").string();
    const std::string summary = (root_ / "second.json").string();
    const std::string events = (root_ / "second.jsonl").string();
    const std::string runs = (root_ / "runs.jsonl").string();
    for (const std::string& file : {log, summary, events, runs}) std::ofstream(file) << "the holder's line\n";
    const auto before = Snapshot(root_);

    ProgramRun second =
        RunSawarena("--headless --autoplay --seconds 2 --data-dir " + data_ + " --log-out " + log + " --summary-json " +
                    summary + " --analytics-out " + events + " --runs-out " + runs);
    EXPECT_EQ(second.exit_code, 3) << second.output;
    EXPECT_NE(second.output.find("sawarena: the folder " + data_ + " is in use by another program (process " +
                                 std::to_string(::getpid()) + ")"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(Snapshot(root_), before) << "the refused program wrote something";

    held = engine::Result<engine::FolderLock>::Error("released");
    EXPECT_EQ(RunSawarena("--headless --seconds 1 --data-dir " + data_).exit_code, 0) << "the lock outlived its holder";
}

TEST_F(DataFolderLock, TwoRealProgramsOnOneFolderNeverRunTogether) {
    // The first plays far longer than the test waits; the second comes while it runs.
    const std::string bin = SA_SAWARENA_BIN;
    std::vector<std::string> args = {bin, "--headless", "--seconds", "100000", "--dt", "0.5", "--data-dir", data_};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t first = -1;
    ASSERT_EQ(::posix_spawn(&first, bin.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // The lock file names its holder once the first has it.
    const std::string lock_file = data_ + "/.lock";
    const std::string first_pid = std::to_string(first);
    bool locked = false;
    for (int i = 0; i < 500 && !locked; ++i) {
        std::ifstream in(lock_file);
        std::string text;
        std::getline(in, text);
        locked = text == first_pid;
        if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int status = 0;
    const bool first_ended_early = ::waitpid(first, &status, WNOHANG) == first;
    ProgramRun second = RunSawarena("--headless --seconds 1 --data-dir " + data_);
    ::kill(first, SIGKILL);
    if (!first_ended_early) ::waitpid(first, &status, 0);

    ASSERT_TRUE(locked) << "the first program never took the lock";
    ASSERT_FALSE(first_ended_early);
    EXPECT_EQ(second.exit_code, 3) << second.output;
    EXPECT_NE(second.output.find("(process " + first_pid + ")"), std::string::npos) << second.output;
    // Killed, the first leaves no stale lock behind.
    EXPECT_EQ(RunSawarena("--headless --seconds 1 --data-dir " + data_).exit_code, 0);
}

}  // namespace
