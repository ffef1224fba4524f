// Where the image proxy answers: the path and the start of the query that
// every picture request carries. One line of the picture list follows, byte
// for byte; the program asks for it and the picture service answers it.
#pragma once

#include <string_view>

// A literal, so that the program's address is one constant with the host.
#define VT_PROXY_TARGET_START "/net/a/36/link?appid=36&url="

namespace vt {

inline constexpr std::string_view PROXY_TARGET_START = VT_PROXY_TARGET_START;

}  // namespace vt
