// The floor of one fetch: libcurl's easy interface on a new connection,
// sending the very request http_request sends for the URL (its User-Agent
// and header lines, with libcurl's cookie engine on, as in the transport),
// with the transport's network buffer size, writing the body into a buffer
// reserved at the length the response announces. No less than the work the
// transport must do for the same bytes, and no more.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "http/http_request.h"
#include "platform/wininet/transport_limits.h"

namespace vt::bench {

struct FloorBody {
    CURL* curl = nullptr;
    std::vector<std::uint8_t> bytes;
};

// NOLINTNEXTLINE(readability-non-const-parameter): the signature libcurl calls
inline std::size_t collect_into_reserved(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<FloorBody*>(user);
    if (body->bytes.capacity() == 0) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            body->bytes.reserve(static_cast<std::size_t>(length));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);  // same type both sides: one memmove
    body->bytes.insert(body->bytes.end(), bytes, bytes + size * count);
    return size * count;
}

inline std::vector<std::uint8_t> curl_floor_fetch(const std::string& url) {
    FloorBody body;
    body.curl = curl_easy_init();
    curl_easy_setopt(body.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(body.curl, CURLOPT_BUFFERSIZE, static_cast<long>(VT_TRANSPORT_NETWORK_BUFFER_BYTES));
    curl_easy_setopt(body.curl, CURLOPT_NOSIGNAL, 1L);  // as the transport: no signal juggling around each call
    curl_easy_setopt(body.curl, CURLOPT_WRITEFUNCTION, collect_into_reserved);
    curl_easy_setopt(body.curl, CURLOPT_WRITEDATA, &body);
    // The request http_request makes of a URL when given nothing else; the
    // fetch benchmark checks that the two arrive byte for byte the same.
    curl_easy_setopt(body.curl, CURLOPT_USERAGENT, DEFAULT_USER_AGENT);
    const std::string referer = "Referer: " + url;
    curl_slist* lines = nullptr;
    for (const char* line : {"Accept: */*", referer.c_str(), "Accept-Language: zh-cn"})
        lines = curl_slist_append(lines, line);
    curl_easy_setopt(body.curl, CURLOPT_HTTPHEADER, lines);
    curl_easy_setopt(body.curl, CURLOPT_COOKIEFILE, "");  // the cookie engine on, nothing read from disk
    curl_easy_perform(body.curl);
    curl_easy_cleanup(body.curl);
    curl_slist_free_all(lines);
    return std::move(body.bytes);
}

}  // namespace vt::bench
