// LocalCollector: an analytics collector for tests and benchmarks. It listens on 127.0.0.1 (an
// ephemeral port) in a thread of its own, reads each POST and answers with the status code its
// responder picks. Header-only so the benchmarks can use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace analyticstest {

/// One request as the collector saw it.
struct SCollectedRequest {
    std::string Body;
    /// the status code sent back; 0 = the connection was closed without an answer
    int Status = 0;
};

class LocalCollector {
public:
    /// Picks the answer to the request with this 0-based index: an HTTP status code, or 0 to
    /// close the connection without answering (a lost answer).
    using Responder = std::function<int(int request_index)>;

    /// The thread stops by itself after `max_lifetime_sec` of wall time, so a test that forgets
    /// it cannot hang.
    explicit LocalCollector(Responder responder, double max_lifetime_sec = 60.0)
        : responder_(std::move(responder)),
          deadline_(Clock::now() +
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(max_lifetime_sec))) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd_ < 0) return;
        const int yes = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LocalCollector() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_fd_ >= 0) ::close(listen_fd_);
    }
    LocalCollector(const LocalCollector&) = delete;
    LocalCollector& operator=(const LocalCollector&) = delete;

    bool IsListening() const { return listen_fd_ >= 0; }
    uint16_t Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/events"; }

    std::vector<SCollectedRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int RequestCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(requests_.size());
    }

private:
    using Clock = std::chrono::steady_clock;

    bool Running() const { return !stop_ && Clock::now() < deadline_; }

    void Serve() {
        while (Running()) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Handle(fd);
            ::close(fd);
        }
    }

    /// Reads until `\r\n\r\n` and Content-Length bytes of body, or until 5 s without data.
    bool ReadRequest(int fd, std::string& body) {
        std::string in;
        size_t head_end = std::string::npos;
        size_t content_length = 0;
        char buffer[65536];
        for (;;) {
            if (head_end != std::string::npos && in.size() >= head_end + 4 + content_length) {
                body = in.substr(head_end + 4, content_length);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (!Running() || ::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            in.append(buffer, static_cast<size_t>(n));
            if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = in.find("Content-Length: ");
                if (at != std::string::npos && at < head_end)
                    content_length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
            }
        }
    }

    void Handle(int fd) {
        std::string body;
        if (!ReadRequest(fd, body)) return;
        int index;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            index = static_cast<int>(requests_.size());
        }
        const int status = responder_(index);
        {
            // recorded before the answer, so a client that saw the answer finds its request here
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back({std::move(body), status});
        }
        if (status > 0) {
            const std::string reply =
                "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    Responder responder_;
    Clock::time_point deadline_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<SCollectedRequest> requests_;
};

}  // namespace analyticstest
