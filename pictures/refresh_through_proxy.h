// The refresh with its proxy given as a value. The program's refresh_picture
// and start_refresh pass PROXY_PREFIX; a test passes a loopback server on a
// port of its own.
#pragma once

#include <string_view>

#include "shell/picbox/pic_box.h"

namespace vt {

// refresh_picture, asking through `proxy_prefix` instead of PROXY_PREFIX.
void refresh_picture_through(PicBox& frame, std::string_view proxy_prefix) noexcept;

// start_refresh, asking through `proxy_prefix`; the worker keeps its own copy.
void start_refresh_through(PicBox& frame, std::string_view proxy_prefix) noexcept;

}  // namespace vt
