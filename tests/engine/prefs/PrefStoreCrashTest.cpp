// A writer killed mid-loop loses nothing it was told was stored: a forked child writes key i -> i
// and reports each i after its setter returns; the parent kills it with SIGKILL and reopens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "PrefTestSupport.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

namespace engine {
namespace {

/// Far more than a child can write before it is killed, so every kill lands mid-loop.
constexpr int kMaxWrites = 10'000'000;

std::string KeyFor(int i) { return "key " + std::to_string(i); }

/// The child's whole life; it never returns into the test framework.
[[noreturn]] void WriteUntilKilled(const std::string& path, int report_fd) {
    int status = 0;
    try {
        Log log;
        std::unique_ptr<PrefStore> store = OpenSqlitePrefStore(path, log);
        status = store ? 0 : 2;
        for (int i = 0; store && i < kMaxWrites; ++i) {
            if (!store->SetInt(KeyFor(i), i) || !store->SetInt("last", i)) {
                status = 3;
                break;
            }
            if (::write(report_fd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) {
                status = 4;
                break;
            }
        }
    } catch (...) {
        status = 5;
    }
    ::_exit(status);
}

/// Reads one reported index; false at end of stream.
bool ReadReport(int fd, int& index) {
    char* out = reinterpret_cast<char*>(&index);
    std::size_t got = 0;
    while (got < sizeof index) {
        ssize_t n = ::read(fd, out + got, sizeof index - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

struct KillCase {
    const char* label;
    int reports_before_kill;
    int then_wait_us;  // lets the kill land at an arbitrary point of a write
};

class PrefStoreCrash : public ::testing::TestWithParam<KillCase> {};

TEST_P(PrefStoreCrash, EveryReportedWriteSurvivesSigkill) {
    test::TempDir dir;
    const std::string path = dir.File("prefs.db");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        WriteUntilKilled(path, fds[1]);
    }
    ::close(fds[1]);

    int last_reported = -1;
    int index = 0;
    while (last_reported + 1 < GetParam().reports_before_kill && ReadReport(fds[0], index)) last_reported = index;
    if (GetParam().then_wait_us > 0) ::usleep(static_cast<useconds_t>(GetParam().then_wait_us));
    ::kill(child, SIGKILL);
    while (ReadReport(fds[0], index)) last_reported = index;  // reports already in the pipe
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended on its own with status " << WEXITSTATUS(status);
    ASSERT_GE(last_reported, GetParam().reports_before_kill - 1);

    Log log;
    CaptureLogSink sink;
    log.AddSink(&sink);
    std::unique_ptr<PrefStore> store = OpenSqlitePrefStore(path, log);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(sink.Entries().empty()) << sink.Entries().front().message;
    for (int i = 0; i <= last_reported; ++i) ASSERT_EQ(store->GetInt(KeyFor(i), -1), i) << KeyFor(i);
    // At most the write in flight at the kill got in beyond the last report.
    EXPECT_FALSE(store->HasKey(KeyFor(last_reported + 2)));
    const int last = store->GetInt("last", -1);
    EXPECT_TRUE(last == last_reported || last == last_reported + 1) << last;
    EXPECT_TRUE(store->SetInt("after crash", 1));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, PrefStoreCrash,
                         ::testing::Values(KillCase{"AfterFirstWrite", 1, 0}, KillCase{"After50Writes", 50, 0},
                                           KillCase{"MidWriteSoonAfterStart", 20, 300},
                                           KillCase{"MidWriteAfter2ms", 200, 2000},
                                           KillCase{"MidWriteAfter30ms", 1000, 30000}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.label; });

}  // namespace
}  // namespace engine
