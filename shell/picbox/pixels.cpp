/*
 * Paints RGBA images in two ways: an opaque solid fill, and a rectangular copy clipped to both a
 * given area and the target, done row by row with memcpy.
 */
#include "shell/picbox/pixels.h"

#include <algorithm>
#include <cstring>

namespace vt {

namespace {

constexpr std::size_t RGBA = 4;

// Offset of pixel (x, y) in an image `width` pixels wide.
std::size_t offset_of(std::int64_t x, std::int64_t y, int width) {
    // Row index times width plus column, times four bytes, computed in size_t rather than int.
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * RGBA;
}

}  // namespace

RgbaImage filled_image(int width, int height, Rgb colour) {
    // Negative sides count as zero, giving an empty buffer, while the width and height are stored
    // as passed.
    const auto pixels = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    RgbaImage image{width, height, std::vector<std::uint8_t>(pixels * RGBA)};
    for (std::size_t at = 0; at < image.pixels.size(); at += RGBA) {
        image.pixels[at] = colour.r;
        image.pixels[at + 1] = colour.g;
        image.pixels[at + 2] = colour.b;
        image.pixels[at + 3] = 255;
    }
    return image;
}

void copy_clipped(RgbaImage& target, const RgbaImage& source, int x, int y, PixelArea clip) {
    // In 64 bits: a placement far off the target must not wrap around.
    const std::int64_t left = std::max({std::int64_t{x}, std::int64_t{clip.x}, std::int64_t{0}});
    const std::int64_t top = std::max({std::int64_t{y}, std::int64_t{clip.y}, std::int64_t{0}});
    // The copied span is where the placed source, the clip and the target overlap; a 10 x 10
    // source at (-3, 2) in a 20 x 20 target, clip covering it, gives columns 0 to 6 and rows 2 to
    // 11.
    const std::int64_t right =
        std::min({std::int64_t{x} + source.width, std::int64_t{clip.x} + clip.width, std::int64_t{target.width}});
    const std::int64_t bottom =
        std::min({std::int64_t{y} + source.height, std::int64_t{clip.y} + clip.height, std::int64_t{target.height}});
    // A zero-sized source or clip, or no overlap, copies nothing.
    if (right <= left || bottom <= top) return;
    const auto row_bytes = static_cast<std::size_t>(right - left) * RGBA;
    for (std::int64_t row = top; row < bottom; ++row) {
        // Source coordinates are the target's shifted back by the placement, so the example above
        // reads from source column 3.
        std::memcpy(target.pixels.data() + offset_of(left, row, target.width),
                    source.pixels.data() + offset_of(left - x, row - y, source.width), row_bytes);
    }
}

}  // namespace vt
