// The analytics SDK's batch upload against collectors on the loopback interface: what each answer
// does to the queue (accept, retry with Retry-After or back-off, split, drop, stop for the run,
// keep), interim answers, redirects, gzip and a collector that refuses it, TLS with a private
// authority, stalls, the bounded wait at quit, and events left by an earlier run.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/Context.h"
#include "engine/net/HttpText.h"
#include "support/AnalyticsTestSupport.h"
#include "support/TestCollector.h"

namespace {

using analyticstest::ManualClock;
using analyticstest::PumpUntil;
using analyticstest::TempDir;
using test::CollectedRequest;
using test::CollectorAnswer;
using test::TestCollector;

/// 2026-12-24 12:00:00 UTC, the wall clock of these tests
const int64_t kWallSec = engine::UnixSecondsFromCivil(2026, 12, 24, 12, 0, 0);

/// One uploaded event: its unique id and what it says ("init", or the design id).
struct Uploaded {
    std::string eid;
    std::string what;
    bool operator==(const Uploaded&) const = default;
};

// Reads an upload body back into a list in the order the events were sent. The `false` given to
// parse() turns broken JSON into a value that is no array, so a bad body shows up as a failed
// expectation and an empty list, not as an exception.
std::vector<Uploaded> EventsOf(const std::string& body) {
    std::vector<Uploaded> out;
    const nlohmann::json batch = nlohmann::json::parse(body, nullptr, false);
    EXPECT_TRUE(batch.is_array()) << body.substr(0, 200);
    if (!batch.is_array()) return out;
    for (const auto& e : batch) {
        // Uses at(), so an event without "kind" or "eid", or a design event without "id", throws
        // here. An event of kind "design" with id "tick:n_3" becomes "tick:n_3"; one of kind
        // "init" becomes "init".
        const std::string kind = e.at("kind").get<std::string>();
        out.push_back({e.at("eid").get<std::string>(), kind == "design" ? e.at("id").get<std::string>() : kind});
    }
    return out;
}

/// The events the collector accepted (2xx), in arrival order.
std::vector<Uploaded> Accepted(const TestCollector& collector) {
    // Keeps repeats: an event accepted in two requests is listed twice, which is how the tests
    // notice a batch that was sent again after its success.
    std::vector<Uploaded> out;
    for (const CollectedRequest& r : collector.Requests())
        if (r.status >= 200 && r.status < 300)
            for (Uploaded& u : EventsOf(r.body)) out.push_back(std::move(u));
    return out;
}

// Leaves out the ids, so the result compares directly with InitAndTicks() in both order and
// number. Tests that care about unique ids use Accepted() instead.
std::vector<std::string> AcceptedWhat(const TestCollector& collector) {
    std::vector<std::string> out;
    for (const Uploaded& u : Accepted(collector)) out.push_back(u.what);
    return out;
}

// Lists refused and redirected requests as well as accepted ones, so its length is also the number
// of requests the collector saw.
std::vector<int> Statuses(const TestCollector& collector) {
    std::vector<int> out;
    for (const CollectedRequest& r : collector.Requests()) out.push_back(r.status);
    return out;
}

/// "init" then "tick:n_0" .. "tick:n_<count-1>"
std::vector<std::string> InitAndTicks(int count) {
    // The list has count + 1 entries: InitAndTicks(2) is init, tick:n_0, tick:n_1. It mirrors
    // MakeSdk() followed by one Send(), where Initialize() queues the init event ahead of the
    // ticks.
    std::vector<std::string> out = {"init"};
    for (int i = 0; i < count; ++i) out.push_back("tick:n_" + std::to_string(i));
    return out;
}

// Runs a real SDK against a real loopback collector, with two kinds of time. Back-off and flush
// waits follow the manual `clock`, so a test skips them by setting clock.now; the HTTP exchange,
// its idle time-out and the wait at quit take real time. SDKs made in one test share the queue
// file in `dir`, so a later one finds what an earlier one left.
class AnalyticsUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        ::setenv("no_proxy", "*", 1);  // loopback only, whatever proxy the machine has
        ::setenv("NO_PROXY", "*", 1);
    }

    /// An SDK with batches of 10, no flush wait, back-off from 1 s up to 8 s, no gzip.
    std::unique_ptr<AnalyticsSdk> MakeSdk(const std::string& url,
                                          const std::function<void(SAnalyticsSdkConfig&)>& tweak = {}) {
        SAnalyticsSdkConfig c;
        // The same path for each SDK of a test. Tests that need an empty queue in a loop remove
        // this file first, and tests about earlier runs rely on it staying.
        c.QueuePath = dir.File("analytics.db");
        c.CollectorUrl = url;
        c.MaxBatchEvents = 10;
        c.FlushIntervalSec = 0.0;
        c.RetryBaseSec = 1.0;
        c.RetryMaxSec = 8.0;
        c.GzipMinBytes = -1;
        c.Clock = clock.Fn();
        // The wall clock stands still, so a Retry-After date or an event's time stamp has one
        // exact expected value. It is separate from `clock`, which measures the waits.
        c.WallClockMs = [] { return kWallSec * 1000; };
        c.Seed = 11;
        // Comes after the defaults, so a test can override any of them, and before the SDK is
        // built from the config.
        if (tweak) tweak(c);
        auto sdk = std::make_unique<AnalyticsSdk>(c);
        // Queues the init event, which is why the counts in the tests are one higher than the
        // number sent with Send().
        sdk->Initialize();
        return sdk;
    }
    static void Send(AnalyticsSdk& sdk, int count) {
        // Numbering starts again at 0 on each call, so a test that calls Send() twice expects
        // tick:n_0 twice, as two separate events.
        for (int i = 0; i < count; ++i) sdk.NewDesignEvent("tick:n_" + std::to_string(i));
    }
    // Looks at the queue and at the upload in flight, so a wait on it ends after the last answer
    // has been handled.
    static bool Drained(const AnalyticsSdk& sdk) { return sdk.Queue()->Count() == 0 && !sdk.IsUploading(); }
    /// Pumps until no upload is in flight (each answer handled).
    bool Settle(AnalyticsSdk& sdk) {
        // With a step of 0.0 the manual clock stays where it is, so a wait measured afterwards as
        // RetryAtSec() - clock.now is still the full one.
        return PumpUntil(sdk, clock, 0.0, [&] { return !sdk.IsUploading(); });
    }
    /// Pumps with the clock far ahead, so any back-off has passed.
    void PumpLongAfter(AnalyticsSdk& sdk, int rounds = 20) {
        // Twenty rounds move the clock 200 s on, well past the 8 s back-off cap, while the sleeps
        // leave about 40 ms of real time for an unwanted request to reach the collector. A wait of
        // an hour from Retry-After is longer than that; the test with such waits moves the clock
        // itself.
        for (int i = 0; i < rounds; ++i, clock.now += 10.0) {
            sdk.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The order of these members matters, as they are destroyed in reverse. `scope` refers to
    // `ctx`, and the log of `ctx` was given the address of `log`, so each must come after what it
    // refers to. An SDK made in a test body is gone before any of them.
    TempDir dir;
    ManualClock clock;
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
};

TEST(AnalyticsUploadVerdict, EachStatusCodeHasItsMeaning) {
    using V = EAnalyticsUploadVerdict;
    // Covers the edges of the ranges: 599 is still retried but 600 is kept, and 0 is retried but
    // -1 is kept. 415 is the code here whose meaning turns on `gzipped`: a gzip body is sent again
    // plain, while a body that was plain already has no other form to try, so it is kept.
    const struct {
        int status;
        bool gzipped;
        V verdict;
    } cases[] = {
        {200, false, V::Accepted},    {202, true, V::Accepted},     {204, false, V::Accepted},
        {0, false, V::Retry},         {408, false, V::Retry},       {429, true, V::Retry},
        {500, false, V::Retry},       {503, false, V::Retry},       {599, false, V::Retry},
        {413, false, V::Split},       {415, true, V::SendPlain},    {415, false, V::KeepAndWait},
        {400, false, V::Drop},        {422, true, V::Drop},         {401, false, V::StopForRun},
        {403, false, V::StopForRun},  {404, false, V::KeepAndWait}, {409, false, V::KeepAndWait},
        {451, false, V::KeepAndWait}, {302, false, V::KeepAndWait}, {307, false, V::KeepAndWait},
        {100, false, V::KeepAndWait}, {600, false, V::KeepAndWait}, {-1, false, V::KeepAndWait},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyUploadAnswer(c.status, c.gzipped), c.verdict) << c.status << (c.gzipped ? " gzip" : "");
}

TEST_F(AnalyticsUploadTest, CollectorFailingFirstThenAcceptingGetsEveryEventOnce) {
    // `i` counts requests from 0, so the first two are answered 503 and the third is the first to
    // succeed.
    TestCollector collector([](const CollectedRequest&, int i) { return CollectorAnswer::Code(i < 2 ? 503 : 200); });
    ASSERT_TRUE(collector.IsListening());
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 24);  // with the init event: batches of 10, 10 and 5

    // First failure: no retry before the jittered 0.5 .. 1 s back-off.
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == 1; }));
    // RetryAtSec() is a point on the manual clock, not a duration, so the current time is taken
    // off. The base is 1 s and jitter leaves between half and the whole of it.
    const double first_wait = sdk->RetryAtSec() - clock.now;
    EXPECT_GE(first_wait, 0.5);
    EXPECT_LE(first_wait, 1.0);
    // The clock does not move during these pumps, so the back-off cannot run out and the request
    // count must stay at 1.
    for (int i = 0; i < 20; ++i) sdk->Pump();
    EXPECT_EQ(collector.RequestCount(), 1);

    // Second failure waits 1 .. 2 s.
    clock.now = sdk->RetryAtSec();
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == 2; }));
    // The delay doubles from 1 s to 2 s before jitter, which gives the range of 1 to 2 s.
    const double second_wait = sdk->RetryAtSec() - clock.now;
    EXPECT_GE(second_wait, 1.0);
    EXPECT_LE(second_wait, 2.0);

    // A step of 0.25 lets the clock advance while pumping, so the second back-off of at most 2 s
    // passes without setting clock.now by hand.
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    // Keeps pumping after the queue is empty, so a stray repeat would have arrived before the
    // exact list of requests is checked.
    PumpLongAfter(*sdk);

    // The first batch of 10 takes three requests (503, 503, 200), then the batches of 10 and 5
    // take one each. That makes request 2 the successful resend of request 0.
    EXPECT_EQ(Statuses(collector), (std::vector<int>{503, 503, 200, 200, 200}));
    const std::vector<CollectedRequest> requests = collector.Requests();
    EXPECT_EQ(requests[0].body, requests[2].body) << "a retry resends the same events with the same ids";
    const std::vector<Uploaded> accepted = Accepted(collector);
    ASSERT_EQ(accepted.size(), 25u);
    std::set<std::string> ids;
    for (const Uploaded& u : accepted) ids.insert(u.eid);
    // The list holds 25 events and the set of their ids also 25, so no id came twice and none is
    // missing.
    EXPECT_EQ(ids.size(), 25u);
    EXPECT_EQ(AcceptedWhat(collector), InitAndTicks(24));
    EXPECT_EQ(sdk->UploadStats().EventsSent, 25);
    EXPECT_EQ(sdk->UploadStats().Failures, 2);
    EXPECT_TRUE(log.Contains("AnalyticsSdk: upload of 10 events failed (HTTP 503); retry 1 in"));
    EXPECT_FALSE(log.ContainsError(""));
}

