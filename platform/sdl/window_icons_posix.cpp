#include "platform/sdl/window_icons.h"

namespace vt {

// The desktop finds the program's icons through its desktop entry; the
// window carries the built-in artwork.
std::shared_ptr<void> set_window_icons(SDL_Window*, double) { return nullptr; }

}  // namespace vt
