#include "platform/wininet/exchange.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/beast/http/field.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/wininet/cookie_jar.h"
#include "platform/wininet/transport_limits.h"

namespace vt::transport {

namespace {

namespace http = boost::beast::http;

// A proxy named without a port listens on the port of plain HTTP.
constexpr std::uint16_t PROXY_DEFAULT_PORT = 80;

bool is_token(std::string_view text) {
    constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               others.find(c) != std::string_view::npos;
    });
}

// One line of the caller's header block, as views into it.
struct HeaderLine {
    std::string_view line;   // as given
    std::string_view name;   // token characters
    std::string_view value;  // without the blanks around it; may be empty
};

// The header lines of the caller's `block`: lines joined by CR LF, each a
// field name, a colon, optional spaces and a value. Empty lines, a trailing
// CR LF among them, are skipped. None when the block holds anything else (a
// bare CR or LF, a line without a colon, a line beginning with a space or
// tab): such a block would put more than header lines on the wire, or lose
// some, so it is not sent at all.
std::optional<std::vector<HeaderLine>> header_lines_of(std::string_view block) {
    std::vector<HeaderLine> lines;
    constexpr std::string_view blanks = " \t\v\f";
    for (std::size_t line_start = 0; line_start < block.size();) {
        const std::size_t line_end = std::min(block.size(), block.find("\r\n", line_start));
        const std::string_view line = block.substr(line_start, line_end - line_start);
        line_start = line_end + 2;
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (line.find_first_of("\r\n") != std::string_view::npos || colon == std::string_view::npos ||
            !is_token(line.substr(0, colon)))
            return std::nullopt;
        std::string_view value = line.substr(colon + 1);
        value.remove_prefix(std::min(value.size(), value.find_first_not_of(blanks)));
        lines.push_back({line, line.substr(0, colon), value.substr(0, value.find_last_not_of(blanks) + 1)});
    }
    return lines;
}

// The proxy the session names for this scheme, or none: only the session's
// settings count, never the environment's.
std::optional<Url> proxy_for(const Session& session, bool secure) {
    if (session.access_type != INTERNET_OPEN_TYPE_PROXY) return std::nullopt;
    std::string_view proxy = session.proxy;
    constexpr std::string_view http_only = "http=";
    if (proxy.starts_with(http_only)) {
        if (secure) return std::nullopt;
        proxy.remove_prefix(http_only.size());
    }
    if (proxy.empty()) return std::nullopt;
    std::optional<Url> url =
        resolved(Url{false, "proxy", PROXY_DEFAULT_PORT, "/"},
                 proxy.find("://") == std::string_view::npos ? "http://" + std::string(proxy) : std::string(proxy));
    if (!url || url->secure) return std::nullopt;
    return url;
}

bool has_line(const std::vector<HeaderLine>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const HeaderLine& line) { return boost::algorithm::iequals(line.name, name); });
}

// The request line and head: the transport's own lines, each left out when
// the caller gives its own, then the caller's as given.
std::string request_head(const Request& request, const std::vector<HeaderLine>& lines, bool through_proxy) {
    const Hop& hop = request.hop;
    const Url& url = hop.url;
    std::string head = hop.verb + " " + (through_proxy ? url.text() : url.target) + " HTTP/1.1\r\n";
    const auto add = [&](std::string_view name, const std::string& value) {
        if (!value.empty() && !has_line(lines, name)) head.append(name).append(": ").append(value).append("\r\n");
    };
    add("Host", url.authority());
    add("User-Agent", request.connection->session->agent);
    add("Accept", "*/*");
    if ((request.flags & INTERNET_FLAG_NO_COOKIES) == 0)
        add("Cookie", cookie_jar().cookie_line(url.host, url.target, url.secure, CookieJar::Clock::now()));
    for (const HeaderLine& line : lines) {
        // A line with an empty value goes as its name and a colon.
        head.append(line.value.empty() ? std::string(line.name) + ":" : std::string(line.line)).append("\r\n");
    }
    if (hop.sends_body) add("Content-Length", std::to_string(hop.body.size()));
    return head + "\r\n";
}

