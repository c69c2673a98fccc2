// The analytics queue's stored rows as it reads them back: rows the SDK could not have written are
// dropped alone with an error line, positions out of range are renumbered, and every file moved
// aside is logged and kept under a name of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/context/Context.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "support/AnalyticsTestSupport.h"

namespace {

using analyticstest::TempDir;

/// Runs SQL on the file through a connection of its own, as another program would.
void RawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

/// A queue table as a tool or an older build might have left it: same columns, no NOT NULL.
constexpr const char* kLooseTable =
    "CREATE TABLE analytics_events(seq INTEGER PRIMARY KEY, cls INTEGER, eid TEXT, body TEXT, bytes INTEGER);";

class AnalyticsQueueRows : public ::testing::Test {
protected:
    void SetUp() override { log_.AddSink(&sink_); }

    std::unique_ptr<AnalyticsQueue> Open() {
        engine::Result<std::unique_ptr<AnalyticsQueue>> q = AnalyticsQueue::Open(path_, {}, log_);
        EXPECT_TRUE(q) << q.Message();
        return q ? std::move(q).Value() : nullptr;
    }
    std::vector<SAnalyticsQueuedEvent> Peek(AnalyticsQueue& q, int32_t max_events = 100) {
        std::vector<SAnalyticsQueuedEvent> events;
        engine::Status peeked = q.PeekOldest(max_events, 1 << 20, events);
        EXPECT_TRUE(peeked) << peeked.Message();
        return events;
    }
    static std::vector<std::string> Ids(const std::vector<SAnalyticsQueuedEvent>& events) {
        std::vector<std::string> ids;
        for (const auto& e : events) ids.push_back(e.EventId);
        return ids;
    }

    TempDir dir_;
    std::string path_ = dir_.File("analytics.db");
    engine::Log log_;
    engine::CaptureLogSink sink_;
};

TEST_F(AnalyticsQueueRows, EachBadStoredRowIsDroppedAloneWithAnErrorLine) {
    // The good events around the bad ones must still go out, in order, and the bad ones never again.
    struct Row {
        const char* eid_sql;
        const char* body_sql;
        const char* why;  // "" for a good row
    };
    const std::vector<Row> rows = {
        {"'good-1'", R"('{"kind":"init"}')", ""},
        {"'null-body'", "NULL", "its body is empty"},
        {"'empty-body'", "''", "its body is empty"},
        {"'cut-body'", R"('{"kind":"design","id":')", "its body is not a JSON object"},
        {"'array-body'", "'[1,2]'", "its body is not a JSON object"},
        {"'spaced-body'", R"(' {"kind":"x"}')", "its body is not a JSON object"},
        {"'number-body'", "12", "its body is not a JSON object"},
        {"NULL", R"('{"kind":"y"}')", "it has no event id"},
        {"''", R"('{"kind":"z"}')", "it has no event id"},
        {"'good-2'", R"('{"kind":"design","id":"a:b"}')", ""},
    };
    std::string sql = kLooseTable;
    for (size_t i = 0; i < rows.size(); ++i) {
        sql += "INSERT INTO analytics_events VALUES(" + std::to_string(i + 1) + ", 0, " + rows[i].eid_sql + ", " +
               rows[i].body_sql + ", 10);";
    }
    RawExec(path_, sql);

    auto q = Open();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Count(), static_cast<int64_t>(rows.size()));
    // Asked for two, it gets the two good ones, past every bad one between them.
    const std::vector<SAnalyticsQueuedEvent> batch = Peek(*q, 2);
    EXPECT_EQ(Ids(batch), (std::vector<std::string>{"good-1", "good-2"}));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (*rows[i].why == '\0') continue;
        const std::string line = "at position " + std::to_string(i + 1);
        EXPECT_EQ(sink_.Count(line), 1) << rows[i].eid_sql << " " << rows[i].body_sql;
        const std::string eid = rows[i].eid_sql;
        const std::string named = eid.size() > 2 && eid[0] == '\'' ? " (id " + eid + ")" : std::string();
        EXPECT_TRUE(sink_.ContainsError(line + named + ": " + rows[i].why))
            << rows[i].eid_sql << " " << rows[i].body_sql;
    }
    EXPECT_EQ(q->Count(), 2);

    // Gone from the file: a later launch reads the good ones without a word.
    q.reset();
    sink_.Clear();
    q = Open();
    EXPECT_EQ(Ids(Peek(*q)), (std::vector<std::string>{"good-1", "good-2"}));
    EXPECT_TRUE(sink_.Entries().empty());
}

