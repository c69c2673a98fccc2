// The engine's SQLite files: open in WAL mode with an integrity check, prepared statements, and
// the move-aside of a damaged file. Shared by the preference store and the analytics queue; no
// SQLite type appears here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Status.h"

namespace engine {

class Log;

namespace db {

struct DatabaseImpl;

/// A compiled statement, run again and again. Bind, step to the end, reset. Move-only; must not
/// outlive the Database that prepared it.
class Statement {
public:
    enum class Type { Int, Float, Text, Blob, Null };

    Statement();
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// Parameters are numbered from 1 (`?1`). A failed bind (a misuse) is reported by the next Step.
    /// Text is not copied: it must stay valid until the statement is stepped and reset.
    Statement& BindInt(int index, int64_t value);
    Statement& BindText(int index, std::string_view text);

    /// One step: true with a row to read, false once done. The error names SQLite's reason.
    [[nodiscard]] Result<bool> Step();
    /// Steps to the end (a statement without rows, or whose rows are not wanted), then resets.
    [[nodiscard]] Status Run();
    /// Ready to bind and step again (also after an error); clears the bindings.
    void Reset();

    Type ColumnType(int column) const;
    int64_t ColumnInt(int column) const;
    /// Valid until the next Step or Reset; empty for NULL.
    std::string_view ColumnText(int column) const;

private:
    friend class Database;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

/// How a store wants its file.
struct OpenOptions {
    /// names the store in every message, e.g. "prefs", "analytics queue"
    std::string subsystem = "db";
    /// milliseconds a statement waits for another connection's lock; short, the main thread waits
    int busy_timeout_ms = 100;
    /// bytes per page of a new file, a power of two in 512..65536; 0 keeps SQLite's (4096)
    int page_size = 0;
    /// hold the file's lock until closed: each commit skips the shared-memory locking, and a
    /// second connection to the file gets none
    bool exclusive = false;
    /// run once the file passed its check, e.g. "CREATE TABLE IF NOT EXISTS ..."
    std::string schema_sql;
};

/// One open database file (WAL journal, synchronous=NORMAL: a commit is in the operating system
/// when it returns, so a killed process keeps it; a power cut may lose those since the last
/// checkpoint). Opening flushes nothing to disk, a new file included: the first flush is the
/// first checkpoint. Move-only.
class Database {
public:
    /// Readies a store on the file `path` (or ":memory:"), created when missing.
    ///
    /// The file is to blame, and is moved aside (an error line on `log` for each move, see
    /// MoveAside) and replaced by a fresh one, when it is no SQLite database, fails its
    /// integrity check, or holds tables that `options.schema_sql` or `set_up` do not fit.
    /// A row that breaks a CHECK or NOT NULL constraint (written past the schema) does not
    /// blame the file: the store's reader is to skip it, naming it, and keep the rest.
    /// Any other failure (locked by another program, read-only, no permission, a full disk,
    /// a folder in its place) leaves every file as it is and is returned, so that a good store
    /// is never swapped for an empty one. `set_up` prepares the store's statements and reads
    /// what it needs; it may run twice (on the found file, then on the fresh one).
    [[nodiscard]] static Result<Database> Open(const std::string& path, const OpenOptions& options, Log& log,
                                               const std::function<Status(Database&)>& set_up = {});

    Database();
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    [[nodiscard]] Result<Statement> Prepare(std::string_view sql);
    /// Runs one or more statements whose rows, if any, are not wanted.
    [[nodiscard]] Status Exec(std::string_view sql);

    const std::string& Path() const;

private:
    std::unique_ptr<DatabaseImpl> impl_;
};

/// Renames `path` and its "-wal" and "-shm" companions to "<path>.corrupt-<unix time>" (or
/// "...-<unix time>-<n>", n = 2, 3, ...) beside it, never over an existing file, companions
/// first: a -wal left beside a fresh file would be replayed into it. Returns the new name of
/// `path`. Missing companions are fine; a missing `path` is an error.
[[nodiscard]] Result<std::string> MoveAside(const std::string& path);

}  // namespace db
}  // namespace engine
