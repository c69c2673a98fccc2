// The engine's HTTP client against collectors on the loopback interface: interim answers, reused
// connections, gzip bodies, 307 / 308 followed with their body, TLS with a certificate made here,
// IPv6, and the failures a real network has (refused, stalled peer, handshake that never ends).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/HttpClient.h"
#include "support/TestCollector.h"

namespace {

using test::CollectedRequest;
using test::CollectorAnswer;
using test::TestCollector;

/// Steps `client` until `id` is done (or 20 s pass); the answer, or null.
const engine::HttpResponse* Finish(engine::HttpClient& client, engine::HttpRequestId id) {
    // A hung request then fails its own test instead of blocking the run. The steady clock keeps
    // the deadline right even if the system time is changed meanwhile.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.IsRunning(id) && std::chrono::steady_clock::now() < give_up) {
        // The request only moves on when the client is stepped; the 1 ms sleep keeps this loop
        // from using a whole core.
        client.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A request still running at the deadline has no answer yet, so this gives null and the
    // caller's ASSERT_NE reports it. Nothing is released here: the request stays with the client
    // while the test reads the answer.
    return client.Response(id);
}

// Fixture for tests that drive a real client. Post() starts a request and steps it to its end
// through Finish(), so a test reads like a series of blocking calls.
class HttpClientTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so it also restores the two variables after the proxy
    // test has removed them. "*" exempts every host from proxying.
    void SetUp() override {
        // Tests talk to the loopback interface only, whatever proxy the machine is set up with.
        ::setenv("no_proxy", "*", 1);
        ::setenv("NO_PROXY", "*", 1);
    }

    // The ASSERT macros need a void function, so a failed Create is recorded with EXPECT and
    // handed back as null.
    std::unique_ptr<engine::HttpClient> MakeClient(engine::HttpClientConfig config = {}) {
        engine::Result<std::unique_ptr<engine::HttpClient>> client = engine::HttpClient::Create(std::move(config));
        EXPECT_TRUE(client) << client.Message();
        return client ? std::move(client).Value() : nullptr;
    }

    // Null has two causes: the client refused the request, which is recorded here with its
    // message, or it was still running when Finish() gave up.
    const engine::HttpResponse* Post(engine::HttpClient& client, const std::string& url, const std::string& body,
                                     bool gzip = false) {
        engine::HttpPost post;
        post.url = url;
        post.body = body;
        post.gzip = gzip;
        engine::Result<engine::HttpRequestId> id = client.Post(post);
        EXPECT_TRUE(id) << id.Message();
        return id ? Finish(client, *id) : nullptr;
    }
};

TEST_F(HttpClientTest, InterimAnswersAreSkippedAndConnectionsReused) {
    TestCollector collector([](const CollectedRequest&, int i) {
        CollectorAnswer a;
        // The second handler argument counts requests from 0, so the first POST gets 201 and the
        // later two get 200. The differing codes show that each answer is matched to its own
        // request.
        a.status = i == 0 ? 201 : 200;
        // A 1xx answer comes before the real one. A client that took it as final would report
        // status 100 or 103 below.
        a.interim = {100, 103};
        a.headers = {"Link: </style.css>; rel=preload"};
        a.body = "ok";
        return a;
    });
    ASSERT_TRUE(collector.IsListening());
    auto client = MakeClient();
    // Each Post() completes before the next begins, so the connection is idle again and can be
    // reused.
    for (int i = 0; i < 3; ++i) {
        const engine::HttpResponse* r = Post(*client, collector.Url(), "[1,2,3]");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, i == 0 ? 201 : 200) << r->error;
        EXPECT_EQ(r->body, "ok");
        EXPECT_EQ(r->failure, engine::HttpFailure::None);
    }
    const auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/events");
    EXPECT_EQ(requests[0].body, "[1,2,3]");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(collector.ConnectionCount(), 1) << "the three requests share one connection";
    // Counted on both sides: the collector saw one connection arrive and the client opened one,
    // for three requests.
    EXPECT_EQ(client->ConnectionsOpened(), 1);
}

