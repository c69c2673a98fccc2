// AnalyticsQueue: the SQLite table behind the SDK's queue, its bounds and its recovery from a
// damaged file.
#include "services/AnalyticsQueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

/// A lock held by another process (a second game instance) must not stall the main thread.
constexpr int kBusyTimeoutMs = 100;
/// events removed per statement while trimming
constexpr int kTrimChunk = 256;

// One small table, no secondary index: each append writes as few pages as possible, and the
// rare trim may scan. Seq is given by the queue (see next_seq_), not by SQLite's rowid choice,
// which reuses the highest number after it was deleted.
constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS analytics_events("
    " seq INTEGER PRIMARY KEY,"
    " cls INTEGER NOT NULL,"
    " eid TEXT NOT NULL,"
    " body TEXT NOT NULL,"
    " bytes INTEGER NOT NULL)";
constexpr const char* kInsertSql =
    "INSERT INTO analytics_events(seq, cls, eid, body, bytes) VALUES(?1, ?2, ?3, ?4, ?5)";
constexpr const char* kPeekSql = "SELECT seq, eid, body FROM analytics_events ORDER BY seq LIMIT ?1";
constexpr const char* kRemoveRangeSql = "DELETE FROM analytics_events WHERE seq BETWEEN ?1 AND ?2 RETURNING bytes";
constexpr const char* kTrimSql =
    "DELETE FROM analytics_events WHERE seq IN"
    " (SELECT seq FROM analytics_events WHERE cls = ?1 ORDER BY seq LIMIT ?2) RETURNING bytes";
constexpr const char* kTotalsSql =
    "SELECT COUNT(*), COALESCE(SUM(bytes), 0), COALESCE(MAX(seq), 0) FROM analytics_events";

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

/// The result codes that say the file's content or kind is wrong (rather than the moment).
bool BlamesTheFile(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_ERROR:  // e.g. a table of that name with other columns
            return true;
        default:
            return false;
    }
}

/// Runs a statement to completion, summing its first column over the rows (RETURNING bytes).
int StepSumming(sqlite3_stmt* stmt, int64_t& rows, int64_t& sum) {
    rows = 0;
    sum = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++rows;
        sum += sqlite3_column_int64(stmt, 0);
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

struct AnalyticsQueue::Impl {
    DbPtr db;
    StmtPtr insert, peek, remove_range, trim;

    std::string Error(const char* what) const { return std::string(what) + ": " + sqlite3_errmsg(db.get()); }
};

namespace {

StmtPtr Prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    return StmtPtr(raw);
}

}  // namespace

std::unique_ptr<AnalyticsQueue> AnalyticsQueue::Open(const std::string& path, SAnalyticsQueueLimits limits,
                                                     std::string& error) {
    // One try on the file as it is; when the file is to blame, one more on a fresh file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto impl = std::make_unique<Impl>();
        auto fail = [&](int rc, const std::string& what) {
            error = "analytics queue " + path + ": " + what;
            return BlamesTheFile(rc);
        };
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        impl->db.reset(raw);
        bool file_at_fault = false;
        if (rc != SQLITE_OK) {
            file_at_fault = fail(rc, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        } else {
            sqlite3_busy_timeout(raw, kBusyTimeoutMs);
            char* message = nullptr;
            // Small pages: an append rewrites one leaf page in the log, so the page size is most
            // of its cost. The exclusive lock (held until the queue closes) spares every commit
            // the shared-memory locking, a third of an append's time; a second process on the
            // same file gets no queue rather than a share of it.
            rc = sqlite3_exec(raw,
                              "PRAGMA page_size=1024; PRAGMA locking_mode=EXCLUSIVE;"
                              " PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;",
                              nullptr, nullptr, &message);
            if (rc == SQLITE_OK) rc = sqlite3_exec(raw, kSchemaSql, nullptr, nullptr, &message);
            if (rc != SQLITE_OK) {
                file_at_fault = fail(rc, message ? message : sqlite3_errstr(rc));
            } else {
                int prc = SQLITE_OK;
                impl->insert = Prepare(raw, kInsertSql, prc);
                if (prc == SQLITE_OK) impl->peek = Prepare(raw, kPeekSql, prc);
                if (prc == SQLITE_OK) impl->remove_range = Prepare(raw, kRemoveRangeSql, prc);
                if (prc == SQLITE_OK) impl->trim = Prepare(raw, kTrimSql, prc);
                int64_t count = 0, bytes = 0, last_seq = 0;
                if (prc == SQLITE_OK) {
                    StmtPtr totals = Prepare(raw, kTotalsSql, prc);
                    if (prc == SQLITE_OK && (prc = sqlite3_step(totals.get())) == SQLITE_ROW) {
                        count = sqlite3_column_int64(totals.get(), 0);
                        bytes = sqlite3_column_int64(totals.get(), 1);
                        last_seq = sqlite3_column_int64(totals.get(), 2);
                        prc = SQLITE_OK;
                    }
                }
                if (prc == SQLITE_OK) {
                    sqlite3_free(message);
                    auto queue = std::unique_ptr<AnalyticsQueue>(new AnalyticsQueue(path, limits, std::move(impl)));
                    queue->count_ = count;
                    queue->bytes_ = bytes;
                    queue->next_seq_ = last_seq + 1;
                    error.clear();
                    return queue;
                }
                file_at_fault = fail(prc, sqlite3_errmsg(raw));
            }
            sqlite3_free(message);
        }
        impl.reset();
        if (!file_at_fault || attempt == 1) return nullptr;
        // Keep the damaged file for a look later, and start afresh: losing a queue beats
        // losing every event from now on.
        const std::string aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        std::error_code ec;
        std::filesystem::rename(path, aside, ec);
        if (ec) return nullptr;
        for (const char* suffix : {"-wal", "-shm"}) std::filesystem::rename(path + suffix, aside + suffix, ec);
    }
    return nullptr;
}

