// AnalyticsSdk: the analytics-service SDK of this game. Every call is checked, appended to a
// durable queue before it returns, written as one JSON line when asked, and uploaded in batches
// to an HTTP collector when one is configured.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/HttpClient.h"
#include "services/AnalyticsQueue.h"
#include "services/IAnalyticsSdk.h"

/// How the program's analytics run. The program fills one from its command line (--analytics-out,
/// --analytics-url, --analytics-ca) and passes it to AnalyticsSdk::Configure before the first
/// scene loads.
struct SAnalyticsSdkConfig {
    /// the durable queue's file; empty = "<engine data folder>/analytics.db" at Initialize (no
    /// durable queue when the engine has no data folder)
    std::string QueuePath;
    /// one JSON object per accepted SDK call, the same object the collector gets; empty = none.
    /// The file is started afresh at Initialize.
    std::string JsonLinesPath;
    /// "http[s]://host[:port][/path]", any host, e.g. "https://collect.example.com/v1/events";
    /// empty = no upload (the queue keeps the events, within its bounds, for a later run).
    /// The program checks it with engine::ParseHttpUrl before it starts.
    std::string CollectorUrl;
    /// PEM file of a private certificate authority for an https collector; empty = the system's
    std::string CaFile;
    SAnalyticsQueueLimits QueueLimits;
    /// events per upload; typically 200
    int32_t MaxBatchEvents = 200;
    /// bytes of event bodies per upload; typically 512 KiB
    int64_t MaxBatchBytes = 512 * 1024;
    /// seconds a part batch waits for more events; a full batch goes at once
    double FlushIntervalSec = 5.0;
    /// back-off after the n-th failure in a row: min(RetryMaxSec, RetryBaseSec x 2^(n-1)), then
    /// a random 50 .. 100 % of that (jitter), seconds
    double RetryBaseSec = 2.0;
    double RetryMaxSec = 300.0;
    /// a Retry-After the collector sends is honoured between these bounds, seconds
    double MinRetryAfterSec = 1.0;
    double MaxRetryAfterSec = 3600.0;
    /// seconds to get a connection (lookup, TCP, TLS); typically 10
    double ConnectTimeoutSec = 10.0;
    /// seconds without a byte moving before an upload counts as a network error; typically 15
    double IdleTimeoutSec = 15.0;
    /// seconds one upload may take in all; typically 60
    double RequestTimeoutSec = 60.0;
    /// wall-clock seconds the upload in flight may take to finish at quit; typically 2
    double QuitWaitSec = 2.0;
    /// bodies of at least this many bytes go gzip-compressed, until the collector answers 415
    /// to one; negative = never compress
    int64_t GzipMinBytes = 1024;
    /// monotonic seconds for flushes and back-off; empty = std::chrono::steady_clock
    std::function<double()> Clock;
    /// UTC milliseconds since 1970 for the events' stamps and HTTP dates; empty = the system clock
    std::function<int64_t()> WallClockMs;
    /// seed of the jitter, the session id and a new install id; 0 = std::random_device
    uint64_t Seed = 0;
};

/// What the SDK does with the answer to an upload.
enum class EAnalyticsUploadVerdict {
    Accepted,     ///< 2xx: the batch leaves the queue
    Retry,        ///< no answer, 5xx, 408, 429: kept; sent again after Retry-After or the back-off
    Split,        ///< 413: sent again as half as many events; a lone event of 64 KiB or more is
                  ///< dropped, a smaller one kept (the collector is at fault) and sent after the back-off
    SendPlain,    ///< 415 to a gzip body: sent again uncompressed, as every body after it
    Drop,         ///< 400, 422: the batch is dropped with an error line naming the count
    StopForRun,   ///< 401, 403: everything kept, no more uploads until the next run
    KeepAndWait,  ///< any other answer (other 4xx, 3xx not followed): kept, one log line per code, back-off
};

