// HttpClient: the libcurl multi handle, the pool of easy handles, the per-request options, the
// 307 / 308 follow-up.
#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#if defined(__linux__)
#include <linux/tcp.h>  // the kernel's tcp_info, with the byte counts the C library's lacks
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "engine/net/HttpText.h"

namespace engine {

namespace {

/// Once per process; thread-safe in the libcurl Debian builds (its "threadsafe" feature).
bool GlobalInit() {
    // The function-local static makes libcurl's setup run on the first call only, and later calls
    // return the remembered result, so a failed setup stays failed for the life of the process.
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code == CURLE_OK;
}

// Rounds to the nearest millisecond, so 0.25 gives 250; zero and negative values give 0. libcurl
// reads 0 as "no limit" for the total time-out but as its own long default for the connect
// time-out, which is why Configure raises the latter to at least 1.
long Millis(double seconds) { return seconds <= 0 ? 0L : static_cast<long>(std::llround(seconds * 1000.0)); }

// Sorts libcurl's codes into the few kinds a caller can act on. An abort by the progress callback
// lands in Other here, so OnDone has to recognise an idle time-out itself.
HttpFailure FailureOf(CURLcode code) {
    switch (code) {
        case CURLE_OK: return HttpFailure::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailure::Resolve;
        case CURLE_COULDNT_CONNECT: return HttpFailure::Connect;
        case CURLE_OPERATION_TIMEDOUT: return HttpFailure::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return HttpFailure::Tls;
        default: return HttpFailure::Other;
    }
}

}  // namespace

// Holds everything libcurl points into. A transfer moves from `spare` to `transfers` in Post and
// back in Release, and its address is handed to libcurl as callback data, so it lives behind a
// unique_ptr and is not moved while in use.
struct HttpClient::Impl {
    struct Transfer {
        HttpRequestId id;
        CURL* easy = nullptr;
        // True exactly while the easy handle is in the multi handle: Start sets it, OnDone and
        // Release clear it. The destructor relies on it to know which handles to take out.
        bool running = false;
        /// the body as sent (compressed when asked); owned here because libcurl reads it in place
        std::string body;
        // The URL of the current attempt; OnDone overwrites it when it follows a redirect, and it
        // becomes the answer's final_url.
        std::string url;
        curl_slist* headers = nullptr;
        HttpResponse response;
        char error[CURL_ERROR_SIZE] = {};
        // the idle check: bytes moved so far (both ways) and when that last changed
        curl_off_t moved = -1;
        /// bytes of answer heads (interim ones too): libcurl's progress counts bodies only
        curl_off_t head_bytes = 0;
        std::chrono::steady_clock::time_point moved_at;
        double idle_limit_sec = 0.0;
        bool idle_expired = false;
        /// bytes of the answer's body kept
        size_t body_limit = 0;
    };

    HttpClientConfig config;
    CURLM* multi = nullptr;
    /// live transfers (running or finished and not released); pointers stay put for libcurl
    std::vector<std::unique_ptr<Transfer>> transfers;
    /// released transfers, kept with their easy handle and buffers for the next request
    std::vector<std::unique_ptr<Transfer>> spare;
    // Starts at 1 because 0 is the invalid id, so a default HttpRequestId matches no live
    // transfer.
    uint64_t next_id = 1;
    int64_t connections_opened = 0;

    // libcurl wants easy handles taken out of the multi handle before they are cleaned up, and the
    // multi handle closed last. The header list is freed after its easy handle, which refers to it
    // without copying. Null handles are skipped, so a partly built Impl can be destroyed too.
    ~Impl() {
        for (auto* list : {&transfers, &spare}) {
            for (auto& t : *list) {
                if (t->running) curl_multi_remove_handle(multi, t->easy);
                if (t->easy) curl_easy_cleanup(t->easy);
                curl_slist_free_all(t->headers);
            }
        }
        if (multi) curl_multi_cleanup(multi);
    }

    Transfer* Find(HttpRequestId id) const {
        for (const auto& t : transfers)
            if (t->id == id) return t.get();
        return nullptr;
    }

    // Keeps the first `body_limit` bytes and drops the rest, yet reports all of them as taken: any
    // other count would make libcurl fail the transfer with a write error. With a limit of 1024
    // and 1000 bytes held, a block of 100 adds 24 and returns 100.
    static size_t KeepBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        const size_t limit = t->body_limit;
        const size_t room = t->response.body.size() < limit ? limit - t->response.body.size() : 0;
        t->response.body.append(data, std::min(n, room));
        return n;
    }