AnalyticsQueue::AnalyticsQueue(std::string path, SAnalyticsQueueLimits limits, std::unique_ptr<Impl> impl)
    : path_(std::move(path)), limits_(limits), impl_(std::move(impl)) {}

AnalyticsQueue::~AnalyticsQueue() = default;

bool AnalyticsQueue::Append(EAnalyticsEventClass event_class, std::string_view event_id, std::string_view body,
                            std::string& error) {
    sqlite3_stmt* s = impl_->insert.get();
    const int64_t bytes = static_cast<int64_t>(event_id.size() + body.size());
    sqlite3_bind_int64(s, 1, next_seq_);
    sqlite3_bind_int(s, 2, static_cast<int>(event_class));
    BindText(s, 3, event_id);
    BindText(s, 4, body);
    sqlite3_bind_int64(s, 5, bytes);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        error = impl_->Error("cannot store an event");
        return false;
    }
    ++next_seq_;
    ++count_;
    bytes_ += bytes;
    if (count_ > limits_.MaxEvents || bytes_ > limits_.MaxBytes) return Trim(error);
    return true;
}

bool AnalyticsQueue::Trim(std::string& error) {
    const int64_t target_events = limits_.MaxEvents / 10 * 9;
    const int64_t target_bytes = limits_.MaxBytes / 10 * 9;
    sqlite3* db = impl_->db.get();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = impl_->Error("cannot trim the queue");
        return false;
    }
    sqlite3_stmt* s = impl_->trim.get();
    for (int cls = 0; cls < 3; ++cls) {
        while (count_ > target_events || bytes_ > target_bytes) {
            // Just enough events to meet the count bound, and an estimate (from the mean event
            // size) for the byte bound; the loop takes another chunk when that fell short.
            const int64_t mean_bytes = std::max<int64_t>(1, bytes_ / std::max<int64_t>(1, count_));
            const int64_t for_count = count_ - target_events;
            const int64_t for_bytes = (bytes_ - target_bytes + mean_bytes - 1) / mean_bytes;
            const int64_t chunk = std::clamp<int64_t>(std::max(for_count, for_bytes), 1, kTrimChunk);
            sqlite3_bind_int(s, 1, cls);
            sqlite3_bind_int64(s, 2, chunk);
            int64_t rows = 0, sum = 0;
            if (StepSumming(s, rows, sum) != SQLITE_OK) {
                error = impl_->Error("cannot trim the queue");
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return false;
            }
            if (rows == 0) break;
            count_ -= rows;
            bytes_ -= sum;
            dropped_[cls] += rows;
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = impl_->Error("cannot trim the queue");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The counters ran ahead of a rolled-back delete; read them back from the table.
        int rc = SQLITE_OK;
        StmtPtr totals = Prepare(db, kTotalsSql, rc);
        if (rc == SQLITE_OK && sqlite3_step(totals.get()) == SQLITE_ROW) {
            count_ = sqlite3_column_int64(totals.get(), 0);
            bytes_ = sqlite3_column_int64(totals.get(), 1);
        }
        return false;
    }
    return true;
}

bool AnalyticsQueue::PeekOldest(int32_t max_events, int64_t max_bytes, std::vector<SAnalyticsQueuedEvent>& out,
                                std::string& error) {
    out.clear();
    sqlite3_stmt* s = impl_->peek.get();
    sqlite3_bind_int(s, 1, std::max(1, max_events));
    int64_t bytes = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const int64_t size = sqlite3_column_bytes(s, 2);
        if (!out.empty() && bytes + size > max_bytes) {
            rc = SQLITE_DONE;
            break;
        }
        bytes += size;
        out.push_back({sqlite3_column_int64(s, 0), ColumnText(s, 1), ColumnText(s, 2)});
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        error = impl_->Error("cannot read the queue");
        out.clear();
        return false;
    }
    return true;
}

bool AnalyticsQueue::RemoveRange(int64_t first_seq, int64_t last_seq, std::string& error) {
    sqlite3_stmt* s = impl_->remove_range.get();
    sqlite3_bind_int64(s, 1, first_seq);
    sqlite3_bind_int64(s, 2, last_seq);
    int64_t rows = 0, sum = 0;
    if (StepSumming(s, rows, sum) != SQLITE_OK) {
        error = impl_->Error("cannot remove sent events");
        return false;
    }
    count_ -= rows;
    bytes_ -= sum;
    return true;
}
