// Quaternion to Euler angles: exact pitch near the poles, and angles that rebuild the rotation
// everywhere (pose snapshots store rotations as Euler angles).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Math.h"

using namespace engine;

namespace {

/// The difference of two angles in degrees, folded into [0, 180].
float AngleGap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

/// How far apart two rotations turn the three axes, the largest of the three, unit lengths.
float RotationGap(Quat a, Quat b) {
    float gap = 0;
    for (Vec3 axis : {Vec3::Right(), Vec3::Up(), Vec3::Forward()}) gap = std::max(gap, Distance(a * axis, b * axis));
    return gap;
}

struct EulerCase {
    Vec3 deg;
};

TEST(Quat, EulerAnglesKeepThePitchNearThePolesAndRebuildTheRotation) {
    const EulerCase cases[] = {
        {{10, 20, 30}},       {{-45, 200, -10}},   {{60, 0, 0}},       {{89.0f, 30, 40}},      {{89.5f, 30, 40}},
        {{89.74f, 30, 40}},   {{89.8f, 120, -70}}, {{89.9f, 30, 40}},  {{89.99f, 30, 40}},     {{89.999f, -100, 5}},
        {{90, 30, 0}},        {{90, 30, 40}},      {{-89.0f, 30, 40}}, {{-89.8f, 30, 40}},     {{-89.95f, 250, 170}},
        {{-89.999f, 30, 40}}, {{-90, 10, 20}},     {{0, 0, 0}},        {{0, 179.9f, -179.9f}},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "Euler(" << c.deg.x << ", " << c.deg.y << ", " << c.deg.z << ")");
        const Quat q = Quat::Euler(c.deg);
        const Vec3 got = q.EulerAngles();
        // A pitch within a thousandth of a degree of what was set, even a hair from the pole.
        EXPECT_LT(AngleGap(got.x, c.deg.x), 1e-3f) << "pitch " << got.x;
        EXPECT_LT(RotationGap(Quat::Euler(got), q), 2e-5f) << "got " << got.x << ", " << got.y << ", " << got.z;
        for (float a : {got.x, got.y, got.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
    }
}

TEST(Quat, EulerAnglesAwayFromThePolesComeBackAsSet) {
    const Vec3 got = Quat::Euler({20, 130, 10}).EulerAngles();
    EXPECT_NEAR(got.x, 20, 1e-3f);
    EXPECT_NEAR(got.y, 130, 1e-3f);
    EXPECT_NEAR(got.z, 10, 1e-3f);
    const Vec3 negative = Quat::Euler({-30, -60, -90}).EulerAngles();
    EXPECT_NEAR(negative.x, 330, 1e-3f);
    EXPECT_NEAR(negative.y, 300, 1e-3f);
    EXPECT_NEAR(negative.z, 270, 1e-3f);
}

}  // namespace
