#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/sdl/desktop_scale.h"

namespace vt {

namespace {

// The X resources of the display SDL uses, from a short connection of our
// own: SDL does not hand out the resource database.
std::optional<double> x11_resources_scale() {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return std::nullopt;
    const char* resources = XResourceManagerString(display.get());
    if (resources == nullptr) return std::nullopt;
    return scale_from_x_resources(resources);
}

}  // namespace

double read_desktop_scale() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11") return 1.0;
    // GDK_SCALE, where it is set, overrides the resources, as in GTK and Qt.
    if (const std::optional<double> gdk = scale_from_gdk_scale(std::getenv("GDK_SCALE"))) return *gdk;
    return x11_resources_scale().value_or(1.0);
}

// X11 has one scale for the whole desktop, read before the window is made.
std::optional<double> read_window_scale(SDL_Window*) { return std::nullopt; }

void watch_scale_changes() {}

std::optional<double> scale_change(const SDL_Event&) { return std::nullopt; }

}  // namespace vt
