// TestCollector: an HTTP / HTTPS server on the loopback interface for tests and benchmarks. It
// listens on an ephemeral port (127.0.0.1 or ::1), serves each connection in a thread of its own
// (keep-alive, one request after another), and answers each request as its responder says:
// any status, extra headers, interim 1xx answers first, a stall, a closed connection, or an
// answer dripped over a slow link.
// Gzip request bodies are unpacked. Also: a self-signed certificate made with the openssl program.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

/// One request as the collector saw it.
struct CollectedRequest {
    std::string method;
    std::string path;
    /// header lines as sent, "Name: value", in order
    std::vector<std::string> headers;
    /// the body as sent (compressed if it was)
    std::string raw_body;
    /// the body unpacked when it came with Content-Encoding: gzip, else raw_body
    std::string body;
    bool gzipped = false;
    /// 0-based index of the connection it came on
    int connection = 0;
    /// the status code sent back; 0 = none (closed or stalled)
    int status = 0;

    /// the value of header `name` (any case), empty when absent
    std::string Header(const std::string& name) const {
        for (const std::string& line : headers) {
            const size_t colon = line.find(':');
            if (colon != name.size()) continue;
            bool same = true;
            for (size_t i = 0; i < colon && same; ++i) same = std::tolower(line[i]) == std::tolower(name[i]);
            if (!same) continue;
            size_t start = colon + 1;
            while (start < line.size() && line[start] == ' ') ++start;
            return line.substr(start);
        }
        return {};
    }
};

/// How to answer one request.
struct CollectorAnswer {
    int status = 200;
    /// extra header lines, e.g. "Retry-After: 3", "Location: /other"
    std::vector<std::string> headers;
    /// interim answers sent first, e.g. {100, 103}
    std::vector<int> interim;
    std::string body;
    /// close the connection without answering (a lost answer)
    bool close = false;
    /// never answer; hold the connection open until the client gives up
    bool stall = false;
    /// a slow link: the answer goes `drip_bytes` at a time, `drip_pause_sec` apart (0 = at once);
    /// with `drip_body_only` the head goes at once and only the body drips
    size_t drip_bytes = 0;
    double drip_pause_sec = 0.0;
    bool drip_body_only = false;

    static CollectorAnswer Code(int status, std::vector<std::string> headers = {}) {
        CollectorAnswer a;
        a.status = status;
        a.headers = std::move(headers);
        return a;
    }
    static CollectorAnswer Stall() {
        CollectorAnswer a;
        a.status = 0;
        a.stall = true;
        return a;
    }
    static CollectorAnswer Close() {
        CollectorAnswer a;
        a.status = 0;
        a.close = true;
        return a;
    }
};

struct CollectorOptions {
    /// serve TLS with this certificate and key (PEM files); empty = plain HTTP
    std::string cert_file;
    std::string key_file;
    /// listen on ::1 instead of 127.0.0.1
    bool ipv6 = false;
    /// the server stops by itself after this much wall time, so a forgotten one cannot hang
    double max_lifetime_sec = 120.0;
};

/// Makes a self-signed certificate for 127.0.0.1, ::1 and localhost with the openssl program
/// (valid one day). False when openssl is missing or fails.
inline bool MakeTestCertificate(const std::string& cert_file, const std::string& key_file) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost "
        "-keyout '" +
        key_file + "' -out '" + cert_file + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

/// Unpacks a gzip stream; empty on error.
inline std::string Gunzip(const std::string& data) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return {};
    std::string out;
    char buffer[16384];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        result = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    inflateEnd(&zs);
    return result == Z_STREAM_END ? out : std::string();
}

class TestCollector {
public:
    /// Picks the answer to the request with this 0-based index.
    using Responder = std::function<CollectorAnswer(const CollectedRequest& request, int index)>;

    explicit TestCollector(Responder responder, CollectorOptions options = {})
        : responder_(std::move(responder)),
          options_(std::move(options)),
          deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(options_.max_lifetime_sec))) {
        if (!options_.cert_file.empty()) {
            tls_ = SSL_CTX_new(TLS_server_method());
            if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, options_.cert_file.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(tls_, options_.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
                return;
        }
        listen_fd_ = ::socket(options_.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd_ < 0) return;
        const int yes = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        bool bound = false;
        if (options_.ipv6) {
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_addr = in6addr_loopback;
            socklen_t len = sizeof addr;
            bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
            port_ = ntohs(addr.sin6_port);
        } else {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
            port_ = ntohs(addr.sin_port);
        }
        if (!bound || ::listen(listen_fd_, 16) != 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
            return;
        }
        accept_thread_ = std::thread([this] { AcceptLoop(); });
    }

    ~TestCollector() {
        stop_ = true;
        if (accept_thread_.joinable()) accept_thread_.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads.swap(connection_threads_);
        }
        for (std::thread& t : threads) t.join();
        if (listen_fd_ >= 0) ::close(listen_fd_);
        if (tls_) SSL_CTX_free(tls_);
    }
    TestCollector(const TestCollector&) = delete;
    TestCollector& operator=(const TestCollector&) = delete;

    bool IsListening() const { return listen_fd_ >= 0; }
    uint16_t Port() const { return port_; }
    /// e.g. "http://127.0.0.1:41234/events", "https://[::1]:41234/events"
    std::string Url(const std::string& path = "/events") const {
        const std::string host = options_.ipv6 ? "[::1]" : "127.0.0.1";
        return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + path;
    }

    std::vector<CollectedRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int RequestCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(requests_.size());
    }
    /// connections accepted so far (TLS handshakes that failed included)
    int ConnectionCount() const { return connections_; }
    /// Stops answering: every later request stalls (a collector that hangs mid-run).
    void StallFromNowOn() { stall_all_ = true; }

