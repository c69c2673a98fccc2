// Numbers as text: the one rule every writer shares, including the cases where the copies it
// replaced disagreed (NaN as "nan", "-nan", "NaN" or null; a failed conversion as "?" or nothing).
#include "engine/core/Format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();
// std::nan is an ordinary library call, so this is const where the infinities above can be
// constexpr.
const double kNaN = std::nan("");

TEST(Format, ShortestTextThatReadsBack) {
    struct Case {
        float value;
        const char* text;
    };
    // Each text is the fewest digits that still read back to the same float. FLT_TRUE_MIN is about
    // 1.4e-45, yet "1e-45" is enough because it lies nearer to that value than to zero. Negative
    // zero keeps its sign, and whole numbers carry no point.
    const Case floats[] = {
        {0.1f, "0.1"},           {35.5f, "35.5"},           {2.0f, "2"},
        {-0.0f, "-0"},           {1e20f, "1e+20"},          {FLT_MAX, "3.4028235e+38"},
        {FLT_TRUE_MIN, "1e-45"}, {12.345678f, "12.345678"},
    };
    for (const Case& c : floats) EXPECT_EQ(engine::NumberText(c.value), c.text) << c.text;
    EXPECT_EQ(engine::NumberText(0.1), "0.1");
    EXPECT_EQ(engine::NumberText(-DBL_MAX), "-1.7976931348623157e+308") << "the longest form fits";
    // Widening 0.1f changes no bits of its value but does change which neighbours the text must
    // tell it from: among doubles it takes 17 digits, where the float overload above stops at
    // "0.1".
    EXPECT_EQ(engine::NumberText(static_cast<double>(0.1f)), "0.10000000149011612") << "a double keeps its digits";
}

// The formatter is the C library's printf and strtod under a search for the fewest digits (the
// browser build has no floating-point to_chars); on the desktop it must agree with to_chars,
// character for character, over the awkward values (powers of two, where the gap below a value
// is half the gap above; decades; the extremes) and a sweep of random bit patterns.
template <class F, class Bits>
std::string ToChars(F value) {
    // to_chars writes no terminating null, so the string is cut at the returned ptr. The longest
    // shortest-form double takes 24 characters, well inside the buffer.
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Collects the awkward values first, then the random ones, and compares both signs of each in one
// pass. The caller's generator is advanced, so a second call with it sees different bit patterns.
template <class F, class Bits>
void ExpectAgreesWithToChars(std::mt19937_64& rng, int random_count) {
    std::vector<F> values = {std::numeric_limits<F>::min(), std::numeric_limits<F>::max(),
                             std::numeric_limits<F>::denorm_min(), std::numeric_limits<F>::epsilon()};
    // For float this starts at 2^-155, below the smallest subnormal 2^-149, so the first powers
    // come out as zero and the subnormals are walked one by one. max_exponent is excluded because
    // 2^128 is already infinite; the last power is 2^127.
    for (int e = std::numeric_limits<F>::min_exponent - 30; e < std::numeric_limits<F>::max_exponent; ++e) {
        const F p = std::ldexp(F(1), e);
        values.insert(values.end(), {p, std::nextafter(p, F(0)), std::nextafter(p, std::numeric_limits<F>::max())});
    }
    for (int e = -40; e <= 40; ++e) {
        const F d = static_cast<F>(std::pow(10.0, e));
        values.insert(values.end(), {d, std::nextafter(d, F(0)), std::nextafter(d, std::numeric_limits<F>::max()),
                                     static_cast<F>(d * 1.5), static_cast<F>(d * 123.456)});
    }
    for (int i = 0; i < random_count; ++i) {
        // Bits has to be as wide as F, since the memcpy below reads sizeof v bytes from it. For
        // float the cast keeps the low 32 bits of the draw.
        const Bits bits = static_cast<Bits>(rng());
        F v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
    }
    int mismatches = 0;
    for (F v : values) {
        if (!std::isfinite(v)) continue;  // beyond a float's range, the decades above are infinite
        for (F s : {v, -v}) {
            const std::string ours = engine::NumberText(s), expected = ToChars<F, Bits>(s);
            // The && counts a value only when the texts differ, and the limit stops the printing
            // after ten while the count goes on, so the check after the loop reports the full
            // total.
            if (ours != expected && ++mismatches <= 10) ADD_FAILURE() << "ours " << ours << ", to_chars " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Format, ShortestTextAgreesWithToChars) {
    // A fixed seed makes a failure repeat on the next run. The double sweep continues the same
    // sequence, so changing the float count also changes which doubles are tried.
    std::mt19937_64 rng(20270105);
    ExpectAgreesWithToChars<float, std::uint32_t>(rng, 200000);
    ExpectAgreesWithToChars<double, std::uint64_t>(rng, 200000);
}

TEST(Format, FixedTextRoundsLikeToChars) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> magnitude(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::pow(10.0, magnitude(rng)) * (i % 2 ? -1 : 1);
        const int decimals = i % 10;
        char buffer[400];
        const std::string expected(
            buffer, std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals).ptr);
        ASSERT_EQ(engine::FixedText(v, decimals), expected) << v << " with " << decimals;
    }
    // These values are exact in binary, so each is a true tie at the chosen decimals and goes to
    // the even digit: 0.5 gives "0", 1.5 gives "2", 2.5 gives "2", 0.125 gives "0.12" and 0.375
    // gives "0.38". Being exact also makes the == tests below reliable.
    for (double tie : {0.5, 1.5, 2.5, 0.125, 0.375, -2.5}) {
        char buffer[64];
        const int decimals = tie == 0.125 || tie == 0.375 ? 2 : 0;
        EXPECT_EQ(
            engine::FixedText(tie, decimals),
            std::string(buffer,
                        std::to_chars(buffer, buffer + sizeof buffer, tie, std::chars_format::fixed, decimals).ptr));
    }
}

// ReadNumber stands in for floating-point from_chars: on the desktop both must say the same of
// every text, valid or not, in range or not, and of the shortest texts of random values.
template <class F>
void ExpectReadsLikeFromChars(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        F ours = F(42), theirs = F(42);
        const engine::NumberRead read = engine::ReadNumber(text, ours);
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), theirs);
        // from_chars stops at the first character it can't use and still reports success, so
        // "1.2.3" reads as 1.2 with a tail. Comparing ptr with the end turns that into NotANumber.
        // Range errors are tested first, before any tail is considered.
        const engine::NumberRead expected = ec == std::errc::result_out_of_range ? engine::NumberRead::OutOfRange
                                            : ec != std::errc() || ptr != text.data() + text.size()
                                                ? engine::NumberRead::NotANumber
                                                : engine::NumberRead::Ok;
        EXPECT_EQ(read, expected) << "'" << text << "'";
        // NaN never equals itself and may differ in its bits, so only its kind is compared. Other
        // values are compared byte by byte, which tells -0 from 0 where == would not.
        if (read == engine::NumberRead::Ok && expected == engine::NumberRead::Ok) {
            if (std::isnan(theirs)) EXPECT_TRUE(std::isnan(ours)) << text;
            else
                EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0)
                    << "'" << text << "': " << ours << " vs " << theirs;
        }
    }
}

