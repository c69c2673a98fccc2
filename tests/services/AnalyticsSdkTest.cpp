// The analytics SDK without a collector: the JSON line of each call, the design-event id rule,
// refusals, unique event ids, and the durable queue's bounds and recovery.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/context/Context.h"
#include "engine/net/HttpText.h"
#include "support/AnalyticsTestSupport.h"

namespace {

using analyticstest::ReadLines;
using analyticstest::ReadQueue;
using analyticstest::TempDir;
using analyticstest::WithoutStamps;

/// An SDK writing its queue and JSON lines into a scratch folder, with the log captured.
class AnalyticsSdkTest : public ::testing::Test {
protected:
    // The sink goes in before a test builds its SDK, so lines logged during construction and
    // Initialize are caught as well.
    void SetUp() override { ctx.log.AddSink(&log); }

    // Each call names the same two files, so SDKs run one after another in a test share one queue.
    // The tests that do this set their own seed (0, or 100 + run), because an event id starts with
    // the session id.
    SAnalyticsSdkConfig Config() const {
        SAnalyticsSdkConfig c;
        c.QueuePath = dir.File("analytics.db");
        c.JsonLinesPath = dir.File("analytics.jsonl");
        c.Seed = 7;
        return c;
    }
    /// the JSON lines after the "init" line, without their ids and stamps
    std::vector<std::string> CallLines() const {
        std::vector<std::string> lines = ReadLines(dir.File("analytics.jsonl"));
        for (std::string& line : lines) line = WithoutStamps(line);
        EXPECT_FALSE(lines.empty());
        // EXPECT_FALSE records a failure and goes on, so this guard keeps front() and begin() off
        // an empty vector.
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), R"({"kind":"init"})");
            // With the init line gone, line i belongs to the i-th accepted call of the test.
            lines.erase(lines.begin());
        }
        return lines;
    }

    // Members are destroyed in reverse order: the scope ends first, then the context, then the
    // sink it points to, and the folder last. Moving log below ctx would leave the context with a
    // dead sink during its own destruction.
    TempDir dir;
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
};

// One call on the SDK and the exact line it must produce once ids and stamps are removed. The
// label names the case in a failure message.
struct LineCase {
    const char* label;
    std::function<void(AnalyticsSdk&)> call;
    const char* line;
};