/// One answer to the first request, then 200 for every later one.
struct FirstAnswerCase {
    const char* label;
    CollectorAnswer first;
    /// the batch of 10 is dropped (else it is kept and arrives later)
    bool dropped;
    /// no request follows in this run, the queue keeps all 15 events
    bool stops;
    /// the wait before the retry, seconds (min, max); ignored when dropped or stopped
    double wait_min, wait_max;
    /// an error line that must be there; empty = no error line at all
    const char* error;
};

TEST_F(AnalyticsUploadTest, EachAnswerDoesWhatItMeansToTheQueue) {
    // Where Retry-After can be read, wait_min equals wait_max, as no jitter is applied to it. A
    // date counts from the fixed wall clock: 12:00:12 less 12:00:00 is 12 s. A date already past
    // gives 1 s, and a day or a year is cut to 3600 s. Text that is neither number nor date falls
    // back to the usual 0.5 to 1 s.
    const FirstAnswerCase cases[] = {
        {"400", CollectorAnswer::Code(400), true, false, 0, 0,
         "the collector refused 10 events with HTTP 400; they are dropped"},
        {"422", CollectorAnswer::Code(422), true, false, 0, 0,
         "the collector refused 10 events with HTTP 422; they are dropped"},
        {"401", CollectorAnswer::Code(401), false, true, 0, 0,
         "HTTP 401 (not authorised); uploads stop until the next run and all 15 queued events are kept"},
        {"403", CollectorAnswer::Code(403), false, true, 0, 0, "HTTP 403"},
        {"408 Retry-After 3", CollectorAnswer::Code(408, {"Retry-After: 3"}), false, false, 3, 3, ""},
        {"429 Retry-After 7", CollectorAnswer::Code(429, {"Retry-After: 7"}), false, false, 7, 7, ""},
        {"429 Retry-After date", CollectorAnswer::Code(429, {"Retry-After: Thu, 24 Dec 2026 12:00:12 GMT"}), false,
         false, 12, 12, ""},
        {"429 Retry-After past date", CollectorAnswer::Code(429, {"Retry-After: Thu, 24 Dec 2026 11:00:00 GMT"}), false,
         false, 1, 1, ""},
        {"429 Retry-After garbage", CollectorAnswer::Code(429, {"Retry-After: soon"}), false, false, 0.5, 1, ""},
        {"429 bare", CollectorAnswer::Code(429), false, false, 0.5, 1, ""},
        {"503 Retry-After 5", CollectorAnswer::Code(503, {"Retry-After: 5"}), false, false, 5, 5, ""},
        {"503 Retry-After a day, capped at an hour", CollectorAnswer::Code(503, {"Retry-After: 86400"}), false, false,
         3600, 3600, ""},
        {"429 Retry-After a date next year, capped",
         CollectorAnswer::Code(429, {"Retry-After: Fri, 24 Dec 2027 12:00:00 GMT"}), false, false, 3600, 3600, ""},
        {"500", CollectorAnswer::Code(500), false, false, 0.5, 1, ""},
        {"404", CollectorAnswer::Code(404), false, false, 0.5, 1,
         "the collector answered HTTP 404; the events are kept"},
        {"409", CollectorAnswer::Code(409), false, false, 0.5, 1, "HTTP 409"},
        {"302 not followed", CollectorAnswer::Code(302, {"Location: /elsewhere"}), false, false, 0.5, 1, "HTTP 302"},
        {"lost answer", CollectorAnswer::Close(), false, false, 0.5, 1, ""},
    };
    for (const FirstAnswerCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts every case with an empty queue, or the count of 15 would include events kept by
        // the case before. The SDK of that case was destroyed at the end of its round. The manual
        // clock is not reset and simply runs on.
        std::filesystem::remove(dir.File("analytics.db"));
        // The sink belongs to the fixture and collects across cases, while the check at the end
        // expects exactly one matching line per case.
        log.Clear();
        TestCollector collector(
            [&](const CollectedRequest&, int i) { return i == 0 ? c.first : CollectorAnswer::Code(200); });
        auto sdk = MakeSdk(collector.Url());
        Send(*sdk, 14);  // 15 events with init: a batch of 10, then 5
        // Waits for the first answer to be handled, whichever of the three counters it moves, so
        // one condition serves sent, refused and failed batches alike.
        ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] {
            const AnalyticsSdk::SUploadStats& s = sdk->UploadStats();
            return s.BatchesSent + s.BatchesRefused + s.Failures >= 1;
        }));

        if (c.stops) {
            EXPECT_TRUE(sdk->UploadsStopped());
            // Moves the clock 200 s on, far beyond a normal back-off, to show that the upload is
            // stopped for the run and not merely waiting.
            PumpLongAfter(*sdk);
            EXPECT_EQ(collector.RequestCount(), 1);
            EXPECT_EQ(sdk->Queue()->Count(), 15);
        } else if (!c.dropped) {
            const double wait = sdk->RetryAtSec() - clock.now;
            // The small tolerance absorbs rounding in the subtraction, which matters where both
            // bounds are the same number, such as 7 and 7.
            EXPECT_GE(wait, c.wait_min - 1e-9);
            EXPECT_LE(wait, c.wait_max + 1e-9);
            EXPECT_EQ(sdk->Queue()->Count(), 15);
            // Goes to 90 % of the shortest allowed wait, for example 6.3 s of 7 s, where a retry
            // would still be too early.
            clock.now += c.wait_min * 0.9;
            for (int i = 0; i < 10; ++i) sdk->Pump();
            EXPECT_EQ(collector.RequestCount(), 1) << "no retry before the wait is over";
        }
        if (!c.stops) {
            // Jumps to the retry time, which also covers the waits of an hour. The max() keeps the
            // clock from going backwards when there is no wait ahead, as after a dropped batch.
            clock.now = std::max(clock.now, sdk->RetryAtSec());
            ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
            PumpLongAfter(*sdk);
            std::vector<std::string> expected = InitAndTicks(14);
            // The dropped batch held init and tick:n_0 to tick:n_8, so tick:n_9 to tick:n_13 are
            // what still arrives.
            if (c.dropped) expected.erase(expected.begin(), expected.begin() + 10);
            EXPECT_EQ(AcceptedWhat(collector), expected);
        }
        // The text after << is evaluated only when the check fails. An error line has then been
        // logged, so back() has an entry to return.
        if (*c.error == '\0') EXPECT_FALSE(log.ContainsError("")) << log.Entries().back().message;
        else EXPECT_EQ(log.Count(c.error), 1) << "one error line";
    }
}

