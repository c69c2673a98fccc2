// AnalyticsQueue: the table behind the SDK's queue (over engine/db), its bounds, the check of
// each stored row as it is read, and its recovery from a damaged file.
#include "services/AnalyticsQueue.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/context/Context.h"
#include "engine/core/Log.h"
#include "engine/db/Database.h"
#include "engine/db/JsonCheck.h"

namespace {

/// events removed per statement while trimming
constexpr int kTrimChunk = 256;
/// The highest position the queue hands out. A queue appends far fewer than 2^62 events in its
/// life; a stored position above this (or below 1) was not written by it, and the positions are
/// renumbered at open so that next_seq_ can never overflow.
constexpr int64_t kMaxSeq = int64_t{1} << 62;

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
constexpr const char* kPeekSql =
    "SELECT seq, eid, body, typeof(eid), typeof(body) FROM analytics_events WHERE seq > ?1 ORDER BY seq LIMIT ?2";
constexpr const char* kRemoveRangeSql = "DELETE FROM analytics_events WHERE seq BETWEEN ?1 AND ?2 RETURNING bytes";
constexpr const char* kTrimSql =
    "DELETE FROM analytics_events WHERE seq IN"
    " (SELECT seq FROM analytics_events WHERE cls = ?1 ORDER BY seq LIMIT ?2) RETURNING bytes";
constexpr const char* kTotalsSql =
    "SELECT COUNT(*), COALESCE(SUM(bytes), 0), COALESCE(MIN(seq), 1), COALESCE(MAX(seq), 0) FROM analytics_events";
// Positions 1..n in the old order. Through a temporary table: an UPDATE of the key in place could
// meet a position not yet moved.
constexpr const char* kRenumberSql =
    "BEGIN IMMEDIATE;"
    " CREATE TEMP TABLE renumbered AS SELECT row_number() OVER (ORDER BY seq) AS seq, cls, eid, body, bytes"
    " FROM analytics_events;"
    " DELETE FROM analytics_events;"
    " INSERT INTO analytics_events(seq, cls, eid, body, bytes) SELECT seq, cls, eid, body, bytes FROM renumbered;"
    " DROP TABLE renumbered;"
    " COMMIT;";

/// Runs a statement to completion, summing its first column over the rows (RETURNING bytes).
engine::Status StepSumming(engine::db::Statement& stmt, int64_t& rows, int64_t& sum) {
    rows = 0;
    sum = 0;
    engine::Result<bool> row = stmt.Step();
    for (; row && *row; row = stmt.Step()) {
        ++rows;
        sum += stmt.ColumnInt(0);
    }
    stmt.Reset();
    return row ? engine::Status::Ok() : row.AsStatus();
}

struct Totals {
    int64_t count = 0, bytes = 0, min_seq = 1, max_seq = 0;
};

engine::Result<Totals> ReadTotalsFrom(engine::db::Database& db) {
    engine::Result<engine::db::Statement> totals = db.Prepare(kTotalsSql);
    if (!totals) return engine::Result<Totals>::Error(totals.AsStatus());
    engine::Result<bool> row = totals->Step();
    if (!row) return engine::Result<Totals>::Error(row.AsStatus());
    return Totals{totals->ColumnInt(0), totals->ColumnInt(1), totals->ColumnInt(2), totals->ColumnInt(3)};
}

/// Why a stored row cannot be sent, or "" when it can. The SDK splices each body into its batch
/// after the event id, so a body must be one JSON object starting at its first byte.
std::string CheckRow(std::string_view eid_type, std::string_view eid, std::string_view body_type,
                     std::string_view body) {
    if (eid_type != "text" || eid.empty()) return "it has no event id";
    if (body_type == "null" || body.empty()) return "its body is empty";
    if (body_type != "text" || body.front() != '{' || !engine::db::IsValidJson(body)) {
        return "its body is not a JSON object";
    }
    return {};
}

}  // namespace

struct AnalyticsQueue::Impl {
    engine::db::Database db;  // declared before the statements so it is closed after them
    engine::db::Statement insert, peek, remove_range, trim, begin, commit, rollback;
};

AnalyticsQueue::AnalyticsQueue(std::string path, SAnalyticsQueueLimits limits, engine::Log* log,
                               std::unique_ptr<Impl> impl)
    : path_(std::move(path)), limits_(limits), log_(log), impl_(std::move(impl)) {}

AnalyticsQueue::~AnalyticsQueue() = default;

void AnalyticsQueue::LogError(const std::string& line) const {
    if (log_) {
        log_->Error(line);
    } else if (engine::HasContext()) {
        engine::Ctx().log.Error(line);
    }
}

