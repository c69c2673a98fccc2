// The analytics queue across a killed writer: a forked child sends design event i through the
// SDK and reports i once the call has returned; the parent kills it with SIGKILL and reads the
// queue back. Every reported event must be there, in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/AnalyticsTestSupport.h"

namespace {

using analyticstest::ReadQueue;
using analyticstest::TempDir;

/// Far more than a child can send before it is killed, so every kill lands mid-loop.
constexpr int kMaxEvents = 10'000'000;

std::string IdFor(int i) { return "crash:n_" + std::to_string(i); }

/// The child's whole life; it never returns into the test framework.
[[noreturn]] void SendUntilKilled(const std::string& path, int report_fd) {
    int status = 0;
    try {
        SAnalyticsSdkConfig config;
        config.QueuePath = path;
        // Big enough that nothing is dropped for room during the test.
        config.QueueLimits.MaxEvents = int64_t{1} << 40;
        config.QueueLimits.MaxBytes = int64_t{1} << 40;
        AnalyticsSdk sdk(config);
        sdk.Initialize();
        status = sdk.Queue() ? 0 : 2;
        for (int i = 0; status == 0 && i < kMaxEvents; ++i) {
            sdk.NewDesignEvent(IdFor(i));
            if (::write(report_fd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) status = 4;
        }
    } catch (...) {
        status = 5;
    }
    ::_exit(status);
}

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
    int then_wait_us;  // lets the kill land at an arbitrary point of a commit
};

class AnalyticsQueueCrash : public ::testing::TestWithParam<KillCase> {};

TEST_P(AnalyticsQueueCrash, EveryReturnedCallSurvivesSigkill) {
    TempDir dir;
    const std::string path = dir.File("analytics.db");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        SendUntilKilled(path, fds[1]);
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

    const std::vector<SAnalyticsQueuedEvent> events = ReadQueue(path);
    ASSERT_GE(events.size(), static_cast<size_t>(last_reported) + 2);  // the init event, then 0 .. last
    EXPECT_EQ(events[0].Body, R"({"kind":"init"})");
    for (int i = 0; i <= last_reported; ++i)
        ASSERT_EQ(events[static_cast<size_t>(i) + 1].Body, R"({"kind":"design","id":")" + IdFor(i) + "\"}") << i;
    // At most the call in flight at the kill got in beyond the last report.
    EXPECT_LE(events.size(), static_cast<size_t>(last_reported) + 3);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, AnalyticsQueueCrash,
                         ::testing::Values(KillCase{"AfterFirstEvent", 1, 0}, KillCase{"MidCommitAfter1ms", 50, 1000},
                                           KillCase{"MidCommitAfter20ms", 500, 20000}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.label; });

}  // namespace
