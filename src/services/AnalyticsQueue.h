// AnalyticsQueue: the analytics SDK's durable event queue, a SQLite file that keeps every event
// until a collector has taken it, bounded on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Status.h"

namespace engine {
class Log;
}

/// What an event is worth keeping when the queue is full: the lowest class goes first, oldest
/// first within a class. The numbers are stored in the file; keep them.
enum class EAnalyticsEventClass : int32_t {
    Design = 0,       ///< dropped first
    Other = 1,        ///< ad events, custom dimensions, initialisation
    Progression = 2,  ///< dropped last
};

/// One queued event.
struct SAnalyticsQueuedEvent {
    /// position in the queue, rising with every append (also across runs)
    int64_t Seq = 0;
    /// the event's unique id, e.g. "9f3c2a1b5d6e7f80-42"
    std::string EventId;
    /// the event's JSON object, e.g. {"kind":"design","id":"levelloaded:level_1:reallevel_1"}
    std::string Body;
};

/// Bounds of the queue. When an append goes past either, events are dropped down to 90 % of both
/// (so dropping happens in rare chunks, not on every append).
struct SAnalyticsQueueLimits {
    /// events; typically 50'000
    int64_t MaxEvents = 50'000;
    /// bytes of event bodies and ids (the file is somewhat larger); typically 4 MiB
    int64_t MaxBytes = 4 << 20;
};

/// One SQLite file in WAL mode with synchronous=NORMAL (engine/db): each append is its own
/// commit, written to the operating system before Append returns, so a killed process keeps it
/// (a power cut may lose the last commits). Rows are checked as they are read: one that the SDK
/// could not have written (no id, a body that is not a JSON object) is deleted with an error line,
/// alone, and the batch is made of the others. Main thread only.
class AnalyticsQueue {
public:
    /// Opens or creates the queue at `path`. A damaged file (no database, failed integrity check,
    /// a table of that name with other columns) is moved aside to "<path>.corrupt-<unix time>"
    /// (never over an earlier one) with an error line on `log`, and a fresh queue is made. Stored
    /// positions out of range are renumbered, with an error line. Any other failure (folder
    /// missing, disk full, file locked by another program, read-only) leaves the file as it is
    /// and is returned. `log` must outlive the queue (its row checks report through it).
    [[nodiscard]] static engine::Result<std::unique_ptr<AnalyticsQueue>> Open(const std::string& path,
                                                                              SAnalyticsQueueLimits limits,
                                                                              engine::Log& log);
    /// The same, on a queue that lives in memory only (nothing survives the process).
    [[nodiscard]] static engine::Result<std::unique_ptr<AnalyticsQueue>> OpenInMemory(SAnalyticsQueueLimits limits,
                                                                                      engine::Log& log);

    /// Appends one event (one commit), then drops events while over a bound.
    [[nodiscard]] engine::Status Append(EAnalyticsEventClass event_class, std::string_view event_id,
                                        std::string_view body);
    /// The oldest events, up to `max_events` of them and `max_bytes` of bodies (at least one
    /// event when any is queued), replacing `out`'s content (its capacity is kept). Stored rows
    /// that fail their check are deleted on the way, each with an error line.
    [[nodiscard]] engine::Status PeekOldest(int32_t max_events, int64_t max_bytes,
                                            std::vector<SAnalyticsQueuedEvent>& out);
    /// Removes the events with first_seq <= Seq <= last_seq (one commit). Rows already dropped
    /// are fine.
    [[nodiscard]] engine::Status RemoveRange(int64_t first_seq, int64_t last_seq);

    /// The same, logging each line through the engine context installed at that moment (the
    /// run-wide SDK outlives a context that tests replace); the error as text, null on failure.
    static std::unique_ptr<AnalyticsQueue> Open(const std::string& path, SAnalyticsQueueLimits limits,
                                                std::string& error);

    ~AnalyticsQueue();
    AnalyticsQueue(const AnalyticsQueue&) = delete;
    AnalyticsQueue& operator=(const AnalyticsQueue&) = delete;

    /// events queued now
    int64_t Count() const { return count_; }
    /// bytes of the queued events' bodies and ids
    int64_t Bytes() const { return bytes_; }
    /// events dropped by the bounds since this queue was opened, by EAnalyticsEventClass
    const int64_t* DroppedByClass() const { return dropped_; }
    const std::string& Path() const { return path_; }

private:
    struct Impl;
    AnalyticsQueue(std::string path, SAnalyticsQueueLimits limits, engine::Log* log, std::unique_ptr<Impl> impl);
    /// Drops the lowest class's oldest events until both bounds' 90 % marks hold.
    engine::Status Trim();
    /// Reads the totals back from the table (after a rolled-back change).
    void ReadTotals();
    void LogError(const std::string& line) const;

    std::string path_;
    SAnalyticsQueueLimits limits_;
    engine::Log* log_ = nullptr;  // null: the earlier Open without a context
    std::unique_ptr<Impl> impl_;
    int64_t count_ = 0;
    int64_t bytes_ = 0;
    // Seq of the next append: one above the highest ever handed out by this queue, so a range
    // taken for sending can never cover an event appended after it (even when trimming
    // removed the highest ones meanwhile). From the table's highest at open: no range is in
    // flight across runs.
    int64_t next_seq_ = 1;
    int64_t dropped_[3] = {0, 0, 0};
};