engine::Result<std::unique_ptr<AnalyticsQueue>> AnalyticsQueue::Open(const std::string& path,
                                                                     SAnalyticsQueueLimits limits, engine::Log& log) {
    using Opened = engine::Result<std::unique_ptr<AnalyticsQueue>>;
    engine::db::OpenOptions options;
    options.subsystem = "analytics queue";
    // Small pages: an append rewrites one leaf page in the log, so the page size is most of its
    // cost. The exclusive lock (held until the queue closes) spares every commit the
    // shared-memory locking, a third of an append's time; a second process on the same file
    // gets no queue rather than a share of it.
    options.page_size = 1024;
    options.exclusive = true;
    options.schema_sql = kSchemaSql;

    auto impl = std::make_unique<Impl>();
    Totals totals;
    engine::Result<engine::db::Database> db =
        engine::db::Database::Open(path, options, log, [&](engine::db::Database& opened) -> engine::Status {
            *impl = Impl{};  // from an attempt on a file that was then moved aside
            const std::pair<engine::db::Statement*, const char*> all[] = {
                {&impl->insert, kInsertSql},
                {&impl->peek, kPeekSql},
                {&impl->remove_range, kRemoveRangeSql},
                {&impl->trim, kTrimSql},
                {&impl->begin, "BEGIN IMMEDIATE"},
                {&impl->commit, "COMMIT"},
                {&impl->rollback, "ROLLBACK"},
            };
            for (const auto& [slot, sql] : all) {
                engine::Result<engine::db::Statement> prepared = opened.Prepare(sql);
                if (!prepared) return prepared.AsStatus();
                *slot = std::move(prepared).Value();
            }
            engine::Result<Totals> read = ReadTotalsFrom(opened);
            if (!read) return read.AsStatus();
            totals = *read;
            if (totals.min_seq >= 1 && totals.max_seq <= kMaxSeq) return engine::Status::Ok();
            // Positions the queue never hands out: the next append would overflow, or batches
            // would be cut around them. Renumbering keeps every event and its order.
            if (engine::Status renumbered = opened.Exec(kRenumberSql); !renumbered) {
                (void)opened.Exec("ROLLBACK");
                return renumbered;
            }
            log.Error("analytics queue: " + path + " held positions " + std::to_string(totals.min_seq) + " to " +
                      std::to_string(totals.max_seq) + ", outside 1 to " + std::to_string(kMaxSeq) + "; renumbered " +
                      std::to_string(totals.count) + " events from 1");
            totals.min_seq = 1;
            totals.max_seq = totals.count;
            return engine::Status::Ok();
        });
    if (!db) return Opened::Error(db.AsStatus());
    impl->db = std::move(db).Value();
    auto queue = std::unique_ptr<AnalyticsQueue>(new AnalyticsQueue(path, limits, &log, std::move(impl)));
    queue->count_ = totals.count;
    queue->bytes_ = totals.bytes;
    queue->next_seq_ = totals.max_seq + 1;
    return queue;
}

engine::Result<std::unique_ptr<AnalyticsQueue>> AnalyticsQueue::OpenInMemory(SAnalyticsQueueLimits limits,
                                                                             engine::Log& log) {
    return Open(":memory:", limits, log);
}

std::unique_ptr<AnalyticsQueue> AnalyticsQueue::Open(const std::string& path, SAnalyticsQueueLimits limits,
                                                     std::string& error) {
    engine::Log silent;  // without a context there is nobody to tell
    engine::Log& log = engine::HasContext() ? engine::Ctx().log : silent;
    engine::Result<std::unique_ptr<AnalyticsQueue>> opened = Open(path, limits, log);
    if (!opened) {
        error = opened.Message();
        return nullptr;
    }
    error.clear();
    std::unique_ptr<AnalyticsQueue> queue = std::move(opened).Value();
    // The context may be replaced while the queue lives: each line goes to the one installed then.
    queue->log_ = nullptr;
    return queue;
}

engine::Status AnalyticsQueue::Append(EAnalyticsEventClass event_class, std::string_view event_id,
                                      std::string_view body) {
    if (next_seq_ > kMaxSeq) return engine::Status::Error("analytics queue " + path_ + ": no position left");
    engine::db::Statement& s = impl_->insert;
    const int64_t bytes = static_cast<int64_t>(event_id.size() + body.size());
    s.BindInt(1, next_seq_).BindInt(2, static_cast<int>(event_class)).BindText(3, event_id).BindText(4, body);
    s.BindInt(5, bytes);
    if (engine::Status stored = s.Run(); !stored) {
        return engine::Status::Error("cannot store an event: " + stored.Message());
    }
    ++next_seq_;
    ++count_;
    bytes_ += bytes;
    if (count_ > limits_.MaxEvents || bytes_ > limits_.MaxBytes) return Trim();
    return engine::Status::Ok();
}

