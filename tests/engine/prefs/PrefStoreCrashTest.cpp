// A writer killed mid-loop loses nothing it was told was stored: a forked child writes key i -> i
// and reports each i after its setter returns; the parent kills it with SIGKILL and reopens.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PrefTestSupport.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "support/KillTest.h"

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
        std::unique_ptr<PrefStore> store = test::OpenOrNull(path, log);
        status = store ? 0 : 2;
        for (int i = 0; store && i < kMaxWrites; ++i) {
            if (!store->SetInt(KeyFor(i), i) || !store->SetInt("last", i)) {
                status = 3;
                break;
            }
            if (!::test::WriteReport(report_fd, i)) {
                status = 4;
                break;
            }
        }
    } catch (...) {
        status = 5;
    }
    ::_exit(status);
}

class PrefStoreCrash : public ::testing::TestWithParam<::test::KillCase> {};

TEST_P(PrefStoreCrash, EveryReportedWriteSurvivesSigkill) {
    test::TempDir dir;
    const std::string path = dir.File("prefs.db");
    int last_reported = -1;
    ASSERT_NO_FATAL_FAILURE(::test::RunAndKill(
        GetParam(), [&](int report_fd) { WriteUntilKilled(path, report_fd); }, last_reported));

    Log log;
    CaptureLogSink sink;
    log.AddSink(&sink);
    std::unique_ptr<PrefStore> store = test::OpenOrNull(path, log);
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
                         ::testing::Values(::test::KillCase{"AfterFirstWrite", 1, 0},
                                           ::test::KillCase{"After50Writes", 50, 0},
                                           ::test::KillCase{"MidWriteSoonAfterStart", 20, 300},
                                           ::test::KillCase{"MidWriteAfter2ms", 200, 2000},
                                           ::test::KillCase{"MidWriteAfter30ms", 1000, 30000}),
                         [](const ::testing::TestParamInfo<::test::KillCase>& info) { return info.param.label; });

}  // namespace
}  // namespace engine
