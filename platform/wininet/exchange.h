// One exchange over libcurl: setting up its transfer and driving it on.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/wininet/request_state.h"

namespace vt::transport {

// Sets up the transfer of `request`; false when it must not be sent.
bool start(Request& request, std::string_view header_block, const void* body, std::uint32_t body_length);

// Runs the transfer until `enough` holds or it ends.
void drive(Request& request, bool (*enough)(const Request&));

}  // namespace vt::transport