// Reaches the hop's server, through the proxy when the session has one; an
// https hop through a proxy goes through a tunnel the proxy opens.
bool open_route(Exchange& exchange, const Request& request) {
    const Url& url = request.hop.url;
    const std::optional<Url> proxy = proxy_for(*request.connection->session, url.secure);
    if (!proxy) return exchange.wire.connect(url.host, url.port) && (!url.secure || exchange.wire.start_tls(url.host));
    if (!exchange.wire.connect(proxy->host, proxy->port)) return false;
    if (!url.secure) return true;
    const std::string target = url.host + ":" + std::to_string(url.port);
    std::string connect = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!request.connection->session->agent.empty())
        connect += "User-Agent: " + request.connection->session->agent + "\r\n";
    Response tunnel(exchange.wire, true);
    return exchange.wire.write_all(connect + "\r\n") && tunnel.read_head() && tunnel.status() / 100 == 2 &&
           exchange.wire.start_tls(url.host);
}

bool is_redirect_status(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Takes the hop on to `target` with the method the redirect asks for: 303
// turns anything but HEAD into GET, 301 and 302 turn POST into GET, 307
// and 308 send the same again.
void follow(Hop& hop, unsigned status, Url target) {
    const bool becomes_get =
        (status == 303 && hop.verb != "HEAD") || ((status == 301 || status == 302) && hop.verb == "POST");
    if (becomes_get) {
        hop.verb = "GET";
        hop.sends_body = false;
    }
    hop.url = std::move(target);
    ++hop.redirects;
}

void store_cookies(const Request& request, const Response& response) {
    if ((request.flags & INTERNET_FLAG_NO_COOKIES) != 0) return;
    const auto now = CookieJar::Clock::now();
    for (const auto& field : response.message()) {
        if (field.name() == http::field::set_cookie) {
            const auto value = field.value();
            cookie_jar().store(std::string_view(value.data(), value.size()), request.hop.url.host,
                               request.hop.url.target, now);
        }
    }
}

// The exchange ends without a response.
bool no_response(Request& request) {
    request.answered = false;
    request.failed = true;
    request.header_lines.clear();
    request.head_bytes_dropped = 0;
    return false;
}

}  // namespace

bool send(Request& request, std::string_view header_block, const void* body, std::uint32_t body_length) {
    request.sent = true;
    const bool secure = (request.flags & INTERNET_FLAG_SECURE) != 0;
    const std::optional<std::vector<HeaderLine>> lines = header_lines_of(header_block);
    std::optional<Url> url = url_of(request.connection->host, request.connection->port, request.object, secure);
    if (!lines || !url || !is_token(request.hop.verb)) return no_response(request);
    Hop& hop = request.hop;
    hop.url = std::move(*url);
    hop.sends_body = hop.verb == "POST" || body_length > 0;
    if (body_length > 0)
        hop.body.assign(static_cast<const char*>(body), body_length);  // the caller's need not outlive the send
    const bool through_proxy = proxy_for(*request.connection->session, false).has_value();
    for (;;) {
        const auto end = Clock::now() + std::chrono::seconds(VT_TRANSPORT_EXCHANGE_TIMEOUT_S);
        auto exchange = std::make_unique<Exchange>(request.closed, end, hop.verb == "HEAD");
        const bool plain_proxy = through_proxy && !hop.url.secure;
        if (!open_route(*exchange, request) || !exchange->wire.write_all(request_head(request, *lines, plain_proxy)) ||
            !(hop.sends_body ? exchange->wire.write_all(hop.body) : true) || !exchange->response.read_head()) {
            return no_response(request);
        }
        const Response& response = exchange->response;
        store_cookies(request, response);
        request.header_lines = response.head_lines();
        request.head_bytes_dropped = response.dropped_bytes();
        const auto location = response.message()[http::field::location];
        const bool redirects = (request.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0 &&
                               is_redirect_status(response.status()) && !location.empty();
        if (redirects && hop.redirects == VT_TRANSPORT_MAX_REDIRECTS) {
            // The redirect is kept as the last response, body and all.
            hop.past_redirect_limit = true;
        } else if (redirects) {
            // Refused: anything but http and https, and plain http after https.
            std::optional<Url> target = resolved(hop.url, std::string_view(location.data(), location.size()));
            if (!target || (hop.url.secure && !target->secure)) return no_response(request);
            follow(hop, response.status(), std::move(*target));
            continue;
        }
        request.answered = true;
        request.exchange = std::move(exchange);
        if (request.exchange->response.ended_well()) request.exchange.reset();
        return !hop.past_redirect_limit;
    }
}

std::size_t read_body(Request& request, char* into, std::size_t size) {
    if (!request.exchange) return 0;
    Response& response = request.exchange->response;
    const std::size_t got = response.read_body(into, size);
    if (got == 0) {
        request.failed = !response.ended_well();
        request.exchange.reset();  // the connection goes at once
    }
    return got;
}

}  // namespace vt::transport
