// The agents' fast heading against the C library's atan2 over a table of angles (every tenth of
// a degree all round, at several lengths, the axes, the diagonals and signed zeros), and the wrap
// against std::remainder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/nav/Heading.h"

using namespace engine;

namespace {

// The argument order puts 0 degrees along +z and 90 along +x: (1, 0) gives atan2(1, 0), which is
// 90. Working in double keeps the reference's own rounding far below the 0.001 tolerance.
double ExactDeg(float x, float z) { return std::atan2(static_cast<double>(x), static_cast<double>(z)) * 180.0 / M_PI; }

double AngleError(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

TEST(Heading, WithinAThousandthOfADegreeOfAtan2AllRound) {
    double worst = 0;
    for (const float length : {1e-6f, 0.013f, 1.0f, 3.5f, 250.0f, 1e6f})
        for (int tenth = -1800; tenth <= 1800; ++tenth) {
            const double a = tenth * 0.1 * M_PI / 180.0;
            // Rounding to float shifts the angle slightly, so the reference is taken from the
            // rounded x and z rather than from a.
            const float x = static_cast<float>(std::sin(a) * length), z = static_cast<float>(std::cos(a) * length);
            const double err = AngleError(HeadingDeg(x, z), ExactDeg(x, z));
            worst = std::max(worst, err);
            ASSERT_LE(err, 0.001) << "x " << x << " z " << z;
        }
    // the octant edges and the wide ratios either side of them
    for (const float x : {-1.0f, -0.999999f, -1e-7f, 1e-7f, 0.999999f, 1.0f, 1.000001f, 1e7f, -1e7f})
        for (const float z : {-1.0f, -1e-7f, 1e-7f, 1.0f, 1.000001f, 1e7f, -1e7f}) {
            const double err = AngleError(HeadingDeg(x, z), ExactDeg(x, z));
            worst = std::max(worst, err);
            EXPECT_LE(err, 0.001) << "x " << x << " z " << z;
        }
    RecordProperty("worst_error_deg", std::to_string(worst));
}

TEST(Heading, AxesAndZerosAreExactlyAtan2s) {
    for (const float x : {0.0f, -0.0f, 2.0f, -2.0f})
        for (const float z : {0.0f, -0.0f, 2.0f, -2.0f}) {
            const bool x_zero = x == 0.0f, z_zero = z == 0.0f;
            // -0.0f == 0.0f holds, so both signed zeros count as zero; only the four pairs with no
            // zero in them are skipped.
            if (!x_zero && !z_zero) continue;
            const float want = static_cast<float>(ExactDeg(x, z));
            EXPECT_FLOAT_EQ(HeadingDeg(x, z), want) << "x " << x << " z " << z;
            // EXPECT_FLOAT_EQ takes 0 and -0 as equal, so the sign needs its own check: atan2(-0,
            // 2) is -0, while atan2(0, 2) is +0.
            EXPECT_EQ(std::signbit(HeadingDeg(x, z)), std::signbit(want)) << "x " << x << " z " << z;
        }
}

TEST(Heading, WrapIsRemainderByAFullTurn) {
    std::vector<float> table = {0.0f,
                                -0.0f,
                                179.9f,
                                180.0f,
                                -180.0f,
                                180.01f,
                                -180.01f,
                                359.0f,
                                360.0f,
                                540.0f,
                                -540.0f,
                                719.5f,
                                12345.6f,
                                -98765.4f,
                                1e9f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    // every float step either side of the edges of the one-turn cases, and a sweep through them
    for (const float edge : {180.0f, 540.0f, 900.0f})
        for (const float sign : {1.0f, -1.0f}) {
            float f = sign * edge;
            // Eight steps toward zero, then sixteen values outward: eight inside the edge, the
            // edge itself and seven beyond it.
            for (int i = 0; i < 8; ++i) f = std::nextafter(f, 0.0f);
            for (int i = 0; i < 16; ++i, f = std::nextafter(f, sign * 1e9f)) table.push_back(f);
        }
    // Reaches about 973 degrees either way, past the 900 edge.
    for (int i = -10000; i <= 10000; ++i) table.push_back(static_cast<float>(i) * 0.0973f);
    for (const float deg : table) {
        // std::remainder rounds a tied quotient to the even whole number, so the edges alternate:
        // 180 stays 180 (0.5 goes to 0), 540 becomes -180 (1.5 goes to 2) and 900 becomes 180 (2.5
        // goes to 2).
        const float want = std::remainder(deg, 360.0f), got = WrapDeg180(deg);
        // The infinities give NaN, which equals nothing, itself included, so EXPECT_EQ could not
        // match it.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << deg;
            continue;
        }
        EXPECT_EQ(got, want) << deg;
    }
}

}  // namespace
