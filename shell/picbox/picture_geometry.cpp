/*
 * Works out the rectangle a picture is drawn into for each display mode, and prints such a
 * rectangle in a readable form for tests.
 */
#include "shell/picbox/picture_geometry.h"

#include <algorithm>
#include <ostream>

namespace vt {

void PrintTo(const TargetRect& rect, std::ostream* out) {
    *out << rect.width << " x " << rect.height << " at (" << rect.x << ", " << rect.y << ")";
}

TargetRect place_picture(DisplayMode mode, int box_width, int box_height, int picture_width, int picture_height) {
    if (mode == DisplayMode::top_left) return {0, 0, picture_width, picture_height};
    if (mode == DisplayMode::sized)
        return {0, 0, std::min(box_width, picture_width), std::min(box_height, picture_height)};
    // For fit, each axis starts as the whole box and shrinks to the picture, centred, when the
    // picture fits along it; an axis that does not fit keeps the box's extent for scaling.
    TargetRect r{0, 0, box_width, box_height};
    if (box_width >= picture_width) {
        r.x = (box_width - picture_width) / 2;
        r.width = picture_width;
    }
    if (box_height >= picture_height) {
        r.y = (box_height - picture_height) / 2;
        r.height = picture_height;
    }
    // The tighter ratio wins. For example, a 300 x 100 box and a 200 x 200 picture: width fits (x
    // 50, width 200), height does not, s = min(1, 0.5) = 0.5, so 100 x 100, x moves 50 more,
    // giving 100 x 100 at (100, 0).
    if (r.width < picture_width || r.height < picture_height) {
        const double s =
            std::min(static_cast<double>(r.width) / picture_width, static_cast<double>(r.height) / picture_height);
        // Truncated toward zero, as the products fall in double precision.
        const int scaled_width = static_cast<int>(picture_width * s);
        const int scaled_height = static_cast<int>(picture_height * s);
        r.x += (r.width - scaled_width) / 2;
        r.y += (r.height - scaled_height) / 2;
        r.width = scaled_width;
        r.height = scaled_height;
    }
    return r;
}

}  // namespace vt
