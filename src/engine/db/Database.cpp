// The SQLite side of engine::db: opening and checking a file, the one rule for which open errors
// are the file's fault, statements, and moving a damaged file aside without overwriting.
#include "engine/db/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "engine/core/Log.h"
#include "engine/files/Files.h"

namespace engine::db {

struct DatabaseImpl {
    sqlite3* db = nullptr;
    std::string path;
    /// the result code of the last failed call, for the open's verdict on the file
    int last_error = SQLITE_OK;
    /// at open: no -wal (or an empty one) beside the file, so the log starts at its first frame
    bool new_log = false;
    /// at open: no file (or an empty one) and no log, so there is nothing to keep as found
    bool fresh = false;

    ~DatabaseImpl() {
        // _v2: statements still alive keep the connection as a zombie until they are finalized.
        if (db) sqlite3_close_v2(db);
    }
    std::string Fail(int rc) {
        last_error = rc;
        return db ? std::string(sqlite3_errmsg(db)) : std::string(sqlite3_errstr(rc));
    }
};

struct Statement::Handle {
    sqlite3_stmt* stmt = nullptr;
    DatabaseImpl* owner = nullptr;
    int bind_error = SQLITE_OK;  // the first failed bind since the last reset

    ~Handle() { sqlite3_finalize(stmt); }
};

namespace {

/// The one rule: a failure is the file's fault when SQLite says its content is not a database of
/// ours. Busy, locked, read-only, permission, full, I/O and "cannot open" (a folder in its place,
/// a missing folder) are the moment's or the machine's fault: that file may hold a good store.
bool BlamesTheFile(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_ERROR:  // on a file that passed its check: a table of ours with other columns
            return true;
        default: return false;
    }
}

/// Why an open attempt failed, and whose fault it is.
struct OpenFailure {
    std::string reason;
    bool file_at_fault = false;
};

bool IsMissingOrEmpty(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return true;
    return std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, ec) == 0 && !ec;
}

/// True when the file is missing, empty (SQLite starts it) or not a regular file (SQLite says why),
/// or starts with the SQLite header. Checked before SQLite opens it: SQLite would reset a -wal it
/// cannot make sense of, and that is to be kept with the file.
bool LooksLikeDatabase(const std::string& path) {
    constexpr std::string_view kHeader("SQLite format 3\0", 16);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return true;
    if (std::filesystem::file_size(path, ec) == 0 || ec) return true;
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    return in.gcount() == sizeof header && std::string_view(header, sizeof header) == kHeader;
}

