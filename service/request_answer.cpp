/*
 * Turns one parsed request head into an Answer without touching the connection. The method is
 * checked first, then the health and metrics targets, then the catalogue by the raw target.
 * etag_matches decides whether a picture answer becomes 304.
 */
#include "service/request_answer.h"

namespace vt {

namespace {

std::string_view trim_spaces(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool etag_matches(std::string_view if_none_match, std::string_view etag) noexcept {
    // A lone * matches any picture.
    if (trim_spaces(if_none_match) == "*") return true;
    while (!if_none_match.empty()) {
        const auto comma = if_none_match.find(',');
        std::string_view tag = trim_spaces(if_none_match.substr(0, comma));
        // A weak tag compares by its quoted part: W/"a" matches the tag "a".
        if (tag.starts_with("W/")) tag.remove_prefix(2);
        // Empty items, as between two adjacent commas, never match.
        if (!tag.empty() && tag == etag) return true;
        if (comma == std::string_view::npos) break;
        if_none_match.remove_prefix(comma + 1);
    }
    return false;
}

Answer answer_request(const RequestHead& request, const PictureCatalogue& catalogue, const ServiceMetrics& metrics) {
    Answer answer;
    const bool head = request.method == "HEAD";
    // Any other method, POST for one, gets 405 before the target is looked at.
    if (!head && request.method != "GET") {
        answer.status = 405;
        answer.outcome = Outcome::not_allowed;
        answer.content_type = "text/plain";
        answer.text = "only GET and HEAD\n";
        return answer;
    }
    // Set only after the method check, so HEAD on the health and metrics targets also drops the
    // body.
    answer.head_only = head;
    if (request.target == HEALTH_TARGET) {
        answer.status = 200;
        answer.outcome = Outcome::served;
        answer.content_type = "text/plain";
        answer.text = "ok\n";
        return answer;
    }
    if (request.target == METRICS_TARGET) {
        answer.status = 200;
        answer.outcome = Outcome::served;
        answer.content_type = "text/plain; version=0.0.4";
        answer.text = metrics.prometheus_text();
        return answer;
    }
    const SamplePicture* picture = catalogue.find(request.target);
    // A missing picture keeps the Answer defaults, 404 and not_found.
    if (!picture) {
        answer.content_type = "text/plain";
        answer.text = "not a picture of the list\n";
        return answer;
    }
    answer.picture = picture;
    answer.content_type = picture->content_type;
    answer.etag = picture->etag;
    answer.cache_control = PICTURE_CACHE_CONTROL;
    // Without the header, or without a matching tag, the picture is sent in full with 200.
    if (!request.if_none_match.empty() && etag_matches(request.if_none_match, picture->etag)) {
        answer.status = 304;
        answer.outcome = Outcome::not_modified;
    } else {
        answer.status = 200;
        answer.outcome = Outcome::served;
    }
    return answer;
}

}  // namespace vt