TEST_F(AnalyticsUploadTest, AKeptAnswerIsLoggedOncePerCodeAndRetriedWithBackOff) {
    // Requests 0 to 3 get a 404 and the fifth is accepted, so one log line has to stand for four
    // equal answers.
    TestCollector collector([](const CollectedRequest&, int i) { return CollectorAnswer::Code(i < 4 ? 404 : 200); });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 3);
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == n; })) << n;
        // Puts the clock exactly on the retry time, so the next round's pump may send at once.
        clock.now = sdk->RetryAtSec();
    }
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    EXPECT_EQ(log.Count("HTTP 404"), 1);
    EXPECT_EQ(AcceptedWhat(collector), InitAndTicks(3));
}

TEST_F(AnalyticsUploadTest, InterimAnswersAreNotTakenAsFinal) {
    TestCollector collector([](const CollectedRequest&, int) {
        CollectorAnswer a;
        // The interim codes go out ahead of the final answer. A 100 taken as final would be
        // classed as keep and wait, and the same batch would be sent again although the collector
        // had accepted it.
        a.interim = {100, 103};
        return a;
    });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 4);
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    PumpLongAfter(*sdk);
    EXPECT_EQ(collector.RequestCount(), 1) << "the events were sent once, not again and again";
    EXPECT_EQ(AcceptedWhat(collector), InitAndTicks(4));
}