private:
    using Clock = std::chrono::steady_clock;

    bool Running() const { return !stop_ && Clock::now() < deadline_; }

    void AcceptLoop() {
        while (Running()) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int index = connections_++;
            std::lock_guard<std::mutex> lock(mutex_);
            connection_threads_.emplace_back([this, fd, index] { Serve(fd, index); });
        }
    }

    /// A plain or TLS stream over one accepted socket.
    struct Stream {
        int fd = -1;
        SSL* ssl = nullptr;
        /// bytes read, or 0 at end of stream / error; waits at most 20 ms (-1 = nothing yet)
        int Read(char* buffer, int size) {
            if (!ssl || SSL_pending(ssl) == 0) {
                pollfd p{fd, POLLIN, 0};
                const int ready = ::poll(&p, 1, 20);
                if (ready == 0) return -1;
                if (ready < 0) return 0;
            }
            if (ssl) {
                const int n = SSL_read(ssl, buffer, size);
                if (n > 0) return n;
                const int err = SSL_get_error(ssl, n);
                return err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE ? -1 : 0;
            }
            const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), 0);
            return n > 0 ? static_cast<int>(n) : 0;
        }
        void Write(const std::string& data) {
            if (ssl) SSL_write(ssl, data.data(), static_cast<int>(data.size()));
            else ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        }
    };

    void Serve(int fd, int connection) {
        Stream stream;
        stream.fd = fd;
        if (tls_) {
            timeval tv{2, 0};  // a client that never finishes its handshake cannot hold us
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            stream.ssl = SSL_new(tls_);
            SSL_set_fd(stream.ssl, fd);
            if (SSL_accept(stream.ssl) != 1) {
                SSL_free(stream.ssl);
                ::close(fd);
                return;
            }
        }
        std::string in;
        while (Running()) {
            CollectedRequest request;
            if (!ReadRequest(stream, in, request)) break;
            request.connection = connection;
            int index;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                index = next_index_++;
            }
            CollectorAnswer answer = stall_all_ ? CollectorAnswer::Stall() : responder_(request, index);
            request.status = answer.close || answer.stall ? 0 : answer.status;
            {
                // recorded before the answer, so a client that saw the answer finds its request here
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            if (answer.close) break;
            if (answer.stall) {
                char sink[4096];
                while (Running() && stream.Read(sink, sizeof sink) != 0) {
                }
                break;
            }
            std::string reply;
            for (int code : answer.interim) reply += "HTTP/1.1 " + std::to_string(code) + " Interim\r\n\r\n";
            reply += "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\n";
            for (const std::string& h : answer.headers) reply += h + "\r\n";
            reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
            if (answer.drip_bytes == 0) {
                stream.Write(reply + answer.body);
                continue;
            }
            size_t at = 0;
            if (answer.drip_body_only) {
                stream.Write(reply);
                reply.clear();
            }
            reply += answer.body;
            while (at < reply.size() && Running()) {
                std::this_thread::sleep_for(std::chrono::duration<double>(answer.drip_pause_sec));
                stream.Write(reply.substr(at, answer.drip_bytes));
                at += answer.drip_bytes;
            }
        }
        if (stream.ssl) {
            SSL_shutdown(stream.ssl);
            SSL_free(stream.ssl);
        }
        ::close(fd);
    }

    /// Reads one request (head, then Content-Length bytes); false at end of stream or stop.
    bool ReadRequest(Stream& stream, std::string& in, CollectedRequest& out) {
        char buffer[65536];
        for (;;) {
            const size_t head_end = in.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                ParseHead(in.substr(0, head_end), out);
                const size_t length = std::strtoul(out.Header("Content-Length").c_str(), nullptr, 10);
                if (in.size() >= head_end + 4 + length) {
                    out.raw_body = in.substr(head_end + 4, length);
                    in.erase(0, head_end + 4 + length);
                    out.gzipped = out.Header("Content-Encoding") == "gzip";
                    out.body = out.gzipped ? Gunzip(out.raw_body) : out.raw_body;
                    return true;
                }
            }
            if (!Running()) return false;
            const int n = stream.Read(buffer, sizeof buffer);
            if (n == 0) return false;
            if (n > 0) in.append(buffer, static_cast<size_t>(n));
        }
    }

    static void ParseHead(const std::string& head, CollectedRequest& out) {
        out.headers.clear();
        size_t start = 0;
        bool first = true;
        while (start <= head.size()) {
            size_t end = head.find("\r\n", start);
            if (end == std::string::npos) end = head.size();
            const std::string line = head.substr(start, end - start);
            if (first) {
                const size_t sp1 = line.find(' ');
                const size_t sp2 = line.find(' ', sp1 + 1);
                out.method = line.substr(0, sp1);
                out.path = sp1 == std::string::npos ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
                first = false;
            } else if (!line.empty()) {
                out.headers.push_back(line);
            }
            start = end + 2;
        }
    }

    Responder responder_;
    CollectorOptions options_;
    Clock::time_point deadline_;
    SSL_CTX* tls_ = nullptr;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stall_all_{false};
    std::atomic<int> connections_{0};
    std::thread accept_thread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connection_threads_;
    std::vector<CollectedRequest> requests_;
    int next_index_ = 0;
};

}  // namespace test
