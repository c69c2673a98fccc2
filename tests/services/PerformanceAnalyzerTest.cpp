// Tests of the performance analyzer (frame-rate classes, the measuring windows, the one-time
// device classification, the report) and of the on-screen frame-rate label.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "services/CAnalyticsManager.h"
#include "services/CFPSCounter.h"
#include "services/CPerformanceAnalyzerBase.h"

namespace {

using Level = EPerformanceAnayzerPerformanceLevel;

/// The analytics front-end with LogFPS recorded instead of sent to back-ends.
class RecordingAnalytics : public CAnalyticsManager {
    SA_COMPONENT(RecordingAnalytics)
public:
    // One LogFPS call as the analyzer made it: the average as a plain number, then the classes of
    // the average, the lowest and the highest rate.
    struct Report {
        float average;
        EFPSClass avg, min, max;
    };
    // Appends and does not call the base method, so a test can tell both how many windows ended
    // and in which order their reports came.
    void LogFPS(float average_fps, EFPSClass avg, EFPSClass min, EFPSClass max) override {
        reports.push_back({average_fps, avg, min, max});
    }
    std::vector<Report> reports;
};

// The classes are 5 wide up to 60, then 60 to 75, 75 to 100 and open above that. A boundary
// belongs to the upper class, so 5.0 leaves the lowest class while 4.99 stays in it. Negative
// values, minus infinity and NaN must land in the lowest class; NaN needs its own case because
// every ordered comparison with it is false.
TEST(FpsClass, RoundsDownToTheBandsLowerBound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float fps;
        EFPSClass expected;
    } cases[] = {
        {nan, EFPSClass::FPS_GET0LT5},      {-3.0f, EFPSClass::FPS_GET0LT5},    {0.0f, EFPSClass::FPS_GET0LT5},
        {4.99f, EFPSClass::FPS_GET0LT5},    {5.0f, EFPSClass::FPS_GET5LT10},    {14.99f, EFPSClass::FPS_GET10LT15},
        {30.0f, EFPSClass::FPS_GET30LT35},  {59.9f, EFPSClass::FPS_GET55LT60},  {60.0f, EFPSClass::FPS_GET60LT75},
        {74.99f, EFPSClass::FPS_GET60LT75}, {75.0f, EFPSClass::FPS_GET75LT100}, {99.99f, EFPSClass::FPS_GET75LT100},
        {100.0f, EFPSClass::FPS_GET100},    {inf, EFPSClass::FPS_GET100},       {-inf, EFPSClass::FPS_GET0LT5},
    };
    for (const auto& c : cases) EXPECT_EQ(CPerformanceAnalyzerBase::ComputeFpsClass(c.fps), c.expected) << c.fps;
}

class PerformanceAnalyzerTest : public ::testing::Test {
protected:
    // The recorder has to be the registered analytics instance, otherwise reports would miss it
    // and RunUntilReports would run to its limit. That is why the assertion comes before the
    // analyzer is created.
    void SetUp() override {
        ctx.log.AddSink(&log);
        engine.CreateActiveScene("s");
        analytics = &engine.ActiveScene().CreateObject("analytics").AddComponent<RecordingAnalytics>();
        ASSERT_EQ(CAnalyticsManager::AnalyticsManagerInstance, analytics);
        analyzer = &AddAnalyzer("analyzer");
    }
    // The object is inactive while the component is added, so the fields below are in place when
    // activation awakens the analyzer.
    CPerformanceAnalyzerBase& AddAnalyzer(const char* name) {
        engine::SceneObject& o = engine.ActiveScene().CreateObject(name);
        o.SetActive(false);
        auto& a = o.AddComponent<CPerformanceAnalyzerBase>();
        a.Enabled = true;
        a.EvaluatePerformanceCheck = true;
        // The entries are minimum and maximum rates in the order low, mid, high. The tests rely on
        // this: 16 FPS falls in the first, 32 in the second and 64 in the third.
        a.LowToHighEndMinMaxFPSParams = {{0, 25}, {25, 45}, {45, 1000}};
        o.SetActive(true);
        return a;
    }
    /// Frames of `dt` seconds until `reports` reports exist (at most `limit` frames).
    int RunUntilReports(float dt, size_t reports, int limit = 2000) {
        int frames = 0;
        // The frame limit turns an analyzer that never reports into a failed expectation instead
        // of an endless loop. The count of ticks is returned so that a test can pin the exact
        // length of a window.
        while (analytics->reports.size() < reports && frames < limit) {
            engine.Tick(dt);
            ++frames;
        }
        return frames;
    }

