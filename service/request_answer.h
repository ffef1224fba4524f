// What the service answers to one request head, apart from any connection:
// the pictures of the list, the health check, the counters, and a clear
// refusal for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "service/picture_catalogue.h"
#include "service/service_metrics.h"

namespace vt {

inline constexpr std::string_view HEALTH_TARGET = "/healthz";
inline constexpr std::string_view METRICS_TARGET = "/metrics";
// A shared cache may keep a picture for a day: the list's pictures never
// change while the service runs, and a restart with other pictures changes
// their tags.
inline constexpr std::string_view PICTURE_CACHE_CONTROL = "public, max-age=86400";

struct RequestHead {
    std::string_view method;
    std::string_view target;  // raw, as it came on the request line
    std::string_view if_none_match;
};

struct Answer {
    unsigned status = 404;
    Outcome outcome = Outcome::not_found;
    std::string_view content_type;
    std::string_view etag;           // set for pictures
    std::string_view cache_control;  // set for pictures
    bool head_only = false;          // HEAD: the length of the body, not the body
    const SamplePicture* picture = nullptr;
    std::string text;  // the body when it is not a picture

    std::string_view body() const noexcept { return picture ? std::string_view(picture->bytes) : text; }
    // What goes on the wire after the head: nothing for HEAD and 304.
    std::string_view sent_body() const noexcept { return head_only || status == 304 ? std::string_view() : body(); }
};

Answer answer_request(const RequestHead& request, const PictureCatalogue& catalogue, const ServiceMetrics& metrics);

// If-None-Match against a strong tag: "*", or any listed tag equal to it
// (a weak "W/" form of it counts, as the weak comparison this header takes).
bool etag_matches(std::string_view if_none_match, std::string_view etag) noexcept;

}  // namespace vt
