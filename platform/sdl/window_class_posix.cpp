#include <SDL2/SDL.h>

#include "platform/sdl/window_class.h"

namespace vt {

// SDL reads the X11 class (WM_CLASS) from its environment at window creation.
void name_window_class(const char* name) { SDL_setenv("SDL_VIDEO_X11_WMCLASS", name, 1); }

}  // namespace vt
