/*
 * Keeps cookies from Set-Cookie headers and builds the Cookie line for a request. store splits the
 * pair from the attributes, settles expiry, domain and path, then replaces any cookie of the same
 * name, domain and path and drops the oldest past the cap. cookie_line purges expired cookies,
 * picks those matching host, path and security, and orders them. Both take lock_, so one jar,
 * reached through cookie_jar(), serves every thread. cookie_date reads the loose date format that
 * Expires uses.
 */
#include "platform/wininet/cookie_jar.h"

#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <limits>

namespace vt::transport {

namespace {

// RFC 6265 6.1 asks for at least 3000 cookies in all; past this many the
// oldest goes, so a hostile server cannot grow the store without end.
constexpr std::size_t MAX_COOKIES = 3000;
// A longer name and value together are not stored (6.1: at least 4096).
constexpr std::size_t MAX_COOKIE_BYTES = 4096;

constexpr std::string_view BLANKS = " \t";

// Only spaces and tabs count as blanks; all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(BLANKS);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(BLANKS) - start + 1);
}

// Bytes are cast to unsigned char first, so bytes above 0x7f are valid arguments to std::tolower.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool is_ip_address(std::string_view host) {
    // A bracketed host or one of only digits and dots counts as an address; an empty host does
    // too, since all_of is true over nothing.
    return host.starts_with('[') || std::all_of(host.begin(), host.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.';
           });
}

// 5.1.3.
bool domain_matches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    // The byte before the suffix must be a dot: "a.example.com" matches "example.com",
    // "badexample.com" does not. An address never matches a shorter domain.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
           !is_ip_address(host);
}

// 5.1.4.
std::string default_path(std::string_view request_path) {
    request_path = request_path.substr(0, request_path.find('?'));
    if (!request_path.starts_with('/')) return "/";
    const std::size_t last = request_path.rfind('/');
    // "/a/b/c?x=1" gives "/a/b"; "/a" gives "/" because its only slash is the first byte; "" or
    // "a" gives "/".
    return last == 0 ? "/" : std::string(request_path.substr(0, last));
}

bool path_matches(std::string_view request_path, std::string_view cookie_path) {
    request_path = request_path.substr(0, request_path.find('?'));
    if (!request_path.starts_with(cookie_path)) return false;
    // Cookie path "/docs" matches "/docs" and "/docs/x" but not "/docsx".
    return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
           request_path[cookie_path.size()] == '/';
}

bool is_public_suffix(const std::string& domain) {
    // Loaded once: libpsl's newest list from the system if it has one, else the list built into
    // the library.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    // With no list at all, every domain counts as a public suffix, so a Domain attribute only
    // survives when it equals the host.
    return list == nullptr || psl_is_public_suffix(list, domain.c_str()) != 0;
}

bool is_cookie_delimiter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // These bytes split a date into tokens; digits, letters and ':' stay inside them, so
    // "10:18:14" is one token.
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x2f) || (byte >= 0x3b && byte <= 0x40) ||
           (byte >= 0x5b && byte <= 0x60) || (byte >= 0x7b && byte <= 0x7e);
}

// Leading digits of `token`, from `min` to `max` of them; none otherwise.
std::optional<int> leading_number(std::string_view token, std::size_t min, std::size_t max) {
    std::size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])) != 0) ++digits;
    // "2021abc" with 2 to 4 digits gives 2021; "12345" has five digits and gives none. At most
    // four digits, so the value fits an int.
    if (digits < min || digits > max) return std::nullopt;
    int value = 0;
    std::from_chars(token.data(), token.data() + digits, value);
    return value;
}

}  // namespace

