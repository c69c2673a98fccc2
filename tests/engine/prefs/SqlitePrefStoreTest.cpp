// What only the SQLite preference store does: its file, damaged files moved aside, failed writes
// reported, stored rows it cannot use, durability after a checkpoint.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PrefTestSupport.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Replaces whatever the file held with exactly these bytes. Binary mode and the string's own
// length keep zero bytes intact, which the damaged-page helpers rely on, and the stream closes on
// return, so the next open sees the full content.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads the file byte for byte, so two results can be compared to show that a store file did not
// change. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs SQL on the file through a connection of its own, as another program would.
void RawExec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // A failed statement does not end the helper: the expectation records it with SQLite's text,
    // and the lines below still free the message and close the connection.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so the caller frees it. On success the pointer is still null
    // and this call does nothing.
    sqlite3_free(error);
    sqlite3_close(db);
}

class SqlitePrefStoreTest : public ::testing::Test {
protected:
    void SetUp() override { log_.AddSink(&sink_); }

    // Uses path_ as it stands at the call, so a test may change it before opening. A failure comes
    // back as nullptr, with its reason as an error line in sink_.
    std::unique_ptr<PrefStore> Open() { return test::OpenOrNull(path_, log_); }

    /// The files in the test folder whose names start with `prefix`.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match only at the very start, so this is a
            // "starts with" test and not a search through the whole name.
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        return names;
    }

    test::TempDir dir_;
    // Built from dir_, so it has to be declared after it.
    std::string path_ = dir_.File("prefs.db");
    Log log_;
    CaptureLogSink sink_;
};

TEST_F(SqlitePrefStoreTest, CreatesMissingParentFolders) {
    path_ = dir_.File("profile/saves/prefs.db");
    auto store = Open();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SetInt("coins", 10));
    // Closes the first store before the second is opened. Assigning straight from Open() would
    // have both alive at once, and the value read below must come from the file.
    store.reset();
    store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("coins"), 10);
}

// ---- Stores that cannot be had, through no fault of the file ----

struct UnavailableCase {
    const char* label;
    /// makes the store's path unusable; returns the path to open
    std::function<std::string(const test::TempDir& dir)> arrange;
    /// part of the reason the error gives
    const char* reason;
};

