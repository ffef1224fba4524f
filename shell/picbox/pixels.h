// Pixels as the picture box and the window pass them: RGBA images, colours
// and how a picture is placed, with the two ways both of them paint (a
// fill, and a copy clipped to an area).
#pragma once

#include <cstdint>
#include <vector>

namespace vt {

// top_left: natural size at the corner; fit: centred, shrunk to fit;
// sized: at the corner, shrunk to a size the box is given, for a picture
// drawn for a larger display scale than the box is shown at.
enum class DisplayMode { top_left, fit, sized };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The button-face colour of the desktop, the boxes' background.
inline constexpr Rgb BUTTON_FACE{240, 240, 240};

// Pixels as R, G, B, A bytes, row after row, no padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A rectangle of pixels, left and top edges included.
struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// width x height, every pixel `colour` and opaque.
RgbaImage filled_image(int width, int height, Rgb colour);

// `source` placed with its top-left corner at (x, y) of `target`, copied
// where it lies inside both `clip` and `target`; the rest is left alone.
void copy_clipped(RgbaImage& target, const RgbaImage& source, int x, int y, PixelArea clip);

}  // namespace vt