/// The verdict on an answer with this status code (0 = no answer); `gzipped` = the body was.
EAnalyticsUploadVerdict ClassifyUploadAnswer(int status, bool gzipped);

/// Main thread only; no call blocks (uploads are engine::HttpClient requests moved on by Pump,
/// once a frame; only FinishForQuit waits, for a bounded time).
///
/// Every event is stamped when it is made: client time (UTC, milliseconds), install id (made once
/// and kept in the preference store as "AnalyticsInstallId"), session id (new each run), session
/// number ("AnalyticsSessionNumber", one up each run) and the event's sequence in the session.
/// The upload is a POST of a JSON array of events, each with its unique "eid" first, e.g.
/// [{"eid":"9f3c2a1b5d6e7f80-1","kind":"init","time":"2026-12-24T11:57:20.123Z",...}]; what each
/// answer does is ClassifyUploadAnswer's table. A batch whose answer was lost is sent again with
/// the same ids, so the collector can drop the duplicates.
class AnalyticsSdk final : public IAnalyticsSdk {
public:
    /// Upload counters since Initialize.
    struct SUploadStats {
        int64_t BatchesSent = 0;
        int64_t EventsSent = 0;
        int64_t BatchesRefused = 0;  ///< 400 / 422, and lone events of 64 KiB or more refused with 413
        int64_t EventsRefused = 0;
        int64_t Failures = 0;  ///< answers that keep the batch, network errors, time-outs
    };

    /// Sets the configuration of the process-wide SDK. One already made (and its queue) is
    /// closed; the next Shared() makes a fresh one.
    static void Configure(SAnalyticsSdkConfig config);
    /// The process-wide SDK, made on first use with the configuration given to Configure.
    static AnalyticsSdk& Shared();

    /// The design-event id rule: 1 to 5 parts separated by ':', each 1 to 64 characters of
    /// letters, digits, space and -_.()!? . Empty when `id` keeps it, else the broken rule.
    static std::string CheckDesignEventId(std::string_view id);
    /// The back-off before jitter after `failures` (>= 1) failures in a row, seconds.
    static double RetryDelayBeforeJitterSec(int64_t failures, double base_sec, double max_sec);

    explicit AnalyticsSdk(SAnalyticsSdkConfig config);
    ~AnalyticsSdk() override;
    AnalyticsSdk(const AnalyticsSdk&) = delete;
    AnalyticsSdk& operator=(const AnalyticsSdk&) = delete;

    // --- IAnalyticsSdk ------------------------------------------------------------------------
    /// Opens the queue, the JSON-lines file and the HTTP client, reads or makes the install id;
    /// a second call does nothing. A part that cannot be had is an error line and the rest
    /// carries on.
    void Initialize() override;
    /// Refused (error line naming it) when the id breaks CheckDesignEventId.
    void NewDesignEvent(std::string_view event_id) override;
    /// Refused also when `value` is not finite (JSON has no NaN).
    void NewDesignEvent(std::string_view event_id, float value) override;
    void NewProgressionEvent(EAnalyticsProgressionStatus status, std::string_view progression01,
                             std::string_view progression02, std::string_view progression03, int32_t score) override;
    void NewAdEvent(EAnalyticsAdAction action, EAnalyticsAdType ad_type, std::string_view ad_sdk_name,
                    std::string_view placement) override;
    void SetCustomDimension01(std::string_view value) override { Dimension(1, value); }
    void SetCustomDimension02(std::string_view value) override { Dimension(2, value); }
    void SetCustomDimension03(std::string_view value) override { Dimension(3, value); }
    /// One step of the upload: moves the request in flight on, handles its answer, and starts
    /// the next batch when one is due. Returns at once.
    void Pump() override;
    /// Starts an upload of what is queued now, without the flush interval's wait, unless one is
    /// in flight, uploads are stopped or backing off, or nothing is queued. For a program that may
    /// be closed without another frame (a hidden browser tab): the request goes before it is.
    void SendNow() override;
    /// Gives the upload in flight up to QuitWaitSec of wall time to be answered, then cancels it
    /// (its events stay queued for the next run); no upload starts after.
    void FinishForQuit() override;

