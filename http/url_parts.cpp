/*
 * Takes a URL text apart with find, cut and split operations on 1-based positions, where -1 means
 * not found. url_host lowers the text, then picks one of two rules: the text between a scheme
 * marker and the next slash, or a count of dots from the right. It then drops a port unless asked
 * to keep it. url_port and url_path each read the host again; request_target reads it once with
 * the marker rule and derives host, port and path from that one reading.
 */
#include "http/url_parts.h"

#include <utility>

#include "core/text_operations.h"
#include "http/text_slicing.h"

namespace vt {

namespace {

// The host by the markers "https://" and "http://".
Text host_by_markers(Text t, bool domain_only) {
    // The added slash gives text_between a right marker: "a.com" becomes "a.com/".
    if (compare_text(text_right(t, 1), Text("/")) != 0) t = concat_text(t, "/");
    if (compare_text(text_left(t, 8), Text("https://")) == 0) {
        t = text_between(t, Text("https://"), Text("/"));
    } else {
        if (find_text(t, Text("http://"), std::nullopt, false) == -1) t = concat_text("http://", t);
        t = text_between(t, Text("http://"), Text("/"));
    }
    if (domain_only) {
        const TextArray labels = split_text(t, Text("."));
        const std::int32_t n = array_size(labels);
        if (n > 1) t = concat_text(array_get(labels, n - 1), ".", array_get(labels, n));
    }
    return t;
}

// The host cut to the last suffix_dots + 2 labels (+ 1 with domain_only).
Text host_by_counting(Text t, bool domain_only, std::int32_t suffix_dots) {
    t = replace_text(t, Text("http://"), std::nullopt, std::nullopt, std::nullopt, true);
    t = replace_text(t, Text("https://"), std::nullopt, std::nullopt, std::nullopt, true);
    const std::int32_t slash = find_text(t, Text("/"), std::nullopt, false);
    if (slash != -1) t = text_left(t, slash - 1);
    const std::int32_t length = text_length(t);
    std::int32_t h = length;
    // Once no dot is left, h stays -1: the passes after that change nothing,
    // and a suffix_dots near INT32_MAX would spin for seconds.
    for (std::int32_t pass = 0; pass < suffix_dots && h != -1; ++pass) h = find_text_reverse(t, Text("."), h, false);
    const std::int32_t d = find_text_reverse(t, Text("."), h, false);
    if (domain_only) return text_right(t, length - d);
    if (d != -1) {
        const std::int32_t e = find_text_reverse(t, Text("."), d, false);
        if (e != -1) return text_right(t, length - e);
    }
    return t;
}

Text without_port(const Text& host_and_port) {
    const std::int32_t colon = find_text(host_and_port, Text(":"), std::nullopt, false);
    return colon == -1 ? host_and_port : text_left(host_and_port, colon - 1);
}

std::int32_t port_of(const Text& url_text, const Text& host_and_port) {
    const std::int32_t a = find_text_reverse(host_and_port, Text(":"), std::nullopt, false);
    if (a == -1) return compare_text(to_lower(text_left(url_text, 5)), Text("https")) == 0 ? 443 : 80;
    // "a.com:8080" has its last colon at 6, so the right 4 bytes, "8080", are read.
    return text_to_int(text_right(host_and_port, text_length(host_and_port) - a));
}

Text path_after(const Text& url_text, const Text& host) {
    const std::int32_t a = find_text(url_text, host, 1, true);
    const std::int32_t b = find_text(url_text, Text("/"), a, true);
    // A URL with no slash after the host gets the path "/".
    if (b <= 0) return Text("/");
    return text_right(url_text, text_length(url_text) - b + 1);
}

}  // namespace

Text url_host(const Text& url_text, bool domain_only, bool keep_port, std::optional<std::int32_t> suffix_dots) {
    const Text lowered = to_lower(url_text);
    Text t = suffix_dots ? host_by_counting(lowered, domain_only, *suffix_dots) : host_by_markers(lowered, domain_only);
    if (keep_port) return t;
    return without_port(t);
}

// The port is kept here so port_of can find its colon.
std::int32_t url_port(const Text& url_text) { return port_of(url_text, url_host(url_text, false, true)); }

Text url_path(const Text& url_text) { return path_after(url_text, url_host(url_text)); }

RequestTarget request_target(const Text& url_text) {
    const Text host_and_port = host_by_markers(to_lower(url_text), false);
    Text host = without_port(host_and_port);
    Text path = path_after(url_text, host);
    return {std::move(host), port_of(url_text, host_and_port), std::move(path)};
}

}  // namespace vt