    static size_t CountHead(char*, size_t size, size_t count, void* user) {
        static_cast<Transfer*>(user)->head_bytes += static_cast<curl_off_t>(size * count);
        return size * count;
    }

    /// Bytes the connection has received, as the kernel counts them: a head line that arrives a
    /// few bytes at a time reaches libcurl's callbacks only once it is whole. 0 where unknown.
    static curl_off_t SocketBytesReceived(CURL* easy) {
#if defined(__linux__) && defined(TCP_INFO)
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return 0;
        tcp_info info{};
        socklen_t size = sizeof info;
        // The kernel writes back how many bytes it filled in. An older one may know a shorter
        // tcp_info, so the field is used only if the returned size reaches past its end.
        if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
            size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
            return 0;
        return static_cast<curl_off_t>(info.tcpi_bytes_received);
#else
        (void)easy;
        return 0;
#endif
    }

    /// libcurl's progress callback, called on every step of a running transfer: aborts one that
    /// moved no byte for the idle time-out. Every byte counts, heads included, or a slow head
    /// would be cut though it keeps coming. (libcurl's own low-speed check averages over several
    /// seconds, so it would let a stalled peer hold a request for 5 s more than asked.)
    static int OnProgress(void* user, curl_off_t, curl_off_t down_now, curl_off_t, curl_off_t up_now) {
        auto* t = static_cast<Transfer*>(user);
        const auto now = std::chrono::steady_clock::now();
        // The sum counts some bytes twice, since the socket's count covers heads and bodies as
        // well. That does no harm, because only a change of the sum matters, not its size.
        const curl_off_t moved = down_now + up_now + t->head_bytes + SocketBytesReceived(t->easy);
        if (moved != t->moved) {
            t->moved = moved;
            t->moved_at = now;
            return 0;
        }
        if (std::chrono::duration<double>(now - t->moved_at).count() < t->idle_limit_sec) return 0;
        // Marks the abort as this check's own; returning non-zero makes libcurl end the transfer
        // with CURLE_ABORTED_BY_CALLBACK, and OnDone reports a time-out only when it finds both.
        t->idle_expired = true;
        return 1;
    }