    // Members are destroyed in reverse order, so the sink registered in SetUp outlives the context
    // that holds its address, and the engine goes before the context it was built on.
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    RecordingAnalytics* analytics = nullptr;
    CPerformanceAnalyzerBase* analyzer = nullptr;
};

// Frame times of 1/32 s and 1/64 s are exact in binary, so window ends fall on exact frames.
TEST_F(PerformanceAnalyzerTest, FirstWindowClassifiesLaterWindowsOnlyReport) {
    EXPECT_EQ(CPerformanceAnalyzerBase::Instance, analyzer);
    // Awakening moved the analyzer's object out of the active scene into the persistent one.
    EXPECT_NE(engine.PersistentScene().Find("analyzer"), nullptr);
    EXPECT_EQ(analyzer->GetLastPerformanceLevel(), Level::Undefined);
    analyzer->SetPerformanceAnalyzerStart(true);

    // start frame + 64 measured frames (2 s) + the evaluation frame
    EXPECT_EQ(RunUntilReports(1.0f / 32, 1), 66);
    // 64 frames over 2 seconds give 32, which lies in the {25, 45} band and therefore means Mid.
    EXPECT_FLOAT_EQ(analyzer->AverageFPS, 32.0f);
    EXPECT_EQ(analyzer->GetLastPerformanceLevel(), Level::Mid);
    EXPECT_TRUE(analyzer->GetHasAverageFPSMeasurement());
    EXPECT_EQ(log.Count("MidPerformance detected"), 1);
    EXPECT_EQ(analytics->reports[0].avg, EFPSClass::FPS_GET30LT35);
    EXPECT_EQ(analytics->reports[0].min, EFPSClass::FPS_GET30LT35);
    EXPECT_EQ(analytics->reports[0].max, EFPSClass::FPS_GET30LT35);

    // The switch is not set again here: a new window follows by itself while it stays on. At 64
    // FPS the average would fall in the high band, yet the level must remain the one from the
    // first window.
    RunUntilReports(1.0f / 64, 2);
    ASSERT_EQ(analytics->reports.size(), 2u);
    EXPECT_FLOAT_EQ(analytics->reports[1].average, 64.0f);
    EXPECT_EQ(analytics->reports[1].avg, EFPSClass::FPS_GET60LT75);
    EXPECT_EQ(analyzer->GetLastPerformanceLevel(), Level::Mid) << "classified once per run";
    EXPECT_EQ(log.Count("detected"), 1);
}

