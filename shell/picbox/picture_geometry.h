// Where a picture lands in a box: its target rectangle by display mode.
#pragma once

#include <iosfwd>

#include "shell/picbox/pixels.h"

namespace vt {

struct TargetRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const TargetRect&, const TargetRect&) = default;
};

// "189 x 126 at (0, 31)": how a failing test shows a rectangle.
void PrintTo(const TargetRect& rect, std::ostream* out);

// top_left: at the corner, natural size. fit: centred, shrunk (never
// enlarged) to fit with its proportions kept; centring takes two integer
// halvings, so it may land a pixel left of or above the exact centre.
// sized: the size given as the box's, never larger than the picture.
TargetRect place_picture(DisplayMode mode, int box_width, int box_height, int picture_width, int picture_height);

}  // namespace vt
