/*
 * Fixes how DisplayScale turns a reported scale into a factor and maps between logical and device
 * pixels. Factors round to the nearest quarter and are held within 1 to 3, and NaN, zero,
 * negatives and infinity all give 1. Rectangles grow to device size with halves rounding up.
 * Device points map back to the logical pixel that contains them.
 */
#include "shell/window/display_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vt {
namespace {

// 1.125 lies halfway between 1 and 1.25 and goes up, 3.7 is clamped to 3, and 0.5 is raised to 1.
TEST(DisplayScale, RoundsToTheQuarterWithinOneToThree) {
    const struct {
        double given;
        double factor;
    } cases[] = {
        {1.0, 1.0},  {1.1, 1.0},          {1.125, 1.25},
        {1.3, 1.25}, {1.4, 1.5},          {144.0 / 96, 1.5},
        {1.8, 1.75}, {2.0, 2.0},          {2.9, 3.0},
        {3.7, 3.0},  {0.5, 1.0},          {0.0, 1.0},
        {-2.0, 1.0}, {std::nan(""), 1.0}, {std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayScale(c.given).factor(), c.factor) << c.given;
}

TEST(DisplayScale, DeviceSizesRoundHalfUpAndPointsComeBackToTheirLogicalPixel) {
    EXPECT_EQ(DisplayScale(1).device(Rect{40, 34, 189, 189}), (Rect{40, 34, 189, 189}));
    EXPECT_EQ(DisplayScale(1.5).device(Rect{0, 0, 266, 255}), (Rect{0, 0, 399, 383}));
    // 34 × 1.25 = 42.5 rounds up to 43, and 189 × 1.25 = 236.25 rounds to 236.
    EXPECT_EQ(DisplayScale(1.25).device(Rect{40, 34, 189, 189}), (Rect{50, 43, 236, 236}));
    EXPECT_EQ(DisplayScale(2).device(Rect{40, 34, 189, 189}), (Rect{80, 68, 378, 378}));

    const struct {
        double scale;
        Point device;
        Point logical;
    } points[] = {
        {1, {262, 32}, {262, 32}},   {2, {201, 201}, {100, 100}},  {2, {477, 64}, {238, 32}},
        {1.5, {375, 24}, {250, 16}}, {1.25, {329, 40}, {263, 32}}, {3, {-1, -3}, {-1, -1}},
    };
    // Logical points floor: 477 / 2 = 238.5 gives 238, and -1 / 3 gives -1, not 0.
    for (const auto& p : points) EXPECT_EQ(DisplayScale(p.scale).logical(p.device), p.logical) << p.scale;
}

}  // namespace
}  // namespace vt
