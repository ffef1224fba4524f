// One request over the network: each hop on a connection of its own, up to
// the final response's head, then its body as the caller reads it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/wininet/request_state.h"

namespace vt::transport {

// Sends the request and follows its redirects; true when a final response
// has begun and the send succeeds.
bool send(Request& request, std::string_view header_block, const void* body, std::uint32_t body_length);

// Puts up to `size` body bytes into `into`; 0 once the body is over.
std::size_t read_body(Request& request, char* into, std::size_t size);

}  // namespace vt::transport
