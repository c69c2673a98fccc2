// Gzip of request bodies with zlib, for both HTTP clients (libcurl's and the browser's fetch).
#include <zlib.h>

#include <string>
#include <string_view>

#include "engine/net/HttpClient.h"

namespace engine {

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
