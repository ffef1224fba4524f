// Where a hop goes: the scheme, host, port and request target of an http or
// https URL, made from the caller's handles or read from a redirect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::transport {

struct Url {
    bool secure = false;
    std::string host;        // a name, an IPv4 address or an IPv6 literal in brackets
    std::uint16_t port = 0;  // never 0
    std::string target;      // the path and query, beginning with '/'

    // "host" with ":port" when the port is not the scheme's own.
    std::string authority() const;
    std::string text() const;  // scheme, authority and target
};

// The target of the caller's connection and object. Port 0 stands for the
// scheme's own port. None when the host is no plain host (it holds a user,
// a path, a query, a line break...) or the object is no path; the object
// goes as it stands, dot segments and escapes included, up to a fragment.
std::optional<Url> url_of(std::string_view host, std::uint16_t port, std::string_view object, bool secure);

// `reference` (a Location value) read relative to `base`, as a browser reads
// a link. None when it makes no http or https URL.
std::optional<Url> resolved(const Url& base, std::string_view reference);

}  // namespace vt::transport
