// The analytics SDK's batch upload against a local collector on 127.0.0.1: failures then
// success, refusals, lost answers, time-outs, back-off, events of an earlier run, and the URL
// rules of the HTTP client.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Context.h"
#include "services/HttpClient.h"
#include "support/AnalyticsTestSupport.h"
#include "support/LocalCollector.h"

namespace {

using analyticstest::LocalCollector;
using analyticstest::ManualClock;
using analyticstest::PumpUntil;
using analyticstest::SCollectedRequest;
using analyticstest::TempDir;

/// One uploaded event: its unique id and what it says ("init", or the design id).
struct Uploaded {
    std::string eid;
    std::string what;
    bool operator==(const Uploaded&) const = default;
};

std::vector<Uploaded> EventsOf(const std::string& body) {
    std::vector<Uploaded> out;
    const nlohmann::json batch = nlohmann::json::parse(body);
    EXPECT_TRUE(batch.is_array());
    for (const auto& e : batch) {
        const std::string kind = e.at("kind").get<std::string>();
        out.push_back({e.at("eid").get<std::string>(), kind == "design" ? e.at("id").get<std::string>() : kind});
    }
    return out;
}

/// The events the collector accepted (2xx), in arrival order.
std::vector<Uploaded> Accepted(const LocalCollector& collector) {
    std::vector<Uploaded> out;
    for (const SCollectedRequest& r : collector.Requests())
        if (r.Status >= 200 && r.Status < 300)
            for (Uploaded& u : EventsOf(r.Body)) out.push_back(std::move(u));
    return out;
}

std::vector<int> Statuses(const LocalCollector& collector) {
    std::vector<int> out;
    for (const SCollectedRequest& r : collector.Requests()) out.push_back(r.Status);
    return out;
}

class AnalyticsUploadTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.log.AddSink(&log); }

    /// An SDK with batches of 10, no flush wait and back-off from 1 s up to 8 s.
    std::unique_ptr<AnalyticsSdk> MakeSdk(const std::string& url) {
        SAnalyticsSdkConfig c;
        c.QueuePath = dir.File("analytics.db");
        c.CollectorUrl = url;
        c.MaxBatchEvents = 10;
        c.FlushIntervalSec = 0.0;
        c.RetryBaseSec = 1.0;
        c.RetryMaxSec = 8.0;
        c.RequestTimeoutSec = 10.0;
        c.Clock = clock.Fn();
        c.Seed = 11;
        auto sdk = std::make_unique<AnalyticsSdk>(c);
        sdk->Initialize();
        return sdk;
    }
    static void Send(AnalyticsSdk& sdk, int count) {
        for (int i = 0; i < count; ++i) sdk.NewDesignEvent("tick:n_" + std::to_string(i));
    }
    static bool Drained(const AnalyticsSdk& sdk) { return sdk.Queue()->Count() == 0 && !sdk.IsUploading(); }

    TempDir dir;
    ManualClock clock;
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
};

TEST_F(AnalyticsUploadTest, CollectorFailingFirstThenAcceptingGetsEveryEventOnce) {
    LocalCollector collector([](int i) { return i < 2 ? 503 : 200; });
    ASSERT_TRUE(collector.IsListening());
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 24);  // with the init event: batches of 10, 10 and 5

    // First failure: no retry before the jittered 0.5 .. 1 s back-off.
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == 1; }));
    const double first_wait = sdk->RetryAtSec() - clock.now;
    EXPECT_GE(first_wait, 0.5);
    EXPECT_LE(first_wait, 1.0);
    for (int i = 0; i < 20; ++i) sdk->Pump();
    EXPECT_EQ(collector.RequestCount(), 1);

    // Second failure waits 1 .. 2 s.
    clock.now = sdk->RetryAtSec();
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == 2; }));
    const double second_wait = sdk->RetryAtSec() - clock.now;
    EXPECT_GE(second_wait, 1.0);
    EXPECT_LE(second_wait, 2.0);

    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    // Long after: nothing more goes out.
    for (int i = 0; i < 20; ++i, clock.now += 10.0) sdk->Pump();

    EXPECT_EQ(Statuses(collector), (std::vector<int>{503, 503, 200, 200, 200}));
    const std::vector<SCollectedRequest> requests = collector.Requests();
    EXPECT_EQ(requests[0].Body, requests[2].Body) << "a retry resends the same events with the same ids";
    const std::vector<Uploaded> accepted = Accepted(collector);
    ASSERT_EQ(accepted.size(), 25u);
    EXPECT_EQ(accepted[0].what, "init");
    for (int i = 0; i < 24; ++i) EXPECT_EQ(accepted[i + 1].what, "tick:n_" + std::to_string(i));
    std::set<std::string> ids;
    for (const Uploaded& u : accepted) ids.insert(u.eid);
    EXPECT_EQ(ids.size(), 25u);
    EXPECT_EQ(sdk->UploadStats().EventsSent, 25);
    EXPECT_EQ(sdk->UploadStats().Failures, 2);
    EXPECT_TRUE(log.Contains("AnalyticsSdk: upload of 10 events failed (HTTP 503); retry 1 in"));
    EXPECT_FALSE(log.ContainsError(""));
}

