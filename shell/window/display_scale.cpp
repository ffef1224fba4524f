/*
 * Converts between logical and device pixels with a factor snapped to quarter steps. Device
 * lengths round half up; device points map back by flooring the division.
 */
#include "shell/window/display_scale.h"

#include <algorithm>
#include <cmath>

namespace vt {

DisplayScale::DisplayScale(double factor) noexcept {
    // Returning here leaves factor_ at its default 1.0.
    if (!std::isfinite(factor) || factor <= 0.0) return;
    // E.g. 1.3 gives round(5.2)/4 = 1.25; 3.6 gives 3.5, which the clamp brings to 3.
    const double quarters = std::round(factor * STEPS_PER_UNIT) / STEPS_PER_UNIT;
    factor_ = std::clamp(quarters, SMALLEST, LARGEST);
}

int DisplayScale::device(int logical) const noexcept { return static_cast<int>(std::floor(logical * factor_ + 0.5)); }

Rect DisplayScale::device(const Rect& logical) const noexcept {
    return {device(logical.x), device(logical.y), device(logical.width), device(logical.height)};
}

Point DisplayScale::logical(Point device) const noexcept {
    return {static_cast<int>(std::floor(device.x / factor_)), static_cast<int>(std::floor(device.y / factor_))};
}

}  // namespace vt
