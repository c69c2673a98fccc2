// Numbers as text, with the non-finite spellings in one place. Integers go through
// std::to_chars; floating-point numbers through the C library's correctly rounded printf and
// strtod (the browser build's C++ library has no floating-point to_chars).
#include "engine/core/Format.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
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
F ReadBack(const char* text) {
    if constexpr (std::is_same_v<F, float>) return std::strtof(text, nullptr);
    else return std::strtod(text, nullptr);
}

/// `value` (finite, positive) with `digits` significant digits, correctly rounded, as its
/// digits and decimal exponent: value ~ 0.d1d2d3... x 10^(exponent + 1).
struct Decimal {
    char digits[24];
    int count = 0;
    int exponent = 0;
};

Decimal ToDecimal(const char* scientific) {
    // "d.ddde+XX" or "de+XX"
    Decimal d;
    const char* p = scientific;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    d.exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    return d;
}

void WriteScientific(const Decimal& d, char* buffer, size_t size) {
    char mantissa[24];  // at most 17 digits and the point
    size_t n = 0;
    mantissa[n++] = d.digits[0];
    if (d.count > 1) {
        mantissa[n++] = '.';
        for (int i = 1; i < d.count; ++i) mantissa[n++] = d.digits[i];
    }
    mantissa[n] = '\0';
    std::snprintf(buffer, size, "%se%c%02d", mantissa, d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
}

/// The decimal one unit in the last place away from `d`, up or down, with the same digit count
/// (a carry past 9.99 gives 1.00 a decade up); false when there is none (0 going down).
bool Neighbour(const Decimal& d, bool up, Decimal& out) {
    out = d;
    int i = d.count - 1;
    if (up) {
        while (i >= 0 && out.digits[i] == '9') out.digits[i--] = '0';
        if (i < 0) {
            out.digits[0] = '1';
            ++out.exponent;
            return true;
        }
        ++out.digits[i];
        return true;
    }
    while (i >= 0 && out.digits[i] == '0') out.digits[i--] = '9';
    if (i < 0) return false;
    if (i == 0 && out.digits[0] == '1') {
        // 1.000e5 - one unit is 9.999e4: the same digit count, one decade down
        out.digits[0] = '9';
        --out.exponent;
        return true;
    }
    --out.digits[i];
    return true;
}

/// The shortest digits that read back to `value` (finite, positive): the fewest significant
/// digits whose nearest decimal, or failing that its neighbour on the other side of `value`
/// (near a power of two the gap below is half the gap above), reads back exactly.
template <class F>
Decimal ShortestDecimal(F value) {
    constexpr int kMaxDigits = std::is_same_v<F, float> ? 9 : 17;
    char text[64];
    for (int digits = 1; digits < kMaxDigits; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        const F nearest = ReadBack<F>(text);
        if (nearest == value) return ToDecimal(text);
        Decimal other;
        if (!Neighbour(ToDecimal(text), nearest < value, other) || other.count != digits) continue;
        WriteScientific(other, text, sizeof text);
        if (ReadBack<F>(text) == value) return other;
    }
    std::snprintf(text, sizeof text, "%.*e", kMaxDigits - 1, static_cast<double>(value));
    Decimal d = ToDecimal(text);
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

/// The shortest text that reads back to `value`, in fixed or scientific notation, whichever is
/// shorter (fixed on a tie): 100 is "100", 1e5 is "1e+05", 0.0001 is "0.0001".
template <class F>
size_t FormatShortest(F value, char* buffer) {
    size_t n = 0;
    if (std::signbit(value)) buffer[n++] = '-';
    value = std::fabs(value);
    if (value == 0) {
        buffer[n++] = '0';
        return n;
    }
    Decimal d = ShortestDecimal(value);
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    const int e = d.exponent;
    // scientific: d[.ddd]e+XX
    const size_t sci_len = static_cast<size_t>(d.count) + (d.count > 1 ? 1 : 0) + 2 + (std::abs(e) >= 100 ? 3 : 2);
    size_t fixed_len;
    if (e >= 0) fixed_len = static_cast<size_t>(std::max(d.count, e + 1)) + (d.count > e + 1 ? 1 : 0);
    else fixed_len = 2 + static_cast<size_t>(-e - 1) + static_cast<size_t>(d.count);
    if (sci_len < fixed_len) {
        char sci[64];
        WriteScientific(d, sci, sizeof sci);
        const size_t len = std::strlen(sci);
        std::memcpy(buffer + n, sci, len);
        return n + len;
    }
    if (e + 1 >= d.count) {
        // A whole number in fixed notation shows its exact digits, not the shortest digits
        // padded with zeros (67108872, not 67108870): the same length, and what it is.
        const int len = std::snprintf(buffer + n, kShortestCapacity - n, "%.0f", static_cast<double>(value));
        return n + static_cast<size_t>(len);
    }
    if (e >= 0) {
        for (int i = 0; i < std::max(d.count, e + 1); ++i) {
            if (i == e + 1) buffer[n++] = '.';
            buffer[n++] = i < d.count ? d.digits[i] : '0';
        }
        return n;
    }
    buffer[n++] = '0';
    buffer[n++] = '.';
    for (int i = 0; i < -e - 1; ++i) buffer[n++] = '0';
    for (int i = 0; i < d.count; ++i) buffer[n++] = d.digits[i];
    return n;
}

template <class F>
void AppendShortest(std::string& out, F value, NonFinite spelling) {
    if (AppendNonFinite(out, value, spelling)) return;
    char buffer[kShortestCapacity];
    out.append(buffer, FormatShortest(value, buffer));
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

void AppendFixed(std::string& out, double value, int decimals) {
    if (AppendNonFinite(out, value, NonFinite::Text)) return;
    char buffer[kFixedCapacity];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 9), value);
    assert(n > 0 && static_cast<size_t>(n) < sizeof buffer && "the buffer holds every fixed form up to 9 decimals");
    out.append(buffer, static_cast<size_t>(n));
}

namespace {

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

template <class F>
NumberRead ReadReal(std::string_view text, F& out) {
    std::string_view t = text;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) t.remove_prefix(1);
    if (EqualsNoCase(t, "inf") || EqualsNoCase(t, "infinity")) {
        out = negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
        return NumberRead::Ok;
    }
    if (t.size() >= 3 && EqualsNoCase(t.substr(0, 3), "nan")) {
        std::string_view rest = t.substr(3);
        bool ok = rest.empty();
        if (!ok && rest.front() == '(' && rest.back() == ')') {
            ok = true;
            for (char c : rest.substr(1, rest.size() - 2))
                if (!IsDigitChar(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '_') ok = false;
        }
        if (!ok) return NumberRead::NotANumber;
        out = negative ? -std::numeric_limits<F>::quiet_NaN() : std::numeric_limits<F>::quiet_NaN();
        return NumberRead::Ok;
    }
    // digits [. digits] [e [+-] digits], at least one mantissa digit
    size_t i = 0, mantissa_digits = 0;
    bool nonzero = false;
    while (i < t.size() && IsDigitChar(t[i])) nonzero |= t[i++] != '0', ++mantissa_digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigitChar(t[i])) nonzero |= t[i++] != '0', ++mantissa_digits;
    }
    if (mantissa_digits == 0) return NumberRead::NotANumber;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j == t.size() || !IsDigitChar(t[j])) return NumberRead::NotANumber;
        while (j < t.size() && IsDigitChar(t[j])) ++j;
        i = j;
    }
    if (i != t.size()) return NumberRead::NotANumber;
    // strtod wants a terminated string
    char small[128];
    std::string large;
    const char* z;
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        z = small;
    } else {
        large.assign(text);
        z = large.c_str();
    }
    const F value = ReadBack<F>(z);
    if (std::isinf(value) || (value == 0 && nonzero)) return NumberRead::OutOfRange;
    out = value;
    return NumberRead::Ok;
}

}  // namespace

NumberRead ReadNumber(std::string_view text, float& out) { return ReadReal(text, out); }
NumberRead ReadNumber(std::string_view text, double& out) { return ReadReal(text, out); }

std::string FixedText(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

}  // namespace engine