// The whole table runs through one SDK in order, then the file and the queue are compared with it
// by position. A new case needs no other change, as long as its call writes exactly one event.
TEST_F(AnalyticsSdkTest, EachCallIsOneJsonLineInTheQueueAndTheFile) {
    const std::vector<LineCase> cases = {
        {"design", [](AnalyticsSdk& s) { s.NewDesignEvent("levelloaded:level_1:reallevel_1"); },
         R"({"kind":"design","id":"levelloaded:level_1:reallevel_1"})"},
        {"design with value", [](AnalyticsSdk& s) { s.NewDesignEvent("adisplay:level_7", 35.5f); },
         R"({"kind":"design","id":"adisplay:level_7","value":35.5})"},
        {"design with value 0", [](AnalyticsSdk& s) { s.NewDesignEvent("onboardingcomplete:complete_true", 0.0f); },
         R"({"kind":"design","id":"onboardingcomplete:complete_true","value":0})"},
        {"design with a tenth", [](AnalyticsSdk& s) { s.NewDesignEvent("fps", 0.1f); },
         R"({"kind":"design","id":"fps","value":0.1})"},
        {"progression",
         [](AnalyticsSdk& s) {
             s.NewProgressionEvent(EAnalyticsProgressionStatus::Start, "world01", "level1", "reallevel1", 30);
         },
         R"({"kind":"progression","status":"Start","p1":"world01","p2":"level1","p3":"reallevel1","score":30})"},
        {"progression fail",
         [](AnalyticsSdk& s) {
             s.NewProgressionEvent(EAnalyticsProgressionStatus::Fail, "w", "level2", "reallevel2", -4);
         },
         R"({"kind":"progression","status":"Fail","p1":"w","p2":"level2","p3":"reallevel2","score":-4})"},
        {"ad",
         [](AnalyticsSdk& s) {
             s.NewAdEvent(EAnalyticsAdAction::Show, EAnalyticsAdType::Interstitial, "applovin", "LevelEndIntersitial");
         },
         R"({"kind":"ad","action":"Show","adType":"Interstitial","sdk":"applovin","placement":"LevelEndIntersitial"})"},
        {"ad with a placement to escape",
         [](AnalyticsSdk& s) {
             // The placement holds a quote, a backslash and a real newline. The expected text is a
             // raw string, so its \n is two characters, the JSON escape, and the event stays on
             // one line.
             s.NewAdEvent(EAnalyticsAdAction::RewardReceived, EAnalyticsAdType::RewardedVideo, "applovin", "a\"b\\c\n");
         },
         R"({"kind":"ad","action":"RewardReceived","adType":"RewardedVideo","sdk":"applovin","placement":"a\"b\\c\n"})"},
        {"ad with UTF-8 kept and a stray byte replaced",
         [](AnalyticsSdk& s) {
             // c3 a9 is a valid two-byte character and stays. ff cannot start a character and the
             // last c3 lacks its second byte, so each becomes U+FFFD (ef bf bd). The expected text
             // is not a raw string because the hex escapes must be processed.
             s.NewAdEvent(EAnalyticsAdAction::Clicked, EAnalyticsAdType::Banner, "applovin", "caf\xc3\xa9 \xff\xc3");
         },
         "{\"kind\":\"ad\",\"action\":\"Clicked\",\"adType\":\"Banner\",\"sdk\":\"applovin\",\"placement\":"
         "\"caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd\"}"},
        {"ad of an unknown type",
         [](AnalyticsSdk& s) {
             // The cast makes a value without a name in the enum; the event is still written, with
             // "Undefined" as its type, rather than refused.
             s.NewAdEvent(EAnalyticsAdAction::Request, static_cast<EAnalyticsAdType>(9), "applovin", "p");
         },
         R"({"kind":"ad","action":"Request","adType":"Undefined","sdk":"applovin","placement":"p"})"},
        {"dimension 1", [](AnalyticsSdk& s) { s.SetCustomDimension01(""); },
         R"({"kind":"dimension","index":1,"value":""})"},
        {"dimension 3", [](AnalyticsSdk& s) { s.SetCustomDimension03("exp_b"); },
         R"({"kind":"dimension","index":3,"value":"exp_b"})"},
    };
    {
        // The inner block destroys the SDK before its files are read, because an open queue keeps
        // its database file locked.
        AnalyticsSdk sdk(Config());
        sdk.Initialize();
        for (const LineCase& c : cases) c.call(sdk);
    }
    const std::vector<std::string> lines = CallLines();
    const std::vector<SAnalyticsQueuedEvent> queued = ReadQueue(dir.File("analytics.db"));
    // These two are ASSERTs because the loop below indexes both vectors by case number; a missing
    // line would otherwise read past the end.
    ASSERT_EQ(lines.size(), cases.size());
    ASSERT_EQ(queued.size(), cases.size() + 1);  // the init event first
    EXPECT_EQ(WithoutStamps(queued.front().Body), R"({"kind":"init"})");
    // The queue still has its init event, so case 0 is lines[0] but queued[1].
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], cases[i].line) << cases[i].label;
        EXPECT_EQ(WithoutStamps(queued[i + 1].Body), cases[i].line) << cases[i].label;
    }
    EXPECT_TRUE(log.Entries().size() == 1 && !log.ContainsError("")) << "only the start-up line was expected";
}

// A design-event id and the start of the message expected for it. The id is a std::string so that
// cases can be built from p64.
struct IdCase {
    std::string id;
    const char* broken;  // empty when the id keeps the rule
};

