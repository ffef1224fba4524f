// The process's cookie store: RFC 6265's rules for storing a Set-Cookie
// line and for choosing the cookies a request carries. A cookie for a
// public suffix (libpsl's list) is refused, so no site sets cookies for
// others.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::transport {

class CookieJar {
public:
    using Clock = std::chrono::system_clock;

    // Stores what `set_cookie` (a Set-Cookie value) sets for a response
    // from `host` to a request for `path`.
    void store(std::string_view set_cookie, std::string_view host, std::string_view path, Clock::time_point now);
    // The Cookie value a request to `host` and `path` carries; empty for none.
    std::string cookie_line(std::string_view host, std::string_view path, bool secure, Clock::time_point now);

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        std::optional<Clock::time_point> expiry;  // none: until the process ends
        Clock::time_point created;
        bool host_only = true;
        bool secure = false;
    };
    std::mutex lock_;
    std::vector<Cookie> cookies_;
};

// The one store of the process, shared by every thread.
CookieJar& cookie_jar();

// Parsed by RFC 6265 5.1.1's cookie-date algorithm; none when it is no date.
std::optional<CookieJar::Clock::time_point> cookie_date(std::string_view text);

}  // namespace vt::transport