void AnalyticsQueue::ReadTotals() {
    if (engine::Result<Totals> totals = ReadTotalsFrom(impl_->db)) {
        count_ = totals->count;
        bytes_ = totals->bytes;
    }
}

engine::Status AnalyticsQueue::Trim() {
    const int64_t target_events = limits_.MaxEvents / 10 * 9;
    const int64_t target_bytes = limits_.MaxBytes / 10 * 9;
    if (engine::Status begun = impl_->begin.Run(); !begun) {
        return engine::Status::Error("cannot trim the queue: " + begun.Message());
    }
    engine::db::Statement& s = impl_->trim;
    for (int cls = 0; cls < 3; ++cls) {
        while (count_ > target_events || bytes_ > target_bytes) {
            // Just enough events to meet the count bound, and an estimate (from the mean event
            // size) for the byte bound; the loop takes another chunk when that fell short.
            const int64_t mean_bytes = std::max<int64_t>(1, bytes_ / std::max<int64_t>(1, count_));
            const int64_t for_count = count_ - target_events;
            const int64_t for_bytes = (bytes_ - target_bytes + mean_bytes - 1) / mean_bytes;
            const int64_t chunk = std::clamp<int64_t>(std::max(for_count, for_bytes), 1, kTrimChunk);
            s.BindInt(1, cls).BindInt(2, chunk);
            int64_t rows = 0, sum = 0;
            if (engine::Status trimmed = StepSumming(s, rows, sum); !trimmed) {
                (void)impl_->rollback.Run();
                ReadTotals();
                return engine::Status::Error("cannot trim the queue: " + trimmed.Message());
            }
            if (rows == 0) break;
            count_ -= rows;
            bytes_ -= sum;
            dropped_[cls] += rows;
        }
    }
    if (engine::Status committed = impl_->commit.Run(); !committed) {
        (void)impl_->rollback.Run();
        // The counters ran ahead of a rolled-back delete; read them back from the table.
        ReadTotals();
        return engine::Status::Error("cannot trim the queue: " + committed.Message());
    }
    return engine::Status::Ok();
}

engine::Status AnalyticsQueue::PeekOldest(int32_t max_events, int64_t max_bytes,
                                          std::vector<SAnalyticsQueuedEvent>& out) {
    out.clear();
    engine::db::Statement& s = impl_->peek;
    const int32_t wanted = std::max(1, max_events);
    int64_t bytes = 0;
    int64_t after = 0;  // positions start at 1
    std::vector<int64_t> bad;
    // Rounds: a round that met bad rows deletes them and reads on, so the batch is made of good
    // rows only, as many as were asked for.
    for (bool full = false; !full;) {
        bad.clear();
        int32_t read = 0;
        s.BindInt(1, after).BindInt(2, wanted - static_cast<int32_t>(out.size()));
        engine::Result<bool> row = s.Step();
        for (; row && *row; row = s.Step()) {
            ++read;
            const int64_t seq = s.ColumnInt(0);
            after = seq;
            const std::string_view eid = s.ColumnText(1);
            const std::string_view body = s.ColumnText(2);
            const std::string why = CheckRow(s.ColumnText(3), eid, s.ColumnText(4), body);
            if (!why.empty()) {
                LogError("analytics queue " + path_ + ": dropped the stored event at position " + std::to_string(seq) +
                         (eid.empty() ? std::string() : " (id '" + std::string(eid.substr(0, 64)) + "')") + ": " + why);
                bad.push_back(seq);
                continue;
            }
            const int64_t size = static_cast<int64_t>(body.size());
            if (!out.empty() && bytes + size > max_bytes) {
                full = true;
                break;
            }
            bytes += size;
            out.push_back({seq, std::string(eid), std::string(body)});
        }
        s.Reset();
        if (!row) {
            out.clear();
            return engine::Status::Error("cannot read the queue: " + row.Message());
        }
        for (int64_t seq : bad) {
            if (engine::Status removed = RemoveRange(seq, seq); !removed) return removed;
        }
        if (bad.empty() || static_cast<int32_t>(out.size()) >= wanted || read == 0) full = true;
    }
    return engine::Status::Ok();
}

engine::Status AnalyticsQueue::RemoveRange(int64_t first_seq, int64_t last_seq) {
    engine::db::Statement& s = impl_->remove_range;
    s.BindInt(1, first_seq).BindInt(2, last_seq);
    int64_t rows = 0, sum = 0;
    if (engine::Status removed = StepSumming(s, rows, sum); !removed) {
        return engine::Status::Error("cannot remove sent events: " + removed.Message());
    }
    count_ -= rows;
    bytes_ -= sum;
    return engine::Status::Ok();
}

// ---- The earlier forms ----
