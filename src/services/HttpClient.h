// HttpClient: a minimal HTTP/1.1 POST client over a non-blocking POSIX socket, stepped from the
// main thread so that an upload never stalls a frame. Plain http:// to an IPv4 address only.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A parsed "http://<host>[:port][/path]" address.
struct SHttpUrl {
    /// as written: an IPv4 address in dotted form, or "localhost"
    std::string Host;
    uint16_t Port = 80;
    /// starts with "/"
    std::string Path = "/";
};

/// Parses an http:// URL whose host is an IPv4 address or "localhost" (no name lookup: it would
/// block the main thread). Empty, with `error` set, for anything else.
std::optional<SHttpUrl> ParseHttpUrl(std::string_view url, std::string& error);

/// One request at a time, on a fresh connection ("Connection: close"). A request is finished
/// once the response's status line and headers are in; the body is not read.
class HttpClient {
public:
    enum class EState { Idle, Connecting, Sending, Receiving, Done, Failed };

    HttpClient() = default;
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a POST of `body`, dropping any request in flight, and takes the first step.
    /// `now_sec` and `timeout_sec` are seconds of a monotonic clock; the request fails once
    /// `timeout_sec` has passed (typically 10).
    EState StartPost(const SHttpUrl& url, std::string_view content_type, std::string_view body, double now_sec,
                     double timeout_sec);
    /// Moves the request on as far as it goes without blocking.
    EState Step(double now_sec);
    /// Drops the request in flight, if any; back to Idle.
    void Cancel();

    EState State() const { return state_; }
    /// the response's status code, once Done
    int StatusCode() const { return status_; }
    /// why the request failed, once Failed (e.g. "connect: Connection refused")
    const std::string& Error() const { return error_; }

private:
    EState Fail(std::string reason);
    /// Parses the response head once it is complete; Done or still Receiving.
    EState TryFinish(bool at_end_of_stream);
    void CloseSocket();

    int fd_ = -1;
    EState state_ = EState::Idle;
    sockaddr_in addr_{};
    // request and response buffers, kept between requests so their memory is reused
    std::string out_;
    size_t sent_ = 0;
    std::string in_;
    int status_ = 0;
    std::string error_;
    double deadline_ = 0.0;
};
