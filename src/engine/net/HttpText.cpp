// HttpText: URL checks and the Retry-After reader.
#include "engine/net/HttpText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <vector>

namespace engine {

namespace {

// Checks and splits request URLs, and turns a Retry-After value into a wait in seconds.
// ParseHttpUrl first passes over the bytes, so the later cuts into scheme, authority, path, host
// and port work on plain ASCII with complete percent escapes. ParseRetryAfter tries a run of
// digits first and otherwise cuts the value into date tokens; it checks their ranges before
// calling UnixSecondsFromCivil, which checks nothing itself. The character helpers compare ASCII
// ranges directly, so the locale has no say in what is accepted.
constexpr size_t kMaxUrlLength = 2048;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// The URL as it can go in a message: control bytes shown as \xNN, so a log line stays one line.
std::string Printable(std::string_view text) {
    std::string out;
    // The cut counts input bytes, not output: 200 escaped bytes take four characters each, so with
    // the dots the result can reach 803 characters.
    for (char c : text.substr(0, 200)) {
        // Where char is signed, a byte from 0x80 up would be negative; unsigned, it fails the
        // range test properly and its halves are valid indexes into kHex. A line feed comes out as
        // \x0a.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else {
            out += c;
        }
    }
    if (text.size() > 200) out += "...";
    return out;
}

Result<HttpUrl> Refuse(std::string_view url, const std::string& why) {
    return Result<HttpUrl>::Error("URL '" + Printable(url) + "' " + why);
}

/// A byte that may stand in a URL as written (RFC 3986 unreserved, reserved and '%').
bool IsUrlByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}': return false;
        default: return true;
    }
}

/// A host name's characters (RFC 3986 reg-name, percent escapes checked separately).
bool IsRegNameChar(char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        // ParseHttpUrl has already made sure that two hex digits follow. The escape stays in the
        // host undecoded.
        case '%': return true;
        default: return false;
    }
}