    /// Sets every option of one attempt on `t->easy`, the URL being `t->url`.
    Status Configure(Transfer& t, std::string_view content_type, bool gzip) {
        CURL* e = t.easy;
        // The reset also drops the callbacks and the private pointer left from the handle's
        // previous request, so each option needed has to be set again below.
        curl_easy_reset(e);  // keeps the handle's connection and TLS session caches
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
        const std::string type = "Content-Type: " + std::string(content_type);
        t.headers = curl_slist_append(t.headers, type.c_str());
        if (gzip) t.headers = curl_slist_append(t.headers, "Content-Encoding: gzip");
        // No "Expect: 100-continue" wait: the body goes at once; an interim answer a server
        // sends anyway is still skipped.
        t.headers = curl_slist_append(t.headers, "Expect:");
        if (!t.headers) return Status::Error("HTTP: out of memory for the request headers");

        bool ok = true;
        // The option call is evaluated as the argument, so every option is tried even after one
        // fails, and `ok` stays false from the first failure on. The body, the header list and the
        // error buffer are passed by pointer and not copied: they must stay unchanged until the
        // transfer ends.
        const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()));
        set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(e, CURLOPT_POST, 1L));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data()));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size())));
        set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
        set(curl_easy_setopt(e, CURLOPT_USERAGENT, config.user_agent.c_str()));
        set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
        set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, Millis(config.connect_timeout_sec))));
        set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
        set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress));
        set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t));
        set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(config.total_timeout_sec)));
        set(curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L));
        set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, config.verify_tls ? 1L : 0L));
        set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, config.verify_tls ? 2L : 0L));
        if (!config.ca_file.empty()) set(curl_easy_setopt(e, CURLOPT_CAINFO, config.ca_file.c_str()));
        set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::KeepBody));
        set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
        set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::CountHead));
        set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
        set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error));
        set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
        if (!ok) return Status::Error("HTTP: libcurl refused an option for " + t.url);
        t.error[0] = '\0';
        // No real sum is negative, so the first progress call always sees a change and starts the
        // idle clock from there.
        t.moved = -1;
        t.head_bytes = 0;
        t.moved_at = std::chrono::steady_clock::now();
        t.idle_limit_sec = config.idle_timeout_sec;
        t.idle_expired = false;
        t.response.body.clear();
        t.body_limit = config.max_kept_body_bytes;
        // Room for the whole kept part up front, so KeepBody does not have to grow the string
        // inside a libcurl callback.
        t.response.body.reserve(t.body_limit);
        return Status::Ok();
    }

    Status Start(Transfer& t) {
        if (curl_multi_add_handle(multi, t.easy) != CURLM_OK)
            return Status::Error("HTTP: libcurl could not start the request to " + t.url);
        t.running = true;
        return Status::Ok();
    }

    /// One finished attempt: follows a 307 / 308, or records the answer.
    void OnDone(Transfer& t, CURLcode code) {
        // The handle must leave the multi handle before it can be added again for a redirect or
        // reused by a later Post.
        curl_multi_remove_handle(multi, t.easy);
        t.running = false;
        long connects = 0;
        // Counts the connections this attempt had to open, 0 when it reused one. It is added
        // before the result is looked at, so failed attempts and redirects count too.
        if (curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK) connections_opened += connects;
        HttpResponse& r = t.response;
        r.failure = FailureOf(code);
        if (code == CURLE_ABORTED_BY_CALLBACK && t.idle_expired) {
            char text[96];
            std::snprintf(text, sizeof text, "idle time-out: no byte moved for %.1f s", config.idle_timeout_sec);
            r.status = 0;
            r.failure = HttpFailure::Timeout;
            r.error = text;
            return;
        }
        if (code != CURLE_OK) {
            r.status = 0;
            r.error = curl_easy_strerror(code);
            // The error buffer often says more than the generic text of the code, but libcurl may
            // leave it empty.
            if (t.error[0] != '\0') r.error += std::string(" (") + t.error + ")";
            return;
        }
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = static_cast<int>(status);
        r.final_url = t.url;
        r.retry_after.clear();
        // The header belongs to libcurl and lasts only as long as the handle's current transfer,
        // so its value is copied out. The request index -1 asks for the last answer's headers.
        curl_header* header = nullptr;
        if (curl_easy_header(t.easy, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header)
            r.retry_after = header->value;

        // Once the limit is reached, the redirect answer itself becomes the result: with a limit
        // of 5, a sixth 307 is reported as status 307 with `redirects` at 5 and no error text.
        if ((status == 307 || status == 308) && r.redirects < config.max_redirects) {
            char* location = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
            if (!location) {
                r.error = "a " + std::to_string(status) + " answer without a Location";
                return;
            }
            // Copied because the string belongs to the easy handle, which is about to be given a
            // new URL.
            const std::string target = location;
            // A redirect target has to pass the same URL check as the one given to Post. If it is
            // refused, the request finishes with the 307 or 308 status and an error text, while
            // `failure` stays None.
            if (Result<HttpUrl> checked = ParseHttpUrl(target); !checked) {
                r.error = "a " + std::to_string(status) + " answer to a refused " + checked.Message();
                return;
            }
            // Same method and body, new URL: the content type and encoding headers stay.
            ++r.redirects;
            t.url = target;
            // What was kept of the redirect answer's body is discarded, so the caller sees the
            // final answer's body only.
            r.body.clear();
            if (curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str()) != CURLE_OK || !Start(t)) {
                r.status = 0;
                r.failure = HttpFailure::Other;
                r.error = "HTTP: could not follow the redirect to " + t.url;
            }
        }
    }
};

Result<std::unique_ptr<HttpClient>> HttpClient::Create(HttpClientConfig config) {
    if (!GlobalInit()) return Result<std::unique_ptr<HttpClient>>::Error("HTTP: libcurl could not be initialised");
    if (!config.ca_file.empty()) {
        // Opened only to find out now, rather than at the first HTTPS request, that the file
        // cannot be read; its contents are not looked at here.
        std::FILE* f = std::fopen(config.ca_file.c_str(), "rb");
        if (!f)
            return Result<std::unique_ptr<HttpClient>>::Error("HTTP: cannot read the CA file '" + config.ca_file + "'");
        std::fclose(f);
    }
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);
    impl->multi = curl_multi_init();
    if (!impl->multi) return Result<std::unique_ptr<HttpClient>>::Error("HTTP: libcurl could not make a multi handle");
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
HttpClient::~HttpClient() = default;