TEST_F(SqlitePrefStoreTest, AStoreThatCannotBeHadLeavesEveryFileAloneAndSaysSo) {
    // Nothing here is a damaged file: moving anything aside would be wrong, and saying so worse.
    const std::vector<UnavailableCase> cases = {
        {"a folder where the file should be",
         [](const test::TempDir& dir) {
             // Makes prefs.db itself a folder, and one with something in it, so a store that
             // cleared it away or moved it would show up in the listing.
             fs::create_directories(dir.File("prefs.db/keep"));
             return dir.File("prefs.db");
         },
         "unable to open database file"},
        {"a parent that is a plain file",
         [](const test::TempDir& dir) {
             // The path returned below runs through this plain file as if it were a folder, so the
             // missing parent cannot be created.
             WriteFile(dir.File("plain-file"), "x");
             return dir.File("plain-file/prefs.db");
         },
         "cannot create folder"},
        {"a name too long to create", [](const test::TempDir& dir) { return dir.File(std::string(300, 'p') + ".db"); },
         "unable to open database file"},
        {"a link into a missing folder",
         [](const test::TempDir& dir) {
             // The link exists but its target's folder does not, so opening through the link
             // cannot create the file either.
             fs::create_symlink(dir.File("gone/prefs.db"), dir.File("prefs.db"));
             return dir.File("prefs.db");
         },
         "unable to open database file"},
    };
    for (const UnavailableCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a scratch folder of its own, so the listings hold nothing left by the
        // case before it.
        test::TempDir dir;
        const std::string path = c.arrange(dir);
        // Walks subfolders too, so a change inside prefs.db/keep is noticed. The names are sorted
        // because directory iteration has no fixed order and the two lists are compared element by
        // element.
        auto listing = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
                names.push_back(entry.path().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> before = listing();
        // The sink is shared by all cases, so earlier lines are dropped before counting.
        sink_.Clear();

        // Calls the opener directly rather than through Open(), because the checks below need the
        // text of the returned error and not just a null pointer.
        Result<std::unique_ptr<PrefStore>> opened = OpenSqlitePrefStore(path, log_);
        ASSERT_FALSE(opened);
        EXPECT_NE(opened.Message().find(path), std::string::npos) << opened.Message();
        EXPECT_NE(opened.Message().find(c.reason), std::string::npos) << opened.Message();
        EXPECT_EQ(listing(), before) << "a file was created, moved or removed";
        EXPECT_EQ(sink_.Count("moved"), 0) << "no file was moved aside";
    }
}

/// Runs `open` in a child process as an ordinary user (root, which may write anything, drops
/// to nobody first) and gives back what it wrote to `message`; 77 = the user could not change.
int RunAsOrdinaryUser(const std::function<int(std::string& message)>& open, std::string& message) {
    int fds[2];
    // A result of -1 means the run itself broke: no pipe, no child, or a child that did not exit
    // normally. It cannot be confused with an exit status, which is never negative.
    if (::pipe(fds) != 0) return -1;
    // The child works on a copy of this process's memory, so `open` can use what it captured, but
    // anything it changes there is lost to the parent. That is why the text travels through the
    // pipe.
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::close(fds[0]);
        int status = 77;
        // The order matters: dropping the groups and changing the group id need root's rights,
        // which setuid gives away, so setuid comes last. If one step fails, the status stays 77
        // and `open` is not run. A process that is not root skips the changes altogether.
        if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            std::string text;
            status = open(text);
            (void)!::write(fds[1], text.data(), text.size());
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    message.clear();
    char buffer[512];
    // Reads until end of file, which comes only when no write end is left open; the parent has to
    // close its own copy first or this loop would never finish. Reading before waitpid also lets a
    // child with more text than the pipe can hold run to its end.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // A child ended by a signal has no exit status to give, so it counts as a broken run.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(SqlitePrefStoreTest, AReadOnlyStoreIsLeftAloneAndSaysSo) {
    struct Case {
        const char* label;
        fs::perms file;
        fs::perms folder;
    };
    const fs::perms r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // On a folder, the execute bits let a user reach the files inside. Without the write bits,
    // nobody but root can create, rename or remove an entry there.
    const fs::perms rx = r | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const fs::perms rw = r | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::perms rwx = rx | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const Case cases[] = {
        {"a read-only file", r, rwx},
        {"a read-only file in a read-only folder", r, rx},
        {"a writable file in a read-only folder", rw, rx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const fs::path folder = dir.Path() / "saves";
        const std::string path = (folder / "prefs.db").string();
        {
            // The store lives only in this block, so it is closed before the file's bytes and the
            // folder listing are recorded as the state to keep.
            fs::create_directories(folder);
            auto store = test::OpenOrNull(path, log_);
            ASSERT_NE(store, nullptr);
            ASSERT_TRUE(store->SetInt("CurrentSceneInd", 3));
        }
        const std::string original = ReadFile(path);
        auto listing = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> before = listing();
        // mkdtemp makes its folder for the owner alone, so the user the child turns into could not
        // even reach the store. Read and execute for everyone opens the way without letting that
        // user add files.
        fs::permissions(dir.Path(), rx);
        fs::permissions(path, c.file);
        fs::permissions(folder, c.folder);

        std::string message;
        // The child's status tells the outcomes apart: 0 when the open was refused, 1 when it
        // opened but refused the write, 2 when the write was accepted. The checks below take only
        // 0.
        const int status = RunAsOrdinaryUser(
            [&](std::string& out) {
                // The log and sink belong to the child, since lines captured there would not reach
                // the parent's sink_. They are added to the text sent back, so the search for
                // "moved" covers log lines as well as the error.
                Log log;
                CaptureLogSink sink;
                log.AddSink(&sink);
                Result<std::unique_ptr<PrefStore>> opened = OpenSqlitePrefStore(path, log);
                out = opened ? std::string("opened") : opened.Message();
                for (const auto& entry : sink.Entries()) out += "\n" + entry.message;
                // Opened, it must at least refuse every write rather than lose it.
                return opened ? (opened.Value()->SetInt("CurrentSceneInd", 4) ? 2 : 1) : 0;
            },
            message);
        // Rights are restored before any check can leave the test early, because the reopening
        // below and the removal of the scratch folder both need them.
        fs::permissions(folder, rwx);
        fs::permissions(path, rw);
        fs::permissions(dir.Path(), rwx);
        if (status == 77) GTEST_SKIP() << "cannot run as an ordinary user here, so permissions do not bind";
        EXPECT_EQ(status, 0) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_EQ(message.find("moved"), std::string::npos) << message;
        EXPECT_EQ(listing(), before) << "a file was created, moved or removed";
        EXPECT_TRUE(ReadFile(path) == original) << "the store file changed";

        // Opened again with normal rights, the store must still give the value saved before the
        // refused attempt.
        auto store = test::OpenOrNull(path, log_);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetInt("CurrentSceneInd"), 3);
    }
}

TEST_F(SqlitePrefStoreTest, AFullDiskLeavesAGoodStoreAlone) {
    {
        auto store = Open();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetInt("coins", 12));
    }
    // A child whose files cannot grow stands in for a full disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With both limits at 0 the child cannot write any file data. As SIGXFSZ is ignored, such
        // a write returns an error instead of killing the process, so the store has to handle the
        // failure itself.
        rlimit limit{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Log log;
        Result<std::unique_ptr<PrefStore>> opened = OpenSqlitePrefStore(path_, log);
        int status = 0;
        // Refusing to open and refusing the write both count as correct and give 0. Status 3 means
        // that SetInt claimed success for a value that could not reach the disk.
        if (opened) status = opened.Value()->SetInt("coins", 13) ? 3 : 0;  // opened, but must not write
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed on the failed write is caught here, before its status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write to a full disk succeeded";
    EXPECT_TRUE(FilesStartingWith("prefs.db.corrupt-").empty());
    auto store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("coins"), 12);
}

