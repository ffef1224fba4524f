/*
 * Builds the http or https URL each hop goes to. url_of makes one from the caller's host, port and
 * object, checking only the host and keeping the object as given. resolved reads a redirect's
 * reference against the current URL. It takes a scheme, then an authority through with_authority
 * or else the base's, merges the path with the base's path, removes dot segments and
 * percent-escapes blanks, controls and non-ASCII bytes. Both cut any fragment, and authority and
 * text render a URL with the scheme's own port left out.
 */
#include "platform/wininet/url.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <cctype>
#include <charconv>
#include <vector>

namespace vt::transport {

namespace {

constexpr std::uint16_t HTTP_PORT = 80;
constexpr std::uint16_t HTTPS_PORT = 443;

std::uint16_t default_port(bool secure) { return secure ? HTTPS_PORT : HTTP_PORT; }

// Having no '@', ':', '/', '?' or '%' means a user part, port, path or escape cannot hide inside a
// host name.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// A DNS name or IPv4 address, or an IPv6 literal in brackets.
bool is_plain_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // "[::]" is the shortest literal accepted. Only the characters inside are checked (hex
        // digits, colons, and dots for an IPv4 tail), not whether they form a valid address.
        if (host.size() < 4 || host.back() != ']') return false;
        const std::string_view inside = host.substr(1, host.size() - 2);
        return std::all_of(inside.begin(), inside.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
        });
    }
    return std::all_of(host.begin(), host.end(), is_name_char);
}

// With no '#', find gives npos and the whole text is kept.
std::string_view before_fragment(std::string_view text) { return text.substr(0, text.find('#')); }

// Bytes that may not stand in a request target as they are (blanks,
// controls, bytes past ASCII) go escaped, as a browser sends a link.
std::string escaped(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Space and controls (at or below 0x20) and DEL and above are escaped; '%' is kept, so
        // escapes already present pass unchanged. For example, "a b" becomes "a%20b" and byte 0xE9
        // becomes "%E9".
        if (byte <= 0x20 || byte >= 0x7f) {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// RFC 3986, 5.2.4.
std::string without_dot_segments(std::string_view path) {
    std::vector<std::string_view> kept;
    bool ends_in_directory = false;
    // The path is taken to begin with '/'. Running to at == size lets a trailing '/' yield a final
    // empty segment, so "/a/" keeps "a" and "" and comes back as "/a/".
    std::size_t at = 1;  // past the leading '/'
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(at, end - at);
        const bool last = end == path.size();
        // A ".." with nothing kept is dropped, so "/../x" gives "/x". A final ".." or "." leaves a
        // directory: "/a/b/.." gives "/a/", and "/a/.." empties the list and gives "/".
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            ends_in_directory = last;
        } else if (segment == ".") {
            ends_in_directory = last;
        } else {
            kept.push_back(segment);
            ends_in_directory = false;
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    // Empty segments are kept, so "//x" stays "//x", and an empty result is at least "/".
    if (ends_in_directory || out.empty()) out += '/';
    return out;
}

// "host[:port]" after an optional user part; none when it names no host.
std::optional<Url> with_authority(bool secure, std::string_view authority) {
    // rfind takes the last '@', so "a@b@host" leaves "host".
    const std::size_t user_end = authority.rfind('@');
    if (user_end != std::string_view::npos) authority.remove_prefix(user_end + 1);
    std::size_t host_end = 0;
    if (authority.starts_with('[')) {
        host_end = authority.find(']');
        if (host_end == std::string_view::npos) return std::nullopt;
        ++host_end;
    } else {
        host_end = std::min(authority.size(), authority.find(':'));
    }
    Url url;
    url.secure = secure;
    url.host.assign(authority.substr(0, host_end));
    if (!is_plain_host(url.host)) return std::nullopt;
    std::string_view port = authority.substr(host_end);
    url.port = default_port(secure);
    if (!port.empty()) {
        if (port.front() != ':') return std::nullopt;
        port.remove_prefix(1);
        if (!port.empty()) {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
            if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
                return std::nullopt;
            url.port = static_cast<std::uint16_t>(value);
        }
    }
    return url;
}

// The scheme of `reference`, when it begins with one.
std::optional<std::string_view> scheme_of(std::string_view reference) {
    const std::size_t colon = reference.find(':');
    // The scheme runs to the first colon and must begin with a letter. So "localhost:8080/x" reads
    // as a scheme named "localhost", which resolved then refuses, while "/a:b" has no scheme.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(reference[0])))
        return std::nullopt;
    const std::string_view scheme = reference.substr(0, colon);
    const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    });
    if (!valid) return std::nullopt;
    return scheme;
}

}  // namespace

// For example, https on 443 gives "host", and http on 8080 gives "host:8080".
std::string Url::authority() const { return port == default_port(secure) ? host : host + ":" + std::to_string(port); }

std::string Url::text() const { return (secure ? "https://" : "http://") + authority() + target; }

std::optional<Url> url_of(std::string_view host, std::uint16_t port, std::string_view object, bool secure) {
    // Unlike resolved, nothing here is escaped or normalized. A port of 0 becomes the scheme's
    // own.
    if (!is_plain_host(host) || !object.starts_with('/') || object.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    Url url;
    url.secure = secure;
    url.host.assign(host);
    url.port = port != 0 ? port : default_port(secure);
    url.target.assign(before_fragment(object));
    return url;
}

std::optional<Url> resolved(const Url& base, std::string_view reference) {
    reference = before_fragment(reference);
    bool secure = base.secure;
    std::optional<Url> url;
    bool own_authority = false;
    if (const auto scheme = scheme_of(reference)) {
        if (boost::algorithm::iequals(*scheme, "https")) {
            secure = true;
        } else if (boost::algorithm::iequals(*scheme, "http")) {
            secure = false;
        } else {
            return std::nullopt;
        }
        reference.remove_prefix(scheme->size() + 1);
        // A scheme must be followed by "//": "http:foo" gives none instead of being read as a
        // relative path.
        if (!reference.starts_with("//")) return std::nullopt;
    }
    if (reference.starts_with("//")) {
        reference.remove_prefix(2);
        // The fragment is gone by now, so the authority ends at the first '/' or '?', or at the
        // end.
        const std::size_t authority_end = std::min(reference.size(), reference.find_first_of("/?"));
        url = with_authority(secure, reference.substr(0, authority_end));
        reference.remove_prefix(authority_end);
        if (!url) return std::nullopt;
        own_authority = true;
    } else {
        url = base;
    }
    const std::size_t query_at = std::min(reference.size(), reference.find('?'));
    const std::string_view path = reference.substr(0, query_at);
    const std::string_view query = reference.substr(query_at);
    const std::string_view base_path = std::string_view(base.target).substr(0, base.target.find('?'));
    std::string merged;
    if (path.starts_with('/')) {
        merged.assign(path);
    } else if (own_authority) {
        merged = "/";
    } else if (path.empty()) {
        // An empty reference gives the base back untouched, without escaping it again.
        if (query.empty()) return url;  // the same target again
        // A query alone keeps the base's path, so base "/a/b?x" with "?y" gives "/a/b?y".
        merged.assign(base_path);
    } else {
        // The base target begins with '/', so the cut keeps its directory. For example, base
        // "/a/b?x" with "c/../d" merges to "/a/c/../d" and ends as "/a/d".
        merged.assign(base_path.substr(0, base_path.rfind('/') + 1));
        merged.append(path);
    }
    // Dot segments are removed from the path only; the query is escaped on its own.
    url->target = escaped(without_dot_segments(merged)) + escaped(query);
    return url;
}

}  // namespace vt::transport
