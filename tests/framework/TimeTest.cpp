// Game clock, stopwatch and time fractions, driven frame by frame through the engine clock.
#include <gtest/gtest.h>

#include <limits>

#include "engine/context/Context.h"
#include "framework/Time.h"

namespace {

// Steps are powers of two so that elapsed times are exact in float and boundary tests
// ("exactly d seconds") mean what they say.
class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.time.SetMaximumDeltaTime(1000.0f);  // let a test jump whole seconds in one frame
        // CTime is a single instance shared by all tests in the process, and its zero point would
        // otherwise still be the one an earlier test left behind.
        CTime::GetInstance().Zeroize();
    }
    void Advance(float seconds) { ctx.time.BeginFrame(seconds); }

    engine::EngineContext ctx;
    // CTime and the timers are given no context, so they reach this test's clock through the
    // scope.
    engine::ScopedContext scope{ctx};
};

TEST_F(TimeTest, ZeroizeMovesTheGameClockZero) {
    Advance(2.0f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTime(), 2.0f);
    CTime::GetInstance().Zeroize();
    // StartUpTime keeps the clock reading at the moment of zeroing, and GetTime counts from it:
    // after the next half second the clock is at 2.5, and 2.5 - 2 gives 0.5.
    EXPECT_FLOAT_EQ(CTime::StartUpTime, 2.0f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTime(), 0.0f);
    Advance(0.5f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTime(), 0.5f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTimeDiff(0.25f), 0.25f);
}

TEST_F(TimeTest, ElapsedTestsAreStrict) {
    CTime& time = CTime::GetInstance();
    Advance(1.0f);
    const float ref = time.GetTime();
    Advance(0.5f);
    EXPECT_FALSE(time.ElpTime(ref, 0.5f)) << "exactly the duration has not elapsed yet";
    EXPECT_FALSE(time.ElpTimeMs(ref, 500.0f));
    EXPECT_TRUE(time.ElpTime(ref, 0.25f));
    // The smallest step past the boundary: 0.5 + 0.0078125 s is now more than 0.5 s, and 507.8125
    // ms more than 500 ms, where equality was not enough.
    Advance(1.0f / 128.0f);
    EXPECT_TRUE(time.ElpTime(ref, 0.5f));
    EXPECT_TRUE(time.ElpTimeMs(ref, 500.0f));
}

TEST_F(TimeTest, FrameDeltaIsScaledButStartupTimeIsNot) {
    ctx.time.SetTimeScale(0.5f);
    // The raw quarter second is halved by the time scale for the delta and the game time, while
    // the time from startup takes it whole.
    Advance(0.25f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetDeltaTime(), 0.125f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTime(), 0.125f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTimeFromStartup(), 0.25f);
}

TEST_F(TimeTest, FreqIsTheFixedStepRate) {
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetFreq(), 50.0f);
    // The rate is the reciprocal of the step: 1 / 0.025 = 40, as the 50 above is 1 / 0.02.
    ctx.time.SetFixedDeltaTime(0.025f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetFreq(), 40.0f);
}

TEST_F(TimeTest, StopwatchStartsAtConstructionAndTocksSinceTick) {
    Advance(3.0f);
    CTickTock timer;
    EXPECT_FLOAT_EQ(timer.GetRefTime(), 3.0f);
    EXPECT_FLOAT_EQ(timer.Tock(), 0.0f);
    Advance(0.25f);
    EXPECT_FLOAT_EQ(timer.Tock(), 0.25f);
    // Tick returns the new reference time, not the time elapsed, and restarts the stopwatch from
    // there.
    EXPECT_FLOAT_EQ(timer.Tick(), 3.25f);
    EXPECT_FLOAT_EQ(timer.Tock(), 0.0f);
}

TEST_F(TimeTest, TockPeriodicFiresAtThePeriodAndRestarts) {
    CTickTock timer;
    Advance(0.75f);
    // A false answer must leave the reference alone; otherwise the next quarter second could not
    // complete the period as 0.75 + 0.25 = 1. Unlike ElpTime, the comparison includes equality.
    EXPECT_FALSE(timer.TockPeriodic(1.0f));
    Advance(0.25f);
    EXPECT_TRUE(timer.TockPeriodic(1.0f)) << "reaching the period counts";
    EXPECT_FLOAT_EQ(timer.Tock(), 0.0f);
    EXPECT_FALSE(timer.TockPeriodic(1.0f));
}

TEST_F(TimeTest, TockPeriodicOfZeroIsTrueOnEveryCall) {
    CTickTock timer;
    // No frame passes between the calls, so the elapsed time is 0 each time and 0 still reaches a
    // period of 0.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(timer.TockPeriodic(0.0f));
}

TEST_F(TimeTest, RandomWaitAnswersOncePerDrawnInterval) {
    CTickTock timer;
    ctx.random.QueueValue(0.5f);  // draws 1 + (3 - 1) * 0.5 = 2 s
    EXPECT_FALSE(timer.RandomWait(1.0f, 3.0f)) << "the drawing call never answers true";
    EXPECT_EQ(timer.RandomWaitState, ERandomWaitState::Wait);
    EXPECT_FLOAT_EQ(timer.RandomWaitTime, 2.0f);
    Advance(1.5f);
    // In the Wait state the interval already drawn is kept: 1.5 s is short of 2 s, and the next
    // half second reaches it. The true answer puts the state back to Init, so the following call
    // draws again.
    EXPECT_FALSE(timer.RandomWait(1.0f, 3.0f));
    Advance(0.5f);
    EXPECT_TRUE(timer.RandomWait(1.0f, 3.0f));
    EXPECT_EQ(timer.RandomWaitState, ERandomWaitState::Init);

    ctx.random.QueueValue(0.0f);  // next interval: 1 s, drawn on the call after the true
    EXPECT_FALSE(timer.RandomWait(1.0f, 3.0f));
    EXPECT_FLOAT_EQ(timer.RandomWaitTime, 1.0f);
    Advance(1.0f);
    EXPECT_TRUE(timer.RandomWait(1.0f, 3.0f));
}