TEST_F(SqlitePrefStoreTest, AfterSyncTheMainFileAloneHoldsEveryChange) {
    // Copying only the main file is what survives a power loss that drops the write-ahead log.
    auto store = Open();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SetInt("coins", 77));
    ASSERT_TRUE(store->SetString("name", "Ana"));
    ASSERT_TRUE(store->SetFloat("volume", 0.25f));
    // Removes a key set just before, so the copy has to reflect a deletion and not only additions.
    ASSERT_TRUE(store->DeleteKey("name"));
    ASSERT_TRUE(store->Sync());
    const std::string copy = dir_.File("copy.db");
    // The copy is taken while the store is still open. Closing it first could move the logged
    // changes into the main file, and the test would then pass even if Sync did nothing.
    fs::copy_file(path_, copy);

    auto reopened = test::OpenOrNull(copy, log_);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetInt("coins"), 77);
    EXPECT_EQ(reopened->GetFloat("volume"), 0.25f);
    EXPECT_FALSE(reopened->HasKey("name"));
    EXPECT_TRUE(sink_.Entries().empty());
}

TEST_F(SqlitePrefStoreTest, StoredRowsWithoutAValidValueAreSkippedAndLogged) {
    ASSERT_NE(Open(), nullptr);  // creates the table
    // One usable row and five whose value does not fit the type beside it. For example,
    // 1099511627776 is 2 to the power 40, far beyond a 32-bit int, while a float row is refused
    // both for a negative integer and for a real number.
    RawExec(path_,
            "INSERT INTO prefs VALUES('good', 'int', 5);"
            "INSERT INTO prefs VALUES('text as int', 'int', 'abc');"
            "INSERT INTO prefs VALUES('int too wide', 'int', 1099511627776);"
            "INSERT INTO prefs VALUES('float bits negative', 'float', -1);"
            "INSERT INTO prefs VALUES('real as float', 'float', 1.5);"
            "INSERT INTO prefs VALUES('number as string', 'string', 12);");
    auto store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("good"), 5);
    int visited = 0;
    store->ForEach([&](const std::string&, const PrefValue&) { ++visited; });
    // Only 'good' may be visited: a skipped row must be absent from iteration as well as reported.
    EXPECT_EQ(visited, 1);
    for (const char* key :
         {"text as int", "int too wide", "float bits negative", "real as float", "number as string"}) {
        // The key is looked for with its quotes, so each bad row must be named by an error line of
        // its own.
        EXPECT_TRUE(sink_.ContainsError("'" + std::string(key) + "'")) << key;
    }
}

