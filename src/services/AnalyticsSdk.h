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

#include "services/AnalyticsQueue.h"
#include "services/HttpClient.h"
#include "services/IAnalyticsSdk.h"

/// How the SDK runs. The program fills one from its command line (--analytics-out FILE and the
/// collector URL) and passes it to AnalyticsSdk::Configure before the first scene loads.
struct SAnalyticsSdkConfig {
    /// the durable queue's file; empty = "<engine data folder>/analytics.db" at Initialize (no
    /// durable queue when the engine has no data folder)
    std::string QueuePath;
    /// one JSON object per accepted SDK call, e.g. {"kind":"design","id":"appreview:level_1:reallevel_1"};
    /// empty = none. The file is started afresh at Initialize.
    std::string JsonLinesPath;
    /// "http://<IPv4 or localhost>[:port][/path]", e.g. "http://127.0.0.1:8080/events"; empty =
    /// no upload (the queue keeps the events, within its bounds, for a later run)
    std::string CollectorUrl;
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
    /// seconds one upload may take before it counts as a network error
    double RequestTimeoutSec = 10.0;
    /// monotonic seconds for flushes, back-off and time-outs; empty = std::chrono::steady_clock
    std::function<double()> Clock;
    /// seed of the jitter and of the session part of event ids; 0 = std::random_device
    uint64_t Seed = 0;
};

/// Main thread only; no call blocks (the upload is a socket state machine moved on by Pump,
/// once a frame). Calls before Initialize are refused with an error line.
///
/// Upload: POST of a JSON array of events, each with its unique "eid" first, e.g.
/// [{"eid":"9f3c2a1b5d6e7f80-1","kind":"init"},{"eid":"9f3c2a1b5d6e7f80-2","kind":"design","id":"..."}].
/// 2xx removes the batch; 4xx removes it with an error line; anything else (5xx, network error,
/// time-out) keeps it and retries with back-off. A batch whose answer was lost is sent again
/// with the same ids, so the collector drops the duplicates.
class AnalyticsSdk final : public IAnalyticsSdk {
public:
    /// Upload counters since Initialize.
    struct SUploadStats {
        int64_t BatchesSent = 0;
        int64_t EventsSent = 0;
        int64_t BatchesRefused = 0;  ///< 4xx
        int64_t EventsRefused = 0;
        int64_t Failures = 0;  ///< 5xx, network errors, time-outs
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
    /// Opens the queue, the JSON-lines file and the collector address; a second call does
    /// nothing. A part that cannot be had is an error line and the rest carries on.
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

private:
    double Now() const;
    /// Stores and writes one accepted call whose JSON object is in body_.
    void Record(EAnalyticsEventClass event_class);
    /// One error line for each trim of the full queue, with what it dropped.
    void ReportDrops();
    void Design(std::string_view event_id, const float* value);
    void Dimension(int index, std::string_view value);
    /// false (with an error line) before Initialize
    bool CheckInitialized(std::string_view what);
    void StartUpload(double now);
    void FinishUpload(double now);
    void LogInfo(const std::string& line) const;
    void LogError(const std::string& line) const;

    SAnalyticsSdkConfig config_;
    bool initialized_ = false;
    std::unique_ptr<AnalyticsQueue> queue_;
    std::FILE* jsonl_ = nullptr;
    std::optional<SHttpUrl> collector_;
    std::mt19937_64 random_;
    /// 16 hex digits, new for every SDK made; event ids are "<session>-<n>"
    std::string session_;
    int64_t next_event_number_ = 1;
    // reused for every call and batch, so steady use does not allocate
    std::string body_;
    std::string event_id_;
    std::string upload_body_;
    std::vector<SAnalyticsQueuedEvent> batch_;
    // upload state
    HttpClient client_;
    int64_t batch_first_seq_ = 0;
    int64_t batch_last_seq_ = 0;
    int64_t failures_ = 0;
    double retry_at_ = 0.0;
    double flush_at_ = 0.0;
    int64_t queue_errors_ = 0;
    int64_t reported_drops_[3] = {0, 0, 0};
    SUploadStats stats_;
};
