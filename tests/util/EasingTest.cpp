// Every easing curve: its ends, and two inner points that pin down each coefficient.
#include <gtest/gtest.h>

#include "util/Easing.h"

namespace {

// Runs the easing curves through one table, where each row holds a curve's function pointer and
// the values expected of it at 0.25 and 0.75. One test checks the ends of the rows' curves, a
// second their inner points, and a third calls a few curves directly to show that they leave the
// range 0 to 1. A curve added as a new row gets the first two tests with no further code, and its
// name labels any failure.
struct EasingCase {
    const char* name;
    float (*curve)(float);
    float at_quarter;
    float at_three_quarters;
};

// Inner values worked out in double precision from the curves' polynomials.
const EasingCase kCurves[] = {
    {"InQuadratic", &Easing::InQuadratic, 0.0625f, 0.5625f},
    {"InCubic", &Easing::InCubic, 0.015625f, 0.421875f},
    {"InQuartic", &Easing::InQuartic, 0.00390625f, 0.31640625f},
    {"InQuintic", &Easing::InQuintic, 0.0009765625f, 0.237304688f},
    {"OutCubic", &Easing::OutCubic, 0.578125f, 0.984375f},
    {"OutQuartic", &Easing::OutQuartic, 0.68359375f, 0.99609375f},
    {"OutQuintic", &Easing::OutQuintic, 0.762695312f, 0.999023438f},
    {"OutCubicSmall", &Easing::OutCubicSmall, 0.408935547f, 0.910400391f},
    {"InOutCubic", &Easing::InOutCubic, 0.15625f, 0.84375f},
    {"InOutQuintic", &Easing::InOutQuintic, 0.103515625f, 0.896484375f},
    {"OutInCubic", &Easing::OutInCubic, 0.4375f, 0.5625f},
    {"OutInQuartic", &Easing::OutInQuartic, 0.53125f, 0.46875f},
    {"BackInCubic", &Easing::BackInCubic, -0.125f, 0.0f},
    {"BackInQuartic", &Easing::BackInQuartic, -0.1484375f, -0.2109375f},
    {"BackOutCubic", &Easing::BackOutCubic, 1.0f, 1.125f},
    {"BackOutQuartic", &Easing::BackOutQuartic, 1.2109375f, 1.1484375f},
    {"ElasticOutSmall", &Easing::ElasticOutSmall, 1.14941406f, 1.01074219f},
    {"ElasticOutBig", &Easing::ElasticOutBig, 1.24609375f, 1.04296875f},
    {"ElasticInSmall", &Easing::ElasticInSmall, -0.0107421875f, -0.149414062f},
    {"ElasticInBig", &Easing::ElasticInBig, -0.04296875f, -0.24609375f},
};

TEST(EasingTest, EveryCurveRunsFromZeroToOne) {
    for (const EasingCase& c : kCurves) {
        // EXPECT_FLOAT_EQ allows four units in the last place, which next to 0 is almost nothing,
        // so a curve must start without leftover rounding.
        EXPECT_FLOAT_EQ(c.curve(0.0f), 0.0f) << c.name;
        EXPECT_FLOAT_EQ(c.curve(1.0f), 1.0f) << c.name;
    }
}

TEST(EasingTest, InnerValuesMatchThePolynomials) {
    for (const EasingCase& c : kCurves) {
        // The tolerance is absolute: 1e-6 is about a thousandth of InQuintic's 0.0009765625, the
        // smallest value in the table.
        EXPECT_NEAR(c.curve(0.25f), c.at_quarter, 1e-6f) << c.name;
        EXPECT_NEAR(c.curve(0.75f), c.at_three_quarters, 1e-6f) << c.name;
    }
}

TEST(EasingTest, BackAndElasticCurvesLeaveTheUnitRange) {
    EXPECT_FLOAT_EQ(Easing::BackInCubic(0.25f), -0.125f);
    // Exact comparison, so a curve that has overshot must still land on 1 without rounding error.
    EXPECT_EQ(Easing::ElasticOutBig(1.0f), 1.0f);
    EXPECT_GT(Easing::BackOutQuartic(0.5f), 1.0f);
    EXPECT_LT(Easing::ElasticInBig(0.75f), 0.0f);
}

}  // namespace
