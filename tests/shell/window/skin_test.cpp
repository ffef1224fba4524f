// The skin's pixels that the window's look relies on, and the icon's form.
#include <gtest/gtest.h>

#include "resources/builtin_data.h"
#include "shell/picbox/picture_decoder.h"
#include "shell/window/display_scale.h"
#include "shell/window/geometry.h"

namespace vt {
namespace {

// Decodes frame 0 at the picture's own size, after checking that the data is recognised as PNG;
// the EXPECTs report a wrong format, a failed open or a failed decode.
RgbaImage decode(std::span<const std::uint8_t> png) {
    EXPECT_EQ(recognise_picture(png), PictureFormat::png);
    auto decoder = open_picture(png);
    EXPECT_TRUE(decoder);
    auto frame = decoder.value()->frame(0, decoder.value()->size());
    EXPECT_TRUE(frame);
    return std::move(frame.value().image);
}

struct Pixel {
    int r, g, b, a;
};

// Pixels are packed RGBA, 4 bytes each, in rows of exactly width pixels; for example, 2,1 in a
// 266-wide image starts at byte (266 + 2) * 4 = 1072.
Pixel at(const RgbaImage& image, int x, int y) {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                           static_cast<std::size_t>(x)) *
                                          4];
    return {p[0], p[1], p[2], p[3]};
}

bool grey(const Pixel& p, int level) { return p.r == level && p.g == level && p.b == level; }

// The skin must be 266 by 255 and fully opaque, with a grey-176 outline on the top and bottom rows
// and on the side columns along both bands; the side columns beside the artwork rows 34 to 222 are
// not checked.
TEST(Skin, IsAnOpaqueWindowInOutline) {
    const RgbaImage skin = decode(SKIN_PICTURE);
    ASSERT_EQ(skin.width, 266);
    ASSERT_EQ(skin.height, 255);
    for (int y = 0; y < 255; ++y)
        for (int x = 0; x < 266; ++x) ASSERT_EQ(at(skin, x, y).a, 255) << x << "," << y;

    for (int x = 0; x < 266; ++x) {
        EXPECT_TRUE(grey(at(skin, x, 0), 176)) << "top row " << x;
        EXPECT_TRUE(grey(at(skin, x, 254), 176)) << "bottom row " << x;
    }
    for (const auto& [top, bottom] : {std::pair{1, 33}, std::pair{223, 253}}) {
        for (int y = top; y <= bottom; ++y) {
            EXPECT_TRUE(grey(at(skin, 0, y), 176)) << "left column " << y;
            EXPECT_TRUE(grey(at(skin, 265, y), 176)) << "right column " << y;
        }
    }
}

// Only the band interiors are checked, x 1 to 264 on rows 1 to 33 and 223 to 253. Rect is x, y,
// width, height, so the logo spans x 7 to 26 and the minimize bar x 215 to 224 on rows 18 and 19.
// In the bottom band the left part up to x 132 must be near white, and ink at x 133 or more counts
// toward the signature.
TEST(Skin, BandsAreNearWhiteOutsideTheirDrawings) {
    const RgbaImage skin = decode(SKIN_PICTURE);
    // Where the title band may draw: logo, caption, minimize bar, close cross.
    const Rect title_drawings[] = {{7, 1, 20, 33}, {31, 1, 138, 33}, {215, 18, 10, 2}, {245, 11, 9, 9}};
    int signature_ink = 0;
    for (int y = 1; y <= 253; ++y) {
        if (y >= 34 && y <= 222) continue;
        for (int x = 1; x <= 264; ++x) {
            const Point p{x, y};
            const bool drawn = y <= 33 ? std::any_of(std::begin(title_drawings), std::end(title_drawings),
                                                     [&](const Rect& r) { return r.contains(p); })
                                       : x >= 133;  // the signature at the right
            if (!drawn) {
                EXPECT_TRUE(grey(at(skin, x, y), 253)) << x << "," << y;
            } else if (y > 222 && !grey(at(skin, x, y), 253)) {
                ++signature_ink;
            }
        }
    }
    EXPECT_GT(signature_ink, 50) << "a signature in the bottom band";
}

