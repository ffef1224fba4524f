// The window's icons from the program's own resources, where the platform
// keeps icons there. One file per platform.
#pragma once

#include <memory>

struct SDL_Window;

namespace vt {

// Gives `window` the small and the large icon at the sizes the system asks
// for at `scale`, the window's, each drawn at that size; again when the
// scale changes. Returns what keeps them alive (to be kept
// until the window is gone), or nothing where the platform has no such
// icons: then the window takes the built-in artwork through SDL.
std::shared_ptr<void> set_window_icons(SDL_Window* window, double scale);

}  // namespace vt
