// The SQLite preference store: one table in a WAL-mode database file (engine::db), each change its
// own commit unless a batch groups them, every read served from the cache loaded at open.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"
#include "engine/db/Database.h"
#include "engine/prefs/CachedPrefStore.h"

namespace engine {

namespace {

// A float is kept as its bit pattern, so that it reads back exactly (memcpy: the browser
// build's library has no std::bit_cast).
std::uint32_t FloatBits(float f) {
    static_assert(sizeof(float) == sizeof(std::uint32_t));
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
float FloatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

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

/// The statements every change runs, compiled once at open.
struct Statements {
    db::Statement upsert;
    db::Statement erase;
    db::Statement erase_all;
    db::Statement checkpoint;
    db::Statement begin;
    db::Statement commit;
    db::Statement rollback;
};

class SqlitePrefStore final : public CachedPrefStore {
public:
    SqlitePrefStore(Log& log, db::Database db, Statements statements, PrefMap loaded)
        : log_(log), db_(std::move(db)), statements_(std::move(statements)) {
        Cache() = std::move(loaded);
    }

    ~SqlitePrefStore() override {
        // A batch still open here never reached its end: it is not to be half kept.
        if (InBatch()) (void)statements_.rollback.Run();
        (void)Sync();
    }

    SqlitePrefStore(const SqlitePrefStore&) = delete;
    SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

    bool Sync() override {
        // A checkpoint cannot run inside a transaction; the batch's commit runs it.
        if (InBatch()) {
            sync_after_batch_ = true;
            return true;
        }
        db::Statement& stmt = statements_.checkpoint;
        Result<bool> row = stmt.Step();
        // The row is (busy, wal frames, frames checkpointed); busy = 1 means readers held it back.
        const bool busy = row && *row && stmt.ColumnInt(0) != 0;
        const bool ok = row && *row && !busy;
        const std::string error = busy ? std::string("database busy") : row ? std::string("no answer") : row.Message();
        stmt.Reset();
        if (!ok) {
            log_.Error("prefs: checkpoint of " + db_.Path() + " failed: " + error);
            return false;
        }
        return true;
    }

protected:
    bool StoreValue(std::string_view key, const PrefValue& value) override {
        db::Statement& stmt = statements_.upsert;
        stmt.BindText(1, key);
        if (const int* i = std::get_if<int>(&value)) {
            stmt.BindText(2, "int").BindInt(3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            stmt.BindText(2, "float").BindInt(3, FloatBits(*f));
        } else {
            stmt.BindText(2, "string").BindText(3, std::get<std::string>(value));
        }
        return ReportKey(stmt.Run(), "failed to store key", key);
    }

    bool StoreErase(std::string_view key) override {
        db::Statement& stmt = statements_.erase;
        stmt.BindText(1, key);
        return ReportKey(stmt.Run(), "failed to delete key", key);
    }

    bool StoreEraseAll() override { return Report(statements_.erase_all.Run(), "failed to delete all keys"); }

    Status BatchBegin() override {
        // IMMEDIATE takes the write lock now, so a busy file fails here and not at the commit.
        Status begun = statements_.begin.Run();
        if (!begun) Report(begun, "failed to start a batch of changes");
        return begun;
    }

    Status BatchCommit() override {
        Status committed = statements_.commit.Run();
        if (!committed) {
            Report(committed, "failed to commit a batch of changes; none of them is kept");
            return committed;
        }
        if (sync_after_batch_) {
            sync_after_batch_ = false;
            (void)Sync();
        }
        return committed;
    }

    void BatchRollback() override {
        // Fails harmlessly when SQLite already rolled the transaction back after the error.
        (void)statements_.rollback.Run();
        sync_after_batch_ = false;
    }

private:
    /// Logs a failure as "prefs: <what> in <path>: <reason>"; builds no text on success.
    bool Report(const Status& status, std::string_view what) {
        if (status) return true;
        log_.Error("prefs: " + std::string(what) + " in " + db_.Path() + ": " + status.Message());
        return false;
    }
    bool ReportKey(const Status& status, std::string_view what, std::string_view key) {
        return status ? true : Report(status, std::string(what) + " '" + std::string(key) + "'");
    }

    Log& log_;
    db::Database db_;  // declared before the statements so it is closed after they are finalized
    Statements statements_;
    bool sync_after_batch_ = false;
};

/// The stored value of a row, or nullopt when the row holds no valid value of its type.
std::optional<PrefValue> ReadValue(const db::Statement& stmt, std::string_view type) {
    const db::Statement::Type storage = stmt.ColumnType(2);
    if (type == "int" && storage == db::Statement::Type::Int) {
        const int64_t v = stmt.ColumnInt(2);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
        return PrefValue(static_cast<int>(v));
    }
    if (type == "float" && storage == db::Statement::Type::Int) {
        const int64_t bits = stmt.ColumnInt(2);
        if (bits < 0 || bits > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return PrefValue(FloatFromBits(static_cast<std::uint32_t>(bits)));
    }
    if (type == "string" && storage == db::Statement::Type::Text) return PrefValue(std::string(stmt.ColumnText(2)));
    return std::nullopt;
}

/// Reads every row; rows that hold no valid value are skipped with a log line.
Status LoadRows(db::Database& db, Log& log, PrefMap& out) {
    out.clear();
    Result<db::Statement> load = db.Prepare(kLoadSql);
    if (!load) return load.AsStatus();
    Result<bool> row = load->Step();
    for (; row && *row; row = load->Step()) {
        // A row written past the schema's checks may hold anything; it costs its own key only.
        const std::string_view key = load->ColumnText(0);
        const std::string_view type = load->ColumnText(1);
        if (load->ColumnType(0) != db::Statement::Type::Text) {
            log.Error("prefs: skipping a row in " + db.Path() + " whose key is not text");
            continue;
        }
        if (type != "int" && type != "float" && type != "string") {
            log.Error("prefs: skipping key '" + std::string(key) + "' in " + db.Path() + ": its type '" +
                      std::string(type) + "' is none of int, float, string");
            continue;
        }
        std::optional<PrefValue> value = ReadValue(*load, type);
        if (!value) {
            log.Error("prefs: skipping key '" + std::string(key) + "' in " + db.Path() + ": no valid " +
                      std::string(type) + " value stored");
            continue;
        }
        out.insert_or_assign(std::string(key), std::move(*value));
    }
    return row ? Status::Ok() : row.AsStatus();
}

Status PrepareAll(db::Database& db, Statements& out) {
    const std::pair<db::Statement*, const char*> all[] = {
        {&out.upsert, kUpsertSql},         {&out.erase, kEraseSql},         {&out.erase_all, kEraseAllSql},
        {&out.checkpoint, kCheckpointSql}, {&out.begin, "BEGIN IMMEDIATE"}, {&out.commit, "COMMIT"},
        {&out.rollback, "ROLLBACK"},
    };
    for (const auto& [slot, sql] : all) {
        // A file holding some other "prefs" table fails here, and is treated like a damaged one.
        Result<db::Statement> prepared = db.Prepare(sql);
        if (!prepared) return prepared.AsStatus();
        *slot = std::move(prepared).Value();
    }
    return Status::Ok();
}

}  // namespace

Result<std::unique_ptr<PrefStore>> OpenSqlitePrefStore(const std::string& db_path, Log& log) {
    using Opened = Result<std::unique_ptr<PrefStore>>;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(db_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec)
        return Opened::Error("prefs: cannot create folder " + parent.string() + " for " + db_path + ": " +
                             ec.message());

    db::OpenOptions options;
    options.subsystem = "prefs";
    options.schema_sql = kSchemaSql;
    Statements statements;
    PrefMap loaded;
    Result<db::Database> db = db::Database::Open(db_path, options, log, [&](db::Database& opened) {
        statements = Statements{};  // from an attempt on a file that was then moved aside
        Status prepared = PrepareAll(opened, statements);
        return prepared ? LoadRows(opened, log, loaded) : prepared;
    });
    if (!db) return Opened::Error(db.AsStatus());
    return std::unique_ptr<PrefStore>(
        std::make_unique<SqlitePrefStore>(log, std::move(db).Value(), std::move(statements), std::move(loaded)));
}

}  // namespace engine
