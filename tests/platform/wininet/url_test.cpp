// Redirect targets read as a browser reads a link, and the refusals.
#include "platform/wininet/url.h"

#include <gtest/gtest.h>

namespace vt::transport {
namespace {

TEST(Url, RedirectTargetsResolveAgainstTheHop) {
    const Url base{false, "h.example", 8080, "/a/b?q=1"};
    const struct {
        const char* reference;
        const char* expected;  // none: refused
    } cases[] = {
        {"/x?y=1", "http://h.example:8080/x?y=1"},
        {"x", "http://h.example:8080/a/x"},
        {"./", "http://h.example:8080/a/"},
        {"../../../x", "http://h.example:8080/x"},
        {"/p/./q/../r", "http://h.example:8080/p/r"},
        {"?z", "http://h.example:8080/a/b?z"},
        {"", "http://h.example:8080/a/b?q=1"},
        {"#frag", "http://h.example:8080/a/b?q=1"},
        {"//other.example/p", "http://other.example/p"},
        {"HTTPS://Other.example:8443", "https://Other.example:8443/"},
        {"https://s.example:443/p#f", "https://s.example/p"},
        {"http://user:pw@s.example/p", "http://s.example/p"},
        {"http://[::1]:81/v6", "http://[::1]:81/v6"},
        {"/a b/\xe7", "http://h.example:8080/a%20b/%E7"},
        {"ftp://127.0.0.1/file", nullptr},
        {"file:///etc/passwd", nullptr},
        {"mailto:a@b", nullptr},
        {"http:no-slashes", nullptr},
        {"http://[::1", nullptr},
        {"http://h.example:99999/", nullptr},
        {"http://h.example:0/", nullptr},
        {"http://h.example:8x/", nullptr},
        {"http:///nohost", nullptr},
        {"http://bad host/", nullptr},
    };
    // The table shows the rules: ".." never climbs above the root, an empty or fragment-only
    // reference keeps the base minus any fragment, default ports and user info are dropped, spaces
    // and high bytes become uppercase %XX, and only http and https with a port from 1 to 65535 are
    // accepted.
    for (const auto& c : cases) {
        const std::optional<Url> got = resolved(base, c.reference);
        if (!c.expected) {
            // gtest builds the message only when the check fails, which is when got holds a value,
            // so got is dereferenced only then.
            EXPECT_FALSE(got) << c.reference << " gave " << got->text();
            continue;
        }
        ASSERT_TRUE(got) << c.reference;
        EXPECT_EQ(got->text(), c.expected) << c.reference;
    }
}

TEST(Url, TheCallersTargetGoesAsItStands) {
    // A port of 0 leaves the port out; the object keeps its dot segments and the case of its
    // escapes, and only the fragment is dropped.
    const std::optional<Url> url = url_of("h.example", 0, "/a/../b/%7e?x=\xB8\xA3#local", true);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), "https://h.example/a/../b/%7e?x=\xB8\xA3");
    EXPECT_EQ(url->authority(), "h.example");
    EXPECT_EQ(url_of("h.example", 8443, "/", true)->authority(), "h.example:8443");
    // Refused hosts: empty, or with a query, user info, path, line break, unclosed bracket or
    // space.
    for (const char* host : {"", "h.example?q=1", "user@h", "h/x", "h\r\nX: 1", "[::1", "h ex"})
        EXPECT_FALSE(url_of(host, 80, "/", false)) << host;
    EXPECT_FALSE(url_of("h.example", 80, "@h/", false)) << "an object that is no path";
}

}  // namespace
}  // namespace vt::transport