TEST_F(PerformanceAnalyzerTest, EachBandGivesItsLevelAndHook) {
    const struct {
        float dt;
        Level level;
        const char* line;
    } cases[] = {
        {1.0f / 16, Level::Low, "LowEndPerformance detected"},
        {1.0f / 64, Level::High, "HighEndPerformance detected"},
    };
    for (const auto& c : cases) {
        // The device is classified once, so both results are put back to their unmeasured state
        // before the next case. The old reports go too, or RunUntilReports would find one already
        // there and return without a tick.
        analyzer->HasAverageFPSMeasurement = false;
        analyzer->LastPerformanceResult = Level::Undefined;
        analytics->reports.clear();
        analyzer->SetPerformanceAnalyzerStart(true);
        RunUntilReports(c.dt, 1);
        EXPECT_EQ(analyzer->GetLastPerformanceLevel(), c.level);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
}

TEST_F(PerformanceAnalyzerTest, AverageInNoBandLeavesTheDeviceUnclassified) {
    // The only band ends at 10, so an average of 32 matches nothing. The measurement flag is what
    // tells this outcome from a device that was never measured, since the level is Undefined in
    // both.
    analyzer->LowToHighEndMinMaxFPSParams = {{0, 10}};
    analyzer->SetPerformanceAnalyzerStart(true);
    RunUntilReports(1.0f / 32, 1);
    EXPECT_EQ(analyzer->GetLastPerformanceLevel(), Level::Undefined);
    EXPECT_TRUE(analyzer->GetHasAverageFPSMeasurement());
    EXPECT_EQ(analytics->reports.size(), 1u) << "reported all the same";
}

TEST_F(PerformanceAnalyzerTest, HooksOnlyWhenTheCheckIsEnabled) {
    // The flag governs only the hooks, which show up as the "detected" log lines; the level is
    // still worked out and stored.
    analyzer->EvaluatePerformanceCheck = false;
    analyzer->SetPerformanceAnalyzerStart(true);
    RunUntilReports(1.0f / 32, 1);
    EXPECT_EQ(analyzer->GetLastPerformanceLevel(), Level::Mid);
    EXPECT_EQ(log.Count("detected"), 0);
}

TEST_F(PerformanceAnalyzerTest, ClearedSwitchOrPauseDropsTheWindow) {
    for (bool by_pause : {false, true}) {
        SCOPED_TRACE(by_pause ? "pause" : "switch");
        analyzer->SetPerformanceAnalyzerStart(true);
        // 30 frames of 1/32 s are just under one second, about half of the 2 s window, so the
        // analyzer is caught in the middle of measuring.
        for (int i = 0; i < 30; ++i) engine.Tick(1.0f / 32);
        EXPECT_EQ(analyzer->State, CPerformanceAnalyzerBase::StateMeasuring);
        // A pause clears the start switch by itself, so measuring does not take up again until
        // someone sets it.
        if (by_pause) engine.SendApplicationPause(true);
        else analyzer->SetPerformanceAnalyzerStart(false);
        EXPECT_FALSE(analyzer->StartPerformanceMeasure);
        // 100 frames last 3.125 s, longer than a whole window; a window that had survived would
        // have reported by now.
        for (int i = 0; i < 100; ++i) engine.Tick(1.0f / 32);
        EXPECT_EQ(analyzer->State, CPerformanceAnalyzerBase::StateIdle);
        EXPECT_TRUE(analytics->reports.empty());
        EXPECT_FALSE(analyzer->GetHasAverageFPSMeasurement());
    }
}

TEST_F(PerformanceAnalyzerTest, WindowWithoutMeasuredFramesReportsTheInitialExtremes) {
    analyzer->MeasurementPeriodSec = 0.01f;  // over before a frame is sampled
    analyzer->SetPerformanceAnalyzerStart(true);
    RunUntilReports(0.02f, 1);
    ASSERT_EQ(analytics->reports.size(), 1u);
    // The minimum starts at the top class and the maximum at the bottom one, so that the first
    // sample replaces both. With no sample they go out as they started, with the minimum above the
    // maximum.
    EXPECT_EQ(analytics->reports[0].min, EFPSClass::FPS_GET100);
    EXPECT_EQ(analytics->reports[0].max, EFPSClass::FPS_GET0LT5);
}

TEST_F(PerformanceAnalyzerTest, DisabledOrLaterAnalyzerStaysIdle) {
    // The first analyzer keeps the instance. A later one is not moved to the persistent scene and
    // ignores its start switch.
    CPerformanceAnalyzerBase& later = AddAnalyzer("later");
    EXPECT_EQ(CPerformanceAnalyzerBase::Instance, analyzer);
    EXPECT_EQ(engine.PersistentScene().Find("later"), nullptr);
    later.SetPerformanceAnalyzerStart(true);
    // Cleared after awakening, which shows that the flag also counts later on. The 200 frames
    // below last 6.25 s, enough for three windows.
    analyzer->Enabled = false;
    analyzer->SetPerformanceAnalyzerStart(true);
    for (int i = 0; i < 200; ++i) engine.Tick(1.0f / 32);
    EXPECT_EQ(later.State, CPerformanceAnalyzerBase::StateIdle);
    EXPECT_TRUE(analytics->reports.empty());
    EXPECT_EQ(analyzer->State, CPerformanceAnalyzerBase::StateIdle);
}

TEST_F(PerformanceAnalyzerTest, NonPositiveWindowIsRefused) {
    engine::SceneObject& o = engine.ActiveScene().CreateObject("bad");
    o.SetActive(false);
    auto& bad = o.AddComponent<CPerformanceAnalyzerBase>();
    bad.MeasurementPeriodSec = 0.0f;
    // The analyzer from SetUp holds the instance, and with it in place this one would count as a
    // later analyzer.
    CPerformanceAnalyzerBase::Instance = nullptr;  // let it register
    o.SetActive(true);
    // The refused zero is replaced by 2 seconds, and the error names the field.
    EXPECT_FLOAT_EQ(bad.MeasurementPeriodSec, 2.0f);
    EXPECT_TRUE(log.ContainsError("MeasurementPeriodSec"));
}

TEST_F(PerformanceAnalyzerTest, ReportWithoutAnalyticsIsHarmless) {
    engine.Destroy(&analytics->GetSceneObject());
    // Destruction is completed by a tick; only then is the static instance cleared.
    engine.Tick(0.02f);
    ASSERT_EQ(CAnalyticsManager::AnalyticsManagerInstance, nullptr);
    analyzer->SetPerformanceAnalyzerStart(true);
    // A window needs 66 frames at this rate, so 80 are enough to finish one.
    for (int i = 0; i < 80; ++i) engine.Tick(1.0f / 32);
    EXPECT_TRUE(analyzer->GetHasAverageFPSMeasurement());
    EXPECT_EQ(analyzer->GetLastPerformanceLevel(), Level::Mid);
}

// ---- the frame-rate label ---------------------------------------------------------------------

class FPSCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.CreateActiveScene("s");
        engine::SceneObject& o = engine.ActiveScene().CreateObject("fps");
        label = &o.AddComponent<engine::Text>();
        o.SetActive(false);
        // Added while the object is inactive, so the label is bound before the counter awakens.
        counter = &o.AddComponent<CFPSCounter>();
        counter->FPSText.Reset(label);
        o.SetActive(true);
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::Text* label = nullptr;
    CFPSCounter* counter = nullptr;
};

