// HttpClient in a browser: each POST is one emscripten_fetch (the page's XMLHttpRequest), whose
// answer arrives in the browser's event loop between frames; gzip of request bodies with zlib.
// The same answers as the libcurl client: status, Retry-After, the first bytes of the body,
// failures without an answer. What the browser decides instead: redirects (it follows them
// itself), connections and their reuse, certificates (its own store), proxies.
#include <emscripten/fetch.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/HttpClient.h"
#include "engine/net/HttpText.h"

namespace engine {

struct HttpClient::Impl {
    struct Transfer {
        HttpRequestId id;
        bool running = false;
        std::string url, body, content_type;
        HttpResponse response;
        emscripten_fetch_t* fetch = nullptr;
        Impl* owner = nullptr;
    };
    HttpClientConfig config;
    std::vector<std::unique_ptr<Transfer>> transfers;
    uint64_t next_id = 1;
    int64_t requests_sent = 0;

    Transfer* Find(HttpRequestId id) const {
        for (const auto& t : transfers)
            if (t->id == id) return t.get();
        return nullptr;
    }

    // The answer's Retry-After, from the raw header block ("Name: value\r\n" lines).
    static std::string RetryAfter(emscripten_fetch_t* fetch) {
        const size_t length = emscripten_fetch_get_response_headers_length(fetch);
        if (length == 0) return {};
        std::string raw(length + 1, '\0');
        emscripten_fetch_get_response_headers(fetch, raw.data(), raw.size());
        raw.resize(length);
        size_t at = 0;
        while (at < raw.size()) {
            size_t end = raw.find('\n', at);
            if (end == std::string::npos) end = raw.size();
            std::string line = raw.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name != "retry-after") continue;
            size_t v = colon + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            return line.substr(v);
        }
        return {};
    }

    static void Finish(emscripten_fetch_t* fetch, bool answered) {
        auto* t = static_cast<Transfer*>(fetch->userData);
        if (t && t->fetch == fetch) {
            HttpResponse& r = t->response;
            r.final_url = t->url;
            // An XMLHttpRequest that got no answer (refused, unreachable, blocked, timed out) ends
            // with status 0 and no more reason than that.
            if (answered || fetch->status != 0) {
                r.status = fetch->status;
                r.failure = HttpFailure::None;
                r.retry_after = RetryAfter(fetch);
                const size_t keep =
                    std::min<size_t>(static_cast<size_t>(fetch->numBytes), t->owner->config.max_kept_body_bytes);
                r.body.assign(fetch->data ? fetch->data : "", fetch->data ? keep : 0);
            } else {
                r.status = 0;
                const bool timed_out = fetch->readyState == 4 && t->owner->config.total_timeout_sec > 0;
                r.failure = timed_out ? HttpFailure::Timeout : HttpFailure::Connect;
                r.error = std::string("the browser's request failed") +
                          (fetch->statusText[0] ? std::string(" (") + fetch->statusText + ")" : std::string());
            }
            t->running = false;
            t->fetch = nullptr;
        }
        emscripten_fetch_close(fetch);
    }
    static void OnSuccess(emscripten_fetch_t* fetch) { Finish(fetch, true); }
    static void OnError(emscripten_fetch_t* fetch) { Finish(fetch, false); }
};

Result<std::unique_ptr<HttpClient>> HttpClient::Create(HttpClientConfig config) {
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);  // a CA file has no meaning here: the browser's store decides
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpClient::~HttpClient() {
    while (!impl_->transfers.empty()) Release(impl_->transfers.front()->id);
}

Result<HttpRequestId> HttpClient::Post(const HttpPost& post) {
    Impl& m = *impl_;
    if (Result<HttpUrl> url = ParseHttpUrl(post.url); !url)
        return Result<HttpRequestId>::Error("HTTP: " + url.Message());
    auto t = std::make_unique<Impl::Transfer>();
    t->owner = &m;
    t->url.assign(post.url);
    if (post.gzip) {
        Result<std::string> packed = GzipCompress(post.body);
        if (!packed) return Result<HttpRequestId>::Error(packed.AsStatus());
        t->body = std::move(packed).Value();
    } else {
        t->body.assign(post.body);
    }
    t->content_type.assign(post.content_type);
    t->response.gzipped = post.gzip;
    t->response.sent_bytes = t->body.size();

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestData = t->body.data();
    attr.requestDataSize = t->body.size();
    const char* headers[] = {"Content-Type", t->content_type.c_str(), post.gzip ? "Content-Encoding" : nullptr, "gzip",
                             nullptr};
    attr.requestHeaders = headers;
    attr.timeoutMSecs =
        m.config.total_timeout_sec > 0 ? static_cast<unsigned long>(m.config.total_timeout_sec * 1000) : 0;
    attr.onsuccess = Impl::OnSuccess;
    attr.onerror = Impl::OnError;
    attr.userData = t.get();
    t->running = true;
    t->id = HttpRequestId{m.next_id++};
    const HttpRequestId id = t->id;
    Impl::Transfer* raw = t.get();
    m.transfers.push_back(std::move(t));
    // (the browser copies the URL, the headers and the body before this returns)
    raw->fetch = emscripten_fetch(&attr, raw->url.c_str());
    if (!raw->fetch) {
        m.transfers.pop_back();
        return Result<HttpRequestId>::Error("HTTP: the browser refused the request");
    }
    ++m.requests_sent;
    return id;
}

// Answers arrive through the browser's event loop; nothing to move on here.
void HttpClient::Step() {}

// A page cannot wait: whatever has not been answered when it closes is sent again next time
// (the queue keeps it).
void HttpClient::WaitFor(HttpRequestId, double) {}

bool HttpClient::IsRunning(HttpRequestId id) const {
    const Impl::Transfer* t = impl_->Find(id);
    return t && t->running;
}

const HttpResponse* HttpClient::Response(HttpRequestId id) const {
    const Impl::Transfer* t = impl_->Find(id);
    return t && !t->running ? &t->response : nullptr;
}

void HttpClient::Release(HttpRequestId id) {
    Impl& m = *impl_;
    for (size_t i = 0; i < m.transfers.size(); ++i) {
        if (m.transfers[i]->id != id) continue;
        std::unique_ptr<Impl::Transfer> t = std::move(m.transfers[i]);
        m.transfers.erase(m.transfers.begin() + static_cast<std::ptrdiff_t>(i));
        if (t->fetch) {
            t->fetch->userData = nullptr;  // its callback, if it still comes, finds no transfer
            emscripten_fetch_close(t->fetch);
        }
        return;
    }
}

int64_t HttpClient::ConnectionsOpened() const { return impl_->requests_sent; }

bool HttpClient::LookupsRunInTheBackground() { return true; }

Result<std::string> GzipCompress(std::string_view data) {
    z_stream zs{};
    // 15 window bits + 16: a gzip header and trailer rather than zlib's
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return Result<std::string>::Error("gzip: zlib could not start");
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&zs, Z_FINISH);
    const size_t written = out.size() - zs.avail_out;
    deflateEnd(&zs);
    if (result != Z_STREAM_END) return Result<std::string>::Error("gzip: zlib could not compress the body");
    out.resize(written);
    return out;
}

}  // namespace engine
