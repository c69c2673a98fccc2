// The analytics queue across a killed writer: a forked child sends design event i through the
// SDK and reports i once the call has returned; the parent kills it with SIGKILL and reads the
// queue back. Every reported event must be there, in order.
#include <gtest/gtest.h>

#include <string>

#include "support/AnalyticsTestSupport.h"
#include "support/KillTest.h"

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
            if (!test::WriteReport(report_fd, i)) status = 4;
        }
    } catch (...) {
        status = 5;
    }
    ::_exit(status);
}

class AnalyticsQueueCrash : public ::testing::TestWithParam<test::KillCase> {};

TEST_P(AnalyticsQueueCrash, EveryReturnedCallSurvivesSigkill) {
    TempDir dir;
    const std::string path = dir.File("analytics.db");
    int last_reported = -1;
    ASSERT_NO_FATAL_FAILURE(test::RunAndKill(
        GetParam(), [&](int report_fd) { SendUntilKilled(path, report_fd); }, last_reported));

    const std::vector<SAnalyticsQueuedEvent> events = ReadQueue(path);
    ASSERT_GE(events.size(), static_cast<size_t>(last_reported) + 2);  // the init event, then 0 .. last
    EXPECT_EQ(analyticstest::WithoutStamps(events[0].Body), R"({"kind":"init"})");
    for (int i = 0; i <= last_reported; ++i)
        ASSERT_EQ(analyticstest::WithoutStamps(events[static_cast<size_t>(i) + 1].Body),
                  R"({"kind":"design","id":")" + IdFor(i) + "\"}")
            << i;
    // At most the call in flight at the kill got in beyond the last report.
    EXPECT_LE(events.size(), static_cast<size_t>(last_reported) + 3);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, AnalyticsQueueCrash,
                         ::testing::Values(test::KillCase{"AfterFirstEvent", 1, 0},
                                           test::KillCase{"MidCommitAfter1ms", 50, 1000},
                                           test::KillCase{"MidCommitAfter20ms", 500, 20000}),
                         [](const ::testing::TestParamInfo<test::KillCase>& info) { return info.param.label; });

}  // namespace
