// Where a request goes and how: its first hop as the caller asked, each
// redirect as it points.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "platform/wininet/request_state.h"

namespace vt::transport {

// Sets up the first hop from the opened request and the caller's body;
// false when its target makes no URL that may be sent.
bool start_first_hop(Request& request, const void* body, std::uint32_t body_length);

// Gives the transfer what the current hop sends, and where.
void set_hop(CURL* curl, const Request& request);

// Whether the response whose head has just ended is a redirect to follow;
// notes its target when it is. One past the limit is kept as the last
// response instead.
bool follows_redirect(Request& request);

// Sends the request on to the noted target, on the same handles; false when
// the target is refused.
bool follow_redirect(Request& request);

}  // namespace vt::transport