TEST_F(TimeTest, CreatedSinceTheBeginingPassesEveryElapsedTest) {
    Advance(5.0f);
    CTickTock timer;
    timer.CreatedSinceTheBegining();
    // lowest() is the most negative finite float, about -3.4e38, so the elapsed time is huge but
    // still a number that can be compared.
    EXPECT_EQ(timer.GetRefTime(), std::numeric_limits<float>::lowest());
    EXPECT_NEAR(timer.Tock(), 3.4e38f, 0.01e38f);
    EXPECT_TRUE(timer.TockPeriodic(1e30f));
}

TEST_F(TimeTest, TimeFractionClampsOnlyWhenAsked) {
    Advance(1.0f);
    CTimeTf clamped(2.0f, true);
    CTimeTf free(2.0f, false);
    Advance(1.0f);
    EXPECT_FLOAT_EQ(clamped.GetTf(), 0.5f);
    EXPECT_FLOAT_EQ(free.GetTf(), 0.5f);
    // Both fractions started at 1 s and the clock is now at 4 s: (4 - 1) / 2 = 1.5, which the
    // clamped one cuts to 1.
    Advance(2.0f);
    EXPECT_FLOAT_EQ(clamped.GetTf(), 1.0f);
    EXPECT_FLOAT_EQ(free.GetTf(), 1.5f);
    clamped.ResetTime();
    EXPECT_FLOAT_EQ(clamped.GetTf(), 0.0f);
}

TEST_F(TimeTest, TimeFractionIgnoresTheZeroableClock) {
    Advance(1.0f);
    CTimeTf tf(4.0f, false);
    Advance(1.0f);
    CTime::GetInstance().Zeroize();
    // The reference stays on the engine clock: (2 - 1) / 4 = 0.25. Measured on the zeroed game
    // clock it would be (0 - 1) / 4, a negative fraction.
    EXPECT_FLOAT_EQ(tf.GetTf(), 0.25f);
    EXPECT_FLOAT_EQ(tf.TimeRefSec, 1.0f);
}

TEST_F(TimeTest, ClockStopwatchAndFractionsKeepGoingOnALongRun) {
    // 38,999.5 s in, then millisecond frames: a float clock stood still from 32,768 s on, so an
    // event due at 39,000 s never came and a stopwatch read 0 for ever.
    ctx.time.SetMaximumDeltaTime(1e6f);
    // One jump this long needs the raised frame cap, since the 1000 s set in SetUp would cut it
    // short.
    Advance(38999.5f);
    CTime& time = CTime::GetInstance();
    CTickTock stopwatch;
    CTimeTf fraction(1.0f, false);
    const double ref = time.GetTime();
    int frames_to_event = 0;
    // Near 39,000 neighbouring floats are 1/256 s apart, so adding 0.001 to a float would round
    // back to the same value. The frame limit ends the loop if the clock ever stalls like that.
    while (!time.ElpTime(0.0, 39000.0f) && frames_to_event < 1000) {
        Advance(0.001f);
        ++frames_to_event;
    }
    // 500 frames cover the missing half second, and the strict comparison asks for one more; the
    // tolerance absorbs the rounding of the summed steps.
    EXPECT_NEAR(frames_to_event, 501, 1) << "the event at 39,000 s fires on time";
    EXPECT_NEAR(stopwatch.Tock(), 0.501, 2e-3);
    EXPECT_NEAR(time.GetTimeDiff(ref), 0.501, 2e-3);
    EXPECT_NEAR(fraction.GetTf(), 0.501f, 2e-3f);
    EXPECT_TRUE(stopwatch.TockPeriodic(0.5f));
    Advance(0.001f);
    EXPECT_NEAR(stopwatch.Tock(), 0.001, 1e-5) << "a millisecond is seen even this far in";
}

TEST_F(TimeTest, UnscaledFractionRunsWhileTheGameIsPaused) {
    CTimeTf scaled(1.0f, false);
    CUnscaledTimeTf unscaled(1.0f, false);
    ctx.time.SetTimeScale(0.0f);
    Advance(0.5f);
    EXPECT_FLOAT_EQ(scaled.GetTf(), 0.0f);
    EXPECT_FLOAT_EQ(unscaled.GetTf(), 0.5f);
    Advance(1.0f);
    EXPECT_FLOAT_EQ(unscaled.GetTf(), 1.5f);
    // Starts when the unscaled clock is at 1.5 s, so the next 3 s would give a fraction of 3
    // without the clamp.
    CUnscaledTimeTf unscaled_clamped(1.0f, true);
    Advance(3.0f);
    EXPECT_FLOAT_EQ(unscaled_clamped.GetTf(), 1.0f);
    unscaled_clamped.ResetTime();
    EXPECT_FLOAT_EQ(unscaled_clamped.GetTf(), 0.0f);
}

}  // namespace
