/*
 * Tests answer_request in-process, with no sockets, on a catalogue of one listed address paired
 * with one picture, and a ServiceMetrics that the test can also feed directly. gtest builds a new
 * fixture for each TEST_F, so counts made in one test never reach another. An Answer separates
 * body(), the full body whose length is reported, from sent_body(), the bytes actually sent, which
 * HEAD and 304 leave empty.
 */
#include "service/request_answer.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

const std::string LINE = "https://img1.example.com/0123456789abcdef";
// The only target that names a listed address; appending anything to it gives a 404 below.
const std::string PICTURE_TARGET = std::string(PROXY_TARGET_START) + LINE;

class RequestAnswer : public testing::Test {
protected:
    Answer answer(std::string_view method, std::string_view target, std::string_view if_none_match = {}) {
        return answer_request({method, target, if_none_match}, catalogue_, metrics_);
    }
    // The picture's bytes begin with the PNG signature, which is why the first test expects the
    // content type image/png.
    const PictureCatalogue catalogue_{{LINE}, {make_sample_picture("a.png", "\x89PNG\r\n\x1a\n picture")}};
    ServiceMetrics metrics_;
};

TEST_F(RequestAnswer, APictureWithItsTypeTagAndCaching) {
    const Answer got = answer("GET", PICTURE_TARGET);
    EXPECT_EQ(got.status, 200u);
    EXPECT_EQ(got.outcome, Outcome::served);
    EXPECT_EQ(got.content_type, "image/png");
    EXPECT_EQ(got.sent_body(), "\x89PNG\r\n\x1a\n picture");
    EXPECT_FALSE(got.etag.empty());
    EXPECT_EQ(got.cache_control, "public, max-age=86400");

    const Answer head = answer("HEAD", PICTURE_TARGET);
    EXPECT_EQ(head.status, 200u);
    // HEAD keeps the full body in body() so its length can be reported, while sending none of it.
    EXPECT_EQ(head.body().size(), got.body().size()) << "HEAD tells the length of the body";
    EXPECT_TRUE(head.sent_body().empty());
    EXPECT_EQ(head.etag, got.etag);
}

TEST_F(RequestAnswer, IfNoneMatchGivesNotModifiedOnlyForTheSameTag) {
    const std::string tag(answer("GET", PICTURE_TARGET).etag);
    // The header is a comma-separated list, matched weakly, in which "*" matches any tag. A tag
    // without its quotes, a tag with a trailing character, or a list of only empty items matches
    // nothing and gives the full 200.
    const std::pair<std::string, unsigned> cases[] = {
        {tag, 304},
        {"*", 304},
        {"\"other\", " + tag, 304},
        {"W/" + tag, 304},  // the weak comparison this header takes
        {"\"other\"", 200},
        {tag.substr(1, tag.size() - 2), 200},  // unquoted is another tag
        {tag + "x", 200},
        {",,", 200},
    };
    for (const auto& [header, status] : cases) {
        const Answer got = answer("GET", PICTURE_TARGET, header);
        EXPECT_EQ(got.status, status) << header;
        EXPECT_EQ(got.outcome, status == 304 ? Outcome::not_modified : Outcome::served) << header;
        if (status == 304) {
            EXPECT_TRUE(got.sent_body().empty()) << header;
        }
    }
    // The tag check comes only after the address is known, so a matching tag on an unknown target
    // still gives 404.
    EXPECT_EQ(answer("GET", "/elsewhere", tag).status, 404u) << "a tag makes no picture of a wrong address";
}

TEST_F(RequestAnswer, HealthCountersAndRefusals) {
    metrics_.count_request(Outcome::served, 1234);
    metrics_.connection_opened();
    metrics_.connection_refused();
    const Answer health = answer("GET", "/healthz");
    EXPECT_EQ(health.status, 200u);
    EXPECT_EQ(health.sent_body(), "ok\n");

    const Answer counters = answer("GET", "/metrics");
    EXPECT_EQ(counters.status, 200u);
    EXPECT_EQ(counters.content_type, "text/plain; version=0.0.4");
    for (const char* line :
         {"picture_service_requests_total{outcome=\"served\"} 1\n",
          "picture_service_requests_total{outcome=\"refused\"} 1\n", "picture_service_sent_bytes_total 1234\n",
          "picture_service_open_connections 1\n", "picture_service_refused_connections_total 1\n",
          "# TYPE picture_service_requests_total counter\n"}) {
        EXPECT_NE(counters.text.find(line), std::string::npos) << line << counters.text;
    }

    // Methods are case-sensitive, so "get" is refused like POST. Targets must match exactly: a
    // query on /healthz, an empty url or "*" all give 404.
    const std::pair<std::pair<const char*, std::string>, unsigned> refused[] = {
        {{"POST", PICTURE_TARGET}, 405},
        {{"get", PICTURE_TARGET}, 405},
        {{"GET", "/healthz?x"}, 404},
        {{"GET", PICTURE_TARGET + "x"}, 404},
        {{"GET", "/net/a/36/link?appid=36&url="}, 404},
        {{"GET", "*"}, 404},
    };
    for (const auto& [request, status] : refused) {
        const Answer got = answer(request.first, request.second);
        EXPECT_EQ(got.status, status) << request.first << " " << request.second;
        // A refusal carries neither a picture nor a tag.
        EXPECT_EQ(got.picture, nullptr);
        EXPECT_TRUE(got.etag.empty());
    }
}

}  // namespace
}  // namespace vt