TEST_F(AnalyticsUploadTest, RedirectsAreFollowedWithTheSameBatch) {
    // 307 and 308 require the same method and body at the new address, so the collector sees three
    // requests for one batch. Comparing the first and last body shows that nothing was lost over
    // the two hops.
    TestCollector collector([](const CollectedRequest& r, int) {
        if (r.path == "/events") return CollectorAnswer::Code(307, {"Location: /v2/events"});
        if (r.path == "/v2/events") return CollectorAnswer::Code(308, {"Location: /v3/events"});
        return CollectorAnswer::Code(200);
    });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 2);
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    const auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/v3/events");
    EXPECT_EQ(requests[0].body, requests[2].body);
    EXPECT_EQ(AcceptedWhat(collector), InitAndTicks(2));
}

TEST_F(AnalyticsUploadTest, TooLargeSplitsTheBatchDownToOneAndDropsALoneEventThatIsStillTooLarge) {
    // The collector takes at most 3 events per request, and never the huge one (over 64 KiB).
    TestCollector collector([](const CollectedRequest& r, int) {
        const size_t events = EventsOf(r.body).size();
        return CollectorAnswer::Code(events > 3 || r.body.find("huge") != std::string::npos ? 413 : 200);
    });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 5);
    // Queues an event of its own that carries the 70 KiB value. The ticks sent afterwards do not
    // contain "huge", or the collector would refuse them too.
    sdk->SetCustomDimension01("huge " + std::string(70 * 1024, 'x'));
    Send(*sdk, 4);  // 11 events: init, 5 ticks, huge, 4 ticks
    // The clock stands still here, so this passes only if a split batch is sent again without a
    // back-off.
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return Drained(*sdk); }));
    std::vector<std::string> expected = InitAndTicks(5);
    // The second Send() began again at tick:n_0, but Initialize() ran once, so the extra "init" of
    // the second list is left out.
    for (const std::string& s : InitAndTicks(4))
        if (s != "init") expected.push_back(s);
    EXPECT_EQ(AcceptedWhat(collector), expected);
    EXPECT_EQ(log.Count("as too large (HTTP 413); it is dropped"), 1);
    EXPECT_TRUE(log.ContainsError("the collector refused a single event of"));
    EXPECT_EQ(sdk->UploadStats().EventsRefused, 1);
    // The limit must not shrink below one event, however often batches were split.
    EXPECT_GE(sdk->BatchLimit(), 1);
}

