// AnalyticsSdk: id checks, the JSON form and stamps of each call, the queue and JSON-lines
// writes, and the batch upload with what each collector answer means.
#include "services/AnalyticsSdk.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/net/HttpText.h"

namespace {

// CheckDesignEventId spells this number out in its error text, so both change together.
constexpr size_t kMaxDesignParts = 5;
/// A request body below this size is refused as too large by no sound collector (64 KiB).
constexpr int64_t kEventSizeAnyCollectorTakes = 64 * 1024;
// Counted in bytes. A part that passes the character check is plain ASCII, so for accepted ids
// bytes and characters are the same. The error text repeats the number.
constexpr size_t kMaxDesignPartLength = 64;

// Explicit ASCII ranges keep the answer independent of the locale. The colon is absent because it
// separates the parts of an id and is split off before this check.
bool IsDesignIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.' || c == '(' || c == ')' || c == '!' || c == '?';
}

/// The length of the well-formed UTF-8 sequence at `text[i]`, or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative; all range
    // checks below work on unsigned values.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    // Just the second byte has a range that depends on the lead byte. For example c3 a9 gives 2
    // and e2 82 ac gives 3, while c0 af gives 0 because c0 and c1 could only start overlong forms.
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
    // The length test comes first, so a sequence cut off by the end of the text returns 0 before
    // any byte past the end is read.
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
        // A bad byte is replaced alone and the scan goes on at the very next byte, so a cut-off e2
        // 82 becomes two U+FFFD while the text after it survives.
        if (u >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\ufffd";
            } else {
                out.append(text.substr(i, length));
                // The loop's own ++i steps over the last byte of the sequence.
                i += length - 1;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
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
void AppendFloat(std::string& out, float value) { engine::AppendNumber(out, value); }

void AppendInt(std::string& out, int64_t value) {
    // The longest int64_t value, -9223372036854775808, takes 20 characters, so the conversion has
    // room for any input. No terminator is written, hence the append by length.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
}

template <class E>
std::string_view NameOf(E value) {
    // A value without a known name is recorded as "Undefined", so the event still carries readable
    // text in that field.
    std::string_view name = engine::EnumToName(value);
    return name.empty() ? std::string_view("Undefined") : name;
}

/// "2026-12-24T11:57:20.123Z" for UTC milliseconds since 1970.
void AppendUtcTime(std::string& out, int64_t unix_ms) {
    int64_t seconds = unix_ms / 1000;
    int64_t millis = unix_ms % 1000;
    // Division rounds towards zero, so times before 1970 leave a negative remainder. For -1 ms,
    // seconds is 0 and millis is -1; the correction makes them -1 and 999, which prints
    // 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    char buffer[64];
    // gmtime_r returns null when the year does not fit in its field. The fixed text keeps the
    // stamp well formed in that case.
    if (!gmtime_r(&t, &tm)) {
        out += "1970-01-01T00:00:00.000Z";
        return;
    }
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    out += buffer;
}

/// The event as the collector gets it: {"eid":"<id>", then the stored object without its brace.
void AppendWithEventId(std::string& out, std::string_view event_id, std::string_view body) {
    // The id "s-1" with the body {"kind":"init"} gives {"eid":"s-1","kind":"init"}. The body is
    // spliced as text, not parsed, so it must be a JSON object starting with its brace.
    out += "{\"eid\":";
    AppendJsonString(out, event_id);
    // A body of two bytes is the empty object {}, where a comma before the closing brace would
    // break the JSON.
    if (body.size() > 2) out += ',';
    if (!body.empty()) out.append(body.substr(1));
    else out += '}';
}

std::string ShortText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
    return buffer;
}

std::unique_ptr<AnalyticsSdk>& SharedSlot() {
    // Created on first use, which avoids depending on the order in which statics of different
    // source files are initialised.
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
    // Destroys the current SDK, so references handed out by Shared() before this call are no
    // longer valid. The next Shared() builds a new one from the new settings, and it needs its own
    // Initialize before it records events.
    SharedSlot().reset();
    SharedConfig() = std::move(config);
}

AnalyticsSdk& AnalyticsSdk::Shared() {
    std::unique_ptr<AnalyticsSdk>& slot = SharedSlot();
    // The constructor takes its settings by value, so the SDK gets a copy and the shared settings
    // stay usable for building another one. There is no lock around the check and the creation.
    if (!slot) slot = std::make_unique<AnalyticsSdk>(SharedConfig());
    return *slot;
}