// CheckDesignEventId is static and returns its verdict as text, so the rule is tested without an
// SDK, a queue or the fixture.
TEST(AnalyticsDesignIdRule, AtMostFivePartsOfOneTo64AllowedCharacters) {
    // A part of the greatest allowed length. Two of them joined make an id of 129 characters that
    // still passes, so the limit is on each part, not on the whole id; one more letter makes 65
    // and is refused.
    const std::string p64(64, 'a');
    const std::vector<IdCase> cases = {
        {"levelloaded", ""},
        {"a:b:c:d:e", ""},
        {"failreason:level_-1:reallevel_2:stage_-1:failreason_3", ""},
        {"Mixed Case 09-_.()!?:x", ""},
        {p64 + ":" + p64, ""},
        {"", "the id is empty"},
        {"a:b:c:d:e:f", "more than 5 parts"},
        {"a::b", "part 2 is empty"},
        {":a", "part 1 is empty"},
        {"a:", "part 2 is empty"},
        {"a:" + p64 + "b", "part 2 is longer than 64 characters"},
        {"exception:log_bad/path", "part 2 holds a character"},
        {"a:b#c", "part 2 holds a character"},
        {"caf\xc3\xa9", "part 1 holds a character"},
        {"tab\there", "part 1 holds a character"},
    };
    for (const IdCase& c : cases) {
        const std::string broken = AnalyticsSdk::CheckDesignEventId(c.id);
        // rfind with position 0 can match only at the start, so this is a prefix test and the rest
        // of the message may vary. Accepted ids need the exact comparison, since every string
        // starts with an empty one and a refusal would pass unseen.
        if (*c.broken == '\0') EXPECT_EQ(broken, "") << c.id;
        else EXPECT_EQ(broken.rfind(c.broken, 0), 0u) << c.id << " -> " << broken;
    }
}

// Four calls are refused for three reasons, and one good call at the end shows that the SDK still
// works after them.
TEST_F(AnalyticsSdkTest, RefusedCallsLeaveAnErrorLineAndNothingElse) {
    {
        AnalyticsSdk sdk(Config());
        sdk.NewDesignEvent("early");  // before Initialize
        sdk.Initialize();
        // Six parts, one more than the rule allows; each part on its own would pass.
        sdk.NewDesignEvent("exception:level_1:exceptionlog_bad:text:x:y");
        // JSON has no way to write NaN or infinity as a number, so such a value must be stopped
        // before the line is built.
        sdk.NewDesignEvent("fps:level_1", std::numeric_limits<float>::quiet_NaN());
        sdk.NewDesignEvent("fps:level_1", std::numeric_limits<float>::infinity());
        sdk.NewDesignEvent("kept");
    }
    EXPECT_TRUE(log.ContainsError("AnalyticsSdk: design event before Initialize, dropped"));
    EXPECT_TRUE(log.ContainsError("'exception:level_1:exceptionlog_bad:text:x:y' refused: more than 5 parts"));
    EXPECT_EQ(log.Count("'fps:level_1' refused: its value is not a finite number"), 2);
    EXPECT_EQ(CallLines(), std::vector<std::string>{R"({"kind":"design","id":"kept"})"});
    // The init event and "kept". The early call is not held back and sent after Initialize.
    EXPECT_EQ(ReadQueue(dir.File("analytics.db")).size(), 2u);
}

TEST_F(AnalyticsSdkTest, EventIdsAreUniqueAcrossRunsOnOneQueue) {
    for (int run = 0; run < 3; ++run) {
        SAnalyticsSdkConfig c = Config();
        c.Seed = 0;  // a real random session per run
        AnalyticsSdk sdk(c);
        sdk.Initialize();
        for (int i = 0; i < 50; ++i) sdk.NewDesignEvent("tick");
    }
    std::set<std::string> ids;
    for (const SAnalyticsQueuedEvent& e : ReadQueue(dir.File("analytics.db"))) ids.insert(e.EventId);
    // Each run queues its init event and 50 ticks, so three runs make 153. The set folds equal ids
    // together, so a repeated id, like a lost event, makes the count fall short.
    EXPECT_EQ(ids.size(), 3u * 51u);
}

