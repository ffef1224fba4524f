// The cookie store's rules: which Set-Cookie lines are kept, and which
// cookies a request carries.
#include "platform/wininet/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::transport {
namespace {

using namespace std::chrono_literals;

// Both storing and asking take this fixed instant as the present, so expiry never depends on the
// real clock.
const CookieJar::Clock::time_point NOW = CookieJar::Clock::from_time_t(1'700'000'000);  // November 2023

// One Set-Cookie line with the host and path of the request it answered; that path supplies the
// default Path.
struct Stored {
    const char* set_cookie;
    const char* host;
    const char* path;
};

// One request to the jar and the exact Cookie line it must get, empty when no cookie matches.
struct Asked {
    const char* host;
    const char* path;
    bool secure;
    const char* expected;
};

// A fresh jar for each call, so groups never see each other's cookies. Every line is stored before
// any request is asked, in the given order, which decides age ordering and replacement.
void expect_lines(const std::vector<Stored>& stored, const std::vector<Asked>& asked, const char* what) {
    CookieJar jar;
    for (const Stored& s : stored) jar.store(s.set_cookie, s.host, s.path, NOW);
    for (const Asked& a : asked) {
        EXPECT_EQ(jar.cookie_line(a.host, a.path, a.secure, NOW), a.expected)
            << what << ": " << a.host << a.path << (a.secure ? " over https" : "");
    }
}

// Host comparison ignores case. Without a Domain the cookie goes back to its own host only, not to
// hosts above or below it.
TEST(CookieJar, DomainRulesAndPublicSuffixes) {
    expect_lines({{"a=1", "www.example.com", "/"}},
                 {{"www.example.com", "/", false, "a=1"},
                  {"WWW.Example.COM", "/", false, "a=1"},
                  {"sub.www.example.com", "/", false, ""},
                  {"example.com", "/", false, ""}},
                 "no Domain: the host alone");
    // A leading dot and the letter case of Domain are ignored. A match needs a label boundary, so
    // badexample.com misses.
    expect_lines({{"a=1; Domain=.Example.com", "www.example.com", "/"}},
                 {{"example.com", "/", false, "a=1"},
                  {"other.example.com", "/", false, "a=1"},
                  {"badexample.com", "/", false, ""},
                  {"example.org", "/", false, ""}},
                 "a Domain the host is in: it and every host below it");
    expect_lines(
        {{"a=1; Domain=other.com", "www.example.com", "/"}, {"b=1; Domain=www.example.com", "example.com", "/"}},
        {{"other.com", "/", false, ""}, {"www.example.com", "/", false, ""}, {"example.com", "/", false, ""}},
        "a Domain the host is not in is refused");
    // Multi-label public suffixes such as co.uk and github.io are refused too, not just top-level
    // names.
    expect_lines({{"a=1; Domain=com", "www.example.com", "/"},
                  {"b=1; Domain=co.uk", "shop.co.uk", "/"},
                  {"c=1; Domain=github.io", "me.github.io", "/"}},
                 {{"www.example.com", "/", false, ""},
                  {"other.com", "/", false, ""},
                  {"shop.co.uk", "/", false, ""},
                  {"me.github.io", "/", false, ""},
                  {"you.github.io", "/", false, ""}},
                 "a public suffix as Domain is refused");
    expect_lines({{"a=1; Domain=127.0.0.1", "127.0.0.1", "/"}, {"b=1; Domain=0.0.1", "127.0.0.1", "/"}},
                 {{"127.0.0.1", "/", false, "a=1"}, {"10.127.0.0.1", "/", false, ""}},
                 "an address matches only itself");
}

TEST(CookieJar, PathRules) {
    // From "/a/b/page?x=/y" the query is cut before the folder is taken, giving "/a/b". A path
    // matches only at a "/" boundary, so "/a/bc" and "/xy" miss. "Path=rel" falls back to the
    // folder of "/q/r", which is "/q".
    expect_lines({{"d=1", "h.example", "/a/b/page?x=/y"},
                  {"p=1; Path=/x", "h.example", "/"},
                  {"r=1; Path=rel", "h.example", "/q/r"}},
                 {{"h.example", "/a/b", false, "d=1"},
                  {"h.example", "/a/b/c", false, "d=1"},
                  {"h.example", "/a/bc", false, ""},
                  {"h.example", "/a", false, ""},
                  {"h.example", "/x", false, "p=1"},
                  {"h.example", "/x/y?z", false, "p=1"},
                  {"h.example", "/xy", false, ""},
                  {"h.example", "/q", false, "r=1"}},
                 "the default path is the request's folder; a Path that is no path counts as none");
    // Stored in the order a, b, c, yet sent by descending path length: b (/a/b), c (/a), a (/).
    expect_lines(
        {{"a=old", "h.example", "/"}, {"b=deep; Path=/a/b", "h.example", "/"}, {"c=mid; Path=/a", "h.example", "/"}},
        {{"h.example", "/a/b/c", false, "b=deep; c=mid; a=old"}}, "longer paths first, then older cookies");
}

TEST(CookieJar, ExpiryReplacementAndSecure) {
    // Max-Age of 0 or below removes at once. For f, Max-Age 60 outweighs a past Expires. For g, an
    // unreadable Expires is ignored, so g stays as a cookie with no expiry. d's past Expires drops
    // it.
    expect_lines({{"a=1; Max-Age=60", "h.example", "/"},
                  {"b=1; Max-Age=0", "h.example", "/"},
                  {"c=1; Max-Age=-5", "h.example", "/"},
                  {"d=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "h.example", "/"},
                  {"e=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT", "h.example", "/"},
                  {"f=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=60", "h.example", "/"},
                  {"g=1; Expires=not a date", "h.example", "/"}},
                 {{"h.example", "/", false, "a=1; e=1; f=1; g=1"}}, "Max-Age before Expires; past ones go");
    // a=3 replaces a=1, while b=x with Max-Age=0 removes b=2 instead of being stored.
    expect_lines({{"a=1", "h.example", "/"},
                  {"b=2", "h.example", "/"},
                  {"a=3", "h.example", "/"},
                  {"b=x; Max-Age=0", "h.example", "/"}},
                 {{"h.example", "/", false, "a=3"}},
                 "the same name, domain and path replace, and a past expiry removes");
    expect_lines({{"s=1; Secure", "h.example", "/"}, {"p=1", "h.example", "/"}},
                 {{"h.example", "/", false, "p=1"}, {"h.example", "/", true, "s=1; p=1"}}, "Secure: over https only");
    // Space around the name and the value is trimmed, and the Path attribute never joins the sent
    // line.
    expect_lines(
        {{"novalue", "h.example", "/"}, {"=nameless", "h.example", "/"}, {" spaced = v ; Path=/", "h.example", "/"}},
        {{"h.example", "/", false, "spaced=v"}}, "a line without a name and value sets nothing");
    // Expiry is exclusive: at NOW plus 59 s the cookie is sent, and at exactly NOW plus 60 s it is
    // not.
    CookieJar jar;
    jar.store("a=1; Max-Age=60", "h.example", "/", NOW);
    EXPECT_EQ(jar.cookie_line("h.example", "/", false, NOW + 59s), "a=1");
    EXPECT_EQ(jar.cookie_line("h.example", "/", false, NOW + 60s), "") << "gone when its time is up";
}

// cookie_date reads the formal, the two-digit-year and the asctime-like forms, and the loose word
// order the standard's date algorithm allows. The two-digit 94 is read as 1994.
TEST(CookieJar, DatesAreReadAsRfc6265Says) {
    const auto at = [](std::time_t seconds) { return CookieJar::Clock::from_time_t(seconds); };
    const struct {
        const char* text;
        std::optional<CookieJar::Clock::time_point> expected;
    } cases[] = {
        {"Wed, 09 Jun 2021 10:18:14 GMT", at(1623233894)},
        {"Sunday, 06-Nov-94 08:49:37 GMT", at(784111777)},
        {"Sun Nov  6 08:49:37 1994", at(784111777)},
        {"6 november 2069 8:49:37", at(3150953377)},
        {"Sat, 30 Feb 2021 10:18:14 GMT", std::nullopt},
        {"Wed, 09 Jun 1500 10:18:14 GMT", std::nullopt},
        {"Wed, 09 Jun 2021 24:00:00 GMT", std::nullopt},
        {"Wed, 09 Jun 2021", std::nullopt},
        {"", std::nullopt},
    };
    // A day past the month's end, a year below the standard's lower bound, hour 24, a missing time
    // and empty text all give nullopt.
    for (const auto& c : cases) EXPECT_EQ(cookie_date(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vt::transport