bool ReadInt(std::string_view text, int64_t& out) {
    // Eighteen digits always fit an int64_t, so the conversion cannot overflow. With the digit
    // check below, signs, spaces and empty text are refused too, and a refused text leaves `out`
    // untouched.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

int MonthFromName(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    // Has to come before the three index reads below. 0 means "not a month" to the callers.
    if (name.size() != 3) return 0;
    // There is no terminating zero, hence the explicit length in the comparison.
    const char lower[3] = {Lower(name[0]), Lower(name[1]), Lower(name[2])};
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (std::string_view(lower, 3) == kMonths[i]) return static_cast<int>(i) + 1;
    return 0;
}

// Accepts the short or the full name in any case. The day is not compared with the date it stands
// before.
bool IsWeekdayName(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kShort = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static constexpr std::array<std::string_view, 7> kLong = {"monday", "tuesday",  "wednesday", "thursday",
                                                              "friday", "saturday", "sunday"};
    std::string lower;
    for (char c : name) lower += Lower(c);
    for (std::string_view w : kShort)
        if (lower == w) return true;
    for (std::string_view w : kLong)
        if (lower == w) return true;
    return false;
}

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1..12, or the index leaves the table; ParseRetryAfter turns away month 0
    // before it calls this. February has 29 days in 2000 but 28 in 1900.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

int64_t UnixSecondsFromCivil(int64_t year, int month, int day, int hour, int minute, int second) {
    // Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down.
    // That keeps `yoe` within 0..399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // The year is counted from 1 March, which puts the leap day at its very end: March is month 0,
    // January 10 and February 11. 1 March gives 0 and 1 April gives 31.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year has become 1969, so era is 4, yoe 369, doy 306 and doe 135080;
    // 584388 + 135080 - 719468 is 0, as it should be.
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

Result<HttpUrl> ParseHttpUrl(std::string_view url) {
    if (url.empty()) return Result<HttpUrl>::Error("URL is empty");
    // The message spells the limit out, so it has to change together with kMaxUrlLength.
    if (url.size() > kMaxUrlLength) return Refuse(url, "is longer than 2048 bytes");
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return Refuse(url, "holds a control character at byte " + std::to_string(i + 1));
        if (c == ' ') return Refuse(url, "holds a space at byte " + std::to_string(i + 1) + " (write it as %20)");
        if (u >= 0x80)
            return Refuse(url, "holds a non-ASCII byte at byte " + std::to_string(i + 1) + " (percent-encode it)");
        if (!IsUrlByte(c)) return Refuse(url, std::string("holds '") + c + "', which a URL cannot hold as it stands");
        // IsUrlByte lets '#' through, so it needs its own test. Later steps rely on it: only '/'
        // and '?' are looked for as the end of the authority.
        if (c == '#') return Refuse(url, "has a fragment ('#...'), which is never sent");
        // The length test must stay first, as it keeps the two look-ahead reads inside the text
        // when '%' is among the last two bytes.
        if (c == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2])))
            return Refuse(url, "has a '%' that is not followed by two hex digits");
    }

    HttpUrl out;
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return Refuse(url, "does not start with http:// or https://");
    for (char c : url.substr(0, scheme_end)) out.scheme += Lower(c);
    if (out.scheme != "http" && out.scheme != "https")
        return Refuse(url, "has the scheme '" + out.scheme + "'; only http and https are supported");
    out.port = out.scheme == "https" ? 443 : 80;

    const std::string_view rest = url.substr(scheme_end + 3);
    const size_t authority_end = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, authority_end);
    if (authority_end == std::string_view::npos) {
        out.path = "/";
    } else if (rest[authority_end] == '?') {
        out.path = "/" + std::string(rest.substr(authority_end));
    } else {
        out.path = std::string(rest.substr(authority_end));
    }
    // Only the authority is searched, so an '@' in the path or query is fine. Done before the
    // split at ':', since "user:pw@host" would otherwise be reported as a bad port.
    if (authority.find('@') != std::string_view::npos)
        return Refuse(url, "carries user info ('user@'); credentials do not belong in a collector URL");

    std::string_view host;
    std::string_view port_text;
    bool has_port = false;
    // Brackets keep the address's own colons apart from the one before the port: "[::1]:8080"
    // gives the host "::1" and the port text "8080".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return Refuse(url, "has an IPv6 address without its closing ']'");
        host = authority.substr(1, close - 1);
        if (host.empty()) return Refuse(url, "has an empty IPv6 address");
        for (char c : host)
            if (!IsHex(c) && c != ':' && c != '.') return Refuse(url, "has a malformed IPv6 address");
        if (host.find(':') == std::string_view::npos) return Refuse(url, "has a malformed IPv6 address");
        out.ipv6 = true;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return Refuse(url, "has text after its IPv6 address");
            port_text = after.substr(1);
            has_port = true;
        }
    } else {
        // The first colon ends the host. An IPv6 address without brackets therefore fails:
        // "fe80::1" leaves ":1" as its port text, which is no number.
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
            has_port = true;
        }
        if (host.empty()) return Refuse(url, "has no host");
        for (char c : host)
            if (!IsRegNameChar(c)) return Refuse(url, std::string("has '") + c + "' in its host");
    }
    if (has_port) {
        int64_t port = 0;
        if (!ReadInt(port_text, port) || port < 1 || port > 65535)
            return Refuse(url, "has a bad port (1..65535 expected)");
        out.port = static_cast<uint16_t>(port);
    }
    // Only scheme and host are lowered; the path keeps its case.
    for (char c : host) out.host += Lower(c);
    return out;
}