    bool IsInitialized() const { return initialized_; }
    /// the durable queue, or null (none could be had, or before Initialize)
    const AnalyticsQueue* Queue() const { return queue_.get(); }
    const SUploadStats& UploadStats() const { return stats_; }
    /// an upload is in flight
    bool IsUploading() const;
    /// failures in a row since the last answered upload
    int64_t ConsecutiveFailures() const { return failures_; }
    /// clock seconds before which no new upload starts (0 when not backing off)
    double RetryAtSec() const { return retry_at_; }
    /// a 401 / 403 (or quit) stopped uploads for this run
    bool UploadsStopped() const { return stopped_; }
    /// events per batch now: MaxBatchEvents, less after a 413
    int32_t BatchLimit() const { return batch_limit_; }
    /// the collector refused a gzip body (415): bodies go plain for the rest of the run
    bool GzipRefused() const { return gzip_refused_; }
    /// the stamps of this run
    const std::string& InstallId() const { return install_id_; }
    const std::string& SessionId() const { return session_; }
    int64_t SessionNumber() const { return session_number_; }
    /// the HTTP client, or null (no collector)
    const engine::HttpClient* Http() const { return http_.get(); }

private:
    double Now() const;
    int64_t WallMs() const;
    /// Reads or makes the install id and counts the session, in the preference store.
    void LoadStamps();
    /// Stamps, stores and writes one accepted call whose JSON object is in body_.
    void Record(EAnalyticsEventClass event_class);
    /// One error line for each trim of the full queue, with what it dropped.
    void ReportDrops();
    void Design(std::string_view event_id, const float* value);
    void Dimension(int index, std::string_view value);
    /// false (with an error line) before Initialize
    bool CheckInitialized(std::string_view what);
    void StartUpload(double now);
    void FinishUpload(double now);
    /// Waits the jittered back-off, or `retry_after_sec` when the collector named one (>= 0);
    /// one info line when `log_line`.
    void BackOff(double now, double retry_after_sec, const std::string& why, bool log_line);
    /// Removes the batch in flight from the queue.
    void RemoveBatch();
    void LogInfo(const std::string& line) const;
    void LogError(const std::string& line) const;

    SAnalyticsSdkConfig config_;
    bool initialized_ = false;
    std::unique_ptr<AnalyticsQueue> queue_;
    std::FILE* jsonl_ = nullptr;
    std::unique_ptr<engine::HttpClient> http_;
    std::mt19937_64 random_;
    /// 16 hex digits, new for every SDK made; event ids are "<session>-<n>"
    std::string session_;
    /// 32 hex digits, kept in the preference store
    std::string install_id_;
    int64_t session_number_ = 0;
    int64_t next_event_number_ = 1;
    // reused for every call and batch, so steady use does not allocate
    std::string body_;
    std::string event_id_;
    std::string line_;
    std::string upload_body_;
    std::vector<SAnalyticsQueuedEvent> batch_;
    // upload state
    engine::HttpRequestId request_;
    int64_t batch_first_seq_ = 0;
    int64_t batch_last_seq_ = 0;
    int32_t batch_limit_ = 0;
    bool gzip_refused_ = false;
    bool stopped_ = false;
    int64_t failures_ = 0;
    double retry_at_ = 0.0;
    double flush_at_ = 0.0;
    int64_t queue_errors_ = 0;
    int64_t reported_drops_[3] = {0, 0, 0};
    /// status codes already reported by a KeepAndWait line (one line per code and run)
    std::vector<int> logged_codes_;
    /// a 413 to a lone small event was reported (one line per run)
    bool logged_small_413_ = false;
    SUploadStats stats_;
};