TEST_F(AnalyticsUploadTest, ACollectorRefusingEvenOneSmallEventAsTooLargeIsToBlameAndLosesNothing) {
    // A misconfigured collector (or a proxy before it) answering 413 to everything: splitting
    // down to one event is right, dropping that event is not, or the queue empties one by one.
    std::atomic<bool> refuse{true};
    // `refuse` is atomic because the handler reads it while the test thread may be changing it.
    TestCollector collector([&](const CollectedRequest&, int) { return CollectorAnswer::Code(refuse ? 413 : 200); });
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 20);  // 21 events with init
    for (int n = 1; n <= 5; ++n) {
        ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == n; })) << n;
        // Holds from the first counted failure on: the splits from 10 down to 1 have already
        // happened and do not count as failures themselves.
        EXPECT_EQ(sdk->BatchLimit(), 1);
        const double wait = sdk->RetryAtSec() - clock.now;
        // For n = 1 to 5 the delays before jitter are 1, 2, 4, 8 and 8 s, so the wait must be at
        // least 0.5, 1, 2, 4 and 4 s.
        EXPECT_GE(wait, 0.5 * AnalyticsSdk::RetryDelayBeforeJitterSec(n, 1.0, 8.0)) << "no back-off on retry " << n;
        clock.now = sdk->RetryAtSec();
    }
    EXPECT_EQ(sdk->Queue()->Count(), 21);
    EXPECT_EQ(sdk->UploadStats().EventsRefused, 0);
    EXPECT_EQ(log.Count("which any collector takes; the events are kept"), 1) << "said once";
    EXPECT_EQ(log.Count("dropped"), 0);

    refuse = false;
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    EXPECT_EQ(AcceptedWhat(collector), InitAndTicks(20));
}

