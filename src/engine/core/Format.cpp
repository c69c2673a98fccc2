// Numbers as text through std::to_chars, with the non-finite spellings in one place.
#include "engine/core/Format.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <system_error>

namespace engine {

namespace {

/// Longest shortest-form text: "-1.7976931348623157e+308" is 24 characters.
constexpr size_t kShortestCapacity = 32;
/// Longest fixed text: 309 integer digits of DBL_MAX, the sign, the point and 9 decimals.
constexpr size_t kFixedCapacity = 330;

/// Appends the spelling of a non-finite value; false when `value` is finite.
template <class F>
bool AppendNonFinite(std::string& out, F value, NonFinite spelling) {
    if (std::isfinite(value)) return false;
    const bool nan = std::isnan(value);
    // The sign of a NaN is dropped here, so both signs spell the same.
    const bool negative = !nan && value < 0;
    switch (spelling) {
        case NonFinite::Text: out += nan ? "NaN" : negative ? "-Infinity" : "Infinity"; break;
        case NonFinite::XmlSchema: out += nan ? "NaN" : negative ? "-INF" : "INF"; break;
        case NonFinite::JsonNull: out += "null"; break;
    }
    return true;
}

template <class F>
void AppendShortest(std::string& out, F value, NonFinite spelling) {
    // Has to run first: std::to_chars would write its own "inf" and "nan", whatever spelling was
    // asked for.
    if (AppendNonFinite(out, value, spelling)) return;
    char buffer[kShortestCapacity];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    assert(ec == std::errc() && "the buffer holds every shortest form");
    // to_chars writes no terminator, so the end pointer it returns is the only mark of the text's
    // length.
    out.append(buffer, end);
}

template <class I>
void AppendInt(std::string& out, I value) {
    // The longest texts, "-9223372036854775808" and "18446744073709551615", take 20 characters.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    assert(ec == std::errc() && "the buffer holds every 64-bit integer");
    out.append(buffer, end);
}

}  // namespace

void AppendNumber(std::string& out, float value, NonFinite spelling) { AppendShortest(out, value, spelling); }
void AppendNumber(std::string& out, double value, NonFinite spelling) { AppendShortest(out, value, spelling); }
void AppendInteger(std::string& out, int64_t value) { AppendInt(out, value); }
void AppendInteger(std::string& out, uint64_t value) { AppendInt(out, value); }

// A negative value keeps its sign even when it rounds to zero: -0.001 with 2 decimals gives
// "-0.00".
void AppendFixed(std::string& out, double value, int decimals) {
    if (AppendNonFinite(out, value, NonFinite::Text)) return;
    char buffer[kFixedCapacity];
    // The clamp is what bounds the text: the largest value with 9 decimals takes 320 characters,
    // which fits the buffer. A request for 12 decimals gives 9, and one for -1 gives none.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 9));
    assert(ec == std::errc() && "the buffer holds every fixed form up to 9 decimals");
    out.append(buffer, end);
}

std::string FixedText(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

}  // namespace engine
