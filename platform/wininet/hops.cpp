#include "platform/wininet/hops.h"

#include <strings.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/wininet/transport_limits.h"

namespace vt::transport {

namespace {

// The proxy the session names for this scheme, or none.
std::string proxy_for(const Session& session, bool secure) {
    if (session.access_type != INTERNET_OPEN_TYPE_PROXY) return {};
    constexpr std::string_view http_only = "http=";
    if (std::string_view(session.proxy).starts_with(http_only)) {
        return secure ? std::string() : session.proxy.substr(http_only.size());
    }
    return session.proxy;
}

// The URL of the target. The object is appended unchanged (libcurl then
// leaves it as it is, dot segments and escapes included, though a fragment
// stays local as in any HTTP request); a host that is
// no host name, such as 'example.com?q=1' or 'user@host', would reshape the
// URL and is refused. Port 0 stands for the scheme's own port.
std::optional<std::string> target_url(const Connection& connection, std::string_view object, bool secure) {
    if (!object.starts_with('/')) return std::nullopt;
    CURLU* host_check = curl_url();
    const bool plain_host =
        host_check && curl_url_set(host_check, CURLUPART_HOST, connection.host.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(host_check);
    if (!plain_host) return std::nullopt;
    const int port = connection.port != 0 ? connection.port : (secure ? 443 : 80);
    return std::string(secure ? "https://" : "http://") + connection.host + ":" + std::to_string(port) +
           std::string(object);
}

// `reference` read relative to `base`, as a browser reads a link; empty when
// it makes no URL.
std::string resolved_url(const std::string& base, const std::string& reference) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    constexpr unsigned int lenient = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    char* text = nullptr;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), lenient) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return {};
    }
    std::string resolved(text);
    curl_free(text);
    return resolved;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool starts_with_scheme(std::string_view url, std::string_view scheme) {
    return url.size() >= scheme.size() && strncasecmp(url.data(), scheme.data(), scheme.size()) == 0;
}

}  // namespace

bool start_first_hop(Request& request, const void* body, std::uint32_t body_length) {
    Hop& hop = request.hop;
    hop.secure = (request.flags & INTERNET_FLAG_SECURE) != 0;
    std::optional<std::string> url = target_url(*request.connection, request.object, hop.secure);
    if (!url) return false;
    hop.url = std::move(*url);
    hop.verb = request.verb;
    hop.sends_body = request.verb == "POST" || body_length > 0;
    if (body_length > 0)
        hop.body.assign(static_cast<const char*>(body), body_length);  // the caller's need not outlive the send
    return true;
}

void set_hop(CURL* curl, const Request& request) {
    const Hop& hop = request.hop;
    curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
    // Only the settings of the session count: an empty proxy and bypass list
    // also keep libcurl from reading proxy variables from the environment.
    const std::string proxy = proxy_for(*request.connection->session, hop.secure);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    if (hop.verb == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);  // also drops the body of an earlier hop
    if (hop.verb == "GET") return;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    if (hop.sends_body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body.c_str());
    }
}

bool follows_redirect(Request& request) {
    Hop& hop = request.hop;
    if ((request.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0) return false;
    long status = 0;
    if (curl_easy_getinfo(request.transfer->easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        !is_redirect_status(status))
        return false;
    if (hop.location.empty()) return false;
    if (hop.redirects == VT_TRANSPORT_MAX_REDIRECTS) {
        hop.past_redirect_limit = true;
        return false;
    }
    hop.redirect_target = resolved_url(hop.url, hop.location);
    hop.redirect_status = status;
    return true;
}

// With the method the redirect asks for: 303 turns anything but HEAD into
// GET, 301 and 302 turn POST into GET, 307 and 308 send the same again.
// Refused: anything but http and https, and plain http after https.
bool follow_redirect(Request& request) {
    Hop& hop = request.hop;
    const bool to_secure = starts_with_scheme(hop.redirect_target, "https://");
    if (!to_secure && !starts_with_scheme(hop.redirect_target, "http://")) return false;
    if (hop.secure && !to_secure) return false;
    const long status = hop.redirect_status;
    const bool becomes_get =
        (status == 303 && hop.verb != "HEAD") || ((status == 301 || status == 302) && hop.verb == "POST");
    if (becomes_get) {
        hop.verb = "GET";
        hop.sends_body = false;
    }
    hop.url = std::move(hop.redirect_target);
    hop.secure = to_secure;
    hop.redirecting = false;
    ++hop.redirects;
    request.header_lines.clear();
    request.head.bytes_dropped = 0;
    CURL* curl = request.transfer->easy;
    curl_multi_remove_handle(request.transfer->multi, curl);
    set_hop(curl, request);
    return curl_multi_add_handle(request.transfer->multi, curl) == CURLM_OK;
}

}  // namespace vt::transport
