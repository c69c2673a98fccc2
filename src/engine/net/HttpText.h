// HttpText: the pure text rules of HTTP that the client and its callers share: which URLs may be
// requested, and how a Retry-After answer reads. No I/O, so fuzz targets and tests call them as is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Status.h"

namespace engine {

/// A checked "http://" or "https://" URL, split into its parts.
struct HttpUrl {
    /// "http" or "https" (lower case, whatever the URL wrote)
    std::string scheme;
    /// a name ("collector.example.com"), an IPv4 address, or an IPv6 address without its brackets
    std::string host;
    /// 1..65535; 80 or 443 when the URL names none
    uint16_t port = 80;
    /// starts with "/" ("/" when the URL has no path); the query, if any, included
    std::string path;
    bool ipv6 = false;
};

/// Checks and splits a URL that a request may go to: scheme http or https (any case), a host
/// (name, IPv4 address or [IPv6]), an optional port 1..65535, then path and query. Refused, with
/// a message naming the URL's fault: any other scheme, user info ("user@"), an empty host,
/// a bad port, and any byte that a URL cannot hold as it stands: control characters, space,
/// non-ASCII bytes, `"<>\^`{|}` and a '%' not followed by two hex digits. A fragment ("#...")
/// is refused too, since it would never be sent. At most 2048 bytes.
[[nodiscard]] Result<HttpUrl> ParseHttpUrl(std::string_view url);

/// Reads a Retry-After value: delay-seconds ("120") or an HTTP-date in any of its three forms
/// ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").
/// Returns the seconds to wait from `now_unix_sec` (UTC seconds since 1970), 0 for a date in the
/// past, at most 10^9. An error for anything else (negative, fractional, garbage).
[[nodiscard]] Result<double> ParseRetryAfter(std::string_view value, int64_t now_unix_sec);

/// UTC seconds since 1970 of a civil date and time; no range checks (callers check first).
int64_t UnixSecondsFromCivil(int64_t year, int month, int day, int hour, int minute, int second);

}  // namespace engine