// Two runs share one queue, one set of prefs and one stepping clock. The install id must stay the
// same, the session number must go up, and the session id and sequence must start anew with each
// run.
TEST_F(AnalyticsSdkTest, EveryEventIsStampedWithTimeInstallSessionAndSequence) {
    int64_t wall_ms = engine::UnixSecondsFromCivil(2026, 12, 24, 11, 57, 20) * 1000 + 123;
    std::vector<nlohmann::json> runs[2];
    std::string sessions[2];
    for (int run = 0; run < 2; ++run) {
        {
            SAnalyticsSdkConfig c = Config();
            c.Seed = 100 + run;
            // The clock moves 1 ms each time it is read and carries on into the second run. The
            // expected times .123 to .128 therefore also prove that it is read exactly once for
            // each event; an extra read would shift all later stamps.
            c.WallClockMs = [&] { return wall_ms++; };
            AnalyticsSdk sdk(c);
            sdk.Initialize();
            sdk.NewDesignEvent("a");
            sdk.NewProgressionEvent(EAnalyticsProgressionStatus::Start, "world01", "level1", "reallevel1", 3);
            sessions[run] = sdk.SessionId();
        }
        // The file is read inside the loop because the next run starts it afresh: three lines are
        // expected after either run, while the queue grows from three events to six.
        for (const std::string& line : ReadLines(dir.File("analytics.jsonl")))
            runs[run].push_back(nlohmann::json::parse(line));
        // the queue holds the same object, its id kept beside it
        const std::vector<SAnalyticsQueuedEvent> queued = ReadQueue(dir.File("analytics.db"));
        ASSERT_EQ(queued.size(), 3u * (run + 1));
        ASSERT_EQ(runs[run].size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // The second run's events are at positions 3 to 5 of the queue. The stored body has no
            // "eid", so it is put back before comparing; parsed objects compare equal whatever the
            // order of their keys.
            nlohmann::json stored = nlohmann::json::parse(queued[3 * run + i].Body);
            stored["eid"] = queued[3 * run + i].EventId;
            EXPECT_EQ(stored, runs[run][i]);
        }
    }
    // The prefs belong to the fixture's context, so they outlive both SDKs and stand in for what a
    // device keeps between runs.
    const std::string install = ctx.prefs->GetString("AnalyticsInstallId");
    EXPECT_EQ(install.size(), 32u);
    EXPECT_EQ(ctx.prefs->GetInt("AnalyticsSessionNumber"), 2);
    EXPECT_NE(sessions[0], sessions[1]);
    const char* times[2][3] = {{"2026-12-24T11:57:20.123Z", "2026-12-24T11:57:20.124Z", "2026-12-24T11:57:20.125Z"},
                               {"2026-12-24T11:57:20.126Z", "2026-12-24T11:57:20.127Z", "2026-12-24T11:57:20.128Z"}};
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(runs[run].size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const nlohmann::json& e = runs[run][i];
            EXPECT_EQ(e["eid"], sessions[run] + "-" + std::to_string(i + 1));
            EXPECT_EQ(e["time"], times[run][i]);
            EXPECT_EQ(e["install"], install) << "one install id across runs";
            EXPECT_EQ(e["session"], sessions[run]);
            EXPECT_EQ(e["sessionNum"], run + 1);
            EXPECT_EQ(e["seq"], i + 1);
        }
        EXPECT_EQ(runs[run][1]["id"], "a");
    }
}