TEST_F(HttpClientTest, GzipBodiesArriveWhole) {
    TestCollector collector([](const CollectedRequest&, int) { return CollectorAnswer{}; });
    auto client = MakeClient();
    std::string body = "[";
    for (int i = 0; i < 500; ++i) body += "{\"kind\":\"design\",\"id\":\"tick:n_" + std::to_string(i) + "\"},";
    // Overwrites the comma after the last element, which closes the JSON array without changing
    // its length.
    body.back() = ']';
    const engine::HttpResponse* r = Post(*client, collector.Url(), body, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(r->gzipped);
    // The text is 17,891 bytes long, so fewer than 4,472 may be sent. Such repetitive JSON
    // compresses far below that, while an uncompressed send would fail.
    EXPECT_LT(r->sent_bytes, body.size() / 4);
    const auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].gzipped);
    EXPECT_EQ(requests[0].Header("Content-Encoding"), "gzip");
    // The collector's record holds the unpacked text, so this compares the whole round trip and
    // not just the header.
    EXPECT_EQ(requests[0].body, body);
}

TEST_F(HttpClientTest, Only307And308AreFollowedEachWithTheSameBody) {
    TestCollector collector([](const CollectedRequest& r, int) {
        CollectorAnswer a;
        // The chain is /a (307), /b (308), /c (202): three requests but two redirects. /loop
        // points at itself and can only end at the limit.
        if (r.path == "/a") a = CollectorAnswer::Code(307, {"Location: /b"});
        else if (r.path == "/b") a = CollectorAnswer::Code(308, {"Location: /c"});
        else if (r.path == "/loop") a = CollectorAnswer::Code(307, {"Location: /loop"});
        else if (r.path == "/found") a = CollectorAnswer::Code(302, {"Location: /c"});
        else a.status = 202;
        return a;
    });
    engine::HttpClientConfig config;
    // Above the two hops of the good chain, so that one completes, and low enough to end the loop
    // quickly.
    config.max_redirects = 3;
    auto client = MakeClient(config);

    const engine::HttpResponse* r = Post(*client, collector.Url("/a"), "payload", true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 202);
    EXPECT_EQ(r->redirects, 2);
    EXPECT_EQ(r->final_url, collector.Url("/c"));
    auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Every hop must repeat the method, the body and its compression, not only the first one.
    for (const CollectedRequest& q : requests) {
        EXPECT_EQ(q.method, "POST") << q.path;
        EXPECT_EQ(q.body, "payload") << q.path;
        EXPECT_TRUE(q.gzipped) << q.path;
    }

    r = Post(*client, collector.Url("/loop"), "x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 307) << "a redirect loop ends with the last redirect as the answer";
    // The first request plus three followed redirects makes four; the fourth 307 is over the limit
    // and becomes the answer.
    EXPECT_EQ(r->redirects, 3);

    r = Post(*client, collector.Url("/found"), "x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 302) << "a 302 would turn the POST into a GET: not followed";
    // Had the redirect been followed, the last request on record would be for /c.
    EXPECT_EQ(collector.Requests().back().path, "/found");
}

TEST_F(HttpClientTest, RetryAfterOfTheFinalAnswerIsReported) {
    TestCollector collector(
        [](const CollectedRequest&, int) { return CollectorAnswer::Code(429, {"Retry-After: 17"}); });
    auto client = MakeClient();
    const engine::HttpResponse* r = Post(*client, collector.Url(), "x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 429);
    // The header value is reported as text, without being turned into a number.
    EXPECT_EQ(r->retry_after, "17");
}

TEST_F(HttpClientTest, TlsChecksTheCertificateAndTrustsAPrivateAuthorityWhenGivenOne) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("saw-http-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    ASSERT_TRUE(test::MakeTestCertificate(cert, key)) << "the openssl program is needed";
    for (bool ipv6 : {false, true}) {
        TestCollector collector([](const CollectedRequest&, int) { return CollectorAnswer{}; }, {cert, key, ipv6});
        ASSERT_TRUE(collector.IsListening());
        // rfind with position 0 is a starts-with test. Over plain HTTP the certificate checks
        // below would prove nothing.
        ASSERT_EQ(collector.Url().rfind("https://", 0), 0u);

        // Without a ca_file the certificate made above has no trusted issuer, so the handshake
        // fails and no HTTP status is ever received: status stays 0.
        auto system_trust = MakeClient();
        const engine::HttpResponse* r = Post(*system_trust, collector.Url(), "x");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->failure, engine::HttpFailure::Tls) << r->error;

        engine::HttpClientConfig config;
        // The server's own certificate is given as the authority, which is enough to accept it.
        config.ca_file = cert;
        auto private_ca = MakeClient(config);
        r = Post(*private_ca, collector.Url(), "secret");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, 200) << r->error;
        EXPECT_EQ(collector.Requests().back().body, "secret");
    }
    engine::HttpClientConfig missing;
    missing.ca_file = (dir / "none.pem").string();
    // A missing authority file is reported when the client is created, not at the first request.
    EXPECT_FALSE(engine::HttpClient::Create(missing));
    std::filesystem::remove_all(dir);
}

TEST_F(HttpClientTest, PlainHttpOverIpv6AndByHostName) {
    for (bool ipv6 : {false, true}) {
        TestCollector collector([](const CollectedRequest&, int) { return CollectorAnswer::Code(204); },
                                {"", "", ipv6});
        ASSERT_TRUE(collector.IsListening());
        auto client = MakeClient();
        // Where localhost resolves to both address families, the client has to reach the one this
        // collector listens on.
        for (const std::string& url : {collector.Url(), "http://localhost:" + std::to_string(collector.Port()) + "/"}) {
            const engine::HttpResponse* r = Post(*client, url, "x");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->status, 204) << url << ": " << r->error;
        }
    }
}

