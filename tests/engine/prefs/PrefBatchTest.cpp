// Batches of the preference store: stored whole or not at all, on both backends, when a write
// fails (a full disk) and when the writer is killed in the middle of one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "PrefTestSupport.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "support/KillTest.h"

namespace engine {
namespace {

// Checks that a PrefBatch is stored as a unit, first in normal use on the memory and SQLite
// stores, then on SQLite under failure. The parameterised tests write inside batches, reopen the
// store and read back what was kept. The failure tests fork a child that writes, either under a
// file size limit or until it is killed, and the parent then opens the same file to judge what
// survived. All the keys of a batch get the same value, so a batch kept in part shows up as keys
// that disagree.
class PrefBatchBehaviour : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { Open(); }
    void Open() {
        store_ = GetParam() ? test::OpenOrNull(dir_.File("prefs.db"), log_) : MakeMemoryPrefStore();
        ASSERT_NE(store_, nullptr);
    }
    void Reopen() {
        // The memory store has nothing on disk to come back from, so it is kept as it is and the
        // checks after a reopen read the same object.
        if (!GetParam()) return;
        // The old store is closed before the file is opened again, so what is read next comes from
        // the file and not from the old cache.
        store_.reset();
        Open();
    }

    // Declared first and so destroyed last: the store closes while its directory and log still
    // exist.
    test::TempDir dir_;
    Log log_;
    std::unique_ptr<PrefStore> store_;
};

TEST_P(PrefBatchBehaviour, NestedBatchesCommitOnceAtTheOutermostEndAndReadsSeeTheirChanges) {
    ASSERT_TRUE(store_->SetInt("gone", 1));
    {
        PrefBatch outer(*store_);
        ASSERT_TRUE(store_->SetInt("CurrentSceneInd", 3));
        {
            PrefBatch inner(*store_);
            ASSERT_TRUE(store_->SetString("name", "Ana"));
            ASSERT_TRUE(store_->DeleteKey("gone"));
            // The inner batch reports success, yet the outer one is still open, and the SetFloat
            // below must join it.
            EXPECT_TRUE(inner.Commit());
        }
        ASSERT_TRUE(store_->SetFloat("volume", 0.5f));
        EXPECT_EQ(store_->GetInt("CurrentSceneInd"), 3);
        EXPECT_EQ(store_->GetString("name"), "Ana");
        EXPECT_FALSE(store_->HasKey("gone"));
        EXPECT_TRUE(outer.Commit());
    }
    Reopen();
    EXPECT_EQ(store_->GetInt("CurrentSceneInd"), 3);
    EXPECT_EQ(store_->GetString("name"), "Ana");
    EXPECT_EQ(store_->GetFloat("volume"), 0.5f);
    EXPECT_FALSE(store_->HasKey("gone"));
    // The store goes back to one commit per change.
    ASSERT_TRUE(store_->SetInt("after", 1));
    Reopen();
    EXPECT_EQ(store_->GetInt("after"), 1);
}

TEST_P(PrefBatchBehaviour, ADeleteAllInsideABatchIsStoredWithTheRest) {
    ASSERT_TRUE(store_->SetInt("old", 1));
    {
        // Commit is not called here; the end of the scope has to store the batch.
        PrefBatch batch(*store_);
        ASSERT_TRUE(store_->DeleteAll());
        ASSERT_TRUE(store_->SetInt("new", 2));
    }
    Reopen();
    EXPECT_FALSE(store_->HasKey("old"));
    EXPECT_EQ(store_->GetInt("new"), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrefBatchBehaviour, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sqlite" : "Memory"; });

/// Every key the test writes, with a value; all equal in a store that kept whole batches.
std::vector<std::string> ProgressKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 18; ++i) keys.push_back("progress " + std::to_string(i));
    return keys;
}

TEST(PrefBatchSqlite, ABatchThatCannotBeWrittenLeavesTheFileAndTheCacheAsBefore) {
    test::TempDir dir;
    const std::string path = dir.File("prefs.db");
    {
        Log log;
        // The block closes this store before the fork, because an SQLite connection must not be
        // carried into a child process.
        auto store = test::OpenOrNull(path, log);
        ASSERT_NE(store, nullptr);
        for (const std::string& key : ProgressKeys()) ASSERT_TRUE(store->SetInt(key, 1));
        ASSERT_TRUE(store->SetString("keep", "me"));
    }
    // The child's files cannot grow, as on a full disk; it reports what its cache held after.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Log log;
        CaptureLogSink sink;
        log.AddSink(&sink);
        auto store = test::OpenOrNull(path, log);
        // The child leaves through _exit, which skips the test framework's exit handlers, and
        // tells the parent what went wrong by its exit code.
        if (!store) ::_exit(2);
        ::signal(SIGXFSZ, SIG_IGN);
        // Set after the store is open, so only the batch meets the limit. With SIGXFSZ ignored, a
        // write over the limit returns an error instead of killing the child.
        rlimit limit{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PrefBatch batch(*store);
        for (const std::string& key : ProgressKeys()) (void)store->SetInt(key, 2);
        (void)store->SetString("big", std::string(64 * 1024, 'x'));  // more than the WAL holds now
        (void)store->DeleteKey("keep");
        if (batch.Commit()) ::_exit(3);
        // The failed commit must also undo the cached values: each key reads 1 again, not the 2
        // set in the batch.
        for (const std::string& key : ProgressKeys()) {
            if (store->GetInt(key) != 1) ::_exit(4);
        }
        if (store->HasKey("big") || store->GetString("keep") != "me") ::_exit(5);
        if (!sink.ContainsError("prefs: ")) ::_exit(6);
        store.release();  // its final sync would only fail again; the child ends here
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked first because the exit status means nothing if a signal ended the child.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: committed on a full disk, 4/5: the cache kept part of the batch, "
                                         "6: no error line";

    Log log;
    CaptureLogSink sink;
    log.AddSink(&sink);
    auto store = test::OpenOrNull(path, log);
    ASSERT_NE(store, nullptr);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(sink.Entries().empty()) << sink.Entries().front().message;
    for (const std::string& key : ProgressKeys()) EXPECT_EQ(store->GetInt(key), 1) << key;
    EXPECT_FALSE(store->HasKey("big"));
    EXPECT_EQ(store->GetString("keep"), "me");
}

/// The child's whole life: batch i stores i under every key, then reports i.
[[noreturn]] void SaveBatchesUntilKilled(const std::string& path, int report_fd) {
    Log log;
    auto store = test::OpenOrNull(path, log);
    if (!store) ::_exit(2);
    const std::vector<std::string> keys = ProgressKeys();
    // The bound is only a backstop: if the kill never came, the child would end with code 6
    // instead of running forever.
    for (int i = 0; i < 10'000'000; ++i) {
        PrefBatch batch(*store);
        for (const std::string& key : keys) {
            if (!store->SetInt(key, i)) ::_exit(3);
        }
        if (!batch.Commit()) ::_exit(4);
        // Reported only after Commit succeeded, so any number the parent has read must be in the
        // file.
        if (!::test::WriteReport(report_fd, i)) ::_exit(5);
    }
    ::_exit(6);
}

class PrefBatchKill : public ::testing::TestWithParam<::test::KillCase> {};

TEST_P(PrefBatchKill, AKilledWriterLeavesWholeBatchesOnly) {
    test::TempDir dir;
    const std::string path = dir.File("prefs.db");
    int last_reported = -1;
    // A fatal failure inside RunAndKill would return only from that helper; this wrapper ends the
    // test too.
    ASSERT_NO_FATAL_FAILURE(::test::RunAndKill(
        GetParam(), [&](int report_fd) { SaveBatchesUntilKilled(path, report_fd); }, last_reported));

    Log log;
    auto store = test::OpenOrNull(path, log);
    ASSERT_NE(store, nullptr);
    const std::vector<std::string> keys = ProgressKeys();
    // The default of -1 matches the starting value of last_reported, so a file without any batch
    // reads as batch -1.
    const int first = store->GetInt(keys[0], -1);
    EXPECT_GE(first, last_reported) << "a reported batch was lost";
    // The kill can fall between a commit and its report. If 7 was the last report, the file may
    // hold 7 or 8, but not 9, since batch 9 starts only after 8 is reported.
    EXPECT_LE(first, last_reported + 1);
    for (const std::string& key : keys) EXPECT_EQ(store->GetInt(key, -1), first) << key << ": a batch was kept in part";
}

INSTANTIATE_TEST_SUITE_P(KillPoints, PrefBatchKill,
                         ::testing::Values(::test::KillCase{"AfterFirstBatch", 1, 0},
                                           ::test::KillCase{"MidBatchSoonAfterStart", 5, 300},
                                           ::test::KillCase{"MidBatchAfter2ms", 50, 2000},
                                           ::test::KillCase{"MidBatchAfter20ms", 200, 20000}),
                         [](const ::testing::TestParamInfo<::test::KillCase>& info) { return info.param.label; });

}  // namespace
}  // namespace engine