// Both bad values are stored before Initialize, which must report each one and go on with a new
// value instead of failing.
TEST_F(AnalyticsSdkTest, BadStoredStampsAreReplacedWithAnErrorLine) {
    ASSERT_TRUE(ctx.prefs->SetString("AnalyticsInstallId", "not-an-id\n"));
    ASSERT_TRUE(ctx.prefs->SetInt("AnalyticsSessionNumber", -5));
    AnalyticsSdk sdk(Config());
    sdk.Initialize();
    EXPECT_TRUE(log.ContainsError("AnalyticsSdk: the stored AnalyticsInstallId is not 32 hex digits"));
    EXPECT_TRUE(log.ContainsError("AnalyticsSdk: the stored AnalyticsSessionNumber is not a count"));
    EXPECT_EQ(sdk.InstallId().size(), 32u);
    // The new id is also written back, so the next run finds a good one and the install keeps it.
    EXPECT_EQ(ctx.prefs->GetString("AnalyticsInstallId"), sdk.InstallId());
    // Counting restarts at 1; the stored -5 is not carried on to -4.
    EXPECT_EQ(sdk.SessionNumber(), 1);
}

// Init, one progression event and nine ticks make 11 events against a bound of 10. The last tick
// triggers the drop, which takes the two oldest ticks and leaves 9, though init and the
// progression event are older.
TEST_F(AnalyticsSdkTest, AFullQueueSaysWhatItDropped) {
    SAnalyticsSdkConfig c = Config();
    c.QueueLimits.MaxEvents = 10;
    AnalyticsSdk sdk(c);
    sdk.Initialize();
    sdk.NewProgressionEvent(EAnalyticsProgressionStatus::Start, "world01", "level1", "reallevel1", 0);
    for (int i = 0; i < 9; ++i) sdk.NewDesignEvent("tick");
    EXPECT_EQ(log.Count("the queue is full"), 1);
    EXPECT_TRUE(log.ContainsError(
        "AnalyticsSdk: the queue is full; dropped the oldest 2 design, 0 other and 0 progression events"));
    EXPECT_EQ(sdk.Queue()->Count(), 9);
}

TEST_F(AnalyticsSdkTest, AQueueFileThatCannotBeOpenedLeavesTheRunAQueueInMemory) {
    SAnalyticsSdkConfig c = Config();
    // The parent folders do not exist, so the database cannot be created there.
    c.QueuePath = dir.File("no/such/folder/analytics.db");
    {
        AnalyticsSdk sdk(c);
        sdk.Initialize();
        sdk.NewDesignEvent("still:written");
        ASSERT_NE(sdk.Queue(), nullptr) << "the run goes on in memory";
        EXPECT_EQ(sdk.Queue()->Path(), ":memory:");
        EXPECT_GE(sdk.Queue()->Count(), 1) << "the event is kept for this run";
        // Pump must also cope with the queue in memory and no collector.
        sdk.Pump();
    }
    EXPECT_FALSE(std::filesystem::exists(c.QueuePath)) << "nothing is created or moved where it could not open";
    EXPECT_TRUE(log.ContainsError("AnalyticsSdk: no durable queue"));
    // The JSON lines do not depend on the queue file, so they are complete even in this run.
    EXPECT_EQ(CallLines(), std::vector<std::string>{R"({"kind":"design","id":"still:written"})"});
}

// ---------------------------------------------------------------------------------------------
// The queue's bounds and recovery
// ---------------------------------------------------------------------------------------------

