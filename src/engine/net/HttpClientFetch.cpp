// HttpClient in a browser: each POST is one call of the page's fetch() (keepalive for bodies
// up to 64 KiB, so that an upload started as the page hides outlives the page), whose answer
// arrives in the browser's event loop between frames. The same
// answers as the libcurl client: status, Retry-After, the first bytes of the body, failures
// without an answer. What the browser decides instead: redirects (it follows them itself),
// connections and their reuse, certificates (its own store), proxies.
#include <emscripten.h>

#include <algorithm>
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
};

namespace {

// The clients alive, so that an answer for a client gone (or a request released) is dropped.
std::vector<HttpClient::Impl*> g_clients;

}  // namespace

// Starts fetch(); the answer comes back through saw_http_answer. Released requests are forgotten
// on this side only (a keepalive request cannot be taken back once the page may be gone).
EM_JS(void, saw_http_post,
      (void* client, double id, const char* url, const char* content_type, int gzip, const char* body, int length,
       int timeout_ms, int keep_bytes),
      {
          const data = HEAPU8.slice(body, body + length);
          const headers = {'Content-Type' : UTF8ToString(content_type)};
          if (gzip) headers['Content-Encoding'] = 'gzip';
          const abort = new AbortController();
          const timer = timeout_ms > 0 ? setTimeout(
                                             function() { abort.abort(); }, timeout_ms)
                                       : 0;
          const answer = function(status, failure, retryAfter, text, error) {
              if (timer) clearTimeout(timer);
              ccall('saw_http_answer', null, [ 'number', 'number', 'number', 'number', 'string', 'string', 'string' ],
                    [ client, id, status, failure, retryAfter, text.substring(0, keep_bytes), error ]);
          };
          fetch(UTF8ToString(url), {
              method : 'POST',
              body : data,
              headers : headers,
              keepalive : length <= 65536,
              signal : abort.signal,
              credentials : 'omit'
          })
              .then(function(r) {
                  const retryAfter = r.headers.get('Retry-After') || "";
                  return r.text().then(function(text) { answer(r.status, 0, retryAfter, text, ""); });
              })
              .catch(function(e) { answer(0, abort.signal.aborted ? 1 : 2, "", "", String(e && e.message || e)); });
      });

extern "C" EMSCRIPTEN_KEEPALIVE void saw_http_answer(void* client_ptr, double id, int status, int failure,
                                                     const char* retry_after, const char* body, const char* error) {
    auto* client = static_cast<HttpClient::Impl*>(client_ptr);
    if (std::find(g_clients.begin(), g_clients.end(), client) == g_clients.end()) return;
    HttpClient::Impl::Transfer* t = client->Find(HttpRequestId{static_cast<uint64_t>(id)});
    if (!t || !t->running) return;
    HttpResponse& r = t->response;
    r.final_url = t->url;
    r.status = status;
    if (status != 0) {
        r.failure = HttpFailure::None;
        r.retry_after = retry_after;
        r.body = body;
    } else {
        // the browser says little of a request that got no answer: refused, unreachable,
        // blocked, or our own time-out
        r.failure = failure == 1 ? HttpFailure::Timeout : HttpFailure::Connect;
        r.error = std::string("the browser's request failed: ") + error;
    }
    t->running = false;
}

Result<std::unique_ptr<HttpClient>> HttpClient::Create(HttpClientConfig config) {
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);  // a CA file has no meaning here: the browser's store decides
    g_clients.push_back(impl.get());
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpClient::~HttpClient() {
    g_clients.erase(std::remove(g_clients.begin(), g_clients.end(), impl_.get()), g_clients.end());
}

Result<HttpRequestId> HttpClient::Post(const HttpPost& post) {
    Impl& m = *impl_;
    if (Result<HttpUrl> url = ParseHttpUrl(post.url); !url)
        return Result<HttpRequestId>::Error("HTTP: " + url.Message());
    auto t = std::make_unique<Impl::Transfer>();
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

    t->running = true;
    t->id = HttpRequestId{m.next_id++};
    const HttpRequestId id = t->id;
    Impl::Transfer* raw = t.get();
    m.transfers.push_back(std::move(t));
    const int timeout_ms =
        m.config.total_timeout_sec > 0 ? static_cast<int>(std::min(m.config.total_timeout_sec, 3600.0) * 1000) : 0;
    // (the page copies the URL, the headers and the body before this returns)
    saw_http_post(&m, static_cast<double>(id.value), raw->url.c_str(), raw->content_type.c_str(), post.gzip ? 1 : 0,
                  raw->body.data(), static_cast<int>(raw->body.size()), timeout_ms,
                  static_cast<int>(std::min<size_t>(m.config.max_kept_body_bytes, 1 << 20)));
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
    m.transfers.erase(
        std::remove_if(m.transfers.begin(), m.transfers.end(), [id](const auto& t) { return t->id == id; }),
        m.transfers.end());
}

int64_t HttpClient::ConnectionsOpened() const { return impl_->requests_sent; }

bool HttpClient::LookupsRunInTheBackground() { return true; }

}  // namespace engine