TEST_F(AnalyticsUploadTest, AnAcceptedUploadStartsTheBackOffAfresh) {
    // 500 three times, then accepted, then 500 once more: that failure is a first one again.
    TestCollector collector(
        [](const CollectedRequest&, int i) { return CollectorAnswer::Code(i < 3 || i == 4 ? 500 : 200); });
    // By request index the answers are 500 for 0 to 2, 200 for 3, 500 for 4 and 200 for 5.
    auto sdk = MakeSdk(collector.Url());
    Send(*sdk, 3);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == n; })) << n;
        clock.now = sdk->RetryAtSec();
    }
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return Drained(*sdk); }));
    EXPECT_EQ(sdk->ConsecutiveFailures(), 0);
    Send(*sdk, 2);
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == 1; }));
    // Had the count of failures gone on, this would be the fourth one, with a delay of 8 s and a
    // wait of 4 to 8 s. The upper bound of 1 s tells the two apart.
    const double wait = sdk->RetryAtSec() - clock.now;
    EXPECT_GE(wait, 0.5);
    EXPECT_LE(wait, 1.0) << "the back-off went on from the failures before the success";
    clock.now = sdk->RetryAtSec();
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return Drained(*sdk); }));
    std::vector<std::string> expected = InitAndTicks(3);
    expected.insert(expected.end(), {"tick:n_0", "tick:n_1"});
    EXPECT_EQ(AcceptedWhat(collector), expected);
}

TEST_F(AnalyticsUploadTest, GzipBodiesGoUntilTheCollectorRefusesThemThenPlainOnes) {
    for (bool takes_gzip : {true, false}) {
        SCOPED_TRACE(takes_gzip ? "collector takes gzip" : "collector answers 415 to gzip");
        std::filesystem::remove(dir.File("analytics.db"));
        TestCollector collector([&](const CollectedRequest& r, int) {
            return CollectorAnswer::Code(r.gzipped && !takes_gzip ? 415 : 200);
        });
        // A threshold of 0 makes bodies of any size go as gzip, in place of the fixture's -1,
        // which turns it off.
        auto sdk = MakeSdk(collector.Url(), [](SAnalyticsSdkConfig& c) { c.GzipMinBytes = 0; });
        Send(*sdk, 14);
        // The clock does not move, so the plain resend after a 415 must come without a back-off.
        ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return Drained(*sdk); }));
        const auto requests = collector.Requests();
        std::vector<bool> gzipped;
        for (const CollectedRequest& r : requests) gzipped.push_back(r.gzipped);
        if (takes_gzip) {
            EXPECT_EQ(gzipped, (std::vector<bool>{true, true}));
            EXPECT_FALSE(sdk->GzipRefused());
        } else {
            // Three requests: the batch of 10 as gzip, the same batch plain, then the batch of 5
            // plain from the start, since the SDK remembers the refusal.
            EXPECT_EQ(gzipped, (std::vector<bool>{true, false, false}));
            // `body` holds the unpacked text, which is what makes a gzip request comparable with a
            // plain one.
            EXPECT_EQ(requests[0].body, requests[1].body) << "the refused batch goes again, plain";
            EXPECT_TRUE(sdk->GzipRefused());
            EXPECT_EQ(log.Count("does not take gzip bodies (HTTP 415)"), 1);
        }
        EXPECT_EQ(AcceptedWhat(collector), InitAndTicks(14));
    }
}

TEST_F(AnalyticsUploadTest, TlsCollectorWithAPrivateAuthority) {
    const std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
    ASSERT_TRUE(test::MakeTestCertificate(cert, key)) << "the openssl program is needed";
    TestCollector collector([](const CollectedRequest&, int) { return CollectorAnswer::Code(200); }, {cert, key});
    ASSERT_TRUE(collector.IsListening());
    {
        // Without the CaFile the TLS handshake fails before any HTTP request is sent. The
        // collector therefore counts none, and the init event and two ticks stay queued like after
        // any other failed upload.
        auto untrusted = MakeSdk(collector.Url());
        Send(*untrusted, 2);
        ASSERT_TRUE(PumpUntil(*untrusted, clock, 0.0, [&] { return untrusted->ConsecutiveFailures() == 1; }));
        EXPECT_EQ(untrusted->Queue()->Count(), 3);
        EXPECT_EQ(collector.RequestCount(), 0);
    }
    auto sdk = MakeSdk(collector.Url(), [&](SAnalyticsSdkConfig& c) {
        // The collector's own certificate serves as the authority to trust.
        c.CaFile = cert;
        c.Seed = 12;  // another session
    });
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    // The three events kept by the first SDK come before the second one's init, without a Send()
    // in the second session.
    EXPECT_EQ(AcceptedWhat(collector), (std::vector<std::string>{"init", "tick:n_0", "tick:n_1", "init"}));
}