class AnalyticsQueueTest : public ::testing::Test {
protected:
    std::unique_ptr<AnalyticsQueue> Open(SAnalyticsQueueLimits limits) {
        std::string error;
        auto q = AnalyticsQueue::Open(dir.File("q.db"), limits, error);
        // An ASSERT returns without a value and so cannot be used in a function that returns one;
        // the failure is recorded here and the caller gets the null pointer.
        EXPECT_NE(q, nullptr) << error;
        return q;
    }
    // The name serves as the event id and as the content of the body, which is 8 bytes longer than
    // the name: "e0" gives 10 bytes. The byte-limit test relies on that size.
    void Add(AnalyticsQueue& q, EAnalyticsEventClass cls, const std::string& name) {
        std::string error;
        {
            const engine::Status appended = q.Append(cls, name, "{\"n\":\"" + name + "\"}");
            ASSERT_TRUE(appended.IsOk()) << appended.Message();
        }
    }
    // Lists the queue from oldest to newest by event id. Peeking removes nothing, so a test may
    // call this between steps; the limits are far above what these tests store.
    std::vector<std::string> Names(AnalyticsQueue& q) {
        std::vector<SAnalyticsQueuedEvent> events;
        std::string error;
        EXPECT_TRUE(q.PeekOldest(1000, 1 << 20, events).IsOk());
        std::vector<std::string> names;
        for (const auto& e : events) names.push_back(e.EventId);
        return names;
    }
    TempDir dir;
};

// Going past 10 events cuts the queue to 9, not 10, so the next event fits and a drop comes with
// every second one. Design events go first, then other, then progression, the oldest first within
// each class.
TEST_F(AnalyticsQueueTest, FullQueueDropsOldestDesignFirstAndProgressionLast) {
    auto q = Open({.MaxEvents = 10, .MaxBytes = 1 << 20});
    using C = EAnalyticsEventClass;
    Add(*q, C::Progression, "p1");
    Add(*q, C::Design, "d1");
    Add(*q, C::Other, "o1");
    Add(*q, C::Design, "d2");
    Add(*q, C::Progression, "p2");
    Add(*q, C::Design, "d3");
    Add(*q, C::Other, "o2");
    Add(*q, C::Progression, "p3");
    Add(*q, C::Design, "d4");
    Add(*q, C::Progression, "p4");
    EXPECT_EQ(q->Count(), 10);
    // The 11th goes past the bound: down to 9 by the two oldest design events.
    Add(*q, C::Progression, "p5");
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"p1", "o1", "p2", "d3", "o2", "p3", "d4", "p4", "p5"}));
    // Past it again: the other design events go.
    Add(*q, C::Progression, "p6");
    // p6 fills the queue to 10 again and p7 is the 11th, so d3 and d4 go.
    Add(*q, C::Progression, "p7");
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"p1", "o1", "p2", "o2", "p3", "p4", "p5", "p6", "p7"}));
    // No design event is left: the other events go next.
    Add(*q, C::Progression, "p8");
    Add(*q, C::Progression, "p9");
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}));
    // Only progression is left to drop, oldest first.
    Add(*q, C::Progression, "p10");
    Add(*q, C::Progression, "p11");
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11"}));
    // The index is the event class: design, other, progression. Of 17 events added 8 were dropped,
    // which leaves the 9 listed above.
    EXPECT_EQ(q->DroppedByClass()[0], 4);
    EXPECT_EQ(q->DroppedByClass()[1], 2);
    EXPECT_EQ(q->DroppedByClass()[2], 2);
}

TEST_F(AnalyticsQueueTest, ByteBoundHoldsAndCountersSurviveReopening) {
    {
        auto q = Open({.MaxEvents = 1000, .MaxBytes = 1000});
        // The bodies alone come to 1490 bytes (10 of 14 and 90 of 15), so the byte bound must drop
        // events long before the event bound could. The lower check at 500 shows that a drop does
        // not empty the queue.
        for (int i = 0; i < 100; ++i) Add(*q, EAnalyticsEventClass::Design, "event" + std::to_string(i));
        EXPECT_LE(q->Bytes(), 1000);
        EXPECT_GT(q->Bytes(), 500);
    }
    // The first queue is closed by now, so this one takes its count from the file; it must match
    // the events really there.
    auto q = Open({.MaxEvents = 1000, .MaxBytes = 1000});
    const std::vector<std::string> names = Names(*q);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "event99");
    EXPECT_EQ(q->Count(), static_cast<int64_t>(names.size()));
}

