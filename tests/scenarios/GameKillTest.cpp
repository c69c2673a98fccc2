// The whole game killed at random moments: the real sawarena program plays levels under an input
// script (win, next, lose, restart, skip) over one data folder, is killed with SIGKILL at a seeded
// random moment, and is launched again, many times. After every kill the preference store and the
// analytics queue pass SQLite's integrity check, the stored progress has not gone backwards and
// is one whole save, and every analytics event the run reported is still queued.
//
// Each kill lands after a seeded random number of the launch's reported analytics events (its own
// progress, not the wall clock). CI runs a few dozen cycles; SA_KILL_CYCLES=5000 runs more,
// SA_KILL_SEED=N picks the moments, SA_KILL_BIN=PATH runs another build of the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// Seconds of unscaled game time one launch plays when nothing kills it (about a dozen levels).
constexpr int kLaunchSeconds = 150;
/// The queue is emptied (as an upload would) past this many events, so long runs stay within the
/// queue's own bounds (4 MiB of bodies: a stamped event is about 300 bytes, and one launch adds up
/// to about 2,000 events), where it would drop the oldest events by design.
constexpr int64_t kDrainAtEvents = 5'000;

/// Wall-clock seconds one launch may take before it counts as hung (a whole launch of the
/// sanitizer build takes a few seconds unloaded).
constexpr int kLaunchLimitSec = 240;

/// The program the cycles run: the Release build's when there is one at least as new as the
/// build under test (the same code, several times faster), else the build under test's own;
/// SA_KILL_BIN names another.
std::string ProgramUnderTest() {
    if (const char* bin = std::getenv("SA_KILL_BIN"); bin && *bin) return bin;
    const fs::path own = SA_SAWARENA_BIN;
    const fs::path release = fs::path(SA_SOURCE_DIR) / "build/release/src/game/sawarena";
    std::error_code ec1, ec2;
    const auto own_time = fs::last_write_time(own, ec1);
    const auto release_time = fs::last_write_time(release, ec2);
    if (!ec1 && !ec2 && release != own && release_time >= own_time) return release.string();
    return own.string();
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

/// Every 30 s from the start of a launch: play and win, next level; play and lose, restart;
/// play and skip. Each launch starts in the main menu, so the same script fits every launch.
std::string PlayScript() {
    struct Step {
        double at;
        const char* event;
    };
    const Step cycle[] = {
        {0.5, R"("press":"TabToPlayButton")"},
        {1.0, R"("pointer":"down","pos":[0.5,0.4])"},
        {1.2, R"("pointer":"up")"},
        {3.0, R"("key":"LeftMeta+LeftShift+W")"},
        {11.0, R"("press":"NextLevelButton")"},
        {12.0, R"("press":"TabToPlayButton")"},
        {12.5, R"("pointer":"down","pos":[0.5,0.4])"},
        {12.7, R"("pointer":"up")"},
        {15.0, R"("key":"LeftMeta+LeftShift+Escape")"},
        {23.0, R"("press":"RestartButton")"},
        {24.0, R"("press":"TabToPlayButton")"},
        {24.5, R"("pointer":"down","pos":[0.5,0.4])"},
        {24.7, R"("pointer":"up")"},
        {27.0, R"("key":"LeftShift+S")"},
    };
    std::ostringstream out;
    for (int start = 0; start + 30 <= kLaunchSeconds; start += 30)
        for (const Step& s : cycle) out << "{\"at\":" << start + s.at << "," << s.event << "}\n";
    return out.str();
}

/// An open SQLite file; the test reads the game's stores directly.
class Db {
public:
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool IsOpen() const { return db_ != nullptr; }
    const std::string& Error() const { return error_; }

    /// Every row of `sql` as texts (NULL as "NULL"); an error becomes one row "error: ...".
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return {{std::string("error: ") + sqlite3_errmsg(db_)}};
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
        }
        if (rc != SQLITE_DONE) rows = {{std::string("error: ") + sqlite3_errmsg(db_)}};
        sqlite3_finalize(stmt);
        return rows;
    }

    /// "ok", or what SQLite's full integrity check found.
    std::string IntegrityCheck() {
        std::string found;
        for (const auto& row : Rows("PRAGMA integrity_check")) found += (found.empty() ? "" : "; ") + row.at(0);
        return found;
    }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

