// Numbers as text: one rule for every log line, label, event id and file the program writes, so
// that no two places disagree on NaN, infinities or a conversion that cannot fail.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

/// How NaN and the infinities are spelled. `Text` is the rule for texts (logs, labels, ids); the
/// others are what a file format demands: XML Schema's "NaN", "INF", "-INF", and JSON's null (JSON
/// has no such numbers).
enum class NonFinite { Text, XmlSchema, JsonNull };

/// The shortest text that reads back to the same value: "0.1", "35.5", "2", "1e+20", "-0". A float
/// gives the float's own shortest digits (0.1f is "0.1", not the digits of its double widening).
/// With NonFinite::Text, NaN of either sign is "NaN" and the infinities "Infinity" and
/// "-Infinity". Never fails: the buffer behind it holds the longest such text.
void AppendNumber(std::string& out, float value, NonFinite spelling = NonFinite::Text);
void AppendNumber(std::string& out, double value, NonFinite spelling = NonFinite::Text);

/// Integers in decimal, "-" for negatives, no leading zeros or "+" ("in decimal").
void AppendInteger(std::string& out, int64_t value);
void AppendInteger(std::string& out, uint64_t value);
template <std::integral I>
requires(!std::same_as<I, bool>) void AppendNumber(std::string& out, I value) {
    if constexpr (std::is_signed_v<I>) AppendInteger(out, static_cast<int64_t>(value));
    else AppendInteger(out, static_cast<uint64_t>(value));
}

/// Fixed-point with `decimals` digits after the point (clamped to 0..9), rounded to nearest:
/// AppendFixed(x, 12.5, 2) gives "12.50", AppendFixed(x, 2.5, 0) gives "2" (ties to even, as
/// printf does). NaN and infinities as AppendNumber spells them with NonFinite::Text.
void AppendFixed(std::string& out, double value, int decimals);

/// The same as new strings.
template <class T>
std::string NumberText(T value) {
    std::string out;
    AppendNumber(out, value);
    return out;
}
std::string FixedText(double value, int decimals);

/// How ReadNumber went.
enum class NumberRead { Ok, NotANumber, OutOfRange };
/// Reads all of `text` as a number in std::from_chars' general form: an optional "-", digits
/// with an optional point (at least one digit), an optional exponent ("e" or "E", a sign,
/// digits), or "inf", "infinity", "nan", "nan(chars)" in any case. Correctly rounded; a finite
/// text beyond the type's range, or one with a non-zero digit that rounds to zero, is
/// OutOfRange. `out` is set only on Ok. (The browser build's C++ library has no floating-point
/// from_chars; this is the C library's strtod behind the same grammar.)
NumberRead ReadNumber(std::string_view text, float& out);
NumberRead ReadNumber(std::string_view text, double& out);

/// True/False, the spelling of booleans in texts.
inline std::string_view BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace engine
