/*
 * Checks two parsers that turn desktop settings into a display scale. scale_from_x_resources reads
 * the Xft.dpi entry of an X resources text, and the cases expect it relative to 96 dpi (192 gives
 * 2.0, 144 gives 1.5, 120 gives 1.25). scale_from_gdk_scale reads a GDK_SCALE value as given. Both
 * give nullopt when nothing usable is found.
 */
#include "platform/sdl/desktop_scale.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// Space around the key and the colon and a CR LF ending are accepted. Where Xft.dpi appears twice,
// the last readable value wins, and a later unreadable one ("large") leaves the earlier 2.0. Zero,
// negative, unit-suffixed, empty and colon-less values give nothing.
TEST(DesktopScale, XftDpiFromTheXResources) {
    const struct {
        const char* resources;
        std::optional<double> scale;
    } cases[] = {
        {"Xft.dpi:\t192\n", 2.0},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        {"Xft.dpi: 96", 1.0},
        {"  Xft.dpi :\t120.0\r\n", 1.25},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},  // the last entry holds
        {"Xft.dpi:\t192\nXft.dpi:\tlarge\n", 2.0},
        {"", std::nullopt},
        {"Xft.dpix:\t192\n*dpi:\t192\nXcursor.size:\t48\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi:\t192dpi\n", std::nullopt},
        {"Xft.dpi:\n", std::nullopt},
        {"Xft.dpi\t192\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scale_from_x_resources(c.resources), c.scale) << c.resources;
}

TEST(DesktopScale, GdkScaleWhenSetToAPositiveNumber) {
    EXPECT_EQ(scale_from_gdk_scale("2"), 2.0);
    EXPECT_EQ(scale_from_gdk_scale("1.5"), 1.5);
    EXPECT_EQ(scale_from_gdk_scale(nullptr), std::nullopt);
    // Non-finite texts such as "nan" and "inf" are refused like zero, negatives and trailing
    // letters.
    for (const char* unusable : {"", "0", "-1", "two", "2x", "nan", "inf"})
        EXPECT_EQ(scale_from_gdk_scale(unusable), std::nullopt) << unusable;
}

}  // namespace
}  // namespace vt
