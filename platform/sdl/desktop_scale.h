// The scale the desktop asks its windows to draw at, read where the
// platform keeps it. One file per platform reads it; the X11 texts are
// taken apart here, on every platform, so tests reach them.
#pragma once

#include <optional>
#include <string_view>

struct SDL_Window;
union SDL_Event;

namespace vt {

// The desktop's scale once SDL's video has started; 1 when it cannot be read.
double read_desktop_scale();

// Where the scale belongs to each window (Windows: each monitor has its
// own), the scale of the display `window` is on; nothing where the desktop
// has one scale for all.
std::optional<double> read_window_scale(SDL_Window* window);

// Has SDL report the window system's notice that a window's scale changed,
// and nothing more of the window system's own messages. Once, before the
// window is made.
void watch_scale_changes();

// The window's new scale when `event` is that notice, as the notice gives
// it; nothing for any other event.
std::optional<double> scale_change(const SDL_Event& event);

// X11 desktops keep their scale as Xft.dpi in the X resources, 96 being
// 100 %: `resources` is the text of the RESOURCE_MANAGER property, one
// "name: value" a line. Nothing when it has no usable Xft.dpi.
std::optional<double> scale_from_x_resources(std::string_view resources);

// GTK's and Qt's override, the GDK_SCALE variable: a positive number, or
// nothing when unset or unusable.
std::optional<double> scale_from_gdk_scale(const char* value);

}  // namespace vt
