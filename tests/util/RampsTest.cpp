// Ramps stepped by the game clock and by frame time, the percentage table and curve inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ClockFixture.h"
#include "engine/math/Curve.h"
#include "util/Ramps.h"

namespace {

// Checks the ramp classes, the percentage table lookup and the search that inverts a curve. The
// ramp tests share one rhythm: configure the ramp, Advance the clock by a frame, then Update and
// compare the value. What differs is the time a ramp uses: CRamp steps by the current frame, while
// the others also count time that passed since an earlier call. The table and curve helpers are
// static and hold no state. The tolerance is for steps such as 0.1 s, which a float can't hold
// exactly.
constexpr float kTol = 1e-4f;

// ---- CRampGeneric ------------------------------------------------------------------------

using RampGenericTest = ClockFixture;

TEST_F(RampGenericTest, RisesAtItsRateAndStopsOnTheTarget) {
    CRampGeneric ramp;
    ramp.Start(0.0f);
    ramp.SetTargetVal(5.0f);
    ramp.SetRampRate(20.0f);
    // Each frame adds 20 * 0.1 = 2; the third step would reach 6 and is cut to the target.
    for (float expected : {2.0f, 4.0f, 5.0f, 5.0f}) {
        Advance(0.1f);
        EXPECT_NEAR(ramp.Update(), expected, kTol);
    }
}

TEST_F(RampGenericTest, FallsTowardsALowerTarget) {
    CRampGeneric ramp;
    ramp.Start(5.0f);
    ramp.SetTargetVal(0.0f);
    ramp.SetRampRate(4.0f);
    // Steps of 4 * 0.5 = 2 downwards, the last one shortened from 2 to 1.
    for (float expected : {3.0f, 1.0f, 0.0f}) {
        Advance(0.5f);
        EXPECT_FLOAT_EQ(ramp.Update(), expected);
    }
}

TEST_F(RampGenericTest, DifferenceWithinTheZeroLimitDoesNotMove) {
    CRampGeneric ramp;
    ramp.Start(3.0f);
    // About 5e-6 away, a gap a float can still represent near 3. At rate 100 the ramp would close
    // it at once if the difference counted, hence the exact comparison below.
    ramp.SetTargetVal(3.000005f);
    ramp.SetRampRate(100.0f);
    Advance(1.0f);
    EXPECT_EQ(ramp.Update(), 3.0f);
}

TEST_F(RampGenericTest, DisabledRampKeepsItsTimerRunning) {
    CRampGeneric ramp;
    ramp.Start(0.0f);
    ramp.SetTargetVal(10.0f);
    ramp.SetRampRate(1.0f);
    ramp.SetEnabled(false);
    EXPECT_FALSE(ramp.GetEnabled());
    Advance(2.0f);
    // The value stays, but this call does not restart the timer, so the 2 s here are added to the
    // 1 s after enabling.
    EXPECT_EQ(ramp.Update(), 0.0f);
    ramp.SetEnabled(true);
    Advance(1.0f);
    EXPECT_FLOAT_EQ(ramp.Update(), 3.0f) << "the first update covers the disabled time too";
}

TEST_F(RampGenericTest, TargetChangesNeedNoRestartAndResetZeroes) {
    CRampGeneric ramp;
    ramp.Start(0.0f);
    ramp.SetTargetVal(10.0f);
    ramp.SetRampRate(2.0f);
    Advance(1.0f);
    EXPECT_FLOAT_EQ(ramp.Update(), 2.0f);
    ramp.SetTargetVal(-10.0f);
    Advance(0.5f);
    // The direction follows the new target: 2 - 2 * 0.5 = 1.
    EXPECT_FLOAT_EQ(ramp.Update(), 1.0f);

    ramp.SetCurrentVal(7.0f);
    EXPECT_EQ(ramp.GetCurrentVal(), 7.0f);
    // This time passes before Reset and must be forgotten. If it were counted, the last update
    // would give 2 * 3.5 = 7 instead of 1. The rate of 2 is kept through the reset.
    Advance(3.0f);
    ramp.Reset();
    EXPECT_EQ(ramp.GetCurrentVal(), 0.0f);
    EXPECT_EQ(ramp.GetTargetVal(), 0.0f);
    ramp.SetTargetVal(10.0f);
    Advance(0.5f);
    EXPECT_FLOAT_EQ(ramp.Update(), 1.0f) << "reset restarted the timer";
}

// ---- CRampAccelDecel ---------------------------------------------------------------------

using RampAccelDecelTest = ClockFixture;

TEST_F(RampAccelDecelTest, RisesAndFallsAtTheirOwnRates) {
    CRampAccelDecel ramp;
    ramp.SetRampRateAccel(10.0f);
    ramp.SetRampRateDecel(2.0f);
    ramp.Start(0.0f);
    ramp.SetTargetVal(1.0f);
    // The rate is picked as soon as the target is set, by comparing the target with the current
    // value; both rates must be set earlier for this to hold.
    EXPECT_EQ(ramp.RampRate, 10.0f);
    Advance(0.05f);
    EXPECT_NEAR(ramp.Update(), 0.5f, kTol);
    Advance(0.05f);
    EXPECT_NEAR(ramp.Update(), 1.0f, kTol) << "0 to 1 in 0.1 s";

    ramp.SetTargetVal(0.0f);
    EXPECT_EQ(ramp.RampRate, 2.0f);
    Advance(0.25f);
    EXPECT_NEAR(ramp.Update(), 0.5f, kTol);
    Advance(0.25f);
    EXPECT_NEAR(ramp.Update(), 0.0f, kTol) << "1 to 0 in 0.5 s";
}

TEST_F(RampAccelDecelTest, RateIsChosenAgainAtEveryUpdate) {
    CRampAccelDecel ramp;
    ramp.Start(0.0f);
    ramp.SetTargetVal(1.0f);  // rates still 0 here
    ramp.SetRampRateAccel(4.0f);
    Advance(0.125f);
    // Update picks the rate again, so a rate set after the target still takes effect: 4 * 0.125 =
    // 0.5.
    EXPECT_FLOAT_EQ(ramp.Update(), 0.5f);
    EXPECT_EQ(ramp.RampRate, 4.0f);

    ramp.SetTargetVal(0.5f);  // equal to the current value: the decel rate
    // The falling rate was not set in this test, so it is still 0.
    EXPECT_EQ(ramp.RampRate, 0.0f);
    ramp.Reset();
    EXPECT_EQ(ramp.GetCurrentVal(), 0.0f);
    EXPECT_EQ(ramp.GetTargetVal(), 0.0f);
}

// ---- CRamp -------------------------------------------------------------------------------

class RampTest : public ClockFixture {
protected:
    // Frames of 0.25 s at rate 2: steps of 0.5.
    std::vector<float> Run(CRamp& ramp, int frames) {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            // The frame must begin before the update, because the step is taken from that frame's
            // length.
            Advance(0.25f);
            out.push_back(ramp.Update());
        }
        return out;
    }
};

