// AnalyticsSdk: id checks, the JSON form of each call, the queue and JSON-lines writes, and the
// batch upload with back-off.
#include "services/AnalyticsSdk.h"

#include <charconv>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/Context.h"

namespace {

constexpr size_t kMaxDesignParts = 5;
constexpr size_t kMaxDesignPartLength = 64;

bool IsDesignIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.' || c == '(' || c == ')' || c == '!' || c == '?';
}

/// The length of the well-formed UTF-8 sequence at `text[i]`, or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    return length;
}

/// Appends `text` as a JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD, so
/// one bad text from content cannot make a collector refuse a whole batch.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\ufffd";
            } else {
                out.append(text.substr(i, length));
                i += length - 1;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 0xf];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

/// The shortest text that reads back to the same float (35.5, 0, 1e+20); finite values only.
void AppendFloat(std::string& out, float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
}

void AppendInt(std::string& out, int64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
}

template <class E>
std::string_view NameOf(E value) {
    std::string_view name = engine::EnumToName(value);
    return name.empty() ? std::string_view("Undefined") : name;
}

std::string ShortText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
    return buffer;
}

std::unique_ptr<AnalyticsSdk>& SharedSlot() {
    static std::unique_ptr<AnalyticsSdk> slot;
    return slot;
}

SAnalyticsSdkConfig& SharedConfig() {
    static SAnalyticsSdkConfig config;
    return config;
}

/// Error lines about a failing queue: the first few, then one in a thousand, so a full or
/// broken disk cannot flood the log.
bool WorthReporting(int64_t nth) { return nth <= 3 || nth % 1000 == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The process-wide SDK, rules
// ---------------------------------------------------------------------------------------------

void AnalyticsSdk::Configure(SAnalyticsSdkConfig config) {
    SharedSlot().reset();
    SharedConfig() = std::move(config);
}

AnalyticsSdk& AnalyticsSdk::Shared() {
    std::unique_ptr<AnalyticsSdk>& slot = SharedSlot();
    if (!slot) slot = std::make_unique<AnalyticsSdk>(SharedConfig());
    return *slot;
}

std::string AnalyticsSdk::CheckDesignEventId(std::string_view id) {
    if (id.empty()) return "the id is empty";
    size_t parts = 0;
    size_t start = 0;
    for (;;) {
        const size_t colon = id.find(':', start);
        const std::string_view part =
            id.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        ++parts;
        if (parts > kMaxDesignParts) return "more than 5 parts";
        const std::string nth = "part " + std::to_string(parts);
        if (part.empty()) return nth + " is empty";
        if (part.size() > kMaxDesignPartLength) return nth + " is longer than 64 characters";
        for (char c : part)
            if (!IsDesignIdChar(c)) return nth + " holds a character other than letters, digits, space and -_.()!?";
        if (colon == std::string_view::npos) return {};
        start = colon + 1;
    }
}

double AnalyticsSdk::RetryDelayBeforeJitterSec(int64_t failures, double base_sec, double max_sec) {
    const int64_t doublings = failures <= 1 ? 0 : std::min<int64_t>(failures - 1, 40);
    return std::min(max_sec, base_sec * std::ldexp(1.0, static_cast<int>(doublings)));
}

// ---------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------

AnalyticsSdk::AnalyticsSdk(SAnalyticsSdkConfig config) : config_(std::move(config)) {
    const uint64_t seed = config_.Seed != 0
                              ? config_.Seed
                              : (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    random_.seed(seed);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random_()));
    session_ = hex;
    body_.reserve(256);
    event_id_.reserve(40);
}

AnalyticsSdk::~AnalyticsSdk() {
    if (jsonl_) std::fclose(jsonl_);
}

