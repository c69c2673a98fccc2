// The real sawarena program and a collector on 127.0.0.1: a bad collector URL stops the program
// at start with code 2 and leaves the stored events alone; killed mid-upload again and again, the
// program loses no event, and a collector that drops duplicate event ids counts each event once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/AnalyticsTestSupport.h"
#include "support/TestCollector.h"

extern char** environ;

namespace {

using analyticstest::ReadLines;
using analyticstest::ReadQueue;
using analyticstest::TempDir;
using test::CollectedRequest;
using test::CollectorAnswer;
using test::TestCollector;

/// Starts sawarena with `args` (stdout and stderr to `output_file`); its pid, or -1.
pid_t Launch(const std::vector<std::string>& args, const std::string& output_file) {
    std::vector<std::string> all = {SA_SAWARENA_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, SA_SAWARENA_BIN, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// Waits for `pid`; its exit code, or -(signal) when a signal ended it. A program that hangs
/// (a run that never ends) is killed after `limit_sec` of wall time and fails the test.
int Wait(pid_t pid, double limit_sec = 240.0) {
    if (pid < 0) return -1000;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_sec);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1000;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "sawarena (pid " << pid << ") still ran after " << limit_sec << " s: killed";
            return -SIGKILL;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string ReadAll(const std::string& path) {
    std::string out;
    for (const std::string& line : ReadLines(path)) out += line + "\n";
    return out;
}

class AnalyticsUploadProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("no_proxy", "*", 1);  // the child inherits it: loopback only
        ::setenv("NO_PROXY", "*", 1);
    }
    std::vector<std::string> BaseArgs() const {
        return {"--headless", "--data-dir", dir.File("data"), "--log-out", dir.File("log.txt"), "--dt", "0.02"};
    }
    TempDir dir;
};

TEST_F(AnalyticsUploadProgramTest, ABadCollectorUrlExitsWithCode2AndDeletesNothing) {
    // A first run without a collector leaves events queued.
    std::vector<std::string> args = BaseArgs();
    args.insert(args.end(), {"--seconds", "1"});
    ASSERT_EQ(Wait(Launch(args, dir.File("out0.txt"))), 0) << ReadAll(dir.File("out0.txt"));
    const size_t queued = ReadQueue(dir.File("data/analytics.db")).size();
    ASSERT_GT(queued, 0u);

    const struct {
        const char* url;
        const char* says;
    } cases[] = {
        {"http://127.0.0.1:9/my events", "holds a space"},
        {"http://127.0.0.1:9/ev\x01nts", "holds a control character"},
        {"http://127.0.0.1:9/events\r\nX: 1", "holds a control character"},
        {"ftp://127.0.0.1/events", "only http and https"},
        {"http://127.0.0.1:99999/", "bad port"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = dir.File("out" + std::to_string(++n) + ".txt");
        std::vector<std::string> bad = BaseArgs();
        bad.insert(bad.end(), {"--seconds", "1", "--analytics-url", c.url});
        EXPECT_EQ(Wait(Launch(bad, out)), 2) << c.url;
        const std::string said = ReadAll(out);
        EXPECT_NE(said.find("--analytics-url"), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(ReadQueue(dir.File("data/analytics.db")).size(), queued) << c.url;
    }
    std::vector<std::string> missing_ca = BaseArgs();
    missing_ca.insert(missing_ca.end(), {"--analytics-ca", dir.File("none.pem")});
    EXPECT_EQ(Wait(Launch(missing_ca, dir.File("out_ca.txt"))), 2);
}

TEST_F(AnalyticsUploadProgramTest, RealtimeRunsWaitTheBackOffAsAWindowWould) {
    // The collector fails the first upload; the back-off (2 s base, 1 .. 2 s with jitter) runs on
    // the wall clock. Five seconds of frames stepped as fast as they go end long before it;
    // paced with --realtime, the retry happens within the run.
    for (bool realtime : {false, true}) {
        SCOPED_TRACE(realtime ? "--realtime" : "as fast as it goes");
        std::filesystem::remove_all(dir.File("data"));
        TestCollector collector(
            [](const CollectedRequest&, int i) { return CollectorAnswer::Code(i == 0 ? 503 : 200); });
        std::vector<std::string> args = BaseArgs();
        args.insert(args.end(), {"--seconds", "5", "--analytics-url", collector.Url()});
        if (realtime) args.push_back("--realtime");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Wait(Launch(args, dir.File("out.txt"))), 0) << ReadAll(dir.File("out.txt"));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<int> statuses;
        for (const CollectedRequest& r : collector.Requests()) statuses.push_back(r.status);
        if (realtime) {
            EXPECT_GE(took, 4.9);
            EXPECT_EQ(statuses, (std::vector<int>{503, 200}));
        } else {
            ASSERT_FALSE(statuses.empty());
            EXPECT_EQ(statuses[0], 503);
            if (took < 0.9) {
                EXPECT_EQ(statuses.size(), 1u) << "no retry within a run shorter than the back-off";
            }
        }
    }
}

TEST_F(AnalyticsUploadProgramTest, KilledMidUploadAgainAndAgainNothingIsLostOrCountedTwice) {
    // Cycle k % 4: 0, 2 = the program is killed while the collector holds the request
    // unanswered; 1 = the collector takes the batch (answers 200), then the program is killed a
    // few milliseconds later (before or after it removed the batch); 3 = the collector takes the
    // batch but its answer is lost (the connection closes), then the kill: the next run must send
    // those events again, and the collector drops them as duplicates.
    constexpr int kCycles = 8;
    std::atomic<int> cycle{0};
    std::atomic<int> arrived{0};
    std::mutex taken_mutex;
    std::vector<std::string> taken_unanswered;
    TestCollector collector([&](const CollectedRequest& r, int) {
        ++arrived;
        if (cycle == kCycles || cycle % 4 == 1) return CollectorAnswer::Code(200);
        if (cycle % 4 == 3) {
            std::lock_guard<std::mutex> lock(taken_mutex);
            taken_unanswered.push_back(r.body);
            return CollectorAnswer::Close();
        }
        return CollectorAnswer::Stall();
    });
    ASSERT_TRUE(collector.IsListening());
    std::mt19937 random(20261224);
    std::vector<std::string> jsonl_files;

    for (int k = 0; k < kCycles; ++k) {
        cycle = k;
        const int before = arrived;
        const std::string jsonl = dir.File("run" + std::to_string(k) + ".jsonl");
        jsonl_files.push_back(jsonl);
        std::vector<std::string> args = BaseArgs();
        args.insert(args.end(),
                    {"--seconds", "40", "--input", std::string(SA_SOURCE_DIR) + "/content/scripts/demo.jsonl",
                     "--analytics-url", collector.Url(), "--analytics-out", jsonl});
        const pid_t pid = Launch(args, dir.File("out.txt"));
        ASSERT_GT(pid, 0);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (arrived == before && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(arrived, before) << "cycle " << k << ": no upload came\n" << ReadAll(dir.File("log.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random)));
        ::kill(pid, SIGKILL);
        EXPECT_EQ(Wait(pid), -SIGKILL) << "cycle " << k << ": the program ended before the kill";
    }

    // A last run that is not killed drains what the killed ones left.
    cycle = kCycles;
    const std::string last_jsonl = dir.File("last.jsonl");
    jsonl_files.push_back(last_jsonl);
    std::vector<std::string> args = BaseArgs();
    args.insert(args.end(),
                {"--realtime", "--seconds", "2", "--analytics-url", collector.Url(), "--analytics-out", last_jsonl});
    ASSERT_EQ(Wait(Launch(args, dir.File("out.txt"))), 0) << ReadAll(dir.File("out.txt"));

    // Every event a run wrote (a JSON line comes after the event is queued) was taken by the
    // collector or is still queued for the next run; taken twice only with the same id and body.
    std::map<std::string, nlohmann::json> made;
    for (const std::string& file : jsonl_files) {
        for (const std::string& line : ReadLines(file)) {
            nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
            ASSERT_TRUE(e.is_object()) << file << ": " << line;
            EXPECT_TRUE(made.emplace(e["eid"].get<std::string>(), e).second) << "one id for two events: " << line;
        }
    }
    std::map<std::string, nlohmann::json> taken;  // the de-duplicating collector's view
    int duplicates = 0;
    std::vector<std::string> bodies = taken_unanswered;
    for (const CollectedRequest& r : collector.Requests())
        if (r.status == 200) bodies.push_back(r.body);
    for (const std::string& body : bodies) {
        for (const nlohmann::json& e : nlohmann::json::parse(body)) {
            const std::string eid = e["eid"];
            auto [it, fresh] = taken.emplace(eid, e);
            if (!fresh) {
                ++duplicates;
                EXPECT_EQ(it->second, e) << "a resent event must be the same event";
            }
        }
    }
    std::set<std::string> still_queued;
    for (const SAnalyticsQueuedEvent& e : ReadQueue(dir.File("data/analytics.db"))) still_queued.insert(e.EventId);

    int lost = 0;
    for (const auto& [eid, event] : made) {
        const auto it = taken.find(eid);
        if (it != taken.end()) {
            EXPECT_EQ(it->second, event) << eid;
        } else if (!still_queued.count(eid)) {
            ++lost;
            ADD_FAILURE() << "lost: " << event.dump();
        }
    }
    for (const auto& [eid, event] : taken) EXPECT_TRUE(made.count(eid)) << "taken but never made: " << eid;
    EXPECT_EQ(lost, 0);
    EXPECT_GT(taken.size(), 20u) << "the cycles should have moved a fair number of events";
    EXPECT_GT(duplicates, 0) << "the lost answers' events came again";
    RecordProperty("events_made", static_cast<int>(made.size()));
    RecordProperty("duplicates_dropped", duplicates);
    std::printf("kill test: %zu events made, %zu taken, %zu still queued, %d duplicates dropped\n", made.size(),
                taken.size(), still_queued.size(), duplicates);
}

}  // namespace
