// The stateful numeric tools: rotator, rectangles, weighted keys, moving average,
// second-order response, PID and the timed level classifier.
#include <gtest/gtest.h>

#include <cmath>

#include "ClockFixture.h"
#include "util/MathTools.h"

using engine::Vec2;
using engine::Vec3;

namespace {

// Tests numeric tools, most of which carry state from one call to the next, so the order of calls
// inside a test is part of what is checked. The rotator and the level classifier take their time
// from the clock, and their tests call Advance before the Update that should see it. The filter,
// the second-order response and the PID controller need no clock: time reaches the last two as an
// argument. This helper compares vectors one component at a time, so a failure shows which axis is
// off.
void ExpectVecNear(Vec3 actual, Vec3 expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// ---- CVectorRotator ----------------------------------------------------------------------

using VectorRotatorTest = ClockFixture;

TEST_F(VectorRotatorTest, StepsByFrameTimeAndStopsNearTheTarget) {
    CVectorRotator rotator;
    // The last argument is a speed in degrees per second, so half a second turns 45 of the 90
    // degrees.
    rotator.Start({1, 0, 0}, {0, 0, 1}, 90.0f);
    Advance(0.5f);  // 45 degrees this frame
    const float s45 = std::sqrt(0.5f);
    ExpectVecNear(rotator.Update(), {s45, 0, s45});
    ExpectVecNear(rotator.CurrentVector, {s45, 0, s45});
    Advance(0.375f);  // 33.75 degrees: 11.25 left, inside the 11.5-degree dead zone
    // This step still runs, because 45 degrees were left when it began; it ends 11.25 degrees
    // short of the target.
    rotator.Update();
    Advance(0.25f);
    // A quarter second would allow 22.5 degrees, more than enough to arrive, but the remaining
    // angle is inside the dead zone and the vector stays put.
    const Vec3 held = rotator.Update();
    ExpectVecNear(rotator.Update(), held);
    // The cosine of 11.25 degrees is about 0.981, just over this limit.
    EXPECT_GT(engine::Dot(held.Normalized(), Vec3{0, 0, 1}), 0.98f);
    // The gap left between the vectors is about 0.196, which lies between the two tolerances tried
    // here.
    EXPECT_FALSE(rotator.GetIsReachedToTarget(0.1f));
    EXPECT_TRUE(rotator.GetIsReachedToTarget(0.25f));
}

TEST_F(VectorRotatorTest, LengthChangesByTheSameStep) {
    CVectorRotator rotator;
    // The length has 2 units to grow, so a step of about 0.785 is not cut short by the target.
    rotator.Start({1, 0, 0}, {0, 0, 3}, 90.0f);
    Advance(0.5f);  // pi / 4 radians, and pi / 4 units of length
    const Vec3 v = rotator.Update();
    EXPECT_NEAR(v.Length(), 1.0f + engine::kPi / 4.0f, 1e-5f);
}

// ---- CRectangle --------------------------------------------------------------------------

TEST(RectangleTest, OpenIntervalsWithWidthOnXAndDepthOnZ) {
    const CRectangle a({0, 0, 0}, {2, 6});
    struct Case {
        Vec3 center;
        Vec2 size;
        bool intersects;
    };
    const Case cases[] = {
        {{1.9f, 0, 0}, {2, 2}, true},    {{2.0f, 0, 0}, {2, 2}, false},  // touching edges
        {{0, 0, 3.5f}, {2, 2}, true},                                    // depth (6 + 2) / 2 = 4 reaches it
        {{3.5f, 0, 0}, {2, 2}, false},                                   // width (2 + 2) / 2 = 2 does not
        {{0, 0, 4.0f}, {2, 2}, false},   {{0, 50, 0}, {2, 2}, true},     // height is not looked at
        {{1.5f, 0, 3.9f}, {2, 2}, true},
    };
    for (const Case& c : cases) {
        const CRectangle b(c.center, c.size);
        EXPECT_EQ(a.IsIntersect(b), c.intersects) << c.center.x << ", " << c.center.z;
        // The test must not depend on which rectangle is asked.
        EXPECT_EQ(b.IsIntersect(a), c.intersects);
    }
}

// ---- CProbabilityCalculator --------------------------------------------------------------

using ProbabilityTest = ClockFixture;

TEST_F(ProbabilityTest, SharedBoundaryGoesToTheEarlierKey) {
    CProbabilityCalculator calc;
    calc.Init({{1, 30.0f}, {2, 70.0f}});
    ASSERT_NE(calc.Find(2), nullptr);
    // Bands are stacked one after another: the first key covers 0 to 30, and the second starts
    // there and covers 70 more.
    EXPECT_FLOAT_EQ(calc.Find(2)->PropSpaceStartPercent, 30.0f);
    EXPECT_FLOAT_EQ(calc.Find(2)->PropSpaceEndPercent, 100.0f);
    struct Case {
        float r;
        int key;
    };
    // 30 lies in both bands, and the one found first wins; 30.0001 is past the first band's end.
    const Case cases[] = {{0.0f, 1}, {30.0f, 1}, {30.0001f, 2}, {100.0f, 2}};
    for (const Case& c : cases) EXPECT_EQ(calc.GetKeyAt(c.r), c.key) << c.r;
    EXPECT_FALSE(sink.ContainsError("PropSpaceEndPercent Overflow Error"));
}

TEST_F(ProbabilityTest, BandsFollowTheOrderGivenNotTheKeys) {
    CProbabilityCalculator calc;
    calc.Init({{5, 20.0f}, {1, 50.0f}, {3, 30.0f}, {1, 40.0f}});
    struct Case {
        float r;
        int key;
    };
    // 5 owns [0, 20], 1 (given twice: its place, the later percent) [20, 60], 3 [60, 90].
    const Case cases[] = {{10.0f, 5}, {20.0f, 5}, {20.5f, 1}, {60.0f, 1}, {75.0f, 3}, {95.0f, -1}};
    for (const Case& c : cases) EXPECT_EQ(calc.GetKeyAt(c.r), c.key) << c.r;
    // Four pairs went in, but the repeated key shares one entry.
    EXPECT_EQ(calc.ProbabilityPercentages.size(), 3u);
}

TEST_F(ProbabilityTest, RandomDrawCoversZeroToHundredAndLeavesAGap) {
    CProbabilityCalculator calc;
    calc.Init({{1, 30.0f}, {2, 50.0f}});
    // Draws are scaled to 0 to 100. The bands are 0 to 30 and 30 to 80, so 0 gives key 1, 50 gives
    // key 2, and 100 falls above the last band and gives -1.
    ctx.random.QueueValue(0.0f);
    ctx.random.QueueValue(0.5f);
    ctx.random.QueueValue(1.0f);
    EXPECT_EQ(calc.GetRandomKey(), 1);
    EXPECT_EQ(calc.GetRandomKey(), 2);
    EXPECT_EQ(calc.GetRandomKey(), -1) << "totals under 100 leave the top unowned";
}

TEST_F(ProbabilityTest, OverflowIsLoggedForEveryEntryPastHundred) {
    CProbabilityCalculator calc;
    calc.Init({{1, 60.0f}, {2, 50.0f}, {3, 10.0f}});
    // The running ends are 60, 110 and 120, so two entries pass 100 and each logs once.
    EXPECT_EQ(sink.Count("PropSpaceEndPercent Overflow Error"), 2);
    EXPECT_TRUE(sink.ContainsError("PropSpaceEndPercent Overflow Error"));

    calc.Init({{7, 100.0f}});  // a new space replaces the old one
    EXPECT_EQ(calc.ProbabilityPercentages.size(), 1u);
    EXPECT_EQ(calc.GetKeyAt(50.0f), 7);
}

// ---- CMovingAverageFilter ----------------------------------------------------------------

TEST(MovingAverageTest, KeepsTheLastSamples) {
    CMovingAverageFilter filter;
    EXPECT_EQ(filter.MALength, 1);
    // With no samples the average is zero and not the result of dividing by zero.
    ExpectVecNear(filter.Compute(), {0, 0, 0});
    filter.SetLength(2);
    filter.AddSample({1, 0, 0});
    // The sum is divided by the samples held, not by the length: one sample in a window of two
    // comes back unchanged.
    ExpectVecNear(filter.Compute(), {1, 0, 0});
    filter.AddSample({3, 0, 0});
    filter.AddSample({5, 0, 0});
    // The third sample pushes out the first, leaving (3 + 5) / 2 = 4.
    ExpectVecNear(filter.Compute(), {4, 0, 0});
    filter.SetLength(3);
    EXPECT_TRUE(filter.Samples.empty()) << "a new length starts over";
    filter.AddSample({0, 3, 0});
    filter.Reset();
    ExpectVecNear(filter.Compute(), {0, 0, 0});
}

// ---- CSecondOrderSystem ------------------------------------------------------------------

TEST(SecondOrderSystemTest, StepResponseShape) {
    const CSecondOrderSystem undamped(1.0f, 0.0f);
    EXPECT_NEAR(undamped.GetStepResponse(1.0f, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(undamped.GetStepResponse(1.0f, engine::kPi), 2.0f, 1e-5f) << "1 - cos(wn t)";

    const CSecondOrderSystem sys(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(sys.Beta, std::sqrt(0.75f));
    EXPECT_FLOAT_EQ(sys.Teta, std::acos(0.5f));
    // At time 0 the decaying sine term equals exactly 1, since sin(Teta) is Beta, and cancels the
    // constant 1.
    EXPECT_NEAR(sys.GetStepResponse(3.0f, 0.0f), 0.0f, 1e-6f);
    // The oscillation decays as exp(-zeta wn t), here exp(-50), so only the input value 3 is left.
    EXPECT_NEAR(sys.GetStepResponse(3.0f, 50.0f), 3.0f, 1e-5f);
    // First peak at pi / (wn beta) overshoots by exp(-zeta pi / beta).
    const float peak_t = engine::kPi / (2.0f * sys.Beta);
    // With these numbers the peak comes at about 1.81 s and overshoots by about 16 percent.
    EXPECT_NEAR(sys.GetStepResponse(1.0f, peak_t), 1.0f + std::exp(-0.5f * engine::kPi / sys.Beta), 1e-5f);
}

// ---- CPIDController ----------------------------------------------------------------------

TEST(PIDControllerTest, IntegralLagsAndDerivativeWaitsForASecondCall) {
    CPIDController pid;
    pid.SetParams(1.0f, 1.0f, 1.0f);
    struct Step {
        float err, expected;
    };
    // out = err + (sum of earlier errors) + (err - previous err) from the second call on
    const Step steps[] = {{2.0f, 2.0f}, {2.0f, 4.0f}, {0.0f, 2.0f}, {1.0f, 6.0f}};
    // Traced with dt 1: 2 + 0 = 2, then 2 + 2 + 0 = 4, then 0 + 4 - 2 = 2, then 1 + 4 + 1 = 6. The
    // steps share one controller, so their order can't be changed.
    for (const Step& s : steps) EXPECT_FLOAT_EQ(pid.Compute(s.err, 1.0f), s.expected) << s.err;
    EXPECT_EQ(pid.UpdateCount, 4);

    pid.Reset();
    // Reset clears the sum and the call count, so this behaves as a first call again.
    EXPECT_FLOAT_EQ(pid.Compute(2.0f, 1.0f), 2.0f);
}

TEST(PIDControllerTest, ParamsOrderAndDerivativeOverDt) {
    CPIDController pid;
    pid.SetParams(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(pid.Kp, 1.0f);
    EXPECT_EQ(pid.Ki, 2.0f);
    EXPECT_EQ(pid.Kd, 3.0f);

    pid.SetParams(0.0f, 0.0f, 1.0f);
    // Dividing by dt here would be 0 / 0, a NaN.
    EXPECT_FLOAT_EQ(pid.Compute(0.0f, 0.0f), 0.0f) << "a first call with dt 0 has no derivative";
    // The error rose by 1 in 0.5 s, a slope of 2.
    EXPECT_FLOAT_EQ(pid.Compute(1.0f, 0.5f), 2.0f);
}

TEST(PIDControllerTest, ImmediateResetIsOneShot) {
    CPIDController pid;
    pid.SetParams(1.0f, 1.0f, 1.0f);
    pid.Compute(5.0f, 1.0f);
    pid.Compute(5.0f, 1.0f);
    // The flag takes effect inside the next Compute, which then clears it. Without it that call
    // would give 2 + 10 - 3 = 9.
    pid.ImmediateReset = true;
    EXPECT_FLOAT_EQ(pid.Compute(2.0f, 1.0f), 2.0f) << "no integral, no derivative";
    EXPECT_FALSE(pid.ImmediateReset);
    EXPECT_EQ(pid.UpdateCount, 1);
    // The controller accumulates again: 2, plus the earlier 2, plus no change.
    EXPECT_FLOAT_EQ(pid.Compute(2.0f, 1.0f), 4.0f);
}

// ---- CClamp ------------------------------------------------------------------------------

class ClampTest : public ClockFixture {
protected:
    void SetUp() override {
        // The base step zeroes the clock and attaches the log sink, both of which these tests rely
        // on.
        ClockFixture::SetUp();
        clamp.AddLevel(1, 0.0f, 10.0f, 1.0f);
        clamp.AddLevel(2, 10.0f, 20.0f, 1.0f);
    }
    CClamp clamp;
};

TEST_F(ClampTest, HoldsAChosenLevelForItsPeriod) {
    clamp.Update(5.0f);
    EXPECT_EQ(clamp.GetNormalizedValue(), 1);
    Advance(0.5f);
    clamp.Update(15.0f);
    EXPECT_EQ(clamp.GetNormalizedValue(), 1) << "held for a full period";
    // The raw input is stored even while the held level hides it.
    EXPECT_EQ(clamp.GetastValue(), 15.0f);
    // Exactly 1 s has now passed since level 1 was chosen, and that is already enough to release
    // it.
    Advance(0.5f);
    clamp.Update(15.0f);
    EXPECT_EQ(clamp.GetNormalizedValue(), 2);
    EXPECT_EQ(clamp.CurrClampEntry, clamp.Entries[1].get());
}

TEST_F(ClampTest, NoMatchingLevelKeepsTheLastValueAndLogs) {
    clamp.Update(15.0f);
    // 25 is outside both levels, but level 2 is still held, so the failure shows only after its
    // period.
    clamp.Update(25.0f);
    EXPECT_EQ(clamp.GetNormalizedValue(), 2);
    EXPECT_FALSE(sink.ContainsError("Clamp Entry Not Found")) << "held: not looked up";
    Advance(1.0f);
    clamp.Update(25.0f);
    EXPECT_TRUE(sink.ContainsError("Clamp Entry Not Found"));
    // A failed lookup drops the held entry but keeps the last level number, so the two can
    // disagree.
    EXPECT_EQ(clamp.CurrClampEntry, nullptr);
    EXPECT_EQ(clamp.GetNormalizedValue(), 2);
    clamp.Update(5.0f);  // nothing held: looked up at once
    EXPECT_EQ(clamp.GetNormalizedValue(), 1);
}

TEST_F(ClampTest, FirstMatchingLevelInInsertionOrder) {
    clamp.AddLevel(3, 5.0f, 15.0f, 1.0f);  // overlaps both; never first
    // 10 fits levels 2 and 3, and 9.99 fits 1 and 3; the level added earlier wins in both cases.
    EXPECT_EQ(clamp.FindClampEntry(10.0f)->Level, 2) << "MaxVal is exclusive";
    EXPECT_EQ(clamp.FindClampEntry(9.99f)->Level, 1);
    EXPECT_EQ(clamp.FindClampEntry(-1.0f), nullptr);
}

}  // namespace
