// The SQLite preference store: one table in a WAL-mode database file, each change its own commit,
// every read served from the cache loaded at open.
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"
#include "engine/prefs/CachedPrefStore.h"

namespace engine {

namespace {

/// How long a write waits for another connection's lock before it fails. The game is the only
/// writer, so a lock means a second instance or a tool; the main thread must not stall on it.
constexpr int kBusyTimeoutMs = 100;

// A float is kept as its 32 bits in an INTEGER: binding NaN as a REAL stores NULL, and the bits
// give back every value exactly.
constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS prefs("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL CHECK(type IN ('int', 'float', 'string')),"
    " value NOT NULL"
    ") WITHOUT ROWID";
constexpr const char* kUpsertSql = "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)";
constexpr const char* kEraseSql = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kEraseAllSql = "DELETE FROM prefs";
constexpr const char* kLoadSql = "SELECT key, type, value FROM prefs";
constexpr const char* kCheckpointSql = "PRAGMA wal_checkpoint(TRUNCATE)";

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

/// The statements every change runs, compiled once at open.
struct Statements {
    StmtPtr upsert;
    StmtPtr erase;
    StmtPtr erase_all;
    StmtPtr checkpoint;
};

/// Why an open failed, and whether the file itself is to blame (and so is moved aside) or the
/// moment is (busy, disk full, out of memory: a good file must not be swapped for an empty one).
struct OpenFailure {
    std::string reason;
    bool file_at_fault = true;
};

/// The result codes that say the file's content or kind is wrong.
bool BlamesTheFile(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_CANTOPEN:  // e.g. a folder where the file should be
        case SQLITE_ERROR:     // e.g. a "prefs" table without our columns
            return true;
        default:
            return false;
    }
}

OpenFailure FailureFrom(sqlite3* db, int rc) {
    return {db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), BlamesTheFile(rc)};
}

std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string_view();
}

// An empty string_view may carry a null pointer, which SQLite would bind as NULL.
int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
}

class SqlitePrefStore final : public CachedPrefStore {
public:
    SqlitePrefStore(std::string path, Log& log, DbPtr db, Statements statements)
        : path_(std::move(path)), log_(log), db_(std::move(db)), statements_(std::move(statements)) {}

    ~SqlitePrefStore() override { Sync(); }

    SqlitePrefStore(const SqlitePrefStore&) = delete;
    SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

    /// Reads every row into the cache. Rows that hold no valid value are skipped with a log line;
    /// an error reading the table fails the open.
    bool Load(OpenFailure& failure) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db_.get(), kLoadSql, -1, &raw, nullptr);
        StmtPtr load(raw);
        if (rc != SQLITE_OK) {
            failure = FailureFrom(db_.get(), rc);
            return false;
        }
        while ((rc = sqlite3_step(load.get())) == SQLITE_ROW) {
            std::string_view key = ColumnText(load.get(), 0);
            std::string_view type = ColumnText(load.get(), 1);
            std::optional<PrefValue> value = ReadValue(load.get(), type);
            if (!value) {
                log_.Error("prefs: skipping key '" + std::string(key) + "' in " + path_ + ": no valid " +
                           std::string(type) + " value stored");
                continue;
            }
            Cache().insert_or_assign(std::string(key), std::move(*value));
        }
        if (rc != SQLITE_DONE) {
            failure = FailureFrom(db_.get(), rc);
            return false;
        }
        return true;
    }

    bool Sync() override {
        sqlite3_stmt* stmt = statements_.checkpoint.get();
        int rc = sqlite3_step(stmt);
        // The row is (busy, wal frames, frames checkpointed); busy = 1 means readers held it back.
        bool busy = rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) != 0;
        std::string error = rc == SQLITE_ROW ? std::string() : sqlite3_errmsg(db_.get());
        sqlite3_reset(stmt);
        if (rc != SQLITE_ROW || busy) {
            log_.Error("prefs: checkpoint of " + path_ + " failed: " + (busy ? "database busy" : error));
            return false;
        }
        return true;
    }

protected:
    bool StoreValue(std::string_view key, const PrefValue& value) override {
        sqlite3_stmt* stmt = statements_.upsert.get();
        int rc = BindText(stmt, 1, key);
        if (const int* i = std::get_if<int>(&value)) {
            if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 2, "int", -1, SQLITE_STATIC);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 2, "float", -1, SQLITE_STATIC);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 3, std::bit_cast<std::uint32_t>(*f));
        } else {
            if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 2, "string", -1, SQLITE_STATIC);
            if (rc == SQLITE_OK) rc = BindText(stmt, 3, std::get<std::string>(value));
        }
        return Run(stmt, rc, "store", key);
    }

    bool StoreErase(std::string_view key) override {
        sqlite3_stmt* stmt = statements_.erase.get();
        return Run(stmt, BindText(stmt, 1, key), "delete", key);
    }

    bool StoreEraseAll() override {
        sqlite3_stmt* stmt = statements_.erase_all.get();
        int rc = sqlite3_step(stmt);
        std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_.get());
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            log_.Error("prefs: failed to delete all keys in " + path_ + ": " + error);
            return false;
        }
        return true;
    }

