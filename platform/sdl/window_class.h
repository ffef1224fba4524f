// Names the class the desktop knows the window by, before SDL starts its
// video. One file per platform: each has its own notion of a window class.
#pragma once

namespace vt {

void name_window_class(const char* name);

}  // namespace vt
