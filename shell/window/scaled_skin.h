// Which drawing of the skin a scale paints with.
#pragma once

#include <cstdint>
#include <span>

#include "shell/window/display_scale.h"

namespace vt {

// The skin drawn for `scale`, or, for a scale it is not drawn for, the one
// drawn for the next larger scale, which the skin's box shrinks to its size.
std::span<const std::uint8_t> skin_for_scale(const DisplayScale& scale);

// The window icon's size at `scale`: 48 logical pixels.
int window_icon_size(const DisplayScale& scale);

// The icon drawn at window_icon_size(scale), or the smallest drawn larger,
// to be shrunk to that size.
std::span<const std::uint8_t> window_icon_for_scale(const DisplayScale& scale);

}  // namespace vt