TEST_F(HttpClientTest, ProxiesComeFromTheEnvironment) {
    // The collector plays an HTTP proxy: it gets the request in absolute form.
    TestCollector proxy([](const CollectedRequest&, int) { return CollectorAnswer::Code(200); });
    ::setenv("http_proxy", proxy.Url("/").c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // Made after the environment is changed, with http_proxy set and the exemptions from SetUp()
    // removed.
    auto client = MakeClient();
    // The .invalid domain is reserved and never resolves, so a 200 can only have come through the
    // proxy.
    const engine::HttpResponse* r = Post(*client, "http://collector.invalid/events", "via proxy");
    ::unsetenv("http_proxy");
    // The first check that can leave the test comes after http_proxy is unset, so a failure can't
    // pass the proxy on to later tests.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 200) << r->error;
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "http://collector.invalid/events");
    EXPECT_EQ(requests[0].body, "via proxy");
}

TEST_F(HttpClientTest, TheIdleTimeOutRestartsWithEveryByteThatArrives) {
    // Each answer takes about three idle time-outs to arrive, with no gap a fifth as long as one.
    engine::HttpClientConfig config;
    config.idle_timeout_sec = 0.3;
    auto client = MakeClient(config);
    std::vector<std::string> padding;
    // Counting from 10 keeps every name equally long: with its line ending each header is 20
    // bytes, the size of one drip.
    for (int i = 0; i < 10; ++i) padding.push_back("X-Padding-" + std::to_string(10 + i) + ": slow");
    struct Case {
        const char* label;
        std::vector<std::string> headers;
        std::string body;
        bool body_only;
    };
    const Case cases[] = {
        {"a slow head", padding, "", false},
        {"a slow body", {}, std::string(300, 'b'), true},
        {"a slow head and body", padding, std::string(100, 'b'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestCollector slow([&](const CollectedRequest&, int) {
            CollectorAnswer a = CollectorAnswer::Code(200, c.headers);
            a.body = c.body;
            a.drip_bytes = 20;
            // At 20 bytes per 0.06 s, a 300-byte body needs 15 steps, about 0.9 s. A limit on
            // total time of 0.3 s would cut it off; a limit on silence must not.
            a.drip_pause_sec = 0.06;
            a.drip_body_only = c.body_only;
            return a;
        });
        const auto start = std::chrono::steady_clock::now();
        const engine::HttpResponse* r = Post(*client, slow.Url(), "x");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->failure, engine::HttpFailure::None) << r->error;
        EXPECT_EQ(r->status, 200) << r->error;
        EXPECT_EQ(r->body, c.body);
        // Guards the test itself: an answer that arrived quickly would pass the other checks
        // without exercising the time-out.
        EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600)) << "not two time-outs long";
    }
}

TEST_F(HttpClientTest, AnAnswerLongerThanTheKeptPartStillCounts) {
    // Only the first bytes are kept; the rest is read and dropped, and the answer stands.
    for (size_t kept : {size_t{0}, size_t{16}, size_t{1024}}) {
        SCOPED_TRACE(kept);
        engine::HttpClientConfig config;
        config.max_kept_body_bytes = kept;
        auto client = MakeClient(config);
        std::string long_body;
        // Running numbers make a cut in the wrong place visible: the first 16 bytes are
        // "0,1,2,3,4,5,6,7,".
        for (int i = 0; long_body.size() < 300'000; ++i) long_body += std::to_string(i) + ",";
        TestCollector collector([&](const CollectedRequest&, int i) {
            CollectorAnswer a = CollectorAnswer::Code(i == 0 ? 200 : 503, {"Retry-After: 4"});
            a.body = long_body;
            return a;
        });
        // The second round on the same client shows that dropping the rest of a body leaves it
        // usable, and that an error status is treated alike.
        for (int status : {200, 503}) {
            const engine::HttpResponse* r = Post(*client, collector.Url(), "x");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->failure, engine::HttpFailure::None) << r->error;
            EXPECT_EQ(r->status, status) << r->error;
            // With kept at 0 the expected body is empty, yet status and headers must still be
            // reported.
            EXPECT_EQ(r->body, long_body.substr(0, kept));
            EXPECT_EQ(r->retry_after, "4");
        }
    }
}

