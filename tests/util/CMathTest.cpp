// CMath's scalar and vector helpers, the rotate-towards helper and VectorMath's XZ tests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ClockFixture.h"
#include "util/CMath.h"
#include "util/Ramps.h"
#include "util/VectorMath.h"

using engine::Vec2;
using engine::Vec3;

namespace {

// Checks the math helpers against hand-worked values, several of them as tables run through one
// loop, with vectors compared component by component. Turns about up take +z to +x and +x to -z,
// and the expected signs rest on that. Zero vectors, empty ranges, lines of no length and opposite
// directions stand beside the ordinary inputs, because a division or normalisation could break
// down there. Only the ramp test needs the clock fixture.
constexpr float kTol = 1e-5f;
// Sine and cosine of 45 degrees, about 0.7071, so {kS45, 0, kS45} is the unit vector halfway
// between +x and +z.
const float kS45 = std::sqrt(0.5f);

void ExpectVecNear(Vec3 actual, Vec3 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// ---- scalars -----------------------------------------------------------------------------

TEST(CMathScalarTest, RemapClampsToTheOutputRange) {
    // xcur is read in the range x1 to x2 and mapped onto y1 to y2. For 0.65 in 0.3 to 1 the
    // fraction is 0.35 / 0.7 = 0.5, giving 12.5 of 25. In the reversed range 1 to 0, 0.25 has the
    // fraction 0.75 and gives 3 of 4.
    struct Case {
        float xcur, x1, x2, y1, y2, expected;
    };
    const Case cases[] = {
        {0.65f, 0.3f, 1.0f, 0.0f, 25.0f, 12.5f}, {2.0f, 0.3f, 1.0f, 0.0f, 25.0f, 25.0f},
        {0.0f, 0.3f, 1.0f, 0.0f, 25.0f, 0.0f},   {5.0f, 1.0f, 600.0f, 1.0f, 6.0f, 1.0f + 5.0f * 4.0f / 599.0f},
        {3.0f, 2.0f, 2.0f, 7.0f, 9.0f, 7.0f},   // empty input range
        {0.5f, 0.0f, 1.0f, 10.0f, 0.0f, 5.0f},  // falling output
        {0.25f, 1.0f, 0.0f, 0.0f, 4.0f, 3.0f},  // falling input
        {-3.0f, 1.0f, 0.0f, 0.0f, 4.0f, 4.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CMath::Remap(c.xcur, c.x1, c.x2, c.y1, c.y2), c.expected, kTol)
            << c.xcur << " in [" << c.x1 << ", " << c.x2 << "]";
}

TEST(CMathScalarTest, IsZeroIncludesTheLimit) {
    EXPECT_TRUE(CMath::IsZero(0.0f));
    EXPECT_TRUE(CMath::IsZero(CMath::ZERO_TEST_LIMIT));
    EXPECT_TRUE(CMath::IsZero(-CMath::ZERO_TEST_LIMIT));
    EXPECT_FALSE(CMath::IsZero(0.0000101f));
    EXPECT_TRUE(CMath::IsZero(0.5f, 0.5f));
    EXPECT_FALSE(CMath::IsZero(-0.51f, 0.5f));
}

TEST(CMathScalarTest, LimitTwoSidedReportsLimiting) {
    struct Case {
        float val, lim, expected;
        bool limited;
    };
    const Case cases[] = {
        {5.0f, 3.0f, 3.0f, true},  {-5.0f, 3.0f, -3.0f, true},  {2.0f, 3.0f, 2.0f, false},
        {3.0f, 3.0f, 3.0f, false}, {-3.0f, 3.0f, -3.0f, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the test fails if the function leaves
        // the flag unwritten. A value exactly on the limit is not reported as limited.
        bool limited = !c.limited;
        EXPECT_EQ(CMath::LimitTwoSided(c.val, c.lim, limited), c.expected) << c.val;
        EXPECT_EQ(limited, c.limited) << c.val;
    }
}

TEST(CMathScalarTest, AddAndLimitAndLowerUpperLimits) {
    EXPECT_EQ(CMath::AddAndLimitTwoSided(1.0f, 1.0f, 3.0f), 2.0f);
    EXPECT_EQ(CMath::AddAndLimitTwoSided(1.0f, 5.0f, 3.0f), 3.0f);
    EXPECT_EQ(CMath::AddAndLimitTwoSided(-1.0f, -5.0f, 3.0f), -3.0f);
    EXPECT_EQ(CMath::LimitValLowerUpper(5.0f, 0.0f, 4.0f), 4.0f);
    EXPECT_EQ(CMath::LimitValLowerUpper(-1.0f, 0.0f, 4.0f), 0.0f);
    EXPECT_EQ(CMath::LimitValLowerUpper(2.0f, 0.0f, 4.0f), 2.0f);
    EXPECT_EQ(CMath::LimitValLowerUpper(2.0f, 3.0f, 1.0f), 1.0f) << "upper wins when the bounds cross";
}

TEST(CMathScalarTest, RangeChecksHonourTheirEnds) {
    EXPECT_TRUE(CMath::CheckRangeLowerInclusiveUpperExclusive(1.0f, 1.0f, 2.0f));
    EXPECT_FALSE(CMath::CheckRangeLowerInclusiveUpperExclusive(2.0f, 1.0f, 2.0f));
    EXPECT_TRUE(CMath::CheckRangeLowerInclusiveUpperExclusive(1, 1, 2));
    EXPECT_FALSE(CMath::CheckRangeLowerInclusiveUpperExclusive(2, 1, 2));
    EXPECT_TRUE(CMath::CheckRangeLowerInclusiveUpperInclusive(2.0f, 1.0f, 2.0f));
    EXPECT_FALSE(CMath::CheckRangeLowerInclusiveUpperInclusive(0.99f, 1.0f, 2.0f));
    EXPECT_TRUE(CMath::CheckRangeLowerInclusiveUpperInclusive(2, 1, 2));
    EXPECT_FALSE(CMath::CheckRangeLowerInclusiveUpperInclusive(3, 1, 2));
    EXPECT_TRUE(CMath::IsInBound(1.0f, 1.0f, 2.0f));
    EXPECT_FALSE(CMath::IsInBound(2.0f, 1.0f, 2.0f));
}

TEST(CMathScalarTest, LerpLimitedHoldsAtTheEnds) {
    // The result runs from 0 to 10 while the last argument goes from 1 to 3, so 2 is halfway and
    // gives 5. An empty span acts as a step: 10 at the span's point, 0 below it.
    EXPECT_FLOAT_EQ(CMath::LerpLimited(0.0f, 10.0f, 1.0f, 3.0f, 2.0f), 5.0f);
    EXPECT_FLOAT_EQ(CMath::LerpLimited(0.0f, 10.0f, 1.0f, 3.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(CMath::LerpLimited(0.0f, 10.0f, 1.0f, 3.0f, 9.0f), 10.0f);
    EXPECT_FLOAT_EQ(CMath::LerpLimited(0.0f, 10.0f, 2.0f, 2.0f, 2.0f), 10.0f) << "no NaN on an empty span";
    EXPECT_FLOAT_EQ(CMath::LerpLimited(0.0f, 10.0f, 2.0f, 2.0f, 1.0f), 0.0f);
    // Kinetic energy grows with the square of the speed, so four times the energy doubles the
    // speed, from 3 to 6.
    EXPECT_FLOAT_EQ(CMath::GetSpeedFormScaledKineticEnergy(3.0f, 4.0f), 6.0f);
}

TEST(CMathScalarTest, Fix180FoldsHeadings) {
    struct Case {
        float in, out;
    };
    // Whole turns are removed first and the sign is kept: 541 leaves 181, -725 leaves -5. Only
    // positive remainders above 180 are then folded, 181 to -179, so -190 stays as it is and a
    // result can lie below -180.
    const Case cases[] = {{540.0f, 180.0f},   {541.0f, -179.0f}, {180.0f, 180.0f}, {181.0f, -179.0f},
                          {720.0f, 0.0f},     {359.0f, -1.0f},   {10.0f, 10.0f},   {-190.0f, -190.0f},
                          {-540.0f, -180.0f}, {-725.0f, -5.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CMath::Fix180(c.in), c.out) << c.in;

    const Vec3 angles{540.0f, 541.0f, -190.0f};
    ExpectVecNear(CMath::Fix180(angles), {180.0f, -179.0f, -190.0f});
    Vec3 in_place = angles;
    CMath::Fix180(&in_place);
    ExpectVecNear(in_place, {180.0f, -179.0f, -190.0f});
}

// ---- vectors -----------------------------------------------------------------------------

TEST(CMathVectorTest, AngleBetweenVectors360TurnsAboutUp) {
    // The angle is measured in one direction about up, from 0 up to but not including 360.
    // Reversing up or swapping the vectors turns 90 into 360 - 90 = 270.
    struct Case {
        Vec3 from, to, up;
        float expected;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 90.0f},   {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, 270.0f},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 270.0f},  {{0, 0, 2}, {3, 0, 0}, {0, 1, 0}, 90.0f},  // lengths do not matter
        {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, 45.0f},   {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, 0.0f},
        {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 180.0f},
    };
    for (const Case& c : cases) {
        const float angle = CMath::AngleBetweenVectors360(c.from, c.to, c.up);
        EXPECT_NEAR(angle, c.expected, 1e-4f);
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 360.0f);
    }
}

TEST(CMathVectorTest, RotateVecGivesUnitOrZero) {
    ExpectVecNear(CMath::RotateVec({0, 0, 0}, Vec3::Up(), 30.0f), {0, 0, 0});
    ExpectVecNear(CMath::RotateVec({1, 0, 0}, Vec3::Up(), 90.0f), {0, 0, -1});
    // The length is not kept: {2, 0, 0} comes back as a unit vector. One too short to normalise,
    // such as 0.000005 in the next check, gives zero instead of a noisy direction.
    ExpectVecNear(CMath::RotateVec({2, 0, 0}, Vec3::Up(), 45.0f), {kS45, 0, -kS45});
    ExpectVecNear(CMath::RotateVec({0, 0.000005f, 0}, Vec3::Right(), 10.0f), {0, 0, 0});
    ExpectVecNear(CMath::RotatePointAround({2, 0, 0}, {1, 0, 0}, Vec3::Up(), 90.0f), {1, 0, -1});
}

TEST(CMathVectorTest, UnsignedAnglesAndBasicVectors) {
    EXPECT_NEAR(CMath::SignedAngle({1, 0, 0}, {0, 0, 3}), 90.0f, 1e-4f);
    EXPECT_NEAR(CMath::SignedAngle({1, 0, 0}, {0, 0, -3}), 90.0f, 1e-4f) << "the sign is not kept";
    EXPECT_NEAR(CMath::SignedAngle({2, 0, 0}, {-1, 0, 0}), 180.0f, 1e-4f);
    EXPECT_EQ(CMath::SignedAngle({0, 0, 0}, {1, 0, 0}), 0.0f);
    EXPECT_NEAR(CMath::GetAngle({1, 0, 0}, {kS45, kS45, 0}), 45.0f, 1e-3f);
    ExpectVecNear(CMath::GetRight(Vec3::Up(), Vec3::Forward()), {1, 0, 0});
    ExpectVecNear(CMath::MakeNormal({1, 2, 3}, {0, 1, 0}), {1, 2, 3});
    ExpectVecNear(CMath::ComputeQuaternion({1, 0, 0}, Vec3::Up()) * Vec3::Forward(), {1, 0, 0});
    ExpectVecNear(CMath::MultiplyVectorComponentByComponent({1, 2, 3}, {4, -5, 6}), {4, -10, 18});
}

TEST(CMathVectorTest, InterpVecTurnsTheSignedAngleFraction) {
    // +x towards -z is a positive turn about up; towards +z a negative one.
    ExpectVecNear(CMath::InterpVec({1, 0, 0}, {0, 0, -1}, Vec3::Up(), 0.5f, nullptr), {kS45, 0, -kS45});
    // The angle here is -90, so half of it is -45. Taken as 270 instead, half would be 135 and the
    // turn would go the long way round.
    ExpectVecNear(CMath::InterpVec({1, 0, 0}, {0, 0, 1}, Vec3::Up(), 0.5f, nullptr), {kS45, 0, kS45});
    ExpectVecNear(CMath::InterpVec({1, 0, 0}, {0, 0, 1}, Vec3::Up(), 1.0f, nullptr), {0, 0, 1});
}

using CMathRampTest = ClockFixture;

TEST_F(CMathRampTest, InterpVecWithARampBoundsTheTurn) {
    CRampGeneric ramp;
    ramp.SetRampRate(30.0f);  // degrees per second
    // The ramp is started before the clock moves. InterpVec then gives it the full 90 degrees as
    // its target and turns by its current value, which after 1 s at 30 degrees per second is 30.
    ramp.Start(0.0f);
    Advance(1.0f);
    const Vec3 turned = CMath::InterpVec({1, 0, 0}, {0, 0, -1}, Vec3::Up(), 1.0f, &ramp);
    EXPECT_FLOAT_EQ(ramp.GetTargetVal(), 90.0f);
    EXPECT_NEAR(ramp.GetCurrentVal(), 30.0f, 1e-4f);
    ExpectVecNear(turned, CMath::RotateVec({1, 0, 0}, Vec3::Up(), 30.0f));

    Advance(0.5f);
    // This overload takes no fraction. Another 0.5 s adds 15 degrees, and 30 + 15 = 45 is still
    // short of the 90 between the vectors.
    const Vec3 half = CMath::InterpVec({1, 0, 0}, {0, 0, -1}, Vec3::Up(), ramp);
    ExpectVecNear(half, CMath::RotateVec({1, 0, 0}, Vec3::Up(), 45.0f));
}

TEST(CMathVectorTest, FilterVecLimitsTheTurnRate) {
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2.0f;
    // 90 degrees to the right, 30 allowed.
    ExpectVecNear(CMath::FilterVec({0, 0, 1}, {1, 0, 0}, Vec3::Up(), 30.0f, 1.0f), {s30, 0, c30});
    // 270 counter-clockwise is 90 the short way round: still towards curr.
    ExpectVecNear(CMath::FilterVec({0, 0, 1}, {-1, 0, 0}, Vec3::Up(), 15.0f, 2.0f), {-s30, 0, c30});
    // Within the allowed step it lands on curr, as a unit vector.
    ExpectVecNear(CMath::FilterVec({0, 0, 2}, {3, 0, 0}, Vec3::Up(), 100.0f, 1.0f), {1, 0, 0});
    // No turn at all: curr comes back as given, not normalised.
    ExpectVecNear(CMath::FilterVec({0, 0, 2}, {0, 0, 2}, Vec3::Up(), 30.0f, 1.0f), {0, 0, 2});
}

TEST(CMathVectorTest, CelestialCoordinates) {
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2.0f;
    // With the second argument at 0 the point lies on +z, and 6 is a quarter turn, to +x. The
    // third is an elevation in degrees: 90 points straight up, and 30 lifts by sin 30 = 0.5.
    ExpectVecNear(CMath::GetCoordinateOnCelestionSphere(2.0f, 0.0f, 0.0f), {0, 0, 2});
    ExpectVecNear(CMath::GetCoordinateOnCelestionSphere(2.0f, 6.0f, 0.0f), {2, 0, 0});
    ExpectVecNear(CMath::GetCoordinateOnCelestionSphere(2.0f, 6.0f, 90.0f), {0, 2, 0}, 1e-4f);
    ExpectVecNear(CMath::GetCoordinateOnCelestionSphere(1.0f, 0.0f, 30.0f), {0, s30, c30});
}

TEST(CMathVectorTest, PlaneProjections) {
    ExpectVecNear(CMath::ProjectToPlane({1, 2, 3}, {1, 0, 0}, Vec3::Up()), {1, 0, 3});

    struct Case {
        Vec3 target;
        Vec3 expected;
        bool limited;
    };
    // Facing +z, right is +x. The first target's sideways offset of 5 is limited to 4, its height
    // 7 becomes 2 and its depth 3 is kept. Unlike in LimitTwoSided, an offset exactly at the limit
    // is reported as limited.
    const Case cases[] = {
        {{5, 7, 3}, {4, 2, 3}, true},  // sideways offset limited, height replaced
        {{-1, 0, 3}, {-1, 2, 3}, false},
        {{-4, 0, 0}, {-4, 2, 0}, true},  // reaching the limit counts
        {{-9, 0, 1}, {-4, 2, 1}, true},
    };
    for (const Case& c : cases) {
        bool limited = !c.limited;
        ExpectVecNear(
            CMath::GetPostionFromPlaneWithOffset(c.target, {0, 0, 0}, {0, 0, 1}, Vec3::Up(), 2.0f, 4.0f, limited),
            c.expected);
        EXPECT_EQ(limited, c.limited) << c.target.x;
    }
    // A plane away from the origin, facing +x: right is -z.
    bool limited = false;
    // The offset from {10, 0, 0} is 3 forwards and 1 sideways, within the limit of 4, so only the
    // height changes, to 0.5.
    ExpectVecNear(
        CMath::GetPostionFromPlaneWithOffset({13, 0, 1}, {10, 0, 0}, {1, 0, 0}, Vec3::Up(), 0.5f, 4.0f, limited),
        {13, 0.5f, 1});
}

TEST(CMathVectorTest, PlaneDistances) {
    const Vec3 a{1, 2, 3}, b{4, 6, 15};
    EXPECT_FLOAT_EQ(CMath::GetXZPlaneDistance(a, b), std::sqrt(153.0f));
    EXPECT_FLOAT_EQ(CMath::GetXYPlaneDistance(a, b), 5.0f);
    EXPECT_FLOAT_EQ(CMath::GetXYZDistance(a, b), 13.0f);
}

TEST(CMathVectorTest, SinusoidalPathIsAHalfSineArch) {
    const Vec3 start{0, 0, 0}, end{10, 0, 0};
    ExpectVecNear(CMath::SinusoidalPathSamplingParametricDist(start, end, 2.0f, 0.0f), start);
    ExpectVecNear(CMath::SinusoidalPathSamplingParametricDist(start, end, 2.0f, 0.5f), {5, 2, 0});
    ExpectVecNear(CMath::SinusoidalPathSamplingParametricDist(start, end, 2.0f, 0.25f), {2.5f, 2 * kS45, 0});
    ExpectVecNear(CMath::SinusoidalPathSamplingParametricDist(start, end, 2.0f, 1.0f), end, 1e-4f);
    // A line of no length stands the arch over its point instead of producing NaN.
    ExpectVecNear(CMath::SinusoidalPathSamplingParametricDist({1, 1, 1}, {1, 1, 1}, 2.0f, 0.5f), {1, 3, 1});
}

TEST(CMathVectorTest, PointInPolygonEvenOdd) {
    const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // An L: the notch at the top right is outside.
    const std::vector<Vec2> ell{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
    struct Case {
        const std::vector<Vec2>* polygon;
        Vec2 point;
        bool inside;
    };
    // A point is inside when a ray from it crosses the outline an odd number of times. From {3, 3}
    // in the notch a ray to the right crosses nothing, while from {0.5, 3} it crosses only the
    // edge at x = 1.
    const Case cases[] = {
        {&square, {2, 2}, true}, {&square, {5, 2}, false}, {&square, {2, -1}, false},
        {&ell, {3, 3}, false},   {&ell, {0.5f, 3}, true},  {&ell, {3, 0.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMath::IsPointInPolygon(c.point, *c.polygon), c.inside) << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(CMath::IsPointInPolygon({0, 0}, std::vector<Vec2>{}));
}

TEST(CMathVectorTest, ClosestPointIsOnTheInfiniteLine) {
    ExpectVecNear(CMath::ClosestPointToSegment({1, 3, 0}, {0, 0, 0}, {2, 0, 0}), {1, 0, 0});
    ExpectVecNear(CMath::ClosestPointToSegment({5, 3, 0}, {0, 0, 0}, {2, 0, 0}), {5, 0, 0});  // not clamped
    // Both ends coincide, so there is no direction to project on, and that point itself is
    // returned.
    ExpectVecNear(CMath::ClosestPointToSegment({5, 3, 0}, {1, 1, 1}, {1, 1, 1}), {1, 1, 1});
}

TEST(RotateTowardsTest, BoundsAngleAndLength) {
    const float quarter = engine::kPi / 4.0f;
    ExpectVecNear(util::RotateTowards({1, 0, 0}, {0, 0, 1}, quarter, 0.0f), {kS45, 0, kS45});
    // Direction and length are bounded separately: the turn stops at 45 degrees, and the length
    // moves from 1 towards 3 by at most 0.5, giving 1.5.
    ExpectVecNear(util::RotateTowards({1, 0, 0}, {0, 0, 3}, quarter, 0.5f), Vec3{kS45, 0, kS45} * 1.5f);
    ExpectVecNear(util::RotateTowards({1, 0, 0}, {0, 0, 3}, 10.0f, 10.0f), {0, 0, 3});  // no overshoot
    // A zero vector has no direction to turn from, so the result points at the target straight
    // away and grows by the allowed 1.
    ExpectVecNear(util::RotateTowards({0, 0, 0}, {0, 0, 3}, 1.0f, 1.0f), {0, 0, 1});

    // Between opposite vectors the axis of the turn is not determined, so only the length and the
    // vanished x component are checked, not which perpendicular comes out.
    const Vec3 from_opposite = util::RotateTowards({1, 0, 0}, {-1, 0, 0}, engine::kPi / 2.0f, 0.0f);
    EXPECT_NEAR(from_opposite.Length(), 1.0f, kTol);
    EXPECT_NEAR(from_opposite.x, 0.0f, kTol) << "a quarter turn off an opposite vector";
}

// ---- VectorMath --------------------------------------------------------------------------

TEST(VectorMathTest, HorizontalHelpersIgnoreHeight) {
    EXPECT_FLOAT_EQ(VectorMath::DotXZ({1, 9, 2}, {3, -9, 4}), 11.0f);
    EXPECT_FLOAT_EQ(VectorMath::SqrMagnitudeXZ({3, 100, 4}), 25.0f);
    // The dot product is -2; it is squared but keeps its sign, giving -4.
    EXPECT_FLOAT_EQ(VectorMath::SignedSqrDotXZ({1, 0, 0}, {-2, 5, 0}), -4.0f);
}

TEST(VectorMathTest, DirectionTestIsTheSignedSquaredCosine) {
    struct Case {
        Vec3 other;
        float expected;
    };
    // At 45 degrees the cosine is 0.7071 and its square 0.5; at 135 degrees the kept sign makes it
    // -0.5. The other vector's length cancels out, and one without a horizontal part gives 0, not
    // NaN.
    const Case cases[] = {
        {{3, 9, 0}, 1.0f}, {{0, 0, 2}, 0.0f},   {{-2, 0, 0}, -1.0f},
        {{1, 0, 1}, 0.5f}, {{-1, 0, 1}, -0.5f}, {{0, 5, 0}, 0.0f},  // no horizontal extent
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VectorMath::DirectionTestXZ({1, 0, 0}, c.other), c.expected, kTol)
            << c.other.x << ", " << c.other.z;
}

}  // namespace