/// The progression keys of the scene list, as stored.
struct Progress {
    int64_t loop = 0;     // "LoopCount": completed passes through the list
    int64_t current = 1;  // "CurrentSceneInd": play-list position, 1 .. regular scenes
    int64_t total = 0;    // "TotalUniqueLevelPlayed": levels moved on from
};

std::ostream& operator<<(std::ostream& out, const Progress& p) {
    return out << "LoopCount " << p.loop << ", CurrentSceneInd " << p.current << ", TotalUniqueLevelPlayed " << p.total;
}

/// The regular scenes of the shipped scene list when it holds nothing but regular scenes with no
/// show-up limit (then each level moved on from advances the position by exactly one), else none.
std::optional<int> PlainRegularSceneCount() {
    std::ifstream in(std::string(SA_SOURCE_DIR) + "/content/scenes/startup.json");
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    std::optional<int> count;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            if (auto it = j.find("SceneConfigEntries"); it != j.end() && it->is_array()) {
                int regular = 0;
                for (const auto& entry : *it) {
                    if (entry.contains("MaxShowupCount") || entry.value("SceneType", "Regular") != "Regular") return;
                    ++regular;
                }
                count = regular - 1;  // position 0 is the start-up scene, never entered again
            }
            for (const auto& [key, value] : j.items()) walk(value);
        } else if (j.is_array()) {
            for (const auto& value : j) walk(value);
        }
    };
    walk(doc);
    return count;
}