TEST_F(AnalyticsQueueRows, PositionsOutOfRangeAreRenumberedInOrderAndAppendsGoOn) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    RawExec(path_, std::string(kLooseTable) +
                       "INSERT INTO analytics_events VALUES(-7, 2, 'first', '{\"n\":1}', 12);"
                       "INSERT INTO analytics_events VALUES(5, 2, 'second', '{\"n\":2}', 13);"
                       "INSERT INTO analytics_events VALUES(" +
                       std::to_string(max) + ", 2, 'third', '{\"n\":3}', 12);");
    auto q = Open();
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(sink_.ContainsError("renumbered 3 events"))
        << (sink_.Entries().empty() ? "" : sink_.Entries()[0].message);
    ASSERT_TRUE(q->Append(EAnalyticsEventClass::Design, "fourth", R"({"n":4})"));
    ASSERT_TRUE(q->Append(EAnalyticsEventClass::Design, "fifth", R"({"n":5})"));
    const std::vector<SAnalyticsQueuedEvent> events = Peek(*q);
    EXPECT_EQ(Ids(events), (std::vector<std::string>{"first", "second", "third", "fourth", "fifth"}));
    std::vector<int64_t> seqs;
    for (const auto& e : events) seqs.push_back(e.Seq);
    EXPECT_EQ(seqs, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    // Sent and removed by range as the SDK does, the queue keeps working.
    ASSERT_TRUE(q->RemoveRange(events.front().Seq, events.back().Seq));
    EXPECT_EQ(q->Count(), 0);
}

TEST_F(AnalyticsQueueRows, EveryMoveAsideIsLoggedAndKeptUnderItsOwnName) {
    // Twice in a row, within one second: two files kept, two error lines.
    for (int round = 0; round < 2; ++round) {
        std::ofstream(path_, std::ios::binary) << "damaged queue " << round << std::string(4096, 'x');
        auto q = Open();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Count(), 0);
    }
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        kept += entry.path().filename().string().rfind("analytics.db.corrupt-", 0) == 0;
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(sink_.Count("analytics queue: cannot use " + path_ + " (file is not a database); moved it aside to"), 2);

    // Through the earlier form, the line goes to the engine context's log.
    std::ofstream(path_, std::ios::binary) << std::string(4096, 'y');
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::CaptureLogSink context_sink;
    ctx.log.AddSink(&context_sink);
    std::string error;
    EXPECT_NE(AnalyticsQueue::Open(path_, {}, error), nullptr) << error;
    EXPECT_TRUE(context_sink.ContainsError("moved it aside to"));
    ctx.log.RemoveSink(&context_sink);
}

TEST_F(AnalyticsQueueRows, AQueueThatCannotBeOpenedIsLeftWhereItIs) {
    std::filesystem::create_directories(path_ + "/inside");
    engine::Result<std::unique_ptr<AnalyticsQueue>> q = AnalyticsQueue::Open(path_, {}, log_);
    ASSERT_FALSE(q);
    EXPECT_NE(q.Message().find(path_), std::string::npos) << q.Message();
    EXPECT_TRUE(std::filesystem::is_directory(path_ + "/inside"));
    EXPECT_EQ(sink_.Count("moved"), 0);

    // The run can still queue, in memory.
    engine::Result<std::unique_ptr<AnalyticsQueue>> memory = AnalyticsQueue::OpenInMemory({}, log_);
    ASSERT_TRUE(memory) << memory.Message();
    ASSERT_TRUE(memory.Value()->Append(EAnalyticsEventClass::Other, "m-1", R"({"kind":"init"})"));
    EXPECT_EQ(Ids(Peek(*memory.Value())), std::vector<std::string>{"m-1"});
}

}  // namespace

namespace {

// The preference store and the queue used to disagree on which open errors blame the file; both
// now open through engine/db. The same damage must give the same verdict to both.
TEST(StoreFileRule, TheQueueAndThePreferenceStoreJudgeEveryFileAlike) {
    struct Case {
        const char* label;
        /// damages or blocks the store at `path`; `table` is the store's own table name
        void (*arrange)(const std::string& path, const std::string& table);
        bool moved_aside;  // the file's fault: kept aside, and a fresh store opens
    };
    const Case cases[] = {
        {"text that is no database",
         [](const std::string& path, const std::string&) { std::ofstream(path) << std::string(5000, 't'); }, true},
        {"another program's table of the same name",
         [](const std::string& path, const std::string& table) { RawExec(path, "CREATE TABLE " + table + "(x);"); },
         true},
        {"a folder in its place",
         [](const std::string& path, const std::string&) { std::filesystem::create_directories(path + "/x"); }, false},
        {"a link into a missing folder",
         [](const std::string& path, const std::string&) { std::filesystem::create_symlink(path + ".gone/db", path); },
         false},
    };
    struct Store {
        const char* name;
        const char* table;
        /// opens the store at `path`: true when a store was had
        bool (*open)(const std::string& path, engine::Log& log);
    };
    const Store stores[] = {
        {"prefs", "prefs",
         [](const std::string& path, engine::Log& log) { return engine::OpenSqlitePrefStore(path, log).IsOk(); }},
        {"analytics queue", "analytics_events",
         [](const std::string& path, engine::Log& log) { return AnalyticsQueue::Open(path, {}, log).IsOk(); }},
    };
    for (const Store& store : stores) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(store.name) + ": " + c.label);
            TempDir dir;
            const std::string path = dir.File("store.db");
            c.arrange(path, store.table);
            engine::Log log;
            engine::CaptureLogSink sink;
            log.AddSink(&sink);
            EXPECT_EQ(store.open(path, log), c.moved_aside);
            bool aside = false;
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
                aside |= entry.path().filename().string().rfind("store.db.corrupt-", 0) == 0;
            EXPECT_EQ(aside, c.moved_aside);
            EXPECT_EQ(sink.Count("moved it aside"), c.moved_aside ? 1 : 0);
        }
    }
}

}  // namespace
