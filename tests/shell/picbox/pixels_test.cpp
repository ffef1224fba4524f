// The clipped copy that the box and the window both paint with.
#include "shell/picbox/pixels.h"

#include <gtest/gtest.h>

#include <string>

namespace vt {
namespace {

// The target as one letter a pixel, row by row: '.' the fill, else the
// source pixel's red level as a letter ('a' + level).
std::string picture_of(const RgbaImage& image) {
    std::string out;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t red = image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            out += red == 200 ? '.' : static_cast<char>('a' + red);
        }
        out += '/';
    }
    return out;
}

TEST(Pixels, CopyLandsWhereItIsPlacedOnlyInsideTheClipAndTheTarget) {
    // 3 x 2: levels a b c / d e f.
    RgbaImage source = filled_image(3, 2, {0, 0, 0});
    for (int i = 0; i < 6; ++i) source.pixels[static_cast<std::size_t>(i) * 4] = static_cast<std::uint8_t>(i);
    const struct {
        int x, y;
        PixelArea clip;
        const char* expected;
    } cases[] = {
        {1, 1, {0, 0, 5, 4}, "...../.abc./.def./...../"},
        {-1, -1, {0, 0, 5, 4}, "ef.../...../...../...../"},
        {3, 3, {0, 0, 5, 4}, "...../...../...../...ab/"},
        {1, 1, {2, 0, 2, 2}, "...../..bc./...../...../"},  // clipped to x 2-3, y 0-1
        {6, 0, {0, 0, 9, 9}, "...../...../...../...../"},  // off the target
        {0, 0, {0, 0, 0, 4}, "...../...../...../...../"},  // an empty clip
    };
    for (const auto& c : cases) {
        RgbaImage target = filled_image(5, 4, {200, 200, 200});
        copy_clipped(target, source, c.x, c.y, c.clip);
        EXPECT_EQ(picture_of(target), c.expected) << c.x << ", " << c.y;
        EXPECT_EQ(target.pixels[3], 255) << "the fill is opaque";
    }
}

}  // namespace
}  // namespace vt
