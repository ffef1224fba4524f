#include "platform/sdl/scaled_error_box.h"

namespace vt {

// Windows draws its own message box at the monitor's scale.
bool show_scaled_error_box(const char*, const char*) { return false; }

std::optional<ErrorBoxPicture> draw_error_box(std::string_view, double) { return std::nullopt; }

}  // namespace vt