// Checks the URL before taking a handle, then fills the transfer, configures it and starts it. A
// failure after a handle was obtained puts the transfer back in `spare`, and an id is used up only
// once the request has started.
Result<HttpRequestId> HttpClient::Post(const HttpPost& post) {
    Impl& m = *impl_;
    if (Result<HttpUrl> url = ParseHttpUrl(post.url); !url)
        return Result<HttpRequestId>::Error("HTTP: " + url.Message());

    std::unique_ptr<Impl::Transfer> t;
    if (!m.spare.empty()) {
        t = std::move(m.spare.back());
        m.spare.pop_back();
    } else {
        t = std::make_unique<Impl::Transfer>();
        t->easy = curl_easy_init();
        if (!t->easy) return Result<HttpRequestId>::Error("HTTP: libcurl could not make an easy handle");
    }
    // The URL and body must be in place before Configure, which gives libcurl pointers into the
    // body.
    t->url.assign(post.url);
    if (post.gzip) {
        Result<std::string> packed = GzipCompress(post.body);
        if (!packed) {
            m.spare.push_back(std::move(t));
            return Result<HttpRequestId>::Error(packed.AsStatus());
        }
        t->body = std::move(packed).Value();
    } else {
        t->body.assign(post.body);
    }
    // A reused transfer still holds its last answer.
    t->response = HttpResponse{};
    t->response.gzipped = post.gzip;
    t->response.sent_bytes = t->body.size();
    if (Status s = m.Configure(*t, post.content_type, post.gzip); !s) {
        m.spare.push_back(std::move(t));
        return Result<HttpRequestId>::Error(s);
    }
    if (Status s = m.Start(*t); !s) {
        m.spare.push_back(std::move(t));
        return Result<HttpRequestId>::Error(s);
    }
    t->id = HttpRequestId{m.next_id++};
    const HttpRequestId id = t->id;
    m.transfers.push_back(std::move(t));
    // The request may already be finished, for instance refused, when Post returns; the caller
    // learns that from Response, not from the returned Result.
    Step();
    return id;
}

// Lets libcurl move all transfers, then drains its queue of finished ones into OnDone, which
// either records the answer or starts the next attempt of a redirect.
void HttpClient::Step() {
    Impl& m = *impl_;
    int running = 0;
    curl_multi_perform(m.multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(m.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Impl::Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        // The result is passed by value because OnDone removes the handle, after which `msg` may
        // no longer be read.
        if (t) m.OnDone(*t, msg->data.result);
    }
    // A followed redirect starts a new attempt; give it its first step now.
    if (std::any_of(m.transfers.begin(), m.transfers.end(), [](const auto& t) { return t->running; }) && running == 0)
        curl_multi_perform(m.multi, &running);
}

// Takes at least one step even with a zero or negative wait, and returns after it if the id is
// unknown or finished.
void HttpClient::WaitFor(HttpRequestId id, double max_wait_sec) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, max_wait_sec));
    Step();
    while (IsRunning(id)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // Sleeps until a socket is ready, for 50 ms at most, so that libcurl's timers and the idle
        // check keep running. With 120 ms left and no traffic, the waits are about 50, 50 and 20
        // ms.
        curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(std::min<int64_t>(left.count(), 50)), nullptr);
        Step();
    }
}

bool HttpClient::IsRunning(HttpRequestId id) const {
    const Impl::Transfer* t = impl_->Find(id);
    return t && t->running;
}

// The pointer leads into the transfer itself and stays good while other requests come and go, but
// only until Release: the transfer is then pooled and its response overwritten by a later Post.
const HttpResponse* HttpClient::Response(HttpRequestId id) const {
    const Impl::Transfer* t = impl_->Find(id);
    return t && !t->running ? &t->response : nullptr;
}

// The transfer is pooled rather than destroyed, keeping its easy handle and buffers. A running one
// leaves the multi handle first, since a spare handle must be free to be configured again. An
// unknown id does nothing.
void HttpClient::Release(HttpRequestId id) {
    Impl& m = *impl_;
    for (size_t i = 0; i < m.transfers.size(); ++i) {
        if (m.transfers[i]->id != id) continue;
        std::unique_ptr<Impl::Transfer> t = std::move(m.transfers[i]);
        m.transfers.erase(m.transfers.begin() + static_cast<std::ptrdiff_t>(i));
        if (t->running) curl_multi_remove_handle(m.multi, t->easy);
        t->running = false;
        t->id = HttpRequestId{};
        m.spare.push_back(std::move(t));
        return;
    }
}

int64_t HttpClient::ConnectionsOpened() const { return impl_->connections_opened; }

// Asks the library loaded at run time, not the headers compiled against, as the two can differ.
bool HttpClient::LookupsRunInTheBackground() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_ASYNCHDNS) != 0;
}

}  // namespace engine
