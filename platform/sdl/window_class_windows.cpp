#include <windows.h>

#include <SDL2/SDL.h>

#include "platform/sdl/window_class.h"

namespace vt {

// SDL registers its window class once, as "SDL_app" unless the program has
// registered one before SDL starts; the class style is SDL's own default.
void name_window_class(const char* name) { SDL_RegisterApp(name, CS_BYTEALIGNCLIENT | CS_OWNDC, nullptr); }

}  // namespace vt
