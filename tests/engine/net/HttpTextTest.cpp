// The pure HTTP text rules: which collector URLs are refused and why, and Retry-After in its
// seconds and HTTP-date forms.
#include <gtest/gtest.h>

#include <string>

#include "engine/net/HttpText.h"

namespace {

// Table-driven checks of two parsers, one for URLs and one for Retry-After values, both of which
// return a Result. Rows that must parse have their value compared field by field. Rows that must
// be refused are checked for failure, and for URLs the message is searched for the expected fault.
// The current time is passed to the Retry-After parser as an argument, so the outcome does not
// depend on the clock of the machine.
TEST(HttpUrl, AcceptsHttpAndHttpsToAnyHostAndSplitsThem) {
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
        bool ipv6;
    } cases[] = {
        {"http://127.0.0.1:8080/events", "http", "127.0.0.1", 8080, "/events", false},
        {"https://collect.example.com/v1/events?app=saw", "https", "collect.example.com", 443, "/v1/events?app=saw",
         false},
        {"HTTPS://Collect.Example.COM", "https", "collect.example.com", 443, "/", false},
        {"http://localhost", "http", "localhost", 80, "/", false},
        {"http://[::1]:8443/e", "http", "::1", 8443, "/e", true},
        {"https://[2001:db8::7]/", "https", "2001:db8::7", 443, "/", true},
        {"http://h?x=1", "http", "h", 80, "/?x=1", false},
        {"http://h/a%20b", "http", "h", 80, "/a%20b", false},
    };
    for (const auto& c : cases) {
        engine::Result<engine::HttpUrl> url = engine::ParseHttpUrl(c.url);
        // The assertion comes before the dereferences below because a refused URL holds no HttpUrl
        // to read. It also ends the whole test, so later rows do not run after a failure here.
        ASSERT_TRUE(url) << c.url << ": " << url.Message();
        EXPECT_EQ(url->scheme, c.scheme) << c.url;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
        EXPECT_EQ(url->path, c.path) << c.url;
        EXPECT_EQ(url->ipv6, c.ipv6) << c.url;
    }
}

TEST(HttpUrl, RefusesWhatARequestCannotCarryNamingTheFault) {
    const struct {
        // A std::string and not a char pointer, because one row holds a NUL in the middle. A C
        // string would end there and the parser would see only the harmless part before it.
        std::string url;
        const char* fault;
    } cases[] = {
        {"", "empty"},
        {"http://127.0.0.1/my events", "space at byte 20"},
        {"http://127.0.0.1/ev\x01nts", "control character at byte 20"},
        {"http://127.0.0.1/events\r\nX-Injected: 1", "control character"},
        {"http://127.0.0.1/ev\tents", "control character"},
        {"http://127.0.0.1/ev\x7fnts", "control character"},
        {std::string("http://127.0.0.1/ev") + '\0' + "x", "control character"},
        {"http://127.0.0.1/caf\xc3\xa9", "non-ASCII byte"},
        {"http://127.0.0.1/a<b", "'<'"},
        {"http://127.0.0.1/a%2", "'%'"},
        {"http://127.0.0.1/a%zz", "'%'"},
        {"http://127.0.0.1/a#top", "fragment"},
        {"ftp://127.0.0.1/", "scheme 'ftp'"},
        {"127.0.0.1:8080/events", "does not start with http"},
        {"http://user:pw@127.0.0.1/", "user info"},
        {"http:///events", "no host"},
        {"http://:80/", "no host"},
        {"http://127.0.0.1:0/", "bad port"},
        {"http://127.0.0.1:70000/", "bad port"},
        {"http://127.0.0.1:80x/", "bad port"},
        {"http://127.0.0.1:/", "bad port"},
        {"http://[::1/", "closing ']'"},
        {"http://[zz::1]/", "malformed IPv6"},
        {"http://[::1]x/", "after its IPv6"},
        {"http://" + std::string(2100, 'a'), "longer than 2048"},
    };
    for (const auto& c : cases) {
        engine::Result<engine::HttpUrl> url = engine::ParseHttpUrl(c.url);
        ASSERT_FALSE(url) << c.url;
        // Only a fragment of the message is matched, so the rest of its wording is free to change.
        EXPECT_NE(url.Message().find(c.fault), std::string::npos) << url.Message();
        // Matters most for the row with CR and LF inside the URL: the message must not carry that
        // line break through.
        EXPECT_EQ(url.Message().find('\n'), std::string::npos) << "the message is one line: " << url.Message();
    }
}

TEST(RetryAfter, ReadsSecondsAndTheThreeDateFormsAgainstNow) {
    // 1994-11-06 08:49:37 UTC
    const int64_t at = engine::UnixSecondsFromCivil(1994, 11, 6, 8, 49, 37);
    // Pins the calendar conversion to a known value first, since the rows below derive their
    // current time from it.
    EXPECT_EQ(at, 784111777);
    const struct {
        const char* value;
        int64_t now;
        double wait;
    } cases[] = {
        {"120", 0, 120},
        {" 7 ", 0, 7},
        {"0", 0, 0},
        {"99999999999999999999", 0, 1e9},
        {"Sun, 06 Nov 1994 08:49:37 GMT", at - 30, 30},
        {"Sun, 06 Nov 1994 08:49:37 GMT", at + 500, 0},
        {"Sunday, 06-Nov-94 08:49:37 GMT", at - 2, 2},
        {"Sun Nov  6 08:49:37 1994", at - 90, 90},
        {"Thu, 24 Dec 2026 12:00:03 GMT", engine::UnixSecondsFromCivil(2026, 12, 24, 12, 0, 0), 3},
        {"Thu, 29 Feb 2024 00:00:00 GMT", engine::UnixSecondsFromCivil(2024, 2, 28, 23, 59, 59), 1},
    };
    for (const auto& c : cases) {
        engine::Result<double> wait = engine::ParseRetryAfter(c.value, c.now);
        ASSERT_TRUE(wait) << c.value << ": " << wait.Message();
        EXPECT_DOUBLE_EQ(*wait, c.wait) << c.value;
    }
}

// Besides plain nonsense, this covers near misses: a sign, a fraction, a unit, a zone other than
// GMT, and dates with the right shape but an impossible day or hour.
TEST(RetryAfter, RefusesAnythingElse) {
    const char* cases[] = {"",
                           "-1",
                           "1.5",
                           "soon",
                           "5s",
                           "Sun, 06 Nov 1994 08:49:37 PST",
                           "Sun, 31 Feb 2026 08:49:37 GMT",
                           "Sun, 06 Nov 1994 25:49:37 GMT",
                           "Sun, 06 Nov 1994 GMT",
                           "Xyz, 06 Nov 1994 08:49:37 GMT",
                           "Sun, 06 Foo 1994 08:49:37 GMT"};
    for (const char* value : cases) {
        engine::Result<double> wait = engine::ParseRetryAfter(value, 0);
        // The conditional keeps the failure text from dereferencing a Result that holds no value.
        EXPECT_FALSE(wait) << "'" << value << "' read as " << (wait ? *wait : 0.0);
    }
}

}  // namespace