// Each token fills the first empty slot it fits, in the order time, day, month, year. "Wed, 09 Jun
// 2021 10:18:14 GMT": "Wed" fits none, "09" is the day, "Jun" month 6, "2021" the year, "10:18:14"
// the time, "GMT" nothing.
std::optional<CookieJar::Clock::time_point> cookie_date(std::string_view text) {
    std::optional<int> hour, minute, second, day, month, year;
    static constexpr std::string_view MONTHS[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_cookie_delimiter(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !is_cookie_delimiter(text[end])) ++end;
        const std::string_view token = text.substr(at, end - at);
        at = end;
        if (token.empty()) continue;
        if (!hour) {
            const auto h = leading_number(token, 1, 2);
            const std::size_t first_colon = token.find(':');
            // The first colon must come within the first three bytes, right after the hour digits;
            // the minutes' colon likewise.
            if (h && first_colon != std::string_view::npos && first_colon <= 2) {
                const std::string_view rest = token.substr(first_colon + 1);
                const auto m = leading_number(rest, 1, 2);
                const std::size_t second_colon = rest.find(':');
                if (m && second_colon != std::string_view::npos && second_colon <= 2) {
                    if (const auto s = leading_number(rest.substr(second_colon + 1), 1, 2)) {
                        hour = h, minute = m, second = s;
                        continue;
                    }
                }
            }
        }
        if (!day) {
            if (const auto d = leading_number(token, 1, 2)) {
                day = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            const std::string prefix = lowered(token.substr(0, 3));
            const auto found = std::find(std::begin(MONTHS), std::end(MONTHS), prefix);
            if (found != std::end(MONTHS)) {
                month = static_cast<int>(found - std::begin(MONTHS)) + 1;
                continue;
            }
        }
        if (!year) {
            if (const auto y = leading_number(token, 2, 4)) year = y;
        }
    }
    if (!hour || !day || !month || !year) return std::nullopt;
    int full_year = *year;
    if (full_year >= 70 && full_year <= 99) full_year += 1900;
    // Two-digit years: 70 to 99 become 19xx, 0 to 69 become 20xx, so "21" is 2021.
    if (full_year >= 0 && full_year <= 69) full_year += 2000;
    if (*day < 1 || *day > 31 || full_year < 1601 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    std::tm broken{};
    broken.tm_year = full_year - 1900;
    broken.tm_mon = *month - 1;
    broken.tm_mday = *day;
    broken.tm_hour = *hour;
    broken.tm_min = *minute;
    broken.tm_sec = *second;
    // timegm normalises out-of-range days: 31 Feb 2021 becomes 3 March, so the day differs and the
    // date is refused below.
    const std::time_t seconds = timegm(&broken);
    if (broken.tm_mday != *day) return std::nullopt;  // no such day in that month
    return CookieJar::Clock::from_time_t(seconds);
}

void CookieJar::store(std::string_view set_cookie, std::string_view host_text, std::string_view request_path,
                      Clock::time_point now) {
    // 5.2: the name-value pair, then the attributes.
    const std::size_t pair_end = std::min(set_cookie.size(), set_cookie.find(';'));
    const std::string_view pair = set_cookie.substr(0, pair_end);
    const std::size_t equals = pair.find('=');
    // A pair without '=' discards the whole header.
    if (equals == std::string_view::npos) return;
    Cookie cookie;
    cookie.name.assign(trimmed(pair.substr(0, equals)));
    cookie.value.assign(trimmed(pair.substr(equals + 1)));
    if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > MAX_COOKIE_BYTES) return;
    cookie.created = now;
    const std::string host = lowered(host_text);
    std::string domain;
    std::optional<Clock::time_point> max_age_expiry;
    std::optional<Clock::time_point> expires;
    std::string_view attributes = set_cookie.substr(pair_end);
    while (!attributes.empty()) {
        // Each pass starts on a ';', since pair_end and remove_prefix(end) both stop in front of
        // one.
        attributes.remove_prefix(1);  // the ';'
        const std::size_t end = std::min(attributes.size(), attributes.find(';'));
        const std::string_view attribute = attributes.substr(0, end);
        attributes.remove_prefix(end);
        const std::size_t eq = attribute.find('=');
        // Names compare in lower case, so "Max-Age" and "max-age" are one attribute. A later
        // attribute of the same name overrides an earlier one.
        const std::string name = lowered(trimmed(attribute.substr(0, eq)));
        const std::string_view value = eq == std::string_view::npos ? "" : trimmed(attribute.substr(eq + 1));
        if (name == "expires") {
            // An Expires value that fails to parse is skipped and leaves any earlier one in place.
            if (const auto date = cookie_date(value)) expires = date;
        } else if (name == "max-age") {
            const bool negative = value.starts_with('-');
            const std::string_view digits = negative ? value.substr(1) : value;
            long long seconds = 0;
            const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
            // A leading '+' or any trailing byte makes the attribute ignored.
            if (digits.empty() || ptr != digits.data() + digits.size()) continue;
            if (error == std::errc::result_out_of_range) seconds = std::numeric_limits<int>::max();
            constexpr long long MAX_SECONDS = 400LL * 24 * 3600 * 365;  // keeps the clock's range
            max_age_expiry =
                negative ? Clock::time_point::min() : now + std::chrono::seconds(std::min(seconds, MAX_SECONDS));
        } else if (name == "domain") {
            std::string_view given = value;
            if (given.starts_with('.')) given.remove_prefix(1);
            // ".Example.COM" becomes "example.com".
            domain = lowered(given);
        } else if (name == "path") {
            // A path not starting with '/' is ignored and the default path from the request
            // applies.
            if (value.starts_with('/')) cookie.path.assign(value);
        } else if (name == "secure") {
            cookie.secure = true;
        }
    }
    // Max-Age wins over Expires whatever their order in the header.
    cookie.expiry = max_age_expiry ? max_age_expiry : expires;
    // 5.3.
    if (!domain.empty() && is_public_suffix(domain)) {
        // Host "a.example.co.uk" with Domain "co.uk" drops the cookie; Domain equal to the host
        // falls back to a host-only cookie.
        if (domain != host) return;
        domain.clear();
    }
    if (domain.empty()) {
        cookie.host_only = true;
        cookie.domain = host;
    } else {
        // A Domain that does not cover the host, as "other.com" for "a.example.com", drops the
        // cookie.
        if (!domain_matches(host, domain)) return;
        cookie.host_only = false;
        cookie.domain = domain;
    }
    if (cookie.path.empty()) cookie.path = default_path(request_path);

    const std::lock_guard guard(lock_);
    const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
    if (same != cookies_.end()) {
        // The replacement keeps the first cookie's creation time, which cookie_line sorts by. It
        // is erased before the expiry check, so an expired Set-Cookie deletes it.
        cookie.created = same->created;
        cookies_.erase(same);
    }
    if (cookie.expiry && *cookie.expiry <= now) return;  // the server removes it
    // New and replaced cookies go to the back, so the front is the one stored longest ago.
    if (cookies_.size() == MAX_COOKIES) cookies_.erase(cookies_.begin());
    cookies_.push_back(std::move(cookie));
}

std::string CookieJar::cookie_line(std::string_view host_text, std::string_view path, bool secure,
                                   Clock::time_point now) {
    const std::string host = lowered(host_text);
    std::vector<const Cookie*> chosen;
    const std::lock_guard guard(lock_);
    // Expired cookies are purged on every read, not only on store.
    std::erase_if(cookies_, [&](const Cookie& cookie) { return cookie.expiry && *cookie.expiry <= now; });
    for (const Cookie& cookie : cookies_) {
        // A host-only cookie goes back only to its exact host; others also to subdomains.
        const bool host_fits = cookie.host_only ? host == cookie.domain : domain_matches(host, cookie.domain);
        // Secure cookies are only sent when the request is secure.
        if (host_fits && path_matches(path, cookie.path) && (secure || !cookie.secure)) chosen.push_back(&cookie);
    }
    // 5.4: longer paths first, then the older cookies.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string line;
    for (const Cookie* cookie : chosen) {
        if (!line.empty()) line += "; ";
        line += cookie->name + "=" + cookie->value;
    }
    return line;
}

CookieJar& cookie_jar() {
    static auto* jar = new CookieJar;  // outlives every thread that may still call
    return *jar;
}

}  // namespace vt::transport