double AnalyticsSdk::Now() const {
    if (config_.Clock) return config_.Clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AnalyticsSdk::LogInfo(const std::string& line) const {
    if (engine::HasContext()) engine::Ctx().log.Info(line);
}

void AnalyticsSdk::LogError(const std::string& line) const {
    if (engine::HasContext()) engine::Ctx().log.Error(line);
}

void AnalyticsSdk::Initialize() {
    if (initialized_) return;
    initialized_ = true;

    std::string queue_path = config_.QueuePath;
    if (queue_path.empty() && engine::HasContext() && !engine::Ctx().paths.data_dir.empty())
        queue_path = engine::Ctx().paths.data_dir + "/analytics.db";
    if (queue_path.empty()) {
        LogInfo("AnalyticsSdk: no data folder, so no durable queue and no upload");
    } else {
        std::string error;
        queue_ = AnalyticsQueue::Open(queue_path, config_.QueueLimits, error);
        if (!queue_) LogError("AnalyticsSdk: no durable queue, events are not kept: " + error);
    }

    if (!config_.JsonLinesPath.empty()) {
        jsonl_ = std::fopen(config_.JsonLinesPath.c_str(), "w");
        if (!jsonl_) LogError("AnalyticsSdk: cannot write " + config_.JsonLinesPath + ": " + std::strerror(errno));
    }

    if (!config_.CollectorUrl.empty()) {
        std::string error;
        collector_ = ParseHttpUrl(config_.CollectorUrl, error);
        if (!collector_) LogError("AnalyticsSdk: no upload: " + error);
    }

    const double now = Now();
    flush_at_ = now;  // events left by an earlier run go at once
    LogInfo("AnalyticsSdk: initialised; queue " +
            (queue_ ? queue_->Path() + " with " + std::to_string(queue_->Count()) + " events waiting"
                    : std::string("none")) +
            "; collector " + (collector_ ? config_.CollectorUrl : std::string("none")));

    body_.assign("{\"kind\":\"init\"}");
    Record(EAnalyticsEventClass::Other);
}

bool AnalyticsSdk::CheckInitialized(std::string_view what) {
    if (initialized_) return true;
    LogError("AnalyticsSdk: " + std::string(what) + " before Initialize, dropped");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------------------------

void AnalyticsSdk::Record(EAnalyticsEventClass event_class) {
    event_id_.assign(session_);
    event_id_ += '-';
    AppendInt(event_id_, next_event_number_++);
    if (queue_) {
        std::string error;
        if (!queue_->Append(event_class, event_id_, body_, error) && WorthReporting(++queue_errors_))
            LogError("AnalyticsSdk: event not kept (" + std::to_string(queue_errors_) + " so far): " + error);
        ReportDrops();
    }
    if (jsonl_) {
        body_ += '\n';
        std::fwrite(body_.data(), 1, body_.size(), jsonl_);
        std::fflush(jsonl_);  // a killed run keeps every line written so far
    }
}

void AnalyticsSdk::ReportDrops() {
    const int64_t* dropped = queue_->DroppedByClass();
    if (dropped[0] + dropped[1] + dropped[2] == reported_drops_[0] + reported_drops_[1] + reported_drops_[2]) return;
    LogError("AnalyticsSdk: the queue is full; dropped the oldest " + std::to_string(dropped[0] - reported_drops_[0]) +
             " design, " + std::to_string(dropped[1] - reported_drops_[1]) + " other and " +
             std::to_string(dropped[2] - reported_drops_[2]) + " progression events");
    for (int i = 0; i < 3; ++i) reported_drops_[i] = dropped[i];
}

void AnalyticsSdk::Design(std::string_view event_id, const float* value) {
    if (!CheckInitialized("design event")) return;
    const std::string broken = CheckDesignEventId(event_id);
    if (!broken.empty()) {
        LogError("AnalyticsSdk: design event id '" + std::string(event_id) + "' refused: " + broken);
        return;
    }
    if (value && !std::isfinite(*value)) {
        LogError("AnalyticsSdk: design event id '" + std::string(event_id) +
                 "' refused: its value is not a finite number");
        return;
    }
    body_.assign("{\"kind\":\"design\",\"id\":");
    AppendJsonString(body_, event_id);
    if (value) {
        body_ += ",\"value\":";
        AppendFloat(body_, *value);
    }
    body_ += '}';
    Record(EAnalyticsEventClass::Design);
}

void AnalyticsSdk::NewDesignEvent(std::string_view event_id) { Design(event_id, nullptr); }

void AnalyticsSdk::NewDesignEvent(std::string_view event_id, float value) { Design(event_id, &value); }

void AnalyticsSdk::NewProgressionEvent(EAnalyticsProgressionStatus status, std::string_view progression01,
                                       std::string_view progression02, std::string_view progression03, int32_t score) {
    if (!CheckInitialized("progression event")) return;
    body_.assign("{\"kind\":\"progression\",\"status\":");
    AppendJsonString(body_, NameOf(status));
    body_ += ",\"p1\":";
    AppendJsonString(body_, progression01);
    body_ += ",\"p2\":";
    AppendJsonString(body_, progression02);
    body_ += ",\"p3\":";
    AppendJsonString(body_, progression03);
    body_ += ",\"score\":";
    AppendInt(body_, score);
    body_ += '}';
    Record(EAnalyticsEventClass::Progression);
}

void AnalyticsSdk::NewAdEvent(EAnalyticsAdAction action, EAnalyticsAdType ad_type, std::string_view ad_sdk_name,
                              std::string_view placement) {
    if (!CheckInitialized("ad event")) return;
    body_.assign("{\"kind\":\"ad\",\"action\":");
    AppendJsonString(body_, NameOf(action));
    body_ += ",\"adType\":";
    AppendJsonString(body_, NameOf(ad_type));
    body_ += ",\"sdk\":";
    AppendJsonString(body_, ad_sdk_name);
    body_ += ",\"placement\":";
    AppendJsonString(body_, placement);
    body_ += '}';
    Record(EAnalyticsEventClass::Other);
}

void AnalyticsSdk::Dimension(int index, std::string_view value) {
    if (!CheckInitialized("custom dimension")) return;
    body_.assign("{\"kind\":\"dimension\",\"index\":");
    AppendInt(body_, index);
    body_ += ",\"value\":";
    AppendJsonString(body_, value);
    body_ += '}';
    Record(EAnalyticsEventClass::Other);
}

// ---------------------------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------------------------

bool AnalyticsSdk::IsUploading() const {
    const HttpClient::EState s = client_.State();
    return s == HttpClient::EState::Connecting || s == HttpClient::EState::Sending ||
           s == HttpClient::EState::Receiving;
}

void AnalyticsSdk::Pump() {
    if (!initialized_ || !queue_ || !collector_) return;
    const double now = Now();
    if (IsUploading()) {
        client_.Step(now);
        if (IsUploading()) return;
        FinishUpload(now);
    }
    if (now < retry_at_ || queue_->Count() == 0) return;
    if (queue_->Count() < config_.MaxBatchEvents && now < flush_at_) return;
    StartUpload(now);
    if (!IsUploading()) FinishUpload(now);  // answered (or failed) within the first step
}

void AnalyticsSdk::StartUpload(double now) {
    std::string error;
    if (!queue_->PeekOldest(config_.MaxBatchEvents, config_.MaxBatchBytes, batch_, error)) {
        LogError("AnalyticsSdk: " + error);
        retry_at_ = now + RetryDelayBeforeJitterSec(++failures_, config_.RetryBaseSec, config_.RetryMaxSec);
        return;
    }
    if (batch_.empty()) return;
    batch_first_seq_ = batch_.front().Seq;
    batch_last_seq_ = batch_.back().Seq;
    upload_body_.clear();
    upload_body_ += '[';
    for (size_t i = 0; i < batch_.size(); ++i) {
        const SAnalyticsQueuedEvent& e = batch_[i];
        if (i > 0) upload_body_ += ',';
        // {"eid":"<id>", then the stored object without its opening brace
        upload_body_ += "{\"eid\":";
        AppendJsonString(upload_body_, e.EventId);
        if (e.Body.size() > 2) upload_body_ += ',';
        upload_body_.append(e.Body, 1, std::string::npos);
    }
    upload_body_ += ']';
    client_.StartPost(*collector_, "application/json", upload_body_, now, config_.RequestTimeoutSec);
}

void AnalyticsSdk::FinishUpload(double now) {
    if (batch_.empty()) return;
    const int64_t events = static_cast<int64_t>(batch_.size());
    const bool answered = client_.State() == HttpClient::EState::Done;
    const int code = answered ? client_.StatusCode() : 0;
    const std::string why = answered ? "HTTP " + std::to_string(code) : client_.Error();
    batch_.clear();
    client_.Cancel();

    if (code >= 200 && code < 300) {
        ++stats_.BatchesSent;
        stats_.EventsSent += events;
    } else if (code >= 400 && code < 500) {
        ++stats_.BatchesRefused;
        stats_.EventsRefused += events;
        LogError("AnalyticsSdk: the collector refused " + std::to_string(events) + " events with HTTP " +
                 std::to_string(code) + "; they are dropped");
    } else {
        ++stats_.Failures;
        ++failures_;
        const double delay = RetryDelayBeforeJitterSec(failures_, config_.RetryBaseSec, config_.RetryMaxSec) *
                             std::uniform_real_distribution<double>(0.5, 1.0)(random_);
        retry_at_ = now + delay;
        LogInfo("AnalyticsSdk: upload of " + std::to_string(events) + " events failed (" + why + "); retry " +
                std::to_string(failures_) + " in " + ShortText(delay) + " s");
        return;
    }

    // Answered: the batch leaves the queue either way.
    std::string error;
    if (!queue_->RemoveRange(batch_first_seq_, batch_last_seq_, error)) LogError("AnalyticsSdk: " + error);
    failures_ = 0;
    retry_at_ = 0.0;
    // Keep draining while events wait; otherwise let the next part batch gather.
    flush_at_ = queue_->Count() > 0 ? now : now + config_.FlushIntervalSec;
}