// The close cross's two diagonals each run 9 px, from 245,11 to 253,19 and from 253,11 to 245,19.
TEST(Skin, GlyphsFillTheirPlacesInsideTheZones) {
    const RgbaImage skin = decode(SKIN_PICTURE);
    // The minimize bar is solid and dark.
    for (int y = 18; y <= 19; ++y)
        for (int x = 215; x <= 224; ++x) EXPECT_LT(at(skin, x, y).r, 128) << x << "," << y;
    // The close cross: both diagonals of its square, corner to corner.
    for (int i = 0; i <= 8; ++i) {
        EXPECT_LT(at(skin, 245 + i, 11 + i).r, 128) << i;
        EXPECT_LT(at(skin, 253 - i, 11 + i).r, 128) << i;
    }
    // Some ink in the logo and the caption.
    int logo_ink = 0, caption_ink = 0;
    for (int y = 1; y <= 33; ++y) {
        for (int x = 7; x <= 26; ++x) logo_ink += !grey(at(skin, x, y), 253);
        for (int x = 31; x <= 168; ++x) caption_ink += !grey(at(skin, x, y), 253);
    }
    EXPECT_GT(logo_ink, 200);
    EXPECT_GT(caption_ink, 200);
}

// The artwork rows 34 to 222 must contain no exact band colour and at least 2000 reddish and 2000
// purplish pixels.
TEST(Skin, ArtworkIsRedAndPurpleAcrossTheFullWidth) {
    const RgbaImage skin = decode(SKIN_PICTURE);
    int reddish = 0, purplish = 0;
    for (int y = 34; y <= 222; ++y) {
        for (int x = 0; x < 266; ++x) {
            const Pixel p = at(skin, x, y);
            ASSERT_FALSE(grey(p, 253)) << "no band colour in the artwork " << x << "," << y;
            reddish += p.r > 120 && p.r > 2 * p.b && p.g < 80;
            purplish += p.b > p.g + 20 && p.r > p.g + 20;
        }
    }
    EXPECT_GT(reddish, 2000);
    EXPECT_GT(purplish, 2000);
}

// For each scaled skin, every dark title-band pixel (red below 128, above device row 34) that maps
// right of logical x 168 must fall inside the close or minimize zone, in the same logical ranges
// the mouse tests use. The ink counts scale with the area: the bar's 10 by 2 logical pixels need
// 20 * f * f, which is 45 at 1.5.
TEST(Skin, EachScalesDrawingIsOpaqueAtItsSizeWithItsGlyphsInsideTheScaledZones) {
    const struct {
        double scale;
        std::span<const std::uint8_t> png;
    } drawings[] = {{1.5, SKIN_PICTURE_150}, {2, SKIN_PICTURE_200}, {3, SKIN_PICTURE_300}};
    for (const auto& d : drawings) {
        SCOPED_TRACE(d.scale);
        const DisplayScale scale(d.scale);
        const RgbaImage skin = decode(d.png);
        ASSERT_EQ(skin.width, scale.device(266));
        ASSERT_EQ(skin.height, scale.device(255));
        int dark_in_close = 0, dark_in_minimize = 0;
        for (int y = 0; y < skin.height; ++y) {
            for (int x = 0; x < skin.width; ++x) {
                const Pixel p = at(skin, x, y);
                ASSERT_EQ(p.a, 255) << x << "," << y;
                if (y >= scale.device(34) || p.r >= 128) continue;
                // Dark title-band ink right of the caption is a glyph: it
                // lies inside its zone, in logical pixels.
                const Point logical = scale.logical({x, y});
                if (logical.x <= 168) continue;
                const bool in_close = logical.x >= 239 && logical.x <= 262 && logical.y >= 1 && logical.y <= 32;
                const bool in_minimize = logical.x >= 208 && logical.x <= 231 && logical.y >= 1 && logical.y <= 32;
                ASSERT_TRUE(in_close || in_minimize) << x << "," << y;
                dark_in_close += in_close;
                dark_in_minimize += in_minimize;
            }
        }
        EXPECT_GT(dark_in_close, 17 * scale.factor() * scale.factor()) << "the cross";
        EXPECT_GE(dark_in_minimize, 20 * scale.factor() * scale.factor()) << "the bar, solid";
        for (int x = 0; x < skin.width; ++x) EXPECT_TRUE(grey(at(skin, x, 0), 176)) << "top row " << x;
    }
}

// The icon needs a nearly transparent top-left corner, an opaque blue pixel at the middle of its
// top edge, and more than 150 near-white pixels.
TEST(WindowIcon, IsA48PixelSquareWithAlpha) {
    const RgbaImage icon = decode(WINDOW_ICON);
    ASSERT_EQ(icon.width, 48);
    ASSERT_EQ(icon.height, 48);
    EXPECT_LT(at(icon, 0, 0).a, 64) << "rounded corner";
    const Pixel middle_edge = at(icon, 24, 2);
    EXPECT_EQ(middle_edge.a, 255);
    EXPECT_GT(middle_edge.b, middle_edge.r + 60) << "blue";
    int white = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) white += at(icon, x, y).r > 230 && at(icon, x, y).g > 230;
    EXPECT_GT(white, 150) << "a white character";
}

}  // namespace
}  // namespace vt