TEST(Format, ReadNumberAgreesWithFromChars) {
    // Several entries sit on either side of a rounding limit. For float, 7e-46 is just under half
    // the smallest subnormal and 8e-46 just over; 2.4e-324 and 2.5e-324 do the same for double.
    // "+1", " 1" and "0x10" are texts strtod accepts whole but from_chars does not.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "1",
                                      "12.5",
                                      ".5",
                                      "5.",
                                      "-.5",
                                      "1e10",
                                      "1E-3",
                                      "1e+3",
                                      "2.5e-3",
                                      "1e",
                                      "1e+",
                                      "e5",
                                      ".",
                                      "",
                                      "-",
                                      "+1",
                                      " 1",
                                      "1 ",
                                      "0x10",
                                      "1.2.3",
                                      "inf",
                                      "-INF",
                                      "Infinity",
                                      "infin",
                                      "nan",
                                      "NaN(abc_1)",
                                      "nan(",
                                      "nan()",
                                      "1e39",
                                      "-1e39",
                                      "3.4028235e38",
                                      "3.4028236e38",
                                      "1e-45",
                                      "1e-46",
                                      "7e-46",
                                      "8e-46",
                                      "1e-38",
                                      "1e309",
                                      "1e-400",
                                      "0e999999",
                                      "4.9e-324",
                                      "2.4e-324",
                                      "2.5e-324",
                                      "1.7976931348623157e308",
                                      "1.7976931348623159e308",
                                      "00012",
                                      "1_000",
                                      "1,5",
                                      "١"};
    // This is 1e-201, and the next text is just under 1e300: both are ordinary doubles, but one is
    // too small and the other too large for a float.
    texts.push_back("0." + std::string(200, '0') + "1");
    texts.push_back(std::string(300, '9'));
    std::mt19937_64 rng(11);
    for (int i = 0; i < 5000; ++i) {
        const std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        texts.push_back(engine::NumberText(d));
        // A double beyond float range becomes infinite here, so the list also gains "Infinity" and
        // "-Infinity" as texts to read.
        texts.push_back(engine::NumberText(static_cast<float>(d)));
        char buffer[64];
        // 25 significant digits are more than the 17 a double needs, so the reader has to round a
        // long decimal correctly.
        std::snprintf(buffer, sizeof buffer, "%.25g", d);
        texts.push_back(buffer);
    }
    ExpectReadsLikeFromChars<float>(texts);
    ExpectReadsLikeFromChars<double>(texts);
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
        // JSON goes through the float overload and XML through the double one, so both widths meet
        // a NonFinite rule.
        engine::AppendNumber(json, static_cast<float>(c.value), engine::NonFinite::JsonNull);
        EXPECT_EQ(engine::NumberText(c.value), c.text);
        EXPECT_EQ(engine::NumberText(static_cast<float>(c.value)), c.text);
        EXPECT_EQ(xml, c.xml);
        EXPECT_EQ(json, "null");
        // The decimals have no effect on a non-finite value: no ".00" follows the word.
        EXPECT_EQ(engine::FixedText(c.value, 2), c.text);
    }
    EXPECT_EQ(engine::NumberText(-kInfF), "-Infinity");
}

TEST(Format, IntegersInDecimalAndFixedPoint) {
    // 2147483648 does not fit a 32-bit int, so the minimum is reached by subtraction.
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
    // Rounding may carry into the whole part (59.996 gives "60.00") and may leave a signed zero.
    // Negative decimals count as 0, so 7.9 with -3 gives "8".
    const Case cases[] = {
        {12.5, 2, "12.50"},   {0.125, 2, "0.12"} /* ties to even, as printf */,
        {2.5, 0, "2"},        {-0.004, 2, "-0.00"},
        {59.996, 2, "60.00"}, {1.23456789012, 20, "1.234567890"} /* clamped to 9 */,
        {7.9, -3, "8"},       {DBL_MAX, 9, nullptr},
    };
    for (const Case& c : cases) {
        const std::string text = engine::FixedText(c.value, c.decimals);
        // A null text marks the DBL_MAX case, where only the length is checked: 309 whole digits,
        // the point and 9 decimals.
        if (c.text) EXPECT_EQ(text, c.text);
        else EXPECT_EQ(text.size(), 309u + 1 + 9) << "the widest fixed form fits";
    }
}

}  // namespace