private:
    static std::optional<PrefValue> ReadValue(sqlite3_stmt* stmt, std::string_view type) {
        int storage = sqlite3_column_type(stmt, 2);
        if (type == "int" && storage == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
            return PrefValue(static_cast<int>(v));
        }
        if (type == "float" && storage == SQLITE_INTEGER) {
            sqlite3_int64 bits = sqlite3_column_int64(stmt, 2);
            if (bits < 0 || bits > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
            return PrefValue(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        }
        if (type == "string" && storage == SQLITE_TEXT) return PrefValue(std::string(ColumnText(stmt, 2)));
        return std::nullopt;
    }

    /// Steps a bound statement (autocommit: the step is the commit) and leaves it ready for reuse.
    bool Run(sqlite3_stmt* stmt, int bind_rc, std::string_view action, std::string_view key) {
        int rc = bind_rc == SQLITE_OK ? sqlite3_step(stmt) : bind_rc;
        std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_.get());
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) {
            log_.Error("prefs: failed to " + std::string(action) + " key '" + std::string(key) + "' in " + path_ +
                       ": " + error);
            return false;
        }
        return true;
    }

    std::string path_;
    Log& log_;
    DbPtr db_;  // declared before the statements so it is closed after they are finalized
    Statements statements_;
};

bool Prepare(sqlite3* db, const char* sql, StmtPtr& out, OpenFailure& failure) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    if (rc != SQLITE_OK) failure = FailureFrom(db, rc);
    return rc == SQLITE_OK;
}

/// Runs a one-row pragma and returns its first column, or nullopt (with `failure` set).
std::optional<std::string> QueryPragma(sqlite3* db, const char* sql, OpenFailure& failure) {
    StmtPtr stmt;
    if (!Prepare(db, sql, stmt, failure)) return std::nullopt;
    int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) {
        failure = FailureFrom(db, rc);
        return std::nullopt;
    }
    return std::string(ColumnText(stmt.get(), 0));
}

/// True when the file is missing, empty (SQLite starts it) or starts with the SQLite header. Checked
/// before SQLite opens it: SQLite would reset a -wal it cannot make sense of, and that is to be kept.
bool LooksLikeDatabase(const std::string& path) {
    constexpr std::string_view kHeader("SQLite format 3\0", 16);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return true;  // missing, or SQLite reports why
    if (std::filesystem::file_size(path, ec) == 0 || ec) return true;
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    return in.gcount() == sizeof header && std::string_view(header, sizeof header) == kHeader;
}

/// Opens and checks the file, sets it up and loads it; on failure says why.
std::unique_ptr<SqlitePrefStore> TryOpen(const std::string& path, Log& log, OpenFailure& failure) {
    if (!LooksLikeDatabase(path)) {
        failure = {"file is not a database", true};
        return nullptr;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK) {
        failure = FailureFrom(db.get(), rc);
        return nullptr;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    // The file is judged before anything is written to it, so what is moved aside is what was found.
    std::optional<std::string> check = QueryPragma(db.get(), "PRAGMA quick_check", failure);
    if (!check) return nullptr;
    if (*check != "ok") {
        failure = {"integrity check failed: " + *check, true};
        return nullptr;
    }
    char* message = nullptr;
    rc = sqlite3_exec(db.get(), kSchemaSql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        failure = {message ? message : sqlite3_errstr(rc), BlamesTheFile(rc)};
        sqlite3_free(message);
        return nullptr;
    }
    // A file holding some other "prefs" table fails here, and is treated like a damaged one.
    Statements statements;
    if (!Prepare(db.get(), kUpsertSql, statements.upsert, failure) ||
        !Prepare(db.get(), kEraseSql, statements.erase, failure) ||
        !Prepare(db.get(), kEraseAllSql, statements.erase_all, failure) ||
        !Prepare(db.get(), kCheckpointSql, statements.checkpoint, failure)) {
        return nullptr;
    }

    std::optional<std::string> mode = QueryPragma(db.get(), "PRAGMA journal_mode=WAL", failure);
    if (!mode) return nullptr;
    if (*mode != "wal") {
        // Every change still commits before its setter returns; only writes get slower.
        log.Error("prefs: " + path + " cannot use WAL journaling, staying in '" + *mode + "' mode");
    }
    rc = sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        failure = {message ? message : sqlite3_errstr(rc), BlamesTheFile(rc)};
        sqlite3_free(message);
        return nullptr;
    }

    auto store = std::make_unique<SqlitePrefStore>(path, log, std::move(db), std::move(statements));
    if (!store->Load(failure)) return nullptr;
    return store;
}

/// Renames the database and its -wal/-shm companions to `<path>.corrupt-<unix time>[-n]` so nothing
/// is lost and a fresh file can take its place. Returns the new name, or nullopt with `error`.
std::optional<std::string> MoveAside(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::string aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) {
        aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" +
                std::to_string(n);
    }
    // A stale -wal left beside a fresh file would be replayed into it, so every part must move.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string from = path + suffix;
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        fs::rename(from, aside + suffix, ec);
        if (ec) {
            error = "cannot rename " + from + ": " + ec.message();
            return std::nullopt;
        }
    }
    return aside;
}

}  // namespace

std::unique_ptr<PrefStore> OpenSqlitePrefStore(const std::string& db_path, Log& log) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(db_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) {
        log.Error("prefs: cannot create folder " + parent.string() + " for " + db_path + ": " + ec.message());
        return nullptr;
    }

    OpenFailure failure;
    if (auto store = TryOpen(db_path, log, failure)) return store;
    if (!failure.file_at_fault) {
        log.Error("prefs: cannot open " + db_path + " (" + failure.reason + "); the file is left as it is");
        return nullptr;
    }

    std::string move_error;
    std::optional<std::string> aside = MoveAside(db_path, move_error);
    if (!aside) {
        log.Error("prefs: cannot use " + db_path + " (" + failure.reason + ") and cannot move it aside: " +
                  move_error);
        return nullptr;
    }
    log.Error("prefs: cannot use " + db_path + " (" + failure.reason + "); moved it aside to " + *aside +
              " and started a fresh store");

    if (auto store = TryOpen(db_path, log, failure)) return store;
    log.Error("prefs: cannot create a fresh store at " + db_path + " (" + failure.reason + ")");
    return nullptr;
}

}  // namespace engine
