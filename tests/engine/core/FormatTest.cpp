// Numbers as text: the one rule every writer shares, including the cases where the copies it
// replaced disagreed (NaN as "nan", "-nan", "NaN" or null; a failed conversion as "?" or nothing).
#include "engine/core/Format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(Format, ShortestTextThatReadsBack) {
    struct Case {
        float value;
        const char* text;
    };
    // The smallest float is about 1.4e-45, yet "1e-45" is enough because no other float lies
    // nearer to it.
    const Case floats[] = {
        {0.1f, "0.1"},           {35.5f, "35.5"},           {2.0f, "2"},
        {-0.0f, "-0"},           {1e20f, "1e+20"},          {FLT_MAX, "3.4028235e+38"},
        {FLT_TRUE_MIN, "1e-45"}, {12.345678f, "12.345678"},
    };
    for (const Case& c : floats) EXPECT_EQ(engine::NumberText(c.value), c.text) << c.text;
    EXPECT_EQ(engine::NumberText(0.1), "0.1");
    // This form takes 24 characters: sign, 17 digits, point and a five-character exponent.
    EXPECT_EQ(engine::NumberText(-DBL_MAX), "-1.7976931348623157e+308") << "the longest form fits";
    // Widening 0.1f gives a double that differs from 0.1, so the double overload needs these extra
    // digits to read back exactly, while the float overload above writes "0.1" for the same
    // number.
    EXPECT_EQ(engine::NumberText(static_cast<double>(0.1f)), "0.10000000149011612") << "a double keeps its digits";
}

TEST(Format, NonFiniteValuesFollowOneRulePerForm) {
    struct Case {
        double value;
        const char* text;
        const char* xml;
    };
    const Case cases[] = {
        {kNaN, "NaN", "NaN"},
        {-kNaN, "NaN", "NaN"},  // to_chars writes "-nan"
        {kInf, "Infinity", "INF"},
        {-kInf, "-Infinity", "-INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string xml, json;
        engine::AppendNumber(xml, c.value, engine::NonFinite::XmlSchema);
        // The cast keeps NaN and both infinities as they are, so the same table also drives the
        // float overload.
        engine::AppendNumber(json, static_cast<float>(c.value), engine::NonFinite::JsonNull);
        EXPECT_EQ(engine::NumberText(c.value), c.text);
        EXPECT_EQ(engine::NumberText(static_cast<float>(c.value)), c.text);
        EXPECT_EQ(xml, c.xml);
        EXPECT_EQ(json, "null");
        // A non-finite value has no decimals, so the count of 2 has no effect on the text.
        EXPECT_EQ(engine::FixedText(c.value, 2), c.text);
    }
    EXPECT_EQ(engine::NumberText(-kInfF), "-Infinity");
}

TEST(Format, IntegersInDecimalAndFixedPoint) {
    // The minimum is spelled as a subtraction because 2147483648 does not fit an int before the
    // minus sign is applied.
    EXPECT_EQ(engine::NumberText(int32_t{-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(engine::NumberText(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(engine::NumberText(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(engine::NumberText(size_t{7}), "7");
    EXPECT_EQ(engine::BoolText(true), "True");
    EXPECT_EQ(engine::BoolText(false), "False");

    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // 0.125 and 2.5 are exact in binary, so they are true ties and go to the even digit. -0.004
    // rounds to zero but keeps its sign, and 59.996 carries into the whole part. A negative count
    // acts as 0, so 7.9 gives "8".
    const Case cases[] = {
        {12.5, 2, "12.50"},   {0.125, 2, "0.12"} /* ties to even, as printf */,
        {2.5, 0, "2"},        {-0.004, 2, "-0.00"},
        {59.996, 2, "60.00"}, {1.23456789012, 20, "1.234567890"} /* clamped to 9 */,
        {7.9, -3, "8"},       {DBL_MAX, 9, nullptr},
    };
    for (const Case& c : cases) {
        const std::string text = engine::FixedText(c.value, c.decimals);
        // DBL_MAX has 309 digits before the point, so with the point and 9 decimals the text is
        // 319 characters long; its null text selects the length check instead of a comparison.
        if (c.text) EXPECT_EQ(text, c.text);
        else EXPECT_EQ(text.size(), 309u + 1 + 9) << "the widest fixed form fits";
    }
}

}  // namespace
