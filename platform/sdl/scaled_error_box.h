// The error box drawn at the desktop's scale, where the platform's own box
// is not: SDL's X11 box has one size at every scale. One file per
// platform.
#pragma once

#include <optional>
#include <string_view>

#include "shell/picbox/pixels.h"
#include "shell/window/geometry.h"

namespace vt {

// Shows the box at the desktop's scale and returns when the user has
// closed it; false, with nothing shown, where the desktop is at 100 % or
// the box cannot be drawn at its scale (no X display, no font library): the
// caller then shows the platform's box.
bool show_scaled_error_box(const char* caption, const char* message);

// The box's picture at the scale `scale_factor`, and where its OK button
// lies in it, in device pixels; nothing when the font library or a font is
// missing.
struct ErrorBoxPicture {
    RgbaImage image;
    Rect ok_button;
};
std::optional<ErrorBoxPicture> draw_error_box(std::string_view message, double scale_factor);

}  // namespace vt
