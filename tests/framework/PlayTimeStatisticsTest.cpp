// Tests of CPlayTimeStatistics: play time and sessions accumulating over runs (engines) that
// share one preference store.
#include "framework/CPlayTimeStatistics.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

namespace {

// Runs engines one after another on a single context, so that the preference store carries play
// time and session counts from one run to the next. A run creates a scene, adds the statistics
// component, which picks up the stored values, and then ticks to let time pass. Totals are written
// back when the engine is destroyed or a pause message is sent. Anything a run should find in the
// store must therefore be there before its component is added.
class PlayTimeStatisticsTest : public ::testing::Test {
protected:
    engine::PrefStore& Prefs() { return *ctx_.prefs; }
    // The fallback of -1 tells a total that was never stored from a stored 0.
    float StoredTotal() { return Prefs().GetFloat(CPlayTimeStatistics::TotalPlayTimeKey, -1.0f); }

    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
};

TEST_F(PlayTimeStatisticsTest, TotalsAndSessionsAccumulateOverRuns) {
    {
        // The inner block ends this engine's life before the second run starts; the store lives in
        // ctx_ and survives it.
        engine::StandardEngine run(ctx_);
        run.CreateActiveScene("s");
        auto& stats = run.ActiveScene().CreateObject("sm").AddComponent<CPlayTimeStatistics>();
        EXPECT_EQ(CPlayTimeStatistics::Instance, &stats);
        EXPECT_EQ(stats.TotalSessionCount, 1);
        EXPECT_EQ(Prefs().GetInt(CPlayTimeStatistics::TotalSessionCountKey, -1), 1) << "counted at once";
        for (int i = 0; i < 3; ++i) run.Tick(0.5f);
        EXPECT_FLOAT_EQ(stats.GetSessionTimeSec(), 1.5f);
    }  // the run ends: quit stores the totals
    EXPECT_EQ(CPlayTimeStatistics::Instance, nullptr);
    EXPECT_FLOAT_EQ(StoredTotal(), 1.5f);

    engine::StandardEngine run(ctx_);
    run.CreateActiveScene("s");
    auto& stats = run.ActiveScene().CreateObject("sm").AddComponent<CPlayTimeStatistics>();
    EXPECT_EQ(stats.TotalSessionCount, 2);
    // The 1.5 s of the first run, three ticks of 0.5 s, come back both as the last session and as
    // the total, while the new session starts at 0.
    EXPECT_FLOAT_EQ(stats.LastSessionTimeSec, 1.5f);
    EXPECT_FLOAT_EQ(stats.GetTotalPlayTimeSec(), 1.5f);
    EXPECT_EQ(stats.GetSessionTimeSec(), 0.0f);

    run.Tick(1.0f);
    run.SendApplicationPause(true);
    // 1.5 s from the first run plus 1.0 s from this one. The last-session key gets only the 1.0 s,
    // and pausing doesn't count another session.
    EXPECT_FLOAT_EQ(StoredTotal(), 2.5f);
    EXPECT_FLOAT_EQ(Prefs().GetFloat(CPlayTimeStatistics::LastSessionTimeKey, -1.0f), 1.0f);
    EXPECT_EQ(Prefs().GetInt(CPlayTimeStatistics::TotalSessionCountKey, -1), 2);
}

TEST_F(PlayTimeStatisticsTest, CountsUnscaledTimeAndStoresOnResumeToo) {
    engine::StandardEngine run(ctx_);
    run.CreateActiveScene("s");
    auto& stats = run.ActiveScene().CreateObject("sm").AddComponent<CPlayTimeStatistics>();
    // With scale 0 the scaled frame time would be 0, so the 2.0 s below can only come from
    // unscaled time.
    ctx_.time.SetTimeScale(0.0f);  // a paused game still counts as play time
    run.Tick(2.0f);
    EXPECT_FLOAT_EQ(stats.GetTotalPlayTimeSec(), 2.0f);
    // False means resume, which stores the total just as a pause does.
    run.SendApplicationPause(false);
    EXPECT_FLOAT_EQ(StoredTotal(), 2.0f);
}

TEST_F(PlayTimeStatisticsTest, TotalKeepsGrowingPastNineHoursAtMillisecondFrames) {
    // A float total stuck at 32,768 s: a millisecond is below half its spacing there.
    ASSERT_TRUE(Prefs().SetFloat(CPlayTimeStatistics::TotalPlayTimeKey, 32768.0f));
    engine::StandardEngine run(ctx_);
    run.CreateActiveScene("s");
    auto& stats = run.ActiveScene().CreateObject("sm").AddComponent<CPlayTimeStatistics>();
    // From 32,768 on, neighbouring floats are about 0.0039 apart, so adding 0.001 to a float
    // rounds back to the same value. The 2,000 frames add up to 2 s only if the running total is
    // kept more precisely.
    for (int i = 0; i < 2000; ++i) run.Tick(0.001f);
    EXPECT_NEAR(stats.GetTotalPlayTimeSec(), 32770.0, 1e-3);
    EXPECT_NEAR(stats.GetSessionTimeSec(), 2.0, 1e-4);
    run.SendApplicationPause(true);
    // The stored value is a float again, so the tolerance has to be wider than the 0.0039 spacing.
    EXPECT_NEAR(StoredTotal(), 32770.0f, 0.01f);
}

TEST_F(PlayTimeStatisticsTest, AStoredTotalThatIsNotATimeStartsFromZeroWithAnErrorLine) {
    engine::CaptureLogSink log;
    ctx_.log.AddSink(&log);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f}) {
        SCOPED_TRACE(bad);
        // Must come before the component is added, because the stored total is read then.
        EXPECT_TRUE(Prefs().SetFloat(CPlayTimeStatistics::TotalPlayTimeKey, bad));
        // Drops the lines of the previous value, so the error found below belongs to this one.
        log.Clear();
        engine::StandardEngine run(ctx_);
        run.CreateActiveScene("s");
        auto& stats = run.ActiveScene().CreateObject("sm").AddComponent<CPlayTimeStatistics>();
        run.Tick(0.5f);
        // 0.5 is exact in binary, so an exact comparison works; the tick is all that is counted.
        EXPECT_EQ(stats.GetTotalPlayTimeSec(), 0.5);
        EXPECT_TRUE(log.ContainsError("__TotalPlayTimeSec")) << "the error names the key";
    }
    // The sink is local while ctx_ belongs to the fixture, so it must be detached before it goes
    // out of scope.
    ctx_.log.RemoveSink(&log);
}

}  // namespace