// Returns an empty string for a valid id and otherwise the reason, which Design puts into its log
// line.
std::string AnalyticsSdk::CheckDesignEventId(std::string_view id) {
    if (id.empty()) return "the id is empty";
    size_t parts = 0;
    size_t start = 0;
    for (;;) {
        // Each turn takes the text up to the next colon, or to the end when there is none.
        // "levelloaded:level_1:" gives a third, empty part and is refused as "part 3 is empty".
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
    // The first failure waits the base delay and each further one doubles it. With a base of 5 s
    // and a maximum of 60 s, failure 4 gives 40 s and failure 5 gives 60 s instead of 80. Stopping
    // at 40 doublings keeps the exponent small however long the failures go on.
    const int64_t doublings = failures <= 1 ? 0 : std::min<int64_t>(failures - 1, 40);
    return std::min(max_sec, base_sec * std::ldexp(1.0, static_cast<int>(doublings)));
}

// Decides from the status alone, apart from 415, and changes nothing; FinishUpload carries out the
// verdict. Codes without a rule of their own, such as 404 or a redirect, end in KeepAndWait, so an
// unexpected answer does not cost events.
EAnalyticsUploadVerdict ClassifyUploadAnswer(int status, bool gzipped) {
    if (status >= 200 && status < 300) return EAnalyticsUploadVerdict::Accepted;
    switch (status) {
        // Status 0 stands for a request that ended without an HTTP answer, where FinishUpload
        // reports the error text instead of a code.
        case 0:
        case 408:
        case 429: return EAnalyticsUploadVerdict::Retry;
        // The content itself was rejected, so sending the same bytes again would fail again and
        // hold up the events queued behind them.
        case 400:
        case 422: return EAnalyticsUploadVerdict::Drop;
        case 401:
        case 403: return EAnalyticsUploadVerdict::StopForRun;
        case 413: return EAnalyticsUploadVerdict::Split;
        // A 415 to a plain body cannot be cured by turning compression off. Telling the two cases
        // apart prevents an endless loop of immediate resends.
        case 415: return gzipped ? EAnalyticsUploadVerdict::SendPlain : EAnalyticsUploadVerdict::KeepAndWait;
        default: break;
    }
    if (status >= 500 && status < 600) return EAnalyticsUploadVerdict::Retry;
    return EAnalyticsUploadVerdict::KeepAndWait;
}

// ---------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------

AnalyticsSdk::AnalyticsSdk(SAnalyticsSdkConfig config) : config_(std::move(config)) {
    // A seed other than 0 makes the session id, a newly made install id and the retry jitter
    // repeatable from run to run; 0 draws a seed from the system.
    const uint64_t seed = config_.Seed != 0
                              ? config_.Seed
                              : (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    random_.seed(seed);
    // 16 hex digits and the terminator. The session id is the first number drawn, and it forms the
    // front part of the event ids.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random_()));
    session_ = hex;
    // A limit below 1 would ask the queue for no events at all, so at least one is allowed
    // whatever the settings say.
    batch_limit_ = std::max<int32_t>(1, config_.MaxBatchEvents);
    // These buffers are reused from event to event; reserving here spares most of the regrowth
    // while the JSON is put together.
    body_.reserve(384);
    line_.reserve(448);
    event_id_.reserve(40);
}

AnalyticsSdk::~AnalyticsSdk() {
    // The request is given back while the client still exists. Nothing is waited for here, that is
    // the job of FinishForQuit; a batch still in flight stays in the queue, since rows are removed
    // after an answer.
    if (http_ && request_.IsValid()) http_->Release(request_);
    if (jsonl_) std::fclose(jsonl_);
}

double AnalyticsSdk::Now() const {
    if (config_.Clock) return config_.Clock();
    // The steady clock times flushes and retries, so setting the system clock forward or back does
    // not shift them. Event stamps use WallMs instead.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t AnalyticsSdk::WallMs() const {
    if (config_.WallClockMs) return config_.WallClockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void AnalyticsSdk::LogInfo(const std::string& line) const {
    // The SDK can exist without an engine context, and then the line is dropped.
    if (engine::HasContext()) engine::Ctx().log.Info(line);
}

void AnalyticsSdk::LogError(const std::string& line) const {
    if (engine::HasContext()) engine::Ctx().log.Error(line);
}

// Fills install_id_ and session_number_ from the stored preferences and writes them back. Without
// a preference store both still get values, but each run then counts as session 1 of a new
// install.
void AnalyticsSdk::LoadStamps() {
    constexpr std::string_view kInstallKey = "AnalyticsInstallId";
    constexpr std::string_view kSessionKey = "AnalyticsSessionNumber";
    // Record writes the install id into the JSON without escaping, so a stored value with other
    // characters, such as a quote, must not get through.
    const auto is_install_id = [](const std::string& id) {
        if (id.size() != 32) return false;
        for (char c : id)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        return true;
    };
    engine::PrefStore* prefs = engine::HasContext() ? engine::Ctx().prefs.get() : nullptr;
    // The install id and the session number, one commit: both are stored before any event of
    // this session is queued.
    std::optional<engine::PrefBatch> stamps;
    // Declared at function level so that it spans both writes below, up to the return.
    if (prefs) stamps.emplace(*prefs);
    if (prefs && prefs->HasKey(kInstallKey)) {
        install_id_ = prefs->GetString(kInstallKey);
        if (!is_install_id(install_id_)) {
            LogError("AnalyticsSdk: the stored " + std::string(kInstallKey) +
                     " is not 32 hex digits; a new install id replaces it");
            install_id_.clear();
        }
    }
    if (install_id_.empty()) {
        // Two 64-bit numbers as 32 hex digits and the terminator, the same form that is_install_id
        // accepts on the next run.
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(random_()),
                      static_cast<unsigned long long>(random_()));
        install_id_ = hex;
        if (prefs) (void)prefs->SetString(kInstallKey, install_id_);  // a failed write logs itself
    }
    int stored = 0;
    if (prefs && prefs->HasKey(kSessionKey)) {
        stored = prefs->GetInt(kSessionKey, -1);
        // The default of -1 and a stored negative number take the same path. The count restarts,
        // so this session becomes number 1.
        if (stored < 0) {
            LogError("AnalyticsSdk: the stored " + std::string(kSessionKey) + " is not a count; counting again from 1");
            stored = 0;
        }
    }
    // A stored 7 makes this session 8. At INT_MAX the number stays put, since adding 1 would
    // overflow the int that is stored.
    session_number_ = stored == INT_MAX ? stored : stored + 1;
    if (prefs) (void)prefs->SetInt(kSessionKey, static_cast<int>(session_number_));
}

void AnalyticsSdk::Initialize() {
    // A second call does nothing, so the session number is raised once and a single init event is
    // recorded.
    if (initialized_) return;
    initialized_ = true;
    LoadStamps();

    std::string queue_path = config_.QueuePath;
    // A configured path wins over the data folder. If neither exists, queue_ stays null: events
    // then reach the JSON-lines file if there is one, and Pump and SendNow return at once.
    if (queue_path.empty() && engine::HasContext() && !engine::Ctx().paths.data_dir.empty())
        queue_path = engine::Ctx().paths.data_dir + "/analytics.db";
    if (queue_path.empty()) {
        LogInfo("AnalyticsSdk: no data folder, so no durable queue and no upload");
    } else {
        std::string error;
        queue_ = AnalyticsQueue::Open(queue_path, config_.QueueLimits, error);
        if (!queue_) {
            // A store that cannot be opened (permissions, a full disk, another program) is not
            // moved aside: the run goes on with a queue in memory, and the file is left as it is.
            LogError("AnalyticsSdk: no durable queue, this run's events are kept in memory only: " + error);
            // If this fails too, queue_ is null and Record skips the storing step.
            queue_ = AnalyticsQueue::Open(":memory:", config_.QueueLimits, error);
        }
    }

    if (!config_.JsonLinesPath.empty()) {
        // Opening with "w" empties the file, so it holds the lines of this run and not those of
        // earlier ones.
        jsonl_ = std::fopen(config_.JsonLinesPath.c_str(), "w");
        if (!jsonl_) LogError("AnalyticsSdk: cannot write " + config_.JsonLinesPath + ": " + std::strerror(errno));
    }

    // Any failure in this block leaves http_ null. Events are still recorded and queued, and a
    // later run with a working set-up can send them.
    if (!config_.CollectorUrl.empty()) {
        if (engine::Result<engine::HttpUrl> url = engine::ParseHttpUrl(config_.CollectorUrl); !url) {
            LogError("AnalyticsSdk: no upload: the collector " + url.Message());
        } else {
            engine::HttpClientConfig http;
            http.ca_file = config_.CaFile;
            http.connect_timeout_sec = config_.ConnectTimeoutSec;
            http.idle_timeout_sec = config_.IdleTimeoutSec;
            http.total_timeout_sec = config_.RequestTimeoutSec;
            engine::Result<std::unique_ptr<engine::HttpClient>> client = engine::HttpClient::Create(std::move(http));
            if (client) http_ = std::move(client).Value();
            else LogError("AnalyticsSdk: no upload: " + client.Message());
        }
    }

    const double now = Now();
    flush_at_ = now;  // events left by an earlier run go at once
    LogInfo("AnalyticsSdk: initialised; session " + std::to_string(session_number_) + " of install " + install_id_ +
            "; queue " +
            (queue_ ? queue_->Path() + " with " + std::to_string(queue_->Count()) + " events waiting"
                    : std::string("none")) +
            "; collector " + (http_ ? config_.CollectorUrl : std::string("none")));

    // Recorded last, because Record needs the stamps, the queue and the JSON-lines file to be
    // ready.
    body_.assign("{\"kind\":\"init\"}");
    Record(EAnalyticsEventClass::Other);
}

// Guards the public event calls: before Initialize there are no stamps and no queue, so the event
// is refused with a log line that names the kind of call.
bool AnalyticsSdk::CheckInitialized(std::string_view what) {
    if (initialized_) return true;
    LogError("AnalyticsSdk: " + std::string(what) + " before Initialize, dropped");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------------------------

void AnalyticsSdk::Record(EAnalyticsEventClass event_class) {
    // Expects body_ to hold a finished JSON object with at least one member, since the stamps are
    // added after a comma. The number is used up even if the event cannot be stored, so ids do not
    // repeat within a session.
    const int64_t seq = next_event_number_++;
    event_id_.assign(session_);
    event_id_ += '-';
    AppendInt(event_id_, seq);
    // The stamps go into the stored body, so events of an earlier run keep when and where they
    // happened: {"kind":...,"time":"...","install":"...","session":"...","sessionNum":N,"seq":n}
    body_.pop_back();  // the closing brace
    body_ += ",\"time\":\"";
    AppendUtcTime(body_, WallMs());
    body_ += "\",\"install\":\"";
    // Install and session ids are hex digits, so they need no escaping.
    body_ += install_id_;
    body_ += "\",\"session\":\"";
    body_ += session_;
    body_ += "\",\"sessionNum\":";
    AppendInt(body_, session_number_);
    body_ += ",\"seq\":";
    AppendInt(body_, seq);
    body_ += '}';
    // A failed append does not stop the event from reaching the JSON-lines file below. The error
    // count goes up on failures alone, because the second condition is evaluated only when the
    // append failed.
    if (queue_) {
        if (engine::Status kept = queue_->Append(event_class, event_id_, body_);
            !kept && WorthReporting(++queue_errors_))
            LogError("AnalyticsSdk: event not kept (" + std::to_string(queue_errors_) + " so far): " + kept.Message());
        ReportDrops();
    }
    if (jsonl_) {
        line_.clear();
        // The same form as in an upload, so a line can be compared directly with what the
        // collector gets.
        AppendWithEventId(line_, event_id_, body_);
        line_ += '\n';
        std::fwrite(line_.data(), 1, line_.size(), jsonl_);
        std::fflush(jsonl_);  // a killed run keeps every line written so far
    }
}

// The queue's counters run from its opening, so the line reports the difference from what was last
// logged: 120 design events now against 100 before is logged as 20. Dropping comes in chunks,
// which keeps these lines rare.
void AnalyticsSdk::ReportDrops() {
    const int64_t* dropped = queue_->DroppedByClass();
    // The counters never go down, so equal sums mean that no class has changed.
    if (dropped[0] + dropped[1] + dropped[2] == reported_drops_[0] + reported_drops_[1] + reported_drops_[2]) return;
    LogError("AnalyticsSdk: the queue is full; dropped the oldest " + std::to_string(dropped[0] - reported_drops_[0]) +
             " design, " + std::to_string(dropped[1] - reported_drops_[1]) + " other and " +
             std::to_string(dropped[2] - reported_drops_[2]) + " progression events");
    for (int i = 0; i < 3; ++i) reported_drops_[i] = dropped[i];
}

// A null value means an event without one, which is different from a value of 0: the "value"
// member is then left out. A refused event does not reach Record and uses up no number.
void AnalyticsSdk::Design(std::string_view event_id, const float* value) {
    if (!CheckInitialized("design event")) return;
    const std::string broken = CheckDesignEventId(event_id);
    if (!broken.empty()) {
        LogError("AnalyticsSdk: design event id '" + std::string(event_id) + "' refused: " + broken);
        return;
    }
    // JSON has no form for infinity or NaN, and one such value would make the whole batch
    // unreadable.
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
    // The three progression texts are written as given, escaped but not checked. An unused level
    // appears as an empty string, so the members are the same in all progression events.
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
    // Filed under Other when recorded, so when the queue is full these go after design events but
    // before progression events.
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
    // The index is written as given, without a range check.
    AppendInt(body_, index);
    body_ += ",\"value\":";
    AppendJsonString(body_, value);
    body_ += '}';
    Record(EAnalyticsEventClass::Other);
}

// ---------------------------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------------------------

bool AnalyticsSdk::IsUploading() const { return http_ && request_.IsValid(); }

// Meant to be called again and again: it moves a running request forward, handles its answer and
// may start the next upload in the same call. At most one request is in flight, which is why a
// single batch_ and one pair of batch positions are enough.
void AnalyticsSdk::Pump() {
    if (!initialized_ || !queue_ || !http_) return;
    const double now = Now();
    if (request_.IsValid()) {
        http_->Step();
        if (http_->IsRunning(request_)) return;
        FinishUpload(now);
    }
    // Tested after the running request is served, so an upload that started before stopped_ was
    // set can still be finished.
    if (stopped_ || now < retry_at_ || queue_->Count() == 0) return;
    // A full batch goes at once, a part batch waits for flush_at_. With a limit of 100 and 30
    // events queued, nothing is sent until that time has come.
    if (queue_->Count() < batch_limit_ && now < flush_at_) return;
    StartUpload(now);
}

// Skips the wait for a full batch or the flush time, but still respects a running request, the
// back-off and a stop.
void AnalyticsSdk::SendNow() {
    if (!initialized_ || !queue_ || !http_ || request_.IsValid() || stopped_) return;
    const double now = Now();
    if (now < retry_at_ || queue_->Count() == 0) return;
    StartUpload(now);
}

void AnalyticsSdk::FinishForQuit() {
    if (!initialized_ || !http_) return;
    if (request_.IsValid()) {
        const int64_t events = static_cast<int64_t>(batch_.size());
        // Blocks for up to QuitWaitSec. No new upload is started here, so events outside the
        // running batch stay for the next run.
        http_->WaitFor(request_, config_.QuitWaitSec);
        if (http_->IsRunning(request_)) {
            // The collector may have taken the batch although its answer came too late. The events
            // are then sent twice, both times with the eid stored in the queue.
            http_->Release(request_);
            request_ = {};
            batch_.clear();
            LogInfo("AnalyticsSdk: the upload of " + std::to_string(events) + " events did not finish within " +
                    ShortText(config_.QuitWaitSec) + " s of quitting; they stay queued for the next run");
        } else {
            FinishUpload(Now());
        }
    }
    // Pump and SendNow start nothing from here on, while events recorded later are still queued.
    stopped_ = true;
}

// Callers make sure that queue_ and http_ exist and that no request is running. The events are
// copied into batch_ and stay in the queue until the answer is known.
void AnalyticsSdk::StartUpload(double now) {
    if (engine::Status peeked = queue_->PeekOldest(batch_limit_, config_.MaxBatchBytes, batch_); !peeked) {
        LogError("AnalyticsSdk: " + peeked.Message());
        // A read error waits like a failed upload but without jitter, as no collector is involved.
        // Without the delay each Pump would try again and log another line.
        retry_at_ = now + RetryDelayBeforeJitterSec(++failures_, config_.RetryBaseSec, config_.RetryMaxSec);
        return;
    }
    // Possible although the queue counted events a moment ago, because PeekOldest deletes rows
    // that fail their check.
    if (batch_.empty()) return;
    // RemoveBatch later deletes by this range. Rows in between may disappear while the request
    // runs, but a new event gets a higher position and cannot fall inside it.
    batch_first_seq_ = batch_.front().Seq;
    batch_last_seq_ = batch_.back().Seq;
    upload_body_.clear();
    upload_body_ += '[';
    for (size_t i = 0; i < batch_.size(); ++i) {
        if (i > 0) upload_body_ += ',';
        AppendWithEventId(upload_body_, batch_[i].EventId, batch_[i].Body);
    }
    upload_body_ += ']';
    engine::HttpPost post;
    post.url = config_.CollectorUrl;
    post.content_type = "application/json";
    post.body = upload_body_;
    // The threshold applies to the uncompressed size. A negative GzipMinBytes turns compression
    // off and 0 compresses each body.
    post.gzip = !gzip_refused_ && config_.GzipMinBytes >= 0 &&
                static_cast<int64_t>(upload_body_.size()) >= config_.GzipMinBytes;
    engine::Result<engine::HttpRequestId> started = http_->Post(post);
    if (!started) {
        // Only a broken set-up gets here (the URL was checked at start-up): keep and wait.
        batch_.clear();
        ++stats_.Failures;
        BackOff(now, -1.0, started.Message(), true);
        return;
    }
    request_ = started.Value();
}

void AnalyticsSdk::RemoveBatch() {
    // If the delete fails, the rows stay and will be sent again; the error is logged and the
    // caller carries on.
    if (engine::Status removed = queue_->RemoveRange(batch_first_seq_, batch_last_seq_); !removed)
        LogError("AnalyticsSdk: " + removed.Message());
}

// A negative retry_after_sec means that the collector named no delay. The failure is counted in
// both cases, so the doubling carries on if a later answer names none.
void AnalyticsSdk::BackOff(double now, double retry_after_sec, const std::string& why, bool log_line) {
    ++failures_;
    double delay = 0.0;
    if (retry_after_sec >= 0.0) {
        // The limits keep a Retry-After of 0 from causing instant resends and a huge one from
        // stalling uploads. std::clamp requires that the minimum is not above the maximum.
        delay = std::clamp(retry_after_sec, config_.MinRetryAfterSec, config_.MaxRetryAfterSec);
    } else {
        // The jitter picks between half and all of the computed delay, so 40 s becomes 20 to 40 s.
        // This spreads out clients that failed at the same moment.
        delay = RetryDelayBeforeJitterSec(failures_, config_.RetryBaseSec, config_.RetryMaxSec) *
                std::uniform_real_distribution<double>(0.5, 1.0)(random_);
    }
    retry_at_ = now + delay;
    if (!log_line) return;
    LogInfo("AnalyticsSdk: upload of " + std::to_string(batch_.size()) + " events failed (" + why + "); retry " +
            std::to_string(failures_) + " in " + ShortText(delay) + " s" +
            (retry_after_sec >= 0.0 ? " as the collector asked" : ""));
}

void AnalyticsSdk::FinishUpload(double now) {
    const engine::HttpResponse* answer = http_->Response(request_);
    const engine::HttpRequestId done = request_;
    // Cleared first, so each way out of this function leaves no request in flight and Pump can
    // start another.
    request_ = {};
    if (!answer || batch_.empty()) {
        http_->Release(done);
        batch_.clear();
        return;
    }
    const int64_t events = static_cast<int64_t>(batch_.size());
    const int code = answer->status;
    const bool gzipped = answer->gzipped;
    // Without an HTTP status the error text is the whole reason; with one, an error such as a
    // broken body is added after the code.
    std::string why = code != 0 ? "HTTP " + std::to_string(code) : answer->error;
    if (code != 0 && !answer->error.empty()) why += ", " + answer->error;
    double retry_after = -1.0;
    if (!answer->retry_after.empty()) {
        // Retry-After may be a number of seconds or a date, and a date needs the current wall time
        // in seconds to become a delay.
        engine::Result<double> parsed = engine::ParseRetryAfter(answer->retry_after, WallMs() / 1000);
        if (parsed) retry_after = parsed.Value();
        else LogInfo("AnalyticsSdk: " + parsed.Message() + "; the back-off applies");
    }
    // Taken for a single-event batch, the one case where a 413 cannot be answered by splitting.
    // What is needed from the answer has been copied by now, as it must not be used after the
    // Release below.
    const size_t lone_event_bytes = batch_.size() == 1 ? batch_.front().Body.size() : 0;
    http_->Release(done);

    switch (ClassifyUploadAnswer(code, gzipped)) {
        case EAnalyticsUploadVerdict::Accepted:
            ++stats_.BatchesSent;
            stats_.EventsSent += events;
            RemoveBatch();
            // The next failure starts again from the base delay.
            failures_ = 0;
            retry_at_ = 0.0;
            // After a split, grow back towards full batches.
            batch_limit_ = static_cast<int32_t>(
                std::min<int64_t>(std::max<int32_t>(1, config_.MaxBatchEvents), int64_t{batch_limit_} * 2));
            // Keep draining while events wait; otherwise let the next part batch gather.
            flush_at_ = queue_->Count() > 0 ? now : now + config_.FlushIntervalSec;
            break;
        case EAnalyticsUploadVerdict::Retry:
            ++stats_.Failures;
            // Retry-After goes with 429 and 503 (and a 408 may carry one); 5xx and lost answers
            // without one wait the back-off.
            BackOff(now, retry_after, why, true);
            break;
        case EAnalyticsUploadVerdict::Split:
            if (events > 1) {
                // Halves the number actually sent, not the limit, because the byte bound may have
                // made the batch smaller: 30 events sent under a limit of 100 give 15. No delay is
                // set, so the same Pump call can send the smaller batch.
                batch_limit_ = static_cast<int32_t>(std::max<int64_t>(1, events / 2));
                LogInfo("AnalyticsSdk: the collector found " + std::to_string(events) +
                        " events too large (HTTP 413); sending " + std::to_string(batch_limit_) + " at a time");
            } else if (static_cast<int64_t>(lone_event_bytes) < kEventSizeAnyCollectorTakes) {
                // No collector worth the name refuses so small a request: the fault is the
                // collector's (misconfigured, or a proxy in the way), and dropping would empty the
                // queue one event at a time. Kept, sent again after the back-off, said once.
                ++stats_.Failures;
                if (!logged_small_413_) {
                    logged_small_413_ = true;
                    LogError("AnalyticsSdk: the collector refused a single event of " +
                             std::to_string(lone_event_bytes) + " bytes as too large (HTTP 413), which any collector " +
                             "takes; the events are kept and sent again later");
                }
                BackOff(now, retry_after, why, false);
            } else {
                // An event this large would be refused each time and, being the oldest, would
                // block everything queued behind it.
                ++stats_.BatchesRefused;
                stats_.EventsRefused += events;
                RemoveBatch();
                LogError("AnalyticsSdk: the collector refused a single event of " + std::to_string(lone_event_bytes) +
                         " bytes as too large (HTTP 413); it is dropped");
            }
            break;
        case EAnalyticsUploadVerdict::SendPlain:
            // Stays set for the life of this SDK. No delay is set and the rows are still queued,
            // so the same events can go out again at once without compression.
            gzip_refused_ = true;
            LogInfo("AnalyticsSdk: the collector does not take gzip bodies (HTTP 415); sending them plain");
            break;
        case EAnalyticsUploadVerdict::Drop:
            ++stats_.BatchesRefused;
            stats_.EventsRefused += events;
            RemoveBatch();
            // The collector is reachable and answering, so a refusal of content does not lengthen
            // later delays.
            failures_ = 0;
            LogError("AnalyticsSdk: the collector refused " + std::to_string(events) + " events with HTTP " +
                     std::to_string(code) + "; they are dropped");
            break;
        case EAnalyticsUploadVerdict::StopForRun:
            ++stats_.Failures;
            // No retry time is needed, since stopped_ alone keeps Pump and SendNow from starting
            // another upload.
            stopped_ = true;
            LogError("AnalyticsSdk: the collector answered HTTP " + std::to_string(code) +
                     " (not authorised); uploads stop until the next run and all " + std::to_string(queue_->Count()) +
                     " queued events are kept");
            break;
        case EAnalyticsUploadVerdict::KeepAndWait:
            ++stats_.Failures;
            // Each status code is logged once, so a collector that answers 404 for hours leaves
            // one line while the retries go on in silence.
            if (std::find(logged_codes_.begin(), logged_codes_.end(), code) == logged_codes_.end()) {
                logged_codes_.push_back(code);
                LogError("AnalyticsSdk: the collector answered " + why + "; the events are kept and sent again later");
            }
            BackOff(now, retry_after, why, false);
            break;
    }
    // Whatever the verdict, the copy is discarded. Events that were kept are read from the queue
    // again by the next StartUpload, under the batch limit that then applies.
    batch_.clear();
}
