// The picture service's side of a request: a hostile client's bytes through
// the HTTP parser the service uses, then the matching of method, raw target
// and If-None-Match to an answer.
#include <boost/beast/http.hpp>

#include <string>
#include <unordered_set>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "service/request_answer.h"

namespace vt::fuzz {

namespace {

namespace http = boost::beast::http;

std::string_view std_view(boost::beast::string_view text) { return {text.data(), text.size()}; }

struct ServiceFixture {
    std::vector<std::string> lines = builtin_picture_addresses();
    std::unordered_set<std::string> targets;
    PictureCatalogue catalogue{lines,
                               {make_sample_picture("a.png", "\x89PNG\r\n\x1a\n one"),
                                make_sample_picture("b.jpg", "\xFF\xD8\xFF\xE0 two and more")}};
    ServiceMetrics metrics;

    ServiceFixture() {
        for (const auto& line : lines) targets.insert(std::string(PROXY_TARGET_START) + line);
    }
};

}  // namespace

// Input: the bytes a client sends, as the service reads them: one request
// head, within the service's bound on its size.
void fuzz_service_request(std::span<const std::uint8_t> bytes) {
    static const ServiceFixture fixture;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(8192);
    parser.eager(true);
    boost::beast::error_code error;
    const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t used = parser.put(boost::asio::buffer(input.data(), input.size()), error);
    require(used <= input.size(), "the parser uses no more than it is given");
    if (error || !parser.is_header_done()) return;
    if (!parser.is_done()) return;  // a body: the service refuses it as a bad request

    const auto& request = parser.get();
    const RequestHead head{std_view(request.method_string()), std_view(request.target()),
                           std_view(request[http::field::if_none_match])};
    const Answer answer = answer_request(head, fixture.catalogue, fixture.metrics);
    const bool readable = head.method == "GET" || head.method == "HEAD";
    const bool listed = fixture.targets.contains(std::string(head.target));

    require(answer.status == 200 || answer.status == 304 || answer.status == 404 || answer.status == 405,
            "the answer is one of the service's four statuses");
    require(readable || answer.status == 405, "only GET and HEAD are answered");
    require((answer.picture != nullptr) == (readable && listed),
            "a picture answers exactly a listed address, byte for byte, on its raw target");
    require(answer.status != 304 || (answer.picture && !head.if_none_match.empty()),
            "not modified only for a picture asked with a tag");
    require(answer.status != 304 || etag_matches(head.if_none_match, answer.picture->etag),
            "not modified only when a tag matches");
    require(!(head.method == "HEAD" || answer.status == 304) || answer.sent_body().empty(),
            "HEAD and 304 send no body");
    require(!answer.picture || answer.body() == answer.picture->bytes, "a picture is sent whole");
}

}  // namespace vt::fuzz
