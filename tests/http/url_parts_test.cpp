#include "http/url_parts.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

struct UrlCase {
    const char* url;
    const char* host;
    const char* with_port;
    const char* domain_only;
    std::int32_t port;
    const char* path;
};

TEST(UrlParts, WorkedExamples) {
    const UrlCase cases[] = {
        {"http://docs.example.com/index.html", "docs.example.com", "docs.example.com", "example.com", 80,
         "/index.html"},
        {"HTTPS://Docs.Example.COM:8443/A/b?C=D", "docs.example.com", "docs.example.com:8443", "example.com", 8443,
         "/A/b?C=D"},
        {"docs.example.com", "docs.example.com", "docs.example.com", "example.com", 80, "/"},
        {"example.com:8080/x/y", "example.com", "example.com:8080", "example.com", 8080, "/x/y"},
        {"https://example.com", "example.com", "example.com", "example.com", 443, "/"},
        {"http://example.com?q=1", "example.com?q=1", "example.com?q=1", "example.com?q=1", 80, "/"},
        {"http://proxy.example.net/net/a/36/link?appid=36&url=https://img.example.org/x.jpg", "proxy.example.net",
         "proxy.example.net", "example.net", 80, "/net/a/36/link?appid=36&url=https://img.example.org/x.jpg"},
        {"example.com/?next=http://other.example.org/page", "other.example.org", "other.example.org", "example.org", 80,
         "/page"},
        {"ftp://files.example.com/readme", "ftp", "ftp:", "ftp", 0, "//files.example.com/readme"},
        {"", "", "", "", 80, "/"},
        {"http://EXAMPLE.com/Path", "example.com", "example.com", "example.com", 80, "/Path"},
        {"http://[::1]:8080/a", "[", "[::1]:8080", "[", 8080, "/a"},
        {"http://example.com:/a", "example.com", "example.com:", "example.com", 0, "/a"},
        {"http://example.com#frag", "example.com#frag", "example.com#frag", "example.com#frag", 80, "/"},
        {"httpsfoo.example/x", "httpsfoo.example", "httpsfoo.example", "httpsfoo.example", 443, "/x"},
        {"http://p/x", "p", "p", "p", 80, "//p/x"},
        {"http://t/x", "t", "t", "t", 80, "//t/x"},
        {"http://docs.example.com./a", "docs.example.com.", "docs.example.com.", "example.com", 80, "/a"},
        {"http://user:pass@host.example/a", "user", "user:pass@host.example", "user", 0, "/a"},
        {"http://h.example:99999/", "h.example", "h.example:99999", "h.example", 99999, "/"},
    };
    for (const auto& c : cases) {
        const Text url(c.url);
        EXPECT_EQ(url_host(url), Text(c.host)) << c.url;
        EXPECT_EQ(url_host(url, false, true), Text(c.with_port)) << c.url;
        EXPECT_EQ(url_host(url, true), Text(c.domain_only)) << c.url;
        EXPECT_EQ(url_port(url), c.port) << c.url;
        EXPECT_EQ(url_path(url), Text(c.path)) << c.url;
        const RequestTarget target = request_target(url);
        EXPECT_EQ(target.host, Text(c.host)) << c.url;
        EXPECT_EQ(target.port, c.port) << c.url;
        EXPECT_EQ(target.path, Text(c.path)) << c.url;
    }
}

struct CountingCase {
    const char* url;
    std::int32_t suffix_dots;
    const char* host;
    const char* domain_only;
    const char* with_port;
};

TEST(UrlParts, CountingRuleWorkedExamples) {
    const CountingCase cases[] = {
        {"http://docs.example.com/", 0, "example.com", "com", "example.com"},
        {"http://docs.example.com/", 1, "docs.example.com", "example.com", "docs.example.com"},
        {"http://docs.example.com.cn:81/a", 0, "com.cn", "cn", "com.cn:81"},
        {"http://docs.example.com.cn:81/a", 1, "example.com.cn", "com.cn", "example.com.cn:81"},
        {"http://docs.example.com.cn:81/a", 2, "docs.example.com.cn", "example.com.cn", "docs.example.com.cn:81"},
        {"https://a.b.example.co.uk/x", 1, "example.co.uk", "co.uk", "example.co.uk"},
        {"https://a.b.example.co.uk/x", 2, "b.example.co.uk", "example.co.uk", "b.example.co.uk"},
        {"http://example.com/", 1, "example.com", "example.com", "example.com"},
        {"localhost", 0, "localhost", "localhost", "localhost"},
        {"http://a.b.c/", -3, "b.c", "c", "b.c"},
        {"x.example.com/p?u=http://y", 0, "example.com", "com", "example.com"},
    };
    for (const auto& c : cases) {
        const Text url(c.url);
        EXPECT_EQ(url_host(url, false, false, c.suffix_dots), Text(c.host)) << c.url << " " << c.suffix_dots;
        EXPECT_EQ(url_host(url, true, false, c.suffix_dots), Text(c.domain_only)) << c.url << " " << c.suffix_dots;
        EXPECT_EQ(url_host(url, false, true, c.suffix_dots), Text(c.with_port)) << c.url << " " << c.suffix_dots;
    }
    // Given as 0 is not the same as left out.
    EXPECT_EQ(url_host(Text("http://docs.example.com/")), Text("docs.example.com"));
}

}  // namespace
}  // namespace vt