TEST_F(AnalyticsUploadTest, AStalledCollectorTimesOutAndTheBatchGoesAgain) {
    TestCollector collector(
        [](const CollectedRequest&, int i) { return i == 0 ? CollectorAnswer::Stall() : CollectorAnswer::Code(200); });
    auto sdk = MakeSdk(collector.Url(), [](SAnalyticsSdkConfig& c) { c.IdleTimeoutSec = 1.0; });
    Send(*sdk, 2);
    const auto start = std::chrono::steady_clock::now();
    // The manual clock stands still, so the idle time-out of 1 s must be measured in real time.
    // The limit of 5 s below leaves room for a slow machine.
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(log.Contains("idle time-out: no byte moved for 1.0 s"));
    clock.now = sdk->RetryAtSec();
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return Drained(*sdk); }));
    EXPECT_EQ(collector.RequestCount(), 2);
    EXPECT_EQ(AcceptedWhat(collector), InitAndTicks(2));
}

TEST_F(AnalyticsUploadTest, AtQuitTheBatchInFlightGetsABoundedTime) {
    // answered within the wait: the batch leaves the queue
    {
        TestCollector slow([](const CollectedRequest&, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return CollectorAnswer::Code(200);
        });
        auto sdk = MakeSdk(slow.Url(), [](SAnalyticsSdkConfig& c) { c.QuitWaitSec = 2.0; });
        Send(*sdk, 3);
        // One pump is enough to start the upload; the answer comes 300 ms later, so
        // FinishForQuit() finds it still in flight.
        sdk->Pump();
        ASSERT_TRUE(sdk->IsUploading());
        sdk->FinishForQuit();
        EXPECT_FALSE(sdk->IsUploading());
        EXPECT_EQ(sdk->Queue()->Count(), 0);
        EXPECT_EQ(AcceptedWhat(slow), InitAndTicks(3));
    }
    // not answered: cancelled after the wait, kept for the next run, nothing more sent
    TestCollector stalling([](const CollectedRequest&, int) { return CollectorAnswer::Stall(); });
    auto sdk = MakeSdk(stalling.Url(), [](SAnalyticsSdkConfig& c) { c.QuitWaitSec = 0.4; });
    Send(*sdk, 3);
    // Waits until the collector holds the request, so that the quit below cancels an upload that
    // has really arrived.
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return stalling.RequestCount() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    sdk->FinishForQuit();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound is a little under the configured 0.4 s to allow for timer differences; the
    // upper one shows that quitting does not hang on a silent collector.
    EXPECT_GE(waited, 0.35);
    EXPECT_LT(waited, 2.5);
    EXPECT_FALSE(sdk->IsUploading());
    EXPECT_EQ(sdk->Queue()->Count(), 4);
    EXPECT_TRUE(log.Contains("did not finish within 0.4 s of quitting; they stay queued for the next run"));
    // Pumps go on after the quit, with the clock far ahead, to show that FinishForQuit() also
    // prevents a later retry.
    PumpLongAfter(*sdk);
    EXPECT_EQ(stalling.RequestCount(), 1);
}

TEST_F(AnalyticsUploadTest, SendNowStartsTheUploadWithoutTheFlushWaitButNotOverOneInFlightOrABackOff) {
    // A browser tab announces its pause and may be gone before another frame: what is queued
    // goes at once, though the flush interval has not passed.
    TestCollector collector([](const CollectedRequest&, int n) {
        // The index counts from 0: request 0 is the first pump's batch, request 1 comes from the
        // first SendNow(), and request 2, from the later SendNow(), is refused.
        return n == 2 ? CollectorAnswer::Code(503) : CollectorAnswer::Code(200);
    });
    auto sdk = MakeSdk(collector.Url(), [](SAnalyticsSdkConfig& c) { c.FlushIntervalSec = 60.0; });
    Send(*sdk, 2);
    sdk->Pump();  // the first batch goes at once; after it the flush interval holds
    ASSERT_TRUE(Settle(*sdk));
    const int64_t first = collector.RequestCount();
    Send(*sdk, 3);
    sdk->Pump();
    EXPECT_FALSE(sdk->IsUploading()) << "within the flush interval, a pump sends nothing";
    sdk->SendNow();
    ASSERT_TRUE(sdk->IsUploading());
    sdk->SendNow();  // one in flight: no second request
    ASSERT_TRUE(Settle(*sdk));
    EXPECT_EQ(collector.RequestCount(), first + 1);
    // refused with 503: backing off, SendNow waits for the back-off like a pump does
    Send(*sdk, 1);
    sdk->SendNow();
    ASSERT_TRUE(Settle(*sdk));
    const int64_t refused = collector.RequestCount();
    ASSERT_EQ(refused, first + 2);
    ASSERT_GT(sdk->RetryAtSec(), clock.now);
    sdk->SendNow();
    EXPECT_FALSE(sdk->IsUploading()) << "backing off";
    EXPECT_EQ(collector.RequestCount(), refused);
    // Moves the clock 200 s on, which passes both the back-off and the flush interval of 60 s, so
    // the refused event goes out by ordinary pumping.
    PumpLongAfter(*sdk);
    EXPECT_EQ(sdk->Queue()->Count(), 0) << "nothing lost";
}