TEST_F(FPSCounterTest, FirstUpdateOnTheEleventhFrameThenEveryTenth) {
    for (int i = 0; i < 10; ++i) engine.Tick(0.02f);
    EXPECT_EQ(label->text, "");
    engine.Tick(0.02f);
    // One frame of 0.02 s is 50 FPS, shown with two decimals.
    EXPECT_EQ(label->text, "50.00");
    EXPECT_EQ(counter->FrameRateHit.size(), 11u);
    for (int i = 0; i < 9; ++i) engine.Tick(0.04f);
    EXPECT_EQ(label->text, "50.00") << "not refreshed between";
    engine.Tick(0.04f);
    // The list holds eleven samples, one of them still from a 0.02 s frame. Only the newest ten,
    // all of 0.04 s, are averaged; counting the eleventh would give more than 25.
    EXPECT_EQ(label->text, "25.00") << "the mean of the newest ten samples";
    EXPECT_EQ(counter->FrameRateHit.size(), 11u) << "the list stays bounded";
}

TEST_F(FPSCounterTest, MetaShiftFTogglesTheLabel) {
    engine.Tick(0.02f);
    EXPECT_TRUE(label->GetEnabled());
    auto press_f = [this] {
        engine.SetEventPump([](engine::Input& in) {
            in.PressKey(engine::Key::LeftMeta);
            in.PressKey(engine::Key::LeftShift);
            in.PressKey(engine::Key::F);
        });
        engine.Tick(0.02f);
        engine.SetEventPump(nullptr);
        // F is released so that the next call is a fresh press. The modifiers stay down on
        // purpose, for the check that they do nothing alone.
        ctx.input.ReleaseKey(engine::Key::F);
    };
    press_f();
    EXPECT_TRUE(counter->ForceFPSTextOff);
    EXPECT_FALSE(label->GetEnabled());
    engine.Tick(0.02f);
    EXPECT_FALSE(label->GetEnabled()) << "holding the modifiers alone changes nothing";
    press_f();
    EXPECT_TRUE(label->GetEnabled());
}

TEST_F(FPSCounterTest, NonPositiveSettingsDoNotBreakTheLabel) {
    // Neither a zero refresh interval nor a negative sample count may stop the label. It shows a
    // rate after two frames, where the default settings take eleven.
    counter->DisplayDownSample = 0;
    counter->SampleCountFPSAveraging = -3;
    engine.Tick(0.02f);
    engine.Tick(0.02f);
    EXPECT_EQ(label->text, "50.00");
}

}  // namespace