TEST_F(AnalyticsUploadTest, RefusedBatchIsDroppedWithAnErrorLineAndTheRestGoes) {
    LocalCollector collector([](int i) { return i == 0 ? 400 : 204; });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 14);
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    EXPECT_EQ(Statuses(collector), (std::vector<int>{400, 204}));
    EXPECT_TRUE(log.ContainsError("AnalyticsSdk: the collector refused 10 events with HTTP 400; they are dropped"));
    const std::vector<Uploaded> accepted = Accepted(collector);
    ASSERT_EQ(accepted.size(), 5u);
    EXPECT_EQ(accepted.front().what, "tick:n_9");
    EXPECT_EQ(sdk->UploadStats().EventsRefused, 10);
}

TEST_F(AnalyticsUploadTest, LostAnswerIsSentAgainWithTheSameIdsForTheCollectorToDrop) {
    LocalCollector collector([](int i) { return i == 0 ? 0 : 200; });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 3);
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    const std::vector<SCollectedRequest> requests = collector.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(EventsOf(requests[0].Body), EventsOf(requests[1].Body));
    EXPECT_EQ(sdk->UploadStats().Failures, 1);
}

TEST_F(AnalyticsUploadTest, CollectorTooSlowToAnswerTimesOutAndIsRetried) {
    // The first request is held until the test lets it go (or 5 s pass).
    std::atomic<bool> release{false};
    LocalCollector collector([&](int i) {
        for (int waited = 0; i == 0 && !release && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 200;
    });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 2);
    sdk->Pump();
    ASSERT_TRUE(sdk->IsUploading());
    clock.now += 10.5;  // past the 10 s time-out, with no answer yet
    sdk->Pump();
    EXPECT_EQ(sdk->ConsecutiveFailures(), 1);
    EXPECT_TRUE(log.Contains("failed (no response in time); retry 1"));
    release = true;
    clock.now = sdk->RetryAtSec();
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return Drained(*sdk); }));
    EXPECT_EQ(collector.RequestCount(), 2);
    EXPECT_EQ(sdk->UploadStats().EventsSent, 3);
}

TEST_F(AnalyticsUploadTest, UnreachableCollectorBacksOffDoublingUpToTheCapAndKeepsEverything) {
    // A port that was free a moment ago: connections are refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);
    auto sdk = MakeSdk("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/events");
    Send(*sdk, 4);

    const double full_delays[] = {1, 2, 4, 8, 8, 8};
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == n; })) << n;
        const double wait = sdk->RetryAtSec() - clock.now;
        EXPECT_GE(wait, full_delays[n - 1] * 0.5) << n;
        EXPECT_LE(wait, full_delays[n - 1]) << n;
        clock.now = sdk->RetryAtSec();
    }
    EXPECT_EQ(sdk->Queue()->Count(), 5);
    EXPECT_TRUE(log.Contains("connect: Connection refused"));
}

TEST_F(AnalyticsUploadTest, EventsLeftByAnEarlierRunGoFirst) {
    {
        auto offline = MakeSdk("");
        Send(*offline, 3);
    }
    LocalCollector collector([](int) { return 200; });
    auto sdk = MakeSdk(collector.Url());
    sdk->NewDesignEvent("second:run");
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    std::vector<std::string> what;
    for (const Uploaded& u : Accepted(collector)) what.push_back(u.what);
    EXPECT_EQ(what, (std::vector<std::string>{"init", "tick:n_0", "tick:n_1", "tick:n_2", "init", "second:run"}));
}

TEST(AnalyticsRetryDelay, DoublesFromTheBaseUpToTheCap) {
    const struct {
        int64_t failures;
        double expected;
    } cases[] = {{1, 2}, {2, 4}, {3, 8}, {8, 256}, {9, 300}, {1000, 300}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AnalyticsSdk::RetryDelayBeforeJitterSec(c.failures, 2.0, 300.0), c.expected) << c.failures;
}

TEST(AnalyticsCollectorUrl, PlainHttpToAnIpv4AddressOrLocalhostOnly) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://127.0.0.1:8080/events", true, "127.0.0.1", 8080, "/events"},
        {"http://localhost/collect/v1", true, "localhost", 80, "/collect/v1"},
        {"http://10.0.0.2", true, "10.0.0.2", 80, "/"},
        {"https://127.0.0.1/events", false, "", 0, ""},
        {"http://collector.example.com/events", false, "", 0, ""},
        {"http://127.0.0.1:0/", false, "", 0, ""},
        {"http://127.0.0.1:70000/", false, "", 0, ""},
        {"http://127.0.0.1:80x/", false, "", 0, ""},
        {"http://127.0.0.1:/", false, "", 0, ""},
        {"127.0.0.1:8080", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<SHttpUrl> url = ParseHttpUrl(c.url, error);
        ASSERT_EQ(url.has_value(), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_NE(error.find(c.url), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(url->Host, c.host);
        EXPECT_EQ(url->Port, c.port);
        EXPECT_EQ(url->Path, c.path);
    }
}

}  // namespace