TEST_F(AnalyticsUploadTest, UnreachableCollectorBacksOffDoublingUpToTheCapAndKeepsEverything) {
    // A port that was free a moment ago: connections are refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind() picks a free one; getsockname() then reads back which it
    // was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);
    auto sdk = MakeSdk("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/events");
    Send(*sdk, 4);

    // The delays before jitter: doubling from 1 s and held at the cap of 8 s from the fourth
    // failure on. With jitter a wait lies between half and the whole of its entry.
    const double full_delays[] = {1, 2, 4, 8, 8, 8};
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(PumpUntil(*sdk, clock, 0.0, [&] { return sdk->ConsecutiveFailures() == n; })) << n;
        const double wait = sdk->RetryAtSec() - clock.now;
        EXPECT_GE(wait, full_delays[n - 1] * 0.5) << n;
        EXPECT_LE(wait, full_delays[n - 1]) << n;
        clock.now = sdk->RetryAtSec();
    }
    EXPECT_EQ(sdk->Queue()->Count(), 5);
    EXPECT_TRUE(log.Contains("Couldn't connect to server"));
}

TEST_F(AnalyticsUploadTest, EventsLeftByAnEarlierRunGoFirstWithTheirOwnStamps) {
    {
        // This SDK has no collector, and its wall clock is an hour behind, at 11:00:00. The block
        // ends its life before the next SDK opens the same queue file.
        auto offline =
            MakeSdk("", [](SAnalyticsSdkConfig& c) { c.WallClockMs = [] { return (kWallSec - 3600) * 1000; }; });
        Send(*offline, 3);
    }
    TestCollector collector([](const CollectedRequest&, int) { return CollectorAnswer::Code(200); });
    // A different seed, so that the second run does not repeat the ids of the first.
    auto sdk = MakeSdk(collector.Url(), [](SAnalyticsSdkConfig& c) { c.Seed = 12; });
    sdk->NewDesignEvent("second:run");
    ASSERT_TRUE(PumpUntil(*sdk, clock, 0.25, [&] { return Drained(*sdk); }));
    EXPECT_EQ(AcceptedWhat(collector),
              (std::vector<std::string>{"init", "tick:n_0", "tick:n_1", "tick:n_2", "init", "second:run"}));
    // The six events fit into one batch of 10, so the first request holds both runs: index 1 is
    // the first run's tick:n_0 and index 4 the second run's init.
    const nlohmann::json batch = nlohmann::json::parse(collector.Requests().at(0).body);
    EXPECT_EQ(batch[1]["time"], "2026-12-24T11:00:00.000Z") << "an earlier run's event keeps its own time";
    EXPECT_EQ(batch[1]["sessionNum"], 1);
    EXPECT_EQ(batch[4]["time"], "2026-12-24T12:00:00.000Z");
    EXPECT_EQ(batch[4]["sessionNum"], 2);
    // The install id outlives a run, while the session id changes and the session number counts
    // up.
    EXPECT_EQ(batch[1]["install"], batch[4]["install"]);
    EXPECT_NE(batch[1]["session"], batch[4]["session"]);
}

TEST_F(AnalyticsUploadTest, ABadCollectorUrlMeansNoUploadAndNothingLost) {
    auto sdk = MakeSdk("http://127.0.0.1:1/my events");
    Send(*sdk, 2);
    PumpLongAfter(*sdk);
    // No HTTP client is created for a URL that cannot be used, yet events are still queued: init
    // and two ticks.
    EXPECT_EQ(sdk->Http(), nullptr);
    EXPECT_EQ(sdk->Queue()->Count(), 3);
    EXPECT_TRUE(
        log.ContainsError("AnalyticsSdk: no upload: the collector URL 'http://127.0.0.1:1/my events' holds a space"));
}

}  // namespace
