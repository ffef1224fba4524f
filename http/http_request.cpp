#include "http/http_request.h"

#include <algorithm>
#include <span>
#include <vector>

#include "core/text_operations.h"
#include "http/cookie_merge.h"
#include "http/text_slicing.h"
#include "http/url_parts.h"
#include "shell/binding/inet_flags.h"
#include "shell/binding/inet_functions.h"
#include "shell/binding/platform_functions.h"

namespace vt {

namespace {

constexpr const char* VERBS[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr const char* CRLF = "\r\n";

// Collects a body that comes in pieces of unknown number, each read straight
// to the end of what came before. The room it first takes holds a typical
// picture whole; a body past it is a large one, and the room then taken
// holds many times as much, so up to that size only the first room's bytes
// are moved, once. Room never written costs address space, not memory.
class BodyCollector {
public:
    // Where the next piece of up to `bytes` goes; `took` then says how much
    // of it came. The room is left unfilled: the read writes it.
    std::span<std::uint8_t> room_for(std::size_t bytes) {
        const std::size_t room = body_.capacity() == 0
                                     ? std::max(FIRST_ROOM_BYTES, bytes)
                                     : std::max({body_.size() + bytes, SECOND_ROOM_BYTES, 2 * body_.capacity()});
        extend_unfilled(body_, bytes, room);
        return std::span(body_).last(bytes);
    }
    void took(std::size_t count, std::size_t offered) { body_.resize(body_.size() - offered + count); }

    Bytes join() && { return Bytes(std::move(body_)); }

private:
    static constexpr std::size_t FIRST_ROOM_BYTES = std::size_t{1024} * 1024;
    static constexpr std::size_t SECOND_ROOM_BYTES = 16 * FIRST_ROOM_BYTES;  // past it, the room doubles
    ByteVector body_;
};

Text user_agent_from(const Text& extra_headers) {
    if (find_text(extra_headers, Text("User-Agent:"), std::nullopt, true) == -1) return Text(DEFAULT_USER_AGENT);
    Text agent = trim_text(text_between(concat_text(extra_headers, CRLF), Text("User-Agent:"), Text(CRLF)));
    if (text_length(agent) == 0) agent = text_after_colon(extra_headers);
    return agent;
}

bool contains(const Text& text, const char* marker) { return find_text(text, Text(marker), std::nullopt, false) != -1; }

void complete_header_block(Text& headers, const Text& request_url, std::int32_t method, const Text* send_cookies) {
    if (text_length(headers) == 0) {
        headers = Text("Accept: */*");
    } else if (!contains(headers, "Accept:")) {
        headers = concat_text(headers, "\r\nAccept: */*");
    }
    if (!contains(headers, "Referer:")) headers = concat_text(headers, "\r\nReferer: ", request_url);
    if (!contains(headers, "Accept-Language:")) headers = concat_text(headers, "\r\nAccept-Language: zh-cn");
    if (method == HTTP_POST && !contains(headers, "Content-Type:")) {
        headers = concat_text(headers, "\r\nContent-Type: application/x-www-form-urlencoded");
    }
    if (send_cookies && text_length(*send_cookies) > 0) {
        headers = contains(*send_cookies, "Cookie:") ? concat_text(headers, CRLF, *send_cookies)
                                                     : concat_text(headers, "\r\nCookie: ", *send_cookies);
    }
}

Text cookies_of(const Text& response_headers) {
    const TextArray lines = split_text(response_headers, Text(CRLF));
    Text cookies;
    for (std::int32_t i = 1; i <= array_size(lines); ++i) {
        const Text& line = array_get(lines, i);
        if (compare_text(text_before(line, Text(": ")), Text("Set-Cookie")) != 0) continue;
        const Text value = contains(line, ";") ? text_between(line, Text("Set-Cookie:"), Text(";"))
                                               : replace_text(line, Text("Set-Cookie:"), std::nullopt, std::nullopt,
                                                              std::nullopt, false);
        cookies = concat_text(cookies, trim_text(value), "; ");
    }
    return text_left(cookies, text_length(cookies) - 2);
}

}  // namespace

Bytes http_request(const Text& request_url, const HttpRequestOptions& options) {
    const std::int32_t method = (options.method < 0 || options.method > 7) ? HTTP_GET : options.method;
    const char* verb = VERBS[method];
    const bool https = compare_text(to_lower(text_left(request_url, 8)), Text("https://")) == 0;

    // Stand-ins for the parameters the caller left out.
    Text dropped_extra_headers;
    Bytes dropped_body_bytes;
    Text dropped_returned_headers;
    Text dropped_returned_cookies;
    Text& extra_headers = options.extra_headers ? *options.extra_headers : dropped_extra_headers;
    Bytes& body_bytes = options.body_bytes ? *options.body_bytes : dropped_body_bytes;
    Text& returned_headers = options.returned_headers ? *options.returned_headers : dropped_returned_headers;
    Text& returned_cookies = options.returned_cookies ? *options.returned_cookies : dropped_returned_cookies;

    const Text agent = user_agent_from(extra_headers);

    const bool direct = compare_text(options.proxy, Text()) == 0;
    const Text proxy = https ? options.proxy : concat_text("http=", options.proxy);
    const InternetHandle internet = platform_function<InternetOpenAFunction>(PF_INTERNET_OPEN)(
        agent.c_str(), direct ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY, direct ? nullptr : proxy.c_str(),
        direct ? nullptr : "", 0);
    if (internet == nullptr) return {};
    // Bound only now: with the library missing, InternetOpenA is the function
    // the error names, as it is the first one called.
    auto* close = platform_function<InternetCloseHandleFunction>(PF_INTERNET_CLOSE_HANDLE);

    const RequestTarget target = request_target(request_url);
    const InternetHandle connection = platform_function<InternetConnectAFunction>(PF_INTERNET_CONNECT)(
        internet, target.host.c_str(), static_cast<PlatformPort>(target.port), nullptr, nullptr, INTERNET_SERVICE_HTTP,
        0, 0);
    if (connection == nullptr) {
        close(internet);
        return {};
    }

    std::int32_t flags = bit_or(static_cast<std::int32_t>(INTERNET_FLAG_RELOAD), INTERNET_FLAG_NEED_FILE);
    if (options.send_cookies) flags = bit_or(flags, INTERNET_FLAG_NO_COOKIES);
    if (options.no_redirect) flags = bit_or(flags, INTERNET_FLAG_NO_AUTO_REDIRECT);
    flags =
        bit_or(flags, static_cast<std::int32_t>(https ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS));
    const InternetHandle request = platform_function<HttpOpenRequestAFunction>(PF_HTTP_OPEN_REQUEST)(
        connection, verb, target.path.c_str(), "HTTP/1.1", nullptr, nullptr, static_cast<PlatformDword>(flags), 0);
    if (request == nullptr) {
        close(connection);
        close(internet);
        return {};
    }

    complete_header_block(extra_headers, request_url, method, options.send_cookies);
    const auto header_length = static_cast<PlatformDword>(text_length(extra_headers));
    if (method == HTTP_GET) {
        char no_body[] = "";
        platform_function<HttpSendRequestAFunction>(PF_HTTP_SEND_REQUEST)(request, extra_headers.c_str(), header_length,
                                                                          no_body, 0);
    } else {
        if (bytes_equal(body_bytes, Bytes())) body_bytes = text_to_bytes(options.body_text);
        const bool no_body = bytes_length(body_bytes) == 0;
        platform_function<HttpSendRequestAFunction>(PF_HTTP_SEND_REQUEST_WITH_BODY)(
            request, extra_headers.c_str(), header_length, no_body ? nullptr : body_bytes.data(),
            static_cast<PlatformDword>(bytes_length(body_bytes)));
    }

    // Each piece is read where the joined body keeps it.
    auto* read = platform_function<InternetReadFileFunction>(PF_INTERNET_READ_FILE);
    BodyCollector pieces;
    PlatformDword count = 0;
    do {
        count = 0;
        const std::span<std::uint8_t> room = pieces.room_for(READ_PIECE_BYTES);
        read(request, room.data(), READ_PIECE_BYTES, &count);
        if (count > static_cast<PlatformDword>(READ_PIECE_BYTES)) count = 0;  // a transport that overran: stop
        pieces.took(count, room.size());
    } while (count > 0);
    Bytes body = std::move(pieces).join();

    std::string header_buffer(static_cast<std::size_t>(RESPONSE_HEADER_BYTES), ' ');
    PlatformDword header_buffer_length = RESPONSE_HEADER_BYTES;
    platform_function<HttpQueryInfoAFunction>(PF_HTTP_QUERY_INFO)(request, HTTP_QUERY_RAW_HEADERS_CRLF,
                                                                  header_buffer.data(), &header_buffer_length, nullptr);
    // What was written ends at its zero byte; a failed query left the spaces.
    returned_headers = Text(std::move(header_buffer));

    close(request);
    close(connection);
    close(internet);

    returned_cookies = cookies_of(returned_headers);
    if (options.merge_returned_cookies && options.send_cookies) {
        returned_cookies = merge_cookies(*options.send_cookies, returned_cookies);
    }
    return body;
}

}  // namespace vt