TEST_F(SqlitePrefStoreTest, RowsWrittenPastTheSchemaChecksCostOnlyTheirOwnKey) {
    // Another program (or an older build) that bypassed the table's checks: the integrity check
    // flags these rows, yet the file is sound and the player's progress in it is to be kept.
    {
        auto store = Open();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetInt("CurrentSceneInd", 3));
        ASSERT_TRUE(store->SetFloat("Record_Duration", 41.5f));
        ASSERT_TRUE(store->SetInt("TotalUniqueLevelPlayed", 7));
    }
    RawExec(path_,
            "PRAGMA ignore_check_constraints=ON;"
            "INSERT INTO prefs VALUES('bool row', 'bool', 1);"
            "INSERT INTO prefs VALUES('upper case type', 'INT', 2);"
            "INSERT INTO prefs VALUES('blob row', 'blob', x'00ff');");
    // A value that breaks NOT NULL needs the schema loosened for a moment.
    RawExec(path_,
            "PRAGMA writable_schema=ON;"
            "UPDATE sqlite_schema SET sql = replace(sql, 'value NOT NULL', 'value') WHERE name = 'prefs';");
    // Runs through a new connection, which reads the loosened schema from the file. NULL is
    // accepted now because the column no longer carries NOT NULL.
    RawExec(path_, "INSERT INTO prefs VALUES('null value', 'int', NULL);");
    // Puts NOT NULL back into the table's text while the null row stays, so the store meets a
    // normal schema holding a row that breaks it.
    RawExec(path_,
            "PRAGMA writable_schema=ON;"
            "UPDATE sqlite_schema SET sql = replace(sql, 'value)', 'value NOT NULL)') WHERE name = 'prefs';");

    auto store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(FilesStartingWith("prefs.db.corrupt-").empty()) << "a sound file was moved aside";
    EXPECT_EQ(sink_.Count("moved it aside"), 0);
    EXPECT_EQ(store->GetInt("CurrentSceneInd"), 3);
    EXPECT_EQ(store->GetFloat("Record_Duration"), 41.5f);
    EXPECT_EQ(store->GetInt("TotalUniqueLevelPlayed"), 7);
    for (const char* key : {"bool row", "upper case type", "blob row", "null value"}) {
        EXPECT_FALSE(store->HasKey(key)) << key;
        // Exactly one line per bad key: a row must not be passed over in silence, nor reported
        // twice in one opening.
        EXPECT_EQ(sink_.Count("'" + std::string(key) + "'"), 1) << key;
    }
    // The store goes on working, and a skipped key can be written again.
    ASSERT_TRUE(store->SetInt("bool row", 1));
    ASSERT_TRUE(store->SetInt("CurrentSceneInd", 4));
    store.reset();
    store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("bool row"), 1);
    EXPECT_EQ(store->GetInt("CurrentSceneInd"), 4);
}

// ---- Damaged files ----

struct DamageCase {
    const char* label;
    std::function<void(const std::string& path)> damage;
    /// part of the reason the log line gives
    const char* reason;
};

// Repeats one sentence until there are at least 8192 bytes. The text does not begin with SQLite's
// file header, so the file is rejected as no database at all.
std::string Garbage() {
    std::string bytes;
    while (bytes.size() < 8192) bytes += "this is no database, only text that happens to sit here. ";
    return bytes;
}

// A real store file whose later pages are overwritten: it opens, and only the check finds it.
void DamagePages(const std::string& path) {
    Log log;
    {
        auto store = test::OpenOrNull(path, log);
        ASSERT_NE(store, nullptr);
        // 500 values of 100 characters make 50,000 bytes before keys and overhead, well above the
        // 24,576 (6 * 4096) that the size check below asks for.
        for (int i = 0; i < 500; ++i) {
            ASSERT_TRUE(store->SetString("key " + std::to_string(i), std::string(100, 'v')));
        }
    }
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 6u * 4096);
    // Overwrites bytes 8192 to 24575 and leaves the first 8192 alone, so the header and the start
    // of the schema stay readable. The cast keeps the low byte of the product: i = 8193 gives 131.
    for (std::size_t i = 2 * 4096; i < 6 * 4096; ++i) bytes[i] = static_cast<char>(i * 131);
    WriteFile(path, bytes);
}