Result<double> ParseRetryAfter(std::string_view value, int64_t now_unix_sec) {
    // Surrounding white space is allowed by the header grammar.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return Result<double>::Error("Retry-After is empty");
    constexpr double kMaxSec = 1e9;

    // A value such as "1.5" starts with a digit but is not all digits; it goes on to the date
    // branch and is refused there for having too few tokens.
    if (IsDigit(value.front())) {
        bool all_digits = true;
        for (char c : value) all_digits = all_digits && IsDigit(c);
        if (all_digits) {
            // Very long digit runs are a huge delay, not an error.
            if (value.size() > 10) return kMaxSec;
            int64_t seconds = 0;
            if (!ReadInt(value, seconds))
                return Result<double>::Error("Retry-After '" + Printable(value) + "' is malformed");
            // Ten digits can still reach 9,999,999,999, so the cap is needed here as well.
            return static_cast<double>(seconds) > kMaxSec ? kMaxSec : static_cast<double>(seconds);
        }
    }

    // An HTTP-date: split on space, comma and '-' (the RFC 850 form), then read the pieces.
    std::vector<std::string_view> tokens;
    size_t start = 0;
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == ' ' || value[i] == ',' || value[i] == '-') {
            // Empty pieces are dropped, so ", " and the double space in "Nov  6" add no tokens.
            // The pass at i == value.size() stores the last piece.
            if (i > start) tokens.push_back(value.substr(start, i - start));
            start = i + 1;
            // Nine tokens are already too many for a date, so a long value is not split to its
            // end.
            if (tokens.size() > 8) break;
        }
    }
    const auto bad = [&] {
        return Result<double>::Error("Retry-After '" + Printable(value) + "' is neither seconds nor an HTTP-date");
    };
    if (tokens.size() < 5 || tokens.size() > 6) return bad();
    size_t t = 0;
    if (!IsWeekdayName(tokens[t++])) return bad();
    int64_t day = -1, year = -1;
    int month = 0;
    std::string_view clock;
    bool gmt = false;
    // A month name right after the weekday marks the asctime form; the other two have the day
    // number there.
    if (MonthFromName(tokens[t]) != 0) {
        // asctime: "Nov 6 08:49:37 1994"
        if (tokens.size() != 5) return bad();
        month = MonthFromName(tokens[1]);
        if (!ReadInt(tokens[2], day)) return bad();
        clock = tokens[3];
        if (tokens[4].size() != 4 || !ReadInt(tokens[4], year)) return bad();
        // This form names no zone and is read as GMT.
        gmt = true;
    } else {
        // IMF-fixdate "06 Nov 1994 08:49:37 GMT" or RFC 850 "06 Nov 94 08:49:37 GMT"
        if (tokens.size() != 6) return bad();
        if (tokens[1].size() > 2 || !ReadInt(tokens[1], day)) return bad();
        month = MonthFromName(tokens[2]);
        if (!ReadInt(tokens[3], year)) return bad();
        if (tokens[3].size() == 2) {
            // Starts in the 1900s and moves up by centuries until the year is at most 50 years
            // back. With the present year 2025, 94 stays 1994, 30 becomes 2030 and 74 becomes
            // 2074.
            year += 1900;
            // two-digit years more than 50 years ahead are in the past century (RFC 9110)
            const int64_t now_year = 1970 + now_unix_sec / 31'556'952;
            while (year + 50 < now_year) year += 100;
        } else if (tokens[3].size() != 4) {
            return bad();
        }
        clock = tokens[4];
        // Matched exactly, unlike the weekday and month names, which may be in any case.
        gmt = tokens[5] == "GMT";
    }
    // The size and colon tests make the fixed cuts below valid, and the month test must precede
    // DaysInMonth.
    if (!gmt || month == 0 || clock.size() != 8 || clock[2] != ':' || clock[5] != ':') return bad();
    int64_t hour = 0, minute = 0, second = 0;
    if (!ReadInt(clock.substr(0, 2), hour) || !ReadInt(clock.substr(3, 2), minute) ||
        !ReadInt(clock.substr(6, 2), second))
        return bad();
    // No lower bounds are needed for the clock, as ReadInt yields no negative numbers. Second 60
    // admits a leap second; 23:59:60 counts as the next midnight.
    if (year < 1900 || year > 9999 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        return bad();
    const int64_t at = UnixSecondsFromCivil(year, month, static_cast<int>(day), static_cast<int>(hour),
                                            static_cast<int>(minute), static_cast<int>(second));
    // "Sun, 06 Nov 1994 08:49:37 GMT" is 784111777, so with `now_unix_sec` at 784111657 the wait
    // is 120.
    const double wait = static_cast<double>(at - now_unix_sec);
    return wait < 0 ? 0.0 : (wait > kMaxSec ? kMaxSec : wait);
}

}  // namespace engine