TEST_F(AnalyticsQueueTest, SentRangeLeavesLaterEventsAlone) {
    auto q = Open({});
    for (int i = 0; i < 5; ++i) Add(*q, EAnalyticsEventClass::Design, "e" + std::to_string(i));
    std::vector<SAnalyticsQueuedEvent> batch;
    std::string error;
    ASSERT_TRUE(q->PeekOldest(3, 1 << 20, batch).IsOk());
    ASSERT_EQ(batch.size(), 3u);
    // Arrives between reading the batch and removing it, as an event does while an upload is under
    // way. Removing by range rather than by count or "everything" is what keeps it.
    Add(*q, EAnalyticsEventClass::Design, "late");
    ASSERT_TRUE(q->RemoveRange(batch.front().Seq, batch.back().Seq).IsOk());
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"e3", "e4", "late"}));
    // The queue emptied and refilled never reuses a position, so an old range stays empty.
    ASSERT_TRUE(q->RemoveRange(0, INT64_MAX).IsOk());
    Add(*q, EAnalyticsEventClass::Design, "after");
    // The range now reaches over the old positions of e3, e4 and "late". Had numbering restarted
    // when the queue was emptied, "after" would lie inside it and be deleted unsent.
    ASSERT_TRUE(q->RemoveRange(batch.front().Seq, batch.back().Seq + 3).IsOk());
    EXPECT_EQ(Names(*q), std::vector<std::string>{"after"});
}

TEST_F(AnalyticsQueueTest, BatchesStopAtTheByteLimitButHoldAtLeastOneEvent) {
    auto q = Open({});
    for (int i = 0; i < 4; ++i) Add(*q, EAnalyticsEventClass::Design, "e" + std::to_string(i));  // 10 bytes each
    std::vector<SAnalyticsQueuedEvent> batch;
    std::string error;
    // Two events make 20 bytes; a third would make 30 and pass the limit of 25.
    ASSERT_TRUE(q->PeekOldest(10, 25, batch).IsOk());
    EXPECT_EQ(batch.size(), 2u);
    // The first event is larger than the limit and is returned all the same; otherwise one big
    // event would block the queue for good. The size of 1 also shows that the batch is replaced,
    // not added to.
    ASSERT_TRUE(q->PeekOldest(10, 1, batch).IsOk());
    EXPECT_EQ(batch.size(), 1u);
}

TEST_F(AnalyticsQueueTest, AFileInUseIsRefusedRatherThanShared) {
    auto first = Open({});
    Add(*first, EAnalyticsEventClass::Design, "mine");
    std::string error;
    // The first queue is still open here. The refusal must come as a null pointer with a reason,
    // and the file must not be taken for a damaged one and moved away from its owner.
    EXPECT_EQ(AnalyticsQueue::Open(dir.File("q.db"), {}, error), nullptr);
    EXPECT_NE(error.find("database is locked"), std::string::npos) << error;
    EXPECT_EQ(Names(*first), std::vector<std::string>{"mine"});
}

TEST_F(AnalyticsQueueTest, ADamagedFileIsMovedAsideAndAFreshQueueStarts) {
    {
        // The block closes the stream, so all the bytes are on disk before the queue opens the
        // file.
        std::ofstream out(dir.File("q.db"), std::ios::binary);
        out << std::string(8192, 'x');
    }
    auto q = Open({});
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Count(), 0);
    Add(*q, EAnalyticsEventClass::Design, "fresh");
    bool moved_aside = false;
    // Only the start of the new name is fixed, so the folder is searched for it. Finding it shows
    // that the damaged file was kept, not overwritten.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        moved_aside |= entry.path().filename().string().rfind("q.db.corrupt-", 0) == 0;
    EXPECT_TRUE(moved_aside);
}

}  // namespace