// A real store whose header is intact but whose schema page (the rest of page 1) is garbage:
// SQLite opens it and fails on the first read (SQLITE_CORRUPT).
void DamageSchemaPage(const std::string& path) {
    Log log;
    {
        auto store = test::OpenOrNull(path, log);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetInt("CurrentSceneInd", 3));
    }
    std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 4096u);
    // The length 16 is given explicitly because the header string ends in a zero byte, which a
    // plain C string would drop.
    ASSERT_EQ(bytes.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    // The first 100 bytes are SQLite's database header and stay as they are. From there on, the
    // bytes run between 0xf9 and 0xff; i = 100 leaves remainder 2 and gives 0xfd.
    for (std::size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xff - i % 7);
    WriteFile(path, bytes);
}

// The list is a function-local static, built on the first call, so it is ready whenever test
// registration asks for it.
const std::vector<DamageCase>& DamageCases() {
    static const std::vector<DamageCase> cases = {
        {"garbage text", [](const std::string& path) { WriteFile(path, Garbage()); }, "file is not a database"},
        {"garbage with its -wal and -shm",
         [](const std::string& path) {
             // The companions have to move together with the garbage. Left behind, they would sit
             // beside the fresh prefs.db under the names SQLite uses for that file's own log.
             WriteFile(path, Garbage());
             WriteFile(path + "-wal", "old wal bytes");
             WriteFile(path + "-shm", "old shm bytes");
         },
         "file is not a database"},
        {"damaged pages", DamagePages, "integrity check failed"},
        {"intact header damaged schema page", DamageSchemaPage, "malformed"},
        {"someone else's prefs table", [](const std::string& path) { RawExec(path, "CREATE TABLE prefs(x)"); },
         "no column named key"},
    };
    return cases;
}

// Adds a parameter to the existing fixture, so the damage cases share its folder, path, log and
// sink with the plain tests.
class SqlitePrefStoreDamaged : public SqlitePrefStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SqlitePrefStoreDamaged, IsMovedAsideKeptAndReplacedByAFreshStore) {
    // The damage helpers use ASSERT macros, which return only from the helper. This wrapper ends
    // the test as well, so it does not go on with a file that was never damaged.
    ASSERT_NO_FATAL_FAILURE(GetParam().damage(path_));
    const bool is_file = fs::is_regular_file(path_);
    // The bytes are recorded before Open(), which moves this file away and puts a new one at the
    // same path.
    const std::string original = is_file ? ReadFile(path_) : std::string();
    const bool had_wal = fs::exists(path_ + "-wal");
    const std::string original_wal = had_wal ? ReadFile(path_ + "-wal") : std::string();
    const long long before = std::time(nullptr);

    auto store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(sink_.ContainsError(path_));
    EXPECT_TRUE(sink_.ContainsError(GetParam().reason)) << sink_.Entries().front().message;

