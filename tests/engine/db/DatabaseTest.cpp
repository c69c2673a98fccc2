// engine::db from outside: damaged files moved aside under names that never meet, every
// move-aside logged, statements, and the JSON check of stored text.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/db/Database.h"
#include "engine/db/JsonCheck.h"
#include "engine/prefs/PrefTestSupport.h"

namespace engine::db {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// are on file before the caller goes on.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that cannot be opened reads as an empty string; the move-aside test relies on this to
// notice a missing -wal.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> NamesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // With a start position of 0, rfind tries only the beginning of the name, which makes this
        // a prefix test.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

OpenOptions Options() {
    OpenOptions options;
    options.subsystem = "test store";
    // The primary key on k is what makes the repeated insert in the statement test fail with a
    // UNIQUE error.
    options.schema_sql = "CREATE TABLE IF NOT EXISTS t(k TEXT PRIMARY KEY, v INTEGER)";
    return options;
}

TEST(DatabaseMoveAside, DamagedFilesMetWithinOneSecondEachKeepTheirOwnName) {
    // Three damaged stores in a row, each with its companions: nothing overwrites an earlier one.
    test::TempDir dir;
    const std::string path = dir.File("q.db");
    Log log;
    CaptureLogSink sink;
    log.AddSink(&sink);
    std::set<std::string> originals;
    for (int round = 0; round < 3; ++round) {
        // The round number makes each content distinct, so a store that overwrote an earlier one
        // would show up as a missing entry in the set compared below.
        const std::string garbage = "damaged store number " + std::to_string(round) + std::string(4096, 'x');
        WriteFile(path, garbage);
        WriteFile(path + "-wal", "wal " + std::to_string(round));
        originals.insert(garbage);
        // The database lives only for this round: it is closed at the end of the loop body, before
        // the next round writes garbage over the same path.
        Result<Database> db = Database::Open(path, Options(), log);
        ASSERT_TRUE(db) << db.Message();
    }
    std::set<std::string> kept;
    for (const std::string& name : NamesStartingWith(dir.Path(), "q.db.corrupt-")) {
        // Companions keep their suffix behind the new name, so they match the prefix as well; they
        // are skipped here and read through their main file's name instead.
        if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
        kept.insert(ReadFile(dir.File(name)));
        const std::string wal = ReadFile(dir.File(name + "-wal"));
        EXPECT_EQ(wal.rfind("wal ", 0), 0u) << name << " lost its -wal";
    }
    EXPECT_EQ(kept, originals);
    EXPECT_EQ(sink.Count("moved it aside to"), 3) << "one error line per move-aside";
    for (const auto& entry : sink.Entries()) EXPECT_EQ(entry.channel, LogChannel::Error) << entry.message;
}

TEST(DatabaseMoveAside, ANameWhoseCompanionIsTakenIsPassedOver) {
    // Only a companion of the first name is left from an earlier move: reusing the name would
    // either fail the move or pair this file with someone else's -wal.
    for (const char* taken_suffix : {"-wal", "-shm"}) {
        SCOPED_TRACE(taken_suffix);
        test::TempDir dir;
        const std::string path = dir.File("q.db");
        WriteFile(path, "main");
        WriteFile(path + "-wal", "this wal");
        WriteFile(path + "-shm", "this shm");
        // The stamp is the clock's second at the move: take the name for this second and the next.
        const long long now = static_cast<long long>(std::time(nullptr));
        std::set<std::string> taken;
        for (long long stamp = now; stamp <= now + 1; ++stamp) {
            const std::string base = path + ".corrupt-" + std::to_string(stamp);
            WriteFile(base + taken_suffix, "earlier");
            taken.insert(base);
        }

        Result<std::string> aside = MoveAside(path);
        ASSERT_TRUE(aside) << aside.Message();
        EXPECT_EQ(taken.count(*aside), 0u) << *aside;
        EXPECT_EQ(ReadFile(*aside), "main");
        EXPECT_EQ(ReadFile(*aside + "-wal"), "this wal");
        EXPECT_EQ(ReadFile(*aside + "-shm"), "this shm");
        EXPECT_FALSE(fs::exists(path));
        for (const std::string& base : taken) {
            EXPECT_EQ(ReadFile(base + taken_suffix), "earlier") << base;
            EXPECT_FALSE(fs::exists(base)) << base;
        }
    }
}

TEST(DatabaseMoveAside, AMissingFileIsAnErrorAndNothingMoves) {
    test::TempDir dir;
    // Only the companion exists. The move must fail on the missing main file before it touches the
    // -wal, which has to stay under its old name.
    WriteFile(dir.File("x.db-wal"), "wal");
    Result<std::string> aside = MoveAside(dir.File("x.db"));
    EXPECT_FALSE(aside);
    EXPECT_NE(aside.Message().find(dir.File("x.db")), std::string::npos) << aside.Message();
    EXPECT_TRUE(fs::exists(dir.File("x.db-wal")));
}

/// The first column of a one-row statement, as text.
std::string QueryText(Database& db, const std::string& sql) {
    Result<Statement> stmt = db.Prepare(sql);
    if (!stmt) return "error: " + stmt.Message();
    Result<bool> row = stmt->Step();
    if (!row || !*row) return "no row";
    return std::string(stmt->ColumnText(0));
}

int64_t CountRows(Database& db) {
    Result<Statement> stmt = db.Prepare("SELECT COUNT(*) FROM t");
    if (!stmt || !stmt->Step()) return -1;
    return stmt->ColumnInt(0);
}

// A new file goes straight to WAL (its schema written into the log rather than flushed through
// a rollback journal), and a log that starts empty is started at open: whatever the file was
// found as, it ends in WAL with its rows, the page size a new file was asked for, and nothing
// logged.
TEST(DatabaseOpen, EveryStartingPointEndsInWalWithItsRows) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;  // what is on disk before the open
        int64_t rows;
    };
    auto fill = [](const std::string& path, const char* journal, int rows) {
        Log quiet;
        Result<Database> db = Database::Open(path, Options(), quiet);
        ASSERT_TRUE(db) << db.Message();
        ASSERT_TRUE(db->Exec(std::string("PRAGMA journal_mode=") + journal));
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(db->Exec("INSERT INTO t(k, v) VALUES('k" + std::to_string(i) + "', 1)"));
    };
    const Case cases[] = {
        {"no file", [](const std::string&) {}, 0},
        {"an empty file", [](const std::string& path) { WriteFile(path, ""); }, 0},
        {"an empty file with an empty -wal",
         [](const std::string& path) {
             WriteFile(path, "");
             WriteFile(path + "-wal", "");
         },
         0},
        {"a closed WAL store", [&](const std::string& path) { fill(path, "WAL", 3); }, 3},
        {"a rollback-journal store", [&](const std::string& path) { fill(path, "DELETE", 4); }, 4},
        {"a store killed with its log unmerged",
         [&](const std::string& path) {
             // copied while open: the rows are in the -wal alone, as a killed process leaves them
             const std::string live = path + ".live";
             Log quiet;
             Result<Database> db = Database::Open(live, Options(), quiet);
             ASSERT_TRUE(db) << db.Message();
             for (int i = 0; i < 5; ++i)
                 ASSERT_TRUE(db->Exec("INSERT INTO t(k, v) VALUES('k" + std::to_string(i) + "', 1)"));
             ASSERT_GT(fs::file_size(live + "-wal"), 0u);
             fs::copy_file(live, path);
             fs::copy_file(live + "-wal", path + "-wal");
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.File("s.db");
        c.make(path);
        if (::testing::Test::HasFatalFailure()) return;
        CaptureLogSink sink;
        Log log;
        log.AddSink(&sink);
        OpenOptions options = Options();
        options.page_size = 1024;
        {
            Result<Database> db = Database::Open(path, options, log);
            ASSERT_TRUE(db) << db.Message();
            EXPECT_EQ(QueryText(*db, "PRAGMA journal_mode"), "wal");
            EXPECT_EQ(QueryText(*db, "PRAGMA synchronous"), "1");  // NORMAL
            EXPECT_EQ(CountRows(*db), c.rows);
            // a store made here has the page size it asked for; one found keeps its own
            if (c.rows == 0) {
                EXPECT_EQ(QueryText(*db, "PRAGMA page_size"), "1024");
            }
            ASSERT_TRUE(db->Exec("INSERT INTO t(k, v) VALUES('added', 2)"));
        }
        Result<Database> again = Database::Open(path, options, log);
        ASSERT_TRUE(again) << again.Message();
        EXPECT_EQ(CountRows(*again), c.rows + 1);
        EXPECT_EQ(QueryText(*again, "PRAGMA quick_check"), "ok");
        EXPECT_TRUE(NamesStartingWith(dir.Path(), "s.db.corrupt").empty());
        EXPECT_EQ(sink.Count(""), 0) << "nothing is logged";
    }
}

TEST(DatabaseStatements, BindStepAndReadBack) {
    test::TempDir dir;
    Log log;
    Result<Database> db = Database::Open(dir.File("s.db"), Options(), log);
    ASSERT_TRUE(db) << db.Message();
    Result<Statement> insert = db->Prepare("INSERT INTO t(k, v) VALUES(?1, ?2)");
    ASSERT_TRUE(insert) << insert.Message();
    // 2^40 does not fit in 32 bits, so a value cut short on the way in or out would fail the
    // comparison below. The same statement is then bound and run again with no reset in between.
    ASSERT_TRUE(insert->BindText(1, "a").BindInt(2, int64_t{1} << 40).Run());
    ASSERT_TRUE(insert->BindText(1, "").BindInt(2, -3).Run());  // an empty text is text, not NULL
    // The same key again breaks the primary key: the error says so and the statement is reusable.
    Status again = insert->BindText(1, "a").BindInt(2, 0).Run();
    EXPECT_FALSE(again);
    EXPECT_NE(again.Message().find("UNIQUE"), std::string::npos) << again.Message();

    Result<Statement> select = db->Prepare("SELECT k, v FROM t ORDER BY k");
    ASSERT_TRUE(select);
    std::vector<std::pair<std::string, int64_t>> rows;
    // A step has three outcomes: an error, true for a row and false at the end. The loop stops on
    // both of the last-row cases, error and end, so the assertion after it is needed to tell them
    // apart.
    Result<bool> row = select->Step();
    for (; row && *row; row = select->Step()) {
        EXPECT_EQ(select->ColumnType(0), Statement::Type::Text);
        // The text is copied into a string of its own before the next Step moves the statement to
        // another row.
        rows.emplace_back(std::string(select->ColumnText(0)), select->ColumnInt(1));
    }
    ASSERT_TRUE(row) << row.Message();
    // The empty key sorts first, and "a" still holds 2^40 because the refused insert of 0 changed
    // nothing.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, int64_t>>{{"", -3}, {"a", int64_t{1} << 40}}));
    EXPECT_FALSE(db->Prepare("SELECT nothing FROM nowhere"));
}

TEST(DatabaseJson, WholeJsonTextsOnly) {
    struct Case {
        const char* text;
        bool valid;
    };
    // A text must be exactly one complete JSON value: empty text, a trailing comma and a second
    // value after the first are all refused.
    const Case cases[] = {
        {R"({"kind":"design","id":"a:b"})", true},
        {R"({})", true},
        {R"([1, 2.5, "x", null, true])", true},
        {"", false},
        {"{", false},
        {R"({"kind":"design",})", false},
        {R"({"a":1} {"b":2})", false},
        {"{\"a\":\"\x01\"}", false},  // a raw control character inside a string
        {"not json", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidJson(c.text), c.valid) << c.text;
    // Depth alone is no reason to refuse a text here, unlike engine::json::Parse, whose default
    // limit is 64 levels.
    EXPECT_TRUE(IsValidJson(std::string(100'000, '[') + std::string(100'000, ']')));
}

}  // namespace
}  // namespace engine::db
