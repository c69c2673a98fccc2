// HttpClient: HTTP and HTTPS POST requests over one libcurl multi handle, moved on by Step()
// once a frame from the main thread, so that no request ever blocks a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Status.h"

namespace engine {

struct HttpClientConfig {
    /// PEM file of the certificate authorities to trust instead of the system's (a private CA);
    /// empty = the system's store. Checked when the client is made.
    std::string ca_file;
    /// Certificates and host names are checked unless this is cleared (never in the game).
    bool verify_tls = true;
    /// seconds to get a connection: name lookup, TCP and TLS handshakes; typically 10
    double connect_timeout_sec = 10.0;
    /// a request that moves no byte either way for this long fails (a stalled peer), seconds;
    /// typically 15
    double idle_timeout_sec = 15.0;
    /// seconds one request may take in all, redirects included; 0 = no limit; typically 60
    double total_timeout_sec = 60.0;
    /// 307 / 308 answers followed per request, each with the same method and body; typically 5
    int max_redirects = 5;
    /// bytes of an answer's body kept for the caller (the rest is read and dropped)
    size_t max_kept_body_bytes = 1024;
    /// sent as User-Agent
    std::string user_agent = "SawArena";
};

/// A request in flight or finished, as Post() handed it out. Ids are never reused.
struct HttpRequestId {
    uint64_t value = 0;
    bool IsValid() const { return value != 0; }
    bool operator==(const HttpRequestId&) const = default;
};

/// How a request without an answer failed.
enum class HttpFailure {
    None,     ///< an answer came (see HttpResponse::status)
    Resolve,  ///< the host name (or proxy) could not be looked up
    Connect,  ///< refused or unreachable
    Timeout,  ///< connect, idle or total time-out
    Tls,      ///< handshake or certificate check failed
    Other,    ///< anything else: connection dropped, malformed answer, ...
};

struct HttpResponse {
    /// the final answer's status code (interim 1xx answers are skipped, 307 / 308 followed);
    /// 0 when no answer came
    int status = 0;
    HttpFailure failure = HttpFailure::None;
    /// why no answer came, e.g. "Timeout was reached (Operation too slow...)"; empty otherwise
    std::string error;
    /// the final answer's Retry-After header as sent; empty when it has none
    std::string retry_after;
    /// the first HttpClientConfig::max_kept_body_bytes of the answer's body
    std::string body;
    /// the URL the final answer came from
    std::string final_url;
    /// 307 / 308 answers followed
    int redirects = 0;
    /// the body went gzip-compressed (Content-Encoding: gzip)
    bool gzipped = false;
    /// bytes of body sent per attempt (after compression)
    size_t sent_bytes = 0;
};

/// One POST. The strings are copied by Post().
struct HttpPost {
    std::string_view url;
    std::string_view content_type = "application/json";
    std::string_view body;
    /// compress the body with gzip and say so in Content-Encoding
    bool gzip = false;
};

/// Main thread only. Keeps one multi handle for its life, so connections (and TLS sessions) are
/// reused between requests to the same host; easy handles are reused too. Name lookups run on
/// libcurl's resolver threads; proxies come from the environment (http_proxy, https_proxy,
/// no_proxy) as libcurl reads them. Redirects other than 307 / 308 are not followed: they would
/// turn a POST into a GET and lose the body.
class HttpClient {
public:
    /// Fails when libcurl cannot be set up or the CA file cannot be read.
    [[nodiscard]] static Result<std::unique_ptr<HttpClient>> Create(HttpClientConfig config);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a POST and takes its first step. Fails for a URL ParseHttpUrl refuses, or when the
    /// body cannot be compressed.
    [[nodiscard]] Result<HttpRequestId> Post(const HttpPost& post);
    /// Moves every request in flight on as far as it goes without blocking.
    void Step();
    /// Steps until `id` is finished or `max_wait_sec` of wall time have passed, sleeping in the
    /// sockets' wait meanwhile (for a bounded wait at quit, not for frames).
    void WaitFor(HttpRequestId id, double max_wait_sec);

    bool IsRunning(HttpRequestId id) const;
    /// The answer once `id` is finished; null while it runs or for an unknown id.
    const HttpResponse* Response(HttpRequestId id) const;
    /// Cancels `id` if it runs (its connection is closed) and forgets it.
    void Release(HttpRequestId id);

    /// connections opened since the client was made (the rest were reused)
    int64_t ConnectionsOpened() const;
    /// The libcurl in use looks names up on threads of its own (AsynchDNS), so Step() never
    /// waits for a DNS server. True for Debian's builds.
    static bool LookupsRunInTheBackground();

    struct Impl;

private:
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// The gzip form (RFC 1952) of `data`.
[[nodiscard]] Result<std::string> GzipCompress(std::string_view data);

}  // namespace engine