/// Runs a one-row pragma and returns its first column.
std::optional<std::string> QueryText(DatabaseImpl& impl, const std::string& sql, OpenFailure& failure) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(impl.db, sql.c_str(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    std::optional<std::string> text;
    if (rc == SQLITE_ROW) {
        const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        text = column ? column : "";
    } else {
        failure = {impl.Fail(rc), BlamesTheFile(rc)};
    }
    sqlite3_finalize(stmt);
    return text;
}

/// True for a finding of the integrity check about one row's value (a CHECK or NOT NULL
/// constraint the row breaks), not about the file's pages: such a row was written by something
/// that bypassed the schema, and the store's reader skips it, so the rest of the store is kept.
bool IsRowFinding(std::string_view finding) {
    return finding.starts_with("CHECK constraint failed in ") || finding.starts_with("NULL value in ");
}

/// The integrity check's findings that blame the file, "ok" when there are none; nullopt with
/// `failure` set when the check itself cannot run.
std::optional<std::string> CheckFile(DatabaseImpl& impl, OpenFailure& failure) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(impl.db, "PRAGMA quick_check", -1, &stmt, nullptr);
    std::string damage;  // the first finding that blames the file
    int more = 0;
    if (rc == SQLITE_OK) rc = SQLITE_ROW;
    while (rc == SQLITE_ROW && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const std::string_view finding = column ? column : "";
        if (finding == "ok" || IsRowFinding(finding)) continue;
        if (damage.empty()) damage = finding;
        else ++more;
    }
    // The check may give up part-way on a badly damaged file; what it found by then says enough.
    if (rc != SQLITE_DONE && damage.empty()) {
        failure = {impl.Fail(rc), BlamesTheFile(rc)};
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    sqlite3_finalize(stmt);
    if (damage.empty()) return std::string("ok");
    if (more > 0) damage += " (and " + std::to_string(more) + " more)";
    return damage;
}

/// One attempt on the file as it is: open, judge, configure, create the schema. Null with
/// `failure` set when it fails.
std::unique_ptr<DatabaseImpl> TryOpen(const std::string& path, const OpenOptions& options, OpenFailure& failure) {
    auto impl = std::make_unique<DatabaseImpl>();
    impl->path = path;
    auto fail = [&](std::string reason, bool file_at_fault) {
        failure = {std::move(reason), file_at_fault};
        return nullptr;
    };
    if (path != ":memory:" && !LooksLikeDatabase(path)) return fail("file is not a database", true);
    // Looked at before SQLite opens (and may create) anything.
    impl->new_log = path != ":memory:" && IsMissingOrEmpty(path + "-wal");
    impl->fresh = impl->new_log && IsMissingOrEmpty(path);

    int rc = sqlite3_open_v2(path.c_str(), &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // Opening reads nothing yet: a failure here is about the path (a folder, no permission).
    if (rc != SQLITE_OK) return fail(impl->Fail(rc), false);
    sqlite3_extended_result_codes(impl->db, 1);
    sqlite3_busy_timeout(impl->db, options.busy_timeout_ms);
    // Asked for read-write, SQLite quietly settles for read-only on a write-protected file; every
    // change would then fail. The file is fine, the permissions are not.
    if (sqlite3_db_readonly(impl->db, "main") == 1) return fail("the file is read-only", false);

    // Judged before anything is written to it, so what is moved aside is what was found.
    std::optional<std::string> check = CheckFile(*impl, failure);
    if (!check) return nullptr;
    if (*check != "ok") return fail("integrity check failed: " + *check, true);

    std::string pragmas;
    if (options.page_size > 0) pragmas += "PRAGMA page_size=" + std::to_string(options.page_size) + ";";
    if (options.exclusive) pragmas += "PRAGMA locking_mode=EXCLUSIVE;";
    // A log that starts empty holds no frames of an earlier generation for its header to be told
    // apart from, so its header needs no flush of its own (UseWal, below); a new file holds
    // nothing yet, so it goes straight to WAL and its schema is written into the log, instead
    // of two flushed rollback-journal commits. Until the first checkpoint (which flushes the log,
    // its folder and the file) a power cut may lose these as it may lose any commit made under
    // synchronous=NORMAL; a killed process keeps them all.
    if (impl->new_log) pragmas += "PRAGMA synchronous=OFF;";
    if (impl->fresh) pragmas += "PRAGMA journal_mode=WAL;";
    if (!pragmas.empty()) {
        rc = sqlite3_exec(impl->db, pragmas.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(impl->Fail(rc), false);
    }
    if (!options.schema_sql.empty()) {
        char* message = nullptr;
        rc = sqlite3_exec(impl->db, options.schema_sql.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            impl->last_error = rc;
            std::string reason = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            return fail(std::move(reason), BlamesTheFile(rc));
        }
    }
    impl->last_error = SQLITE_OK;
    return impl;
}

/// The journal set-up, once the store has judged the file: switching to WAL rewrites the header,
/// and a file moved aside is to be kept as it was found.
bool UseWal(DatabaseImpl& impl, const OpenOptions& options, Log& log, OpenFailure& failure) {
    std::optional<std::string> mode = QueryText(impl, "PRAGMA journal_mode=WAL", failure);
    if (!mode) {
        // Only a damaged page blames the file here: the schema was already found to fit.
        failure.file_at_fault = failure.file_at_fault && (impl.last_error & 0xff) != SQLITE_ERROR;
        return false;
    }
    if (*mode != "wal" && impl.path != ":memory:") {
        // Every change still commits before it returns; only writes get slower.
        log.Error(options.subsystem + ": " + impl.path + " cannot use WAL journaling, staying in '" + *mode + "' mode");
    }
    if (impl.new_log && *mode == "wal") {
        // The log's header is written now, while nothing is flushed: rewriting the stored user
        // version with its own value is the smallest change that starts the log. Should it fail
        // (a full disk), nothing changed and the store still opens: its first change then starts
        // the log, flushing the header as usual.
        OpenFailure ignored;
        std::optional<std::string> version = QueryText(impl, "PRAGMA user_version", ignored);
        const std::string touch = version ? "PRAGMA user_version=" + *version : std::string();
        const int rc = version ? sqlite3_exec(impl.db, touch.c_str(), nullptr, nullptr, nullptr) : impl.last_error;
        const int primary = rc & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            failure = {impl.Fail(rc), true};
            return false;
        }
        impl.last_error = SQLITE_OK;
    }
    const int rc = sqlite3_exec(impl.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        failure = {impl.Fail(rc), BlamesTheFile(rc)};
        return false;
    }
    return true;
}

/// "<path>.corrupt-<stamp>" for n = 1, "<path>.corrupt-<stamp>-<n>" after.
std::string AsideName(const std::string& path, long long stamp, int n) {
    std::string name = path + ".corrupt-" + std::to_string(stamp);
    if (n > 1) name += "-" + std::to_string(n);
    return name;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statement
// ---------------------------------------------------------------------------------------------

Statement::Statement() = default;
Statement::~Statement() = default;
Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;

Statement& Statement::BindInt(int index, int64_t value) {
    const int rc = sqlite3_bind_int64(handle_->stmt, index, value);
    if (rc != SQLITE_OK && handle_->bind_error == SQLITE_OK) handle_->bind_error = rc;
    return *this;
}

Statement& Statement::BindText(int index, std::string_view text) {
    // An empty string_view may carry a null pointer, which SQLite would bind as NULL. Not copied:
    // the caller keeps the text until the step (see the header).
    const int rc = sqlite3_bind_text64(handle_->stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
    if (rc != SQLITE_OK && handle_->bind_error == SQLITE_OK) handle_->bind_error = rc;
    return *this;
}

Result<bool> Statement::Step() {
    if (handle_->bind_error != SQLITE_OK) {
        handle_->owner->last_error = handle_->bind_error;
        return Result<bool>::Error(std::string("cannot bind a value: ") + sqlite3_errstr(handle_->bind_error));
    }
    const int rc = sqlite3_step(handle_->stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        // a write that ended a transaction (or was one): what it committed is made durable
        if (!sqlite3_stmt_readonly(handle_->stmt) && sqlite3_get_autocommit(handle_->owner->db)) PersistFileWrites();
        return false;
    }
    return Result<bool>::Error(handle_->owner->Fail(rc));
}

Status Statement::Run() {
    Result<bool> row = Step();
    while (row && *row) row = Step();
    Reset();
    return row ? Status::Ok() : row.AsStatus();
}

void Statement::Reset() {
    sqlite3_reset(handle_->stmt);
    sqlite3_clear_bindings(handle_->stmt);
    handle_->bind_error = SQLITE_OK;
}

Statement::Type Statement::ColumnType(int column) const {
    switch (sqlite3_column_type(handle_->stmt, column)) {
        case SQLITE_INTEGER: return Type::Int;
        case SQLITE_FLOAT: return Type::Float;
        case SQLITE_TEXT: return Type::Text;
        case SQLITE_BLOB: return Type::Blob;
        default: return Type::Null;
    }
}

int64_t Statement::ColumnInt(int column) const { return sqlite3_column_int64(handle_->stmt, column); }

std::string_view Statement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_->stmt, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(handle_->stmt, column)))
                : std::string_view();
}

// ---------------------------------------------------------------------------------------------
// Database
// ---------------------------------------------------------------------------------------------

Database::Database() = default;
Database::~Database() = default;
Database::Database(Database&& other) noexcept = default;
Database& Database::operator=(Database&& other) noexcept = default;

const std::string& Database::Path() const { return impl_->path; }

Result<Statement> Database::Prepare(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(impl_->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &raw, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        return Result<Statement>::Error(impl_->Fail(rc));
    }
    Statement statement;
    statement.handle_ = std::make_unique<Statement::Handle>();
    statement.handle_->stmt = raw;
    statement.handle_->owner = impl_.get();
    return statement;
}

Status Database::Exec(std::string_view sql) {
    const std::string text(sql);  // sqlite3_exec wants a terminated string
    char* message = nullptr;
    const int rc = sqlite3_exec(impl_->db, text.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) {
        if (sqlite3_get_autocommit(impl_->db)) PersistFileWrites();
        return Status::Ok();
    }
    impl_->last_error = rc;
    std::string reason = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return Status::Error(std::move(reason));
}

Result<Database> Database::Open(const std::string& path, const OpenOptions& options, Log& log,
                                const std::function<Status(Database&)>& set_up) {
    const std::string& who = options.subsystem;
    // One try on the file as it is; when the file is to blame, one more on a fresh file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        OpenFailure failure;
        std::unique_ptr<DatabaseImpl> impl = TryOpen(path, options, failure);
        if (impl) {
            Database db;
            db.impl_ = std::move(impl);
            Status ready = set_up ? set_up(db) : Status::Ok();
            if (ready && UseWal(*db.impl_, options, log, failure)) return db;
            if (!ready) failure = {ready.Message(), BlamesTheFile(db.impl_->last_error)};
        }
        if (!failure.file_at_fault) {
            return Result<Database>::Error(who + ": cannot open " + path + " (" + failure.reason +
                                           "); the file is left as it is");
        }
        if (attempt == 1) {
            return Result<Database>::Error(who + ": cannot create a fresh store at " + path + " (" + failure.reason +
                                           ")");
        }
        Result<std::string> aside = MoveAside(path);
        if (!aside) {
            return Result<Database>::Error(who + ": cannot use " + path + " (" + failure.reason +
                                           ") and cannot move it aside: " + aside.Message());
        }
        // Kept for a look later; a fresh store beats losing every change from now on.
        log.Error(who + ": cannot use " + path + " (" + failure.reason + "); moved it aside to " + *aside +
                  " and started a fresh store");
    }
    return Result<Database>::Error(who + ": cannot open " + path);  // not reached: the loop returns
}

Result<std::string> MoveAside(const std::string& path) {
    if (!Exists(path)) return Result<std::string>::Error("there is no file " + path + " to move aside");
    const long long stamp = static_cast<long long>(std::time(nullptr));
    for (int n = 1; n < 10'000; ++n) {
        const std::string aside = AsideName(path, stamp, n);
        if (Exists(aside) || Exists(aside + "-wal") || Exists(aside + "-shm")) continue;
        // Companions first: should the main file then fail to move, no fresh file is started
        // beside it, and a -wal never meets a database it does not belong to.
        for (const char* suffix : {"-wal", "-shm"}) {
            const std::string from = path + suffix;
            if (!Exists(from)) continue;
            if (int err = RenameNoReplace(from, aside + suffix); err != 0) {
                return Result<std::string>::Error("cannot rename " + from + ": " + std::strerror(err));
            }
        }
        if (int err = RenameNoReplace(path, aside); err != 0) {
            return Result<std::string>::Error("cannot rename " + path + ": " + std::strerror(err));
        }
        return aside;
    }
    return Result<std::string>::Error("no free name to move " + path + " aside to");
}

}  // namespace engine::db
