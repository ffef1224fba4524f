/*
 * Turns two kinds of desktop settings text into a scale, where 1 is 96 DPI. scale_from_x_resources
 * reads X resource text line by line, keeps the last valid Xft.dpi entry and divides it by 96.
 * scale_from_gdk_scale takes a plain number. Both go through positive_number, which trims blanks
 * and accepts only text that is wholly a finite number above zero.
 */
#include <charconv>
#include <cmath>

#include "platform/sdl/desktop_scale.h"

namespace vt {

namespace {

// The resolution X11 toolkits draw 100 % at.
constexpr double BASE_DPI = 96.0;
constexpr std::string_view XFT_DPI = "Xft.dpi";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A trailing carriage return is dropped too, so text with CRLF line ends still parses. A
    // non-blank was found, so `last` exists and is at least `first`.
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<double> positive_number(std::string_view text) {
    text = trimmed(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be the number: "1.5x" stops at 'x' and is refused, while " 144 "
    // passes as 144.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || value <= 0.0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> scale_from_x_resources(std::string_view resources) {
    std::optional<double> scale;
    while (!resources.empty()) {
        const auto end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        // Without a newline the rest is the last line, and emptying `resources` ends the loop.
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const auto colon = line.find(':');
        // The key is trimmed, so " Xft.dpi :144" counts, giving 144 / 96 = 1.5.
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != XFT_DPI) continue;
        // As with xrdb, the last entry of a name holds.
        if (const std::optional<double> dpi = positive_number(line.substr(colon + 1))) scale = *dpi / BASE_DPI;
    }
    return scale;
}

std::optional<double> scale_from_gdk_scale(const char* value) {
    if (value == nullptr) return std::nullopt;
    return positive_number(value);
}

}  // namespace vt
