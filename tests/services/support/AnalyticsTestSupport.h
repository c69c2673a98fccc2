// Shared pieces of the analytics tests: a scratch folder, a clock the test moves by hand, an SDK
// stand-in that records its calls as text, and helpers that read queues and JSON lines back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "services/AnalyticsQueue.h"
#include "services/AnalyticsSdk.h"
#include "services/IAnalyticsSdk.h"

namespace analyticstest {

/// A fresh folder under the system temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "saw-analytics-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Seconds that pass only when the test says so.
struct ManualClock {
    double now = 1000.0;
    std::function<double()> Fn() {
        return [this] { return now; };
    }
};

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The event's own fields: the JSON object without its id and stamps ("eid", "time", "install",
/// "session", "sessionNum", "seq"), in the order written.
inline std::string WithoutStamps(const std::string& json_text) {
    nlohmann::ordered_json event = nlohmann::ordered_json::parse(json_text, nullptr, false);
    if (!event.is_object()) return "not a JSON object: " + json_text;
    for (const char* key : {"eid", "time", "install", "session", "sessionNum", "seq"}) event.erase(key);
    return event.dump();
}

/// Every event in a queue file, oldest first.
inline std::vector<SAnalyticsQueuedEvent> ReadQueue(const std::string& path) {
    std::string error;
    std::unique_ptr<AnalyticsQueue> queue = AnalyticsQueue::Open(path, SAnalyticsQueueLimits{}, error);
    EXPECT_NE(queue, nullptr) << error;
    std::vector<SAnalyticsQueuedEvent> events;
    if (queue) {
        EXPECT_TRUE(queue->PeekOldest(1 << 30, int64_t{1} << 40, events).IsOk());
    }
    return events;
}

/// Pumps `sdk` until `done()` holds, moving `clock` on by `step_sec` each round and giving the
/// collector thread a moment; gives up after `max_rounds` (about 2 ms each).
template <class Done>
bool PumpUntil(AnalyticsSdk& sdk, ManualClock& clock, double step_sec, Done done, int max_rounds = 5000) {
    for (int i = 0; i < max_rounds; ++i) {
        if (done()) return true;
        sdk.Pump();
        clock.now += step_sec;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

/// An SDK that writes each call it gets as one text: "init", "design <id>", "design <id> <value>",
/// "progression Start world01 level7 reallevel2 30", "ad Show Interstitial applovin <placement>",
/// "dimension1 <value>".
class RecordingSdk : public IAnalyticsSdk {
public:
    std::vector<std::string> calls;

    void Initialize() override { calls.push_back("init"); }
    void NewDesignEvent(std::string_view id) override { calls.push_back("design " + std::string(id)); }
    void NewDesignEvent(std::string_view id, float value) override {
        char buffer[32];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        calls.push_back("design " + std::string(id) + " " + std::string(buffer, ec == std::errc() ? end : buffer));
    }
    void NewProgressionEvent(EAnalyticsProgressionStatus status, std::string_view p1, std::string_view p2,
                             std::string_view p3, int32_t score) override {
        calls.push_back("progression " + std::string(engine::EnumToName(status)) + " " + std::string(p1) + " " +
                        std::string(p2) + " " + std::string(p3) + " " + std::to_string(score));
    }
    void NewAdEvent(EAnalyticsAdAction action, EAnalyticsAdType type, std::string_view sdk,
                    std::string_view placement) override {
        calls.push_back("ad " + std::string(engine::EnumToName(action)) + " " + std::string(engine::EnumToName(type)) +
                        " " + std::string(sdk) + " " + std::string(placement));
    }
    void SetCustomDimension01(std::string_view v) override { calls.push_back("dimension1 " + std::string(v)); }
    void SetCustomDimension02(std::string_view v) override { calls.push_back("dimension2 " + std::string(v)); }
    void SetCustomDimension03(std::string_view v) override { calls.push_back("dimension3 " + std::string(v)); }
};

}  // namespace analyticstest
