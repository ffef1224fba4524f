// Which drawing of the skin a scale paints with.
#pragma once

#include <cstdint>
#include <span>

#include "shell/window/display_scale.h"

namespace vt {

// The skin drawn for `scale`, or, for a scale it is not drawn for, the one
// drawn for the next larger scale, which the skin's box shrinks to its size.
std::span<const std::uint8_t> skin_for_scale(const DisplayScale& scale);

}  // namespace vt