TEST_F(RampTest, TravelsToTheCommandedValueThenToTheTarget) {
    struct Case {
        const char* name;
        float start, commanded, target;
        std::vector<float> expected;
    };
    // Arriving is noticed one update late, so a mark that is met exactly appears twice: in "up,
    // down" 2.0 is reached on the fourth frame and repeated on the fifth, and only then does the
    // ramp turn towards 1.
    const Case cases[] = {
        // passes 0.75 by a step, snaps back, then overshoots 2 and snaps back
        {"up, up", 0.0f, 0.75f, 2.0f, {0.5f, 1.0f, 0.75f, 1.25f, 1.75f, 2.25f, 2.0f, 2.0f}},
        {"up, down", 0.0f, 2.0f, 1.0f, {0.5f, 1.0f, 1.5f, 2.0f, 2.0f, 1.5f, 1.0f, 1.0f}},
        {"down, down", 3.0f, 1.0f, 0.0f, {2.5f, 2.0f, 1.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        CRamp ramp;
        // Set leaves the current value alone, so the start has to be placed separately.
        ramp.SetCurrentVal(c.start);
        ramp.Set(c.commanded, c.target, 2.0f);
        EXPECT_EQ(ramp.Get(), c.start) << c.name << ": Set does not move the value";
        EXPECT_EQ(ramp.GetCommandedCurrent(), c.commanded);
        // The number of frames comes from the expected list, which must be long enough for the
        // ramp to finish and clear En.
        const std::vector<float> got = Run(ramp, static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.name << " step " << i;
        EXPECT_FALSE(ramp.En) << c.name;
    }
}

TEST_F(RampTest, IdleRampAnswersItsTarget) {
    CRamp ramp;
    EXPECT_FALSE(ramp.En);
    EXPECT_EQ(ramp.Sign, 0.0f);
    Advance(0.25f);
    EXPECT_EQ(ramp.Update(), 0.0f);
    EXPECT_EQ(ramp.Get(), 0.0f);
}

// ---- CRampClassic ------------------------------------------------------------------------

using RampClassicTest = ClockFixture;

TEST_F(RampClassicTest, StepsByGameTimeBetweenUpdates) {
    CRampClassic ramp;
    // -1 marks a ramp that has not been timed yet; the first Set replaces it with the current
    // time.
    EXPECT_EQ(ramp.LastUpdateTimeSec, -1.0f);
    EXPECT_FLOAT_EQ(ramp.UpdateDiff, 0.04f);
    Advance(1.0f);
    ramp.Set(0.0f, 2.0f, 1.0f);
    EXPECT_EQ(ramp.LastSetTime, 1.0f);
    EXPECT_EQ(ramp.LastUpdateTimeSec, 1.0f);
    // At rate 1 the value passes the target 2 to reach 2.5, and the next update brings it back to
    // 2 and ends the ramp.
    const struct {
        float dt, expected;
    } steps[] = {{0.5f, 0.5f}, {1.0f, 1.5f}, {1.0f, 2.5f}, {1.0f, 2.0f}, {1.0f, 2.0f}};
    for (const auto& s : steps) {
        Advance(s.dt);
        EXPECT_FLOAT_EQ(ramp.Update(), s.expected);
    }
    EXPECT_FALSE(ramp.En);
}

TEST_F(RampClassicTest, FirstUpdateAfterSetCountsFromThePreviousUpdate) {
    CRampClassic ramp;
    ramp.Set(0.0f, 10.0f, 1.0f);
    Advance(1.0f);
    EXPECT_FLOAT_EQ(ramp.Update(), 1.0f);
    Advance(3.0f);
    // This Set does not touch the update time, because an update has already happened. The last
    // one was at 1 s and the clock is at 4 s, so the next Update steps by 3 at once, although no
    // time passes after Set.
    ramp.Set(0.0f, 10.0f, 1.0f);
    EXPECT_EQ(ramp.Get(), 0.0f) << "Set jumps to its start value";
    EXPECT_FLOAT_EQ(ramp.Update(), 3.0f);

    ramp.Set(5.0f, 1.0f, 2.0f);  // falling
    Advance(1.0f);
    // The previous update was at 4 s, so one second counts: 5 - 2 * 1 = 3.
    EXPECT_FLOAT_EQ(ramp.Update(), 3.0f);
}

// ---- CProceduralParam --------------------------------------------------------------------

using ProceduralParamTest = ClockFixture;

TEST_F(ProceduralParamTest, PicksTheSpanByPercent) {
    // Three values make two spans, split at 50 percent: 10 to 20, then 20 to 40. The lower policy
    // at 100 percent reads the last value itself and needs no value after it.
    const std::vector<int32_t> table{10, 20, 40};
    struct Case {
        float percent;
        EParamSelectionPolicy policy;
        int32_t expected;
    };
    const Case cases[] = {
        {50.0f, EParamSelectionPolicy::MinSpanVal, 20},  {50.0f, EParamSelectionPolicy::MaxSpanVal, 40},
        {49.9f, EParamSelectionPolicy::MinSpanVal, 10},  {49.9f, EParamSelectionPolicy::MaxSpanVal, 20},
        {0.0f, EParamSelectionPolicy::MinSpanVal, 10},   {99.9f, EParamSelectionPolicy::MaxSpanVal, 40},
        {100.0f, EParamSelectionPolicy::MinSpanVal, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProceduralParam::GetInt(c.percent, table, c.policy), c.expected) << c.percent;
    // None of these cases may log, the one at exactly 100 percent included.
    EXPECT_TRUE(sink.Entries().empty());
}

TEST_F(ProceduralParamTest, RandomInSpanExcludesTheLargerEnd) {
    // 25 percent falls in the span from 40 down to 10. The larger end is the one left out
    // whichever side it is on, so 40 must not appear.
    const std::vector<int32_t> table{40, 10, 12};  // a falling span first
    for (int i = 0; i < 200; ++i) {
        const int32_t v = CProceduralParam::GetInt(25.0f, table, EParamSelectionPolicy::RandomInSpan);
        EXPECT_GE(v, 10);
        EXPECT_LT(v, 40);
    }
    // Equal ends leave nothing between them to draw from, so the shared value is returned.
    EXPECT_EQ(CProceduralParam::GetInt(25.0f, {5, 5}, EParamSelectionPolicy::RandomInSpan), 5);
}

TEST_F(ProceduralParamTest, BadContentGivesZeroAndAnError) {
    const std::vector<int32_t> table{10, 20, 40};
    struct Case {
        const char* why;
        float percent;
        std::vector<int32_t> val;
        EParamSelectionPolicy policy;
    };
    // At 100 percent these two policies need a value after the last one. NaN and 1e30 do not fit
    // an integer, and converting them is undefined in C++, so they have to be caught before an
    // index is made. Fewer than two values form no span at all.
    const Case cases[] = {
        {"past the table", 100.0f, table, EParamSelectionPolicy::MaxSpanVal},
        {"past the table", 100.0f, table, EParamSelectionPolicy::RandomInSpan},
        {"far below", -80.0f, table, EParamSelectionPolicy::MinSpanVal},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), table, EParamSelectionPolicy::MinSpanVal},
        {"huge", 1e30f, table, EParamSelectionPolicy::MinSpanVal},
        {"one value", 10.0f, {7}, EParamSelectionPolicy::MinSpanVal},
        {"no values", 10.0f, {}, EParamSelectionPolicy::MinSpanVal},
        {"unknown policy", 10.0f, table, static_cast<EParamSelectionPolicy>(7)},
    };
    for (const Case& c : cases) {
        // The sink is shared by the cases, so it is emptied to make the count of one apply to this
        // case alone.
        sink.Clear();
        EXPECT_EQ(CProceduralParam::GetInt(c.percent, c.val, c.policy), 0) << c.why;
        // ASSERT stops the test here if nothing was logged; the lines below index the first entry.
        ASSERT_EQ(sink.Entries().size(), 1u) << c.why;
        EXPECT_EQ(sink.Entries()[0].channel, engine::LogChannel::Error) << c.why;
        EXPECT_NE(sink.Entries()[0].message.find("CProceduralParam"), std::string::npos) << c.why;
    }
}

TEST_F(ProceduralParamTest, TextSpansAreNotParsed) {
    EXPECT_EQ(CProceduralParam::GetInt(50.0f, "10,20", EParamSelectionPolicy::MinSpanVal), 0);
    EXPECT_EQ(CProceduralParam::GetFloat(50.0f, "1.5,2.5", EParamSelectionPolicy::MaxSpanVal), 0.0f);
}

TEST(ParamSelectionPolicyTest, NamesForContent) {
    // The lookup is checked in both directions, value to name and name to value.
    EXPECT_EQ(engine::EnumToName(EParamSelectionPolicy::MaxSpanVal), "MaxSpanVal");
    EXPECT_EQ(engine::EnumFromName<EParamSelectionPolicy>("RandomInSpan"), EParamSelectionPolicy::RandomInSpan);
}

// ---- CAnimationCurveHelper ---------------------------------------------------------------

TEST(AnimationCurveHelperTest, FindTfReturnsTheMidpointOfTheBracketingStep) {
    const auto linear = [](float t) { return t; };
    const auto falling = [](float t) { return 1.0f - t; };
    struct Case {
        const char* name;
        std::function<float(float)> curve;
        float val, step, start, expected;
    };
    // For 0.25 with step 0.1 the value lies between t = 0.2 and 0.3, and the midpoint 0.25 is
    // returned, so the answer is exact only to half a step. The step starting at 0.9 is cut from
    // 1.2 to 1, giving 0.95. A result of -1 means not found, which also covers a zero step and a
    // NaN start, either of which could keep a simple loop from ending.
    const Case cases[] = {
        {"linear", linear, 0.25f, 0.1f, 0.0f, 0.25f},
        {"out of range", linear, 2.0f, 0.1f, 0.0f, -1.0f},
        {"on a step end: the earlier step", linear, 0.2f, 0.1f, 0.0f, 0.15f},
        {"falling curve", falling, 0.25f, 0.1f, 0.0f, 0.75f},
        {"last step clamped to 1", linear, 1.0f, 0.3f, 0.0f, 0.95f},
        {"searches forward only", linear, 0.25f, 0.1f, 0.5f, -1.0f},
        {"zero step does not hang", linear, 0.25f, 0.0f, 0.0f, -1.0f},
        {"NaN start does not hang", linear, 0.25f, 0.1f, std::numeric_limits<float>::quiet_NaN(), -1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CAnimationCurveHelper::FindTf(c.curve, c.val, c.step, c.start), c.expected, 1e-5f) << c.name;
}

TEST(AnimationCurveHelperTest, FindTfOnAnAuthoredCurve) {
    const engine::AnimationCurve curve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    // The curve object goes in where the cases above pass a lambda, and the answer matches the
    // linear one.
    EXPECT_NEAR(CAnimationCurveHelper::FindTf(curve, 0.25f, 0.1f, 0.0f), 0.25f, 1e-5f);
}

}  // namespace