TEST(HttpClientBuild, NameLookupsDoNotBlock) {
    EXPECT_TRUE(engine::HttpClient::LookupsRunInTheBackground())
        << "this libcurl resolves names on the calling thread: a slow DNS server would stall frames";
}

/// A listening socket nobody accepts on: TCP connects (the kernel's backlog), nothing answers.
struct SilentListener {
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then reads
        // back which.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 4);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

TEST_F(HttpClientTest, NetworkFailuresAreToldApart) {
    engine::HttpClientConfig config;
    config.connect_timeout_sec = 0.5;
    config.idle_timeout_sec = 1.0;
    auto client = MakeClient(config);

    // refused: a port that was free a moment ago
    int port = 0;
    {
        // Leaving this block closes the socket, so nothing listens on the port any more and a
        // connection to it is refused.
        SilentListener gone;
        port = gone.port;
    }
    const engine::HttpResponse* r = Post(*client, "http://127.0.0.1:" + std::to_string(port) + "/", "x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->failure, engine::HttpFailure::Connect) << r->error;

    // a TLS handshake that never ends: the connect time-out
    SilentListener silent;
    auto start = std::chrono::steady_clock::now();
    r = Post(*client, "https://127.0.0.1:" + std::to_string(silent.port) + "/", "x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->failure, engine::HttpFailure::Timeout) << r->error;
    // Generous for a slow machine, yet far below the 20 s of Finish(), so the client's own limit
    // must have ended the request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // a collector that takes the request and never answers: the idle time-out
    TestCollector stalling([](const CollectedRequest&, int) { return CollectorAnswer::Stall(); });
    start = std::chrono::steady_clock::now();
    r = Post(*client, stalling.Url(), std::string(200000, 'x'));  // a burst first, then nothing
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->failure, engine::HttpFailure::Timeout) << r->error;
    // The exact text shows that the idle limit ended this one; the failure kind alone is the same
    // as for the handshake above.
    EXPECT_EQ(r->error, "idle time-out: no byte moved for 1.0 s");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));

    // a closed connection without an answer
    TestCollector closing([](const CollectedRequest&, int) { return CollectorAnswer::Close(); });
    r = Post(*client, closing.Url(), "x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 0);
    // The connection was made and no limit ran out, so this is neither Connect nor Timeout.
    EXPECT_EQ(r->failure, engine::HttpFailure::Other) << r->error;
}

TEST_F(HttpClientTest, WaitForIsBoundedAndReleaseCancels) {
    TestCollector stalling([](const CollectedRequest&, int) { return CollectorAnswer::Stall(); });
    auto client = MakeClient();
    engine::HttpPost post;
    const std::string url = stalling.Url();
    post.url = url;
    post.body = "x";
    // Posted directly, because the fixture's Post() would step the request until it ended or 20 s
    // had passed.
    engine::Result<engine::HttpRequestId> id = client->Post(post);
    ASSERT_TRUE(id);
    const auto start = std::chrono::steady_clock::now();
    client->WaitFor(*id, 0.3);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Slightly under the 0.3 s asked for, to allow for timer rounding; the upper bound leaves room
    // for a busy machine.
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 2.0);
    EXPECT_TRUE(client->IsRunning(*id));
    // A wait that runs out does not end the request, and a running request has no answer. Finish()
    // relies on the same rule.
    EXPECT_EQ(client->Response(*id), nullptr);
    client->Release(*id);
    // After Release the id may still be asked about: it counts as not running and has no answer.
    EXPECT_FALSE(client->IsRunning(*id));
    EXPECT_EQ(client->Response(*id), nullptr);

    engine::HttpPost bad;
    // The space makes the URL malformed, so Post refuses it at once and no request id is given
    // out.
    bad.url = "http://127.0.0.1/a b";
    EXPECT_FALSE(client->Post(bad));
}

}  // namespace
