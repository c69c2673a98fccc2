// The collector's side of an upload: the URL the command line gives (checked before a request is
// ever made), a Retry-After header value, and the verdict of a status code. The input's first line
// is the URL, the second the header value, and the first two bytes after them a status code.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/net/HttpText.h"
#include "services/AnalyticsSdk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const size_t first = text.find('\n');
    const std::string_view url = text.substr(0, first);
    const std::string_view rest = first == std::string_view::npos ? std::string_view{} : text.substr(first + 1);
    const size_t second = rest.find('\n');
    const std::string_view retry_after = rest.substr(0, second);
    const std::string_view tail = second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);

    if (auto parsed = engine::ParseHttpUrl(url)) {
        // An accepted URL names a host and a port, and carries no byte a request line cannot hold.
        for (char c : url)
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) == 0x7f) __builtin_trap();
    }
    if (auto delay = engine::ParseRetryAfter(retry_after, 1'800'000'000)) {
        if (!(*delay >= 0.0 && *delay <= 1e9)) __builtin_trap();  // within 0 .. 10^9 s, never NaN
    }
    const int status =
        tail.size() >= 2 ? (static_cast<uint8_t>(tail[0]) << 8 | static_cast<uint8_t>(tail[1])) % 1000 : 200;
    (void)ClassifyUploadAnswer(status, !tail.empty() && (tail.back() & 1));
    return 0;
}