class GameKill : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::path(::testing::TempDir()) / ("game_kill_" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        data_ = work_ / "data";
        script_ = work_ / "play.jsonl";
        std::ofstream(script_) << PlayScript();
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(work_);
    }

    /// Starts one launch over the data folder; its analytics lines go to `analytics`.
    pid_t Launch(int cycle, const fs::path& analytics) {
        const std::vector<std::string> args = {bin_,
                                               "--headless",
                                               "--seconds",
                                               std::to_string(kLaunchSeconds),
                                               "--dt",
                                               "0.02",
                                               "--seed",
                                               std::to_string(cycle + 1),
                                               "--data-dir",
                                               data_.string(),
                                               "--input",
                                               script_.string(),
                                               "--analytics-out",
                                               analytics.string(),
                                               "--log-out",
                                               (work_ / "last.log").string()};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string console = (work_ / "last.console").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    /// Waits for a launch to end on its own; one running past the wall-clock limit is killed and
    /// fails the test.
    void RunToEnd(pid_t pid, int& status) {
        ASSERT_GT(pid, 0);
        KillAfterEvents(pid, fs::path(), std::numeric_limits<size_t>::max(), status);
    }

    /// Kills the launch with SIGKILL as soon as `analytics` holds `events` complete lines (0: at
    /// once), or lets it end on its own if it never reports that many; `status` is its wait status.
    /// The moment is the program's own progress, so a slow or loaded machine kills as often.
    void KillAfterEvents(pid_t pid, const fs::path& analytics, size_t events, int& status) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kLaunchLimitSec);
        size_t lines = 0;
        std::streamoff read_to = 0;
        for (;;) {
            if (lines >= events) {
                ::kill(pid, SIGKILL);
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                return;
            }
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            ASSERT_GE(ended, 0);
            if (ended == pid) return;
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                FAIL() << "a launch ran over " << kLaunchLimitSec << " s of wall clock\n" << LastOutput();
            }
            if (!analytics.empty()) {
                std::ifstream in(analytics, std::ios::binary);
                if (in && in.seekg(read_to)) {
                    char buf[65536];
                    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
                        const std::streamsize n = in.gcount();
                        lines += static_cast<size_t>(std::count(buf, buf + n, '\n'));
                        read_to += n;
                        if (n < static_cast<std::streamsize>(sizeof buf)) break;
                    }
                }
            }
            if (lines < events) ::usleep(1000);
        }
    }

    std::string LastOutput() const {
        std::string text;
        for (const char* name : {"last.console", "last.log"}) {
            std::ifstream in(work_ / name);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.size() > 3000) all = "..." + all.substr(all.size() - 3000);
            text += std::string("--- ") + name + "\n" + all + "\n";
        }
        return text;
    }

    /// The complete lines the run wrote: a line cut by the kill was never reported.
    static std::vector<std::string> ReportedEvents(const fs::path& analytics) {
        std::ifstream in(analytics);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(all.substr(start, nl - start));
        return lines;
    }

    /// Checks both stores after a launch ended; updates what the next check compares with.
    void CheckStores(const fs::path& analytics) {
        const bool have_prefs = fs::exists(data_ / "prefs.db");
        // A launch killed before it opened its store leaves none; once there, it stays.
        if (have_prefs) had_prefs_ = true;
        ASSERT_EQ(have_prefs, had_prefs_) << "prefs.db vanished";
        if (have_prefs) {
            Db prefs((data_ / "prefs.db").string());
            ASSERT_TRUE(prefs.IsOpen()) << prefs.Error();
            ASSERT_EQ(prefs.IntegrityCheck(), "ok") << "prefs.db";
            std::map<std::string, int64_t> ints;
            for (const auto& row : prefs.Rows("SELECT key, value FROM prefs WHERE type = 'int'")) {
                ASSERT_EQ(row.size(), 2u) << row.at(0);
                ints[row[0]] = std::stoll(row[1]);
            }
            auto get = [&](const char* key, int64_t fallback) {
                auto it = ints.find(key);
                return it == ints.end() ? fallback : it->second;
            };
            const Progress now{get("LoopCount", 0), get("CurrentSceneInd", 1), get("TotalUniqueLevelPlayed", 0)};
            EXPECT_GE(now.total, last_.total) << "the played-level count went back: " << last_ << " -> " << now;
            EXPECT_TRUE(now.loop > last_.loop || (now.loop == last_.loop && now.current >= last_.current))
                << "the position in the scene list went back: " << last_ << " -> " << now;
            // Each level moved on from adds one to the count and one to the position, together;
            // a save that is only partly on disk breaks the sum for good.
            if (regular_scenes_) {
                EXPECT_EQ(now.total, now.loop * *regular_scenes_ + now.current - 1)
                    << "the stored progress is not one whole save: " << now << " (before this launch: " << last_ << ")";
            }
            last_ = now;
        }

        const bool have_queue = fs::exists(data_ / "analytics.db");
        if (have_queue) had_queue_ = true;
        ASSERT_EQ(have_queue, had_queue_) << "analytics.db vanished";
        std::vector<std::string> reported = ReportedEvents(analytics);
        if (!have_queue) {
            ASSERT_TRUE(reported.empty()) << "events reported without a queue: " << reported.front();
            return;
        }
        Db queue((data_ / "analytics.db").string());
        ASSERT_TRUE(queue.IsOpen()) << queue.Error();
        ASSERT_EQ(queue.IntegrityCheck(), "ok") << "analytics.db";
        // No collector: every event ever reported is still queued. Matched by event id when the
        // reported line carries one, else by its exact body, counting repeats.
        for (std::string& line : reported) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            ASSERT_TRUE(j.is_object()) << "not a JSON line: " << line;
            if (auto eid = j.find("eid"); eid != j.end() && eid->is_string())
                expected_ids_.insert(eid->get<std::string>());
            else ++expected_bodies_[line];
        }
        std::map<std::string, int> bodies;
        std::set<std::string> ids;
        const auto rows = queue.Rows("SELECT eid, body FROM analytics_events");
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 2u) << row.at(0);
            ids.insert(row[0]);
            ++bodies[row[1]];
        }
        for (const std::string& id : expected_ids_)
            EXPECT_TRUE(ids.count(id)) << "reported event " << id << " is not queued";
        for (const auto& [body, count] : expected_bodies_)
            EXPECT_GE(bodies[body], count) << "reported event " << body << " is queued fewer times than reported";
        if (static_cast<int64_t>(rows.size()) > kDrainAtEvents) {
            ASSERT_EQ(queue.Rows("DELETE FROM analytics_events").size(), 0u);
            expected_ids_.clear();
            expected_bodies_.clear();
        }
    }

    fs::path work_, data_, script_;
    const std::string bin_ = ProgramUnderTest();
    const std::optional<int> regular_scenes_ = PlainRegularSceneCount();
    Progress last_;
    bool had_prefs_ = false, had_queue_ = false;
    std::set<std::string> expected_ids_;
    std::map<std::string, int> expected_bodies_;
};