    // Kept under <path>.corrupt-<unix time>, companions beside it.
    std::vector<std::string> aside = FilesStartingWith("prefs.db.corrupt-");
    // Companions share the prefix, so they are taken out first; what remains must be the one main
    // file.
    std::erase_if(aside, [](const std::string& n) { return n.ends_with("-wal") || n.ends_with("-shm"); });
    ASSERT_EQ(aside.size(), 1u);
    // The rest of the name after the prefix is the time in seconds: "prefs.db.corrupt-1700000000"
    // gives 1700000000. It must lie between the clock readings taken before the opening and now.
    const long long stamp = std::stoll(aside[0].substr(std::string("prefs.db.corrupt-").size()));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, std::time(nullptr));
    const std::string aside_path = dir_.File(aside[0]);
    if (is_file) EXPECT_TRUE(ReadFile(aside_path) == original) << "the moved file differs from the damaged one";
    else EXPECT_TRUE(fs::is_directory(aside_path));
    if (had_wal) {
        EXPECT_TRUE(ReadFile(aside_path + "-wal") == original_wal);
        EXPECT_TRUE(fs::exists(aside_path + "-shm"));
    }

    // The fresh store starts empty, works, and opens again without complaint.
    int visited = 0;
    store->ForEach([&](const std::string&, const PrefValue&) { ++visited; });
    EXPECT_EQ(visited, 0);
    ASSERT_TRUE(store->SetInt("coins", 3));
    store.reset();
    // Drops the error from the first opening, so the final check speaks only of the second.
    sink_.Clear();
    store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("coins"), 3);
    EXPECT_TRUE(sink_.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SqlitePrefStoreDamaged, ::testing::ValuesIn(DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so every other character becomes an underscore: "damaged
                             // pages" turns into "damaged_pages". Labels must still differ after
                             // that change.
                             std::string name;
                             for (char c : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// ---- Failed writes ----

/// Holds the database's write lock from a second connection, so every write of the store fails
/// as it would on a full disk: after the busy wait, with an error.
class WriteLock {
public:
    explicit WriteLock(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
        // leave the store free to write until then.
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~WriteLock() { Release(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    // May be called more than once: the pointer is cleared after closing, so the destructor does
    // nothing after an early release.
    void Release() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST_F(SqlitePrefStoreTest, AFileLockedByAnotherProgramIsLeftAlone) {
    // Busy is no sign of damage: moving a good file aside would swap the player's prefs for none.
    ASSERT_TRUE(Open()->SetInt("coins", 12));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // In write-ahead logging mode, BEGIN EXCLUSIVE alone still lets other connections read. The
    // exclusive locking mode shuts them out too, so the store cannot even be opened.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);

    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(sink_.ContainsError(path_));
    EXPECT_TRUE(FilesStartingWith("prefs.db.corrupt-").empty());

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    // In exclusive locking mode the end of a transaction need not release the file, so the
    // connection has to be closed before the store is opened again.
    sqlite3_close(other);
    auto store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("coins"), 12);
}

struct FailedWriteCase {
    const char* label;
    std::function<bool(PrefStore&)> change;
    /// what the error line must name
    const char* named;
};

TEST_F(SqlitePrefStoreTest, FailedWriteIsReportedAndLeavesTheOldValue) {
    const std::vector<FailedWriteCase> cases = {
        {"SetInt over a stored key", [](PrefStore& s) { return s.SetInt("score", 2); }, "'score'"},
        {"SetFloat of a new key", [](PrefStore& s) { return s.SetFloat("speed", 1.5f); }, "'speed'"},
        {"SetString of a new key", [](PrefStore& s) { return s.SetString("motto", "go"); }, "'motto'"},
        {"DeleteKey", [](PrefStore& s) { return s.DeleteKey("score"); }, "'score'"},
        {"DeleteAll", [](PrefStore& s) { return s.DeleteAll(); }, "delete all keys"},
        {"Sync", [](PrefStore& s) { return s.Sync(); }, "checkpoint"},
        {"a batch",
         [](PrefStore& s) {
             // The results of the two setters are ignored on purpose of the check: Commit has to
             // report the failure even when the caller looks at nothing else.
             PrefBatch batch(s);
             s.SetInt("score", 2);
             s.SetFloat("speed", 1.5f);
             return batch.Commit().IsOk();
         },
         "failed to start a batch"},
    };
    auto store = Open();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SetInt("score", 1));

    // Taken after score = 1 is stored and held through all the cases. They share one store, so a
    // failed change that slipped into its memory would also show in the cases that follow.
    WriteLock lock(path_);
    for (const FailedWriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        sink_.Clear();
        EXPECT_FALSE(c.change(*store));
        EXPECT_TRUE(sink_.ContainsError(c.named));
        EXPECT_TRUE(sink_.ContainsError(path_));
        EXPECT_EQ(store->GetInt("score"), 1);
        EXPECT_FALSE(store->HasKey("speed"));
        EXPECT_FALSE(store->HasKey("motto"));
    }
    lock.Release();

    // The disk agrees with the cache, and the store writes again once the lock is gone.
    auto second = test::OpenOrNull(path_, log_);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetInt("score"), 1);
    EXPECT_FALSE(second->HasKey("speed"));
    second.reset();
    // The store that met all those failures must recover by itself, without being reopened.
    EXPECT_TRUE(store->SetInt("score", 4));
    store.reset();
    store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("score"), 4);
}

}  // namespace
}  // namespace engine
