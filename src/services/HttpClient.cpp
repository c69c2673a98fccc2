// HttpClient: URL parsing, the non-blocking connect / send / receive steps and the response's
// status line.
#include "services/HttpClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace {

/// A response head larger than this is not from a collector we can talk to.
constexpr size_t kMaxResponseHead = 64 * 1024;

// `err` is passed by value, so errno is read before building the text or closing the socket can
// overwrite it.
std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

}  // namespace

std::optional<SHttpUrl> ParseHttpUrl(std::string_view url, std::string& error) {
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) != kScheme) {
        error = "collector URL '" + std::string(url) + "' is not http:// (https and others are not supported)";
        return std::nullopt;
    }
    std::string_view rest = url.substr(kScheme.size());
    const size_t slash = rest.find('/');
    // Without a slash `slash` is npos, so the whole rest becomes the authority.
    std::string_view authority = rest.substr(0, slash);
    SHttpUrl out;
    out.Path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    const size_t colon = authority.find(':');
    out.Host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // Comparing `end` refuses trailing characters such as "80a". `value` is wider than the
        // port field, so 70000 is refused here and not wrapped to 4464 by the cast below.
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
            error = "collector URL '" + std::string(url) + "' has a bad port";
            return std::nullopt;
        }
        out.Port = static_cast<uint16_t>(value);
    }
    in_addr probe{};
    // Only the check counts; `probe` is discarded and StartPost converts the host again.
    if (out.Host != "localhost" && inet_pton(AF_INET, out.Host.c_str(), &probe) != 1) {
        error = "collector URL '" + std::string(url) + "' needs an IPv4 address or localhost as its host";
        return std::nullopt;
    }
    return out;
}

HttpClient::~HttpClient() { CloseSocket(); }

// Can be called repeatedly: -1 marks no socket, so a descriptor number is not closed twice after
// the system has reused it.
void HttpClient::CloseSocket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void HttpClient::Cancel() {
    CloseSocket();
    state_ = EState::Idle;
}

// Returns the new state so that a step can end with `return Fail(...)`.
HttpClient::EState HttpClient::Fail(std::string reason) {
    CloseSocket();
    error_ = std::move(reason);
    state_ = EState::Failed;
    return state_;
}

// Builds the whole request in `out_` before connecting, so later steps need neither `url` nor
// `body`.
HttpClient::EState HttpClient::StartPost(const SHttpUrl& url, std::string_view content_type, std::string_view body,
                                         double now_sec, double timeout_sec) {
    CloseSocket();
    status_ = 0;
    error_.clear();
    in_.clear();
    // A leftover offset would make Step skip the start of the new request.
    sent_ = 0;
    deadline_ = now_sec + timeout_sec;

    addr_ = sockaddr_in{};
    addr_.sin_family = AF_INET;
    addr_.sin_port = htons(url.Port);
    // inet_pton accepts only numeric addresses, so the one permitted name is mapped by hand.
    const char* host = url.Host == "localhost" ? "127.0.0.1" : url.Host.c_str();
    if (inet_pton(AF_INET, host, &addr_.sin_addr) != 1) return Fail("bad host '" + url.Host + "'");

    out_.clear();
    out_ += "POST ";
    out_ += url.Path;
    out_ += " HTTP/1.1\r\nHost: ";
    out_ += url.Host;
    out_ += ':';
    out_ += std::to_string(url.Port);
    out_ += "\r\nContent-Type: ";
    out_.append(content_type);
    out_ += "\r\nContent-Length: ";
    out_ += std::to_string(body.size());
    out_ += "\r\nConnection: close\r\n\r\n";
    out_.append(body);

    // SOCK_NONBLOCK makes connect, send and recv return at once where they would otherwise wait.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Fail(ErrnoText("socket", errno));
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_) == 0) {
        state_ = EState::Sending;
    } else if (errno == EINPROGRESS) {
        state_ = EState::Connecting;
    } else {
        return Fail(ErrnoText("connect", errno));
    }
    return Step(now_sec);
}

// Falls through from connecting to sending to receiving within one call, returning early where the
// socket would block; `state_`, `sent_` and `in_` carry the progress to the next call. The
// deadline is noticed only when this is called: started at 100 with a timeout of 10, a step at 110
// still proceeds and one at 110.1 fails.
HttpClient::EState HttpClient::Step(double now_sec) {
    if (state_ == EState::Idle || state_ == EState::Done || state_ == EState::Failed) return state_;
    if (now_sec > deadline_) return Fail("no response in time");

    if (state_ == EState::Connecting) {
        pollfd p{fd_, POLLOUT, 0};
        // A timeout of 0 only asks; a result of 0 means the connection is still being made.
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno != EINTR) return Fail(ErrnoText("poll", errno));
        if (ready <= 0) return state_;
        int err = 0;
        socklen_t len = sizeof err;
        // The socket also reports ready when connecting failed, so SO_ERROR has to tell the two
        // outcomes apart.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail(ErrnoText("connect", errno));
        if (err != 0) return Fail(ErrnoText("connect", err));
        state_ = EState::Sending;
    }

    if (state_ == EState::Sending) {
        while (sent_ < out_.size()) {
            // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise
            // SIGPIPE would end the process by default. One call may take only part: after 3000 of
            // 5000 bytes, the next starts at offset 3000.
            const ssize_t n = ::send(fd_, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL);
            if (n > 0) {
                sent_ += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return state_;
            } else {
                return Fail(ErrnoText("send", errno));
            }
        }
        state_ = EState::Receiving;
    }

    // Receiving
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            in_.append(buffer, static_cast<size_t>(n));
            if (TryFinish(false) == EState::Done) return state_;
            if (in_.size() > kMaxResponseHead) return Fail("response head too large");
        } else if (n == 0) {
            // The peer has closed, so no more can come and whatever has arrived is judged now.
            return TryFinish(true);
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return state_;
        } else {
            return Fail(ErrnoText("recv", errno));
        }
    }
}

HttpClient::EState HttpClient::TryFinish(bool at_end_of_stream) {
    // Searches all bytes so far, so a blank line split across two reads is still found.
    const bool head_complete = in_.find("\r\n\r\n") != std::string::npos;
    if (!head_complete && !at_end_of_stream) return state_;
    // "HTTP/1.1 200 OK": the three digits after the first space.
    const size_t line_end = in_.find("\r\n");
    const std::string_view line(in_.data(), line_end == std::string::npos ? in_.size() : line_end);
    const size_t space = line.find(' ');
    int code = 0;
    // In "HTTP/1.1 200 OK" the space is at 8 and the digits at 9 to 11, so the line needs at least
    // 12 characters; the length test keeps the parse inside it.
    if (line.substr(0, 5) == "HTTP/" && space != std::string_view::npos && line.size() >= space + 4) {
        auto [end, ec] = std::from_chars(line.data() + space + 1, line.data() + space + 4, code);
        // Fewer than three digits, as in "20x", stops the parse early and counts as no code.
        if (ec != std::errc() || end != line.data() + space + 4) code = 0;
    }
    // A code left at 0 ends here too. Within the range even 500 leads to Done, which means
    // answered, not accepted; StatusCode tells which.
    if (code < 100 || code > 599) {
        return Fail(at_end_of_stream && in_.empty() ? "connection closed without a response"
                                                    : "malformed response status line");
    }
    status_ = code;
    CloseSocket();
    state_ = EState::Done;
    return state_;
}