TEST_F(GameKill, ProgressAndReportedEventsSurviveKillsAtRandomMoments) {
    const int cycles = EnvInt("SA_KILL_CYCLES", 30);
    const unsigned seed = static_cast<unsigned>(EnvInt("SA_KILL_SEED", 20261224));
    std::mt19937 random(seed);
    ASSERT_TRUE(regular_scenes_) << "the check of whole saves needs a plain scene list";
    std::printf("[ program  ] %s\n", bin_.c_str());

    // A first launch runs to its end: it must work at all, and the number of events it reports
    // is the scale of the kill moments, counted in the program's own progress.
    int status = 0;
    ASSERT_NO_FATAL_FAILURE(RunToEnd(Launch(0, work_ / "analytics_0.jsonl"), status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << LastOutput();
    const size_t full_run_events = ReportedEvents(work_ / "analytics_0.jsonl").size();
    ASSERT_GT(full_run_events, 100u) << "a whole launch reported too few events to pick kill moments from";
    ASSERT_NO_FATAL_FAILURE(CheckStores(work_ / "analytics_0.jsonl"));
    ASSERT_GT(last_.total, 0) << "the script moved on from no level";

    int killed = 0, ran = 0;
    for (int cycle = 1; cycle <= cycles && !HasFailure(); ++cycle, ++ran) {
        SCOPED_TRACE("cycle " + std::to_string(cycle) + " of SA_KILL_SEED=" + std::to_string(seed));
        // Removed first: a launch killed before it opened the file must not leave old lines there.
        const fs::path analytics = work_ / "analytics.jsonl";
        fs::remove(analytics);
        // Mostly within the run; now and then after it, so a launch may also end on its own.
        std::uniform_int_distribution<size_t> moment(0, full_run_events + full_run_events / 10);
        const size_t kill_after_events = moment(random);
        const pid_t pid = Launch(cycle, analytics);
        ASSERT_GT(pid, 0);
        ASSERT_NO_FATAL_FAILURE(KillAfterEvents(pid, analytics, kill_after_events, status));
        if (WIFSIGNALED(status)) {
            ASSERT_EQ(WTERMSIG(status), SIGKILL) << LastOutput();
            ++killed;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "a launch after a kill failed with status " << WEXITSTATUS(status) << "\n"
                << LastOutput();
        }
        ASSERT_NO_FATAL_FAILURE(CheckStores(analytics));
    }
    if (!HasFailure()) {
        EXPECT_GT(killed, cycles / 4) << "too few launches were killed: the kill moments miss the runs";
    }
    std::printf("[ killed   ] %d of %d launches (seed %u); progress now %lld levels, LoopCount %lld\n", killed, ran,
                seed, static_cast<long long>(last_.total), static_cast<long long>(last_.loop));
}

}  // namespace
