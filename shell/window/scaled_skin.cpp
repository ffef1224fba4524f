#include "shell/window/scaled_skin.h"

#include <array>

#include "resources/builtin_data.h"

namespace vt {

namespace {

struct DrawnSkin {
    double factor;
    const std::span<const std::uint8_t>* png;
};

// Smallest first; the last is drawn for the largest scale there is.
const std::array<DrawnSkin, 4> DRAWN_SKINS{{
    {1.0, &SKIN_PICTURE},
    {1.5, &SKIN_PICTURE_150},
    {2.0, &SKIN_PICTURE_200},
    {DisplayScale::LARGEST, &SKIN_PICTURE_300},
}};

struct DrawnIcon {
    int size;
    const std::span<const std::uint8_t>* png;
};

// Smallest first; 256 covers the largest scale's 144.
const std::array<DrawnIcon, 4> DRAWN_ICONS{{
    {48, &WINDOW_ICON},
    {64, &WINDOW_ICON_64},
    {128, &WINDOW_ICON_128},
    {256, &WINDOW_ICON_256},
}};

// What the desktop shows the window by at 100 %, in pixels.
constexpr int WINDOW_ICON_SIZE = 48;

}  // namespace

std::span<const std::uint8_t> skin_for_scale(const DisplayScale& scale) {
    for (const DrawnSkin& skin : DRAWN_SKINS) {
        if (skin.factor >= scale.factor()) return *skin.png;
    }
    return *DRAWN_SKINS.back().png;
}

int window_icon_size(const DisplayScale& scale) { return scale.device(WINDOW_ICON_SIZE); }

std::span<const std::uint8_t> window_icon_for_scale(const DisplayScale& scale) {
    const int size = window_icon_size(scale);
    for (const DrawnIcon& icon : DRAWN_ICONS) {
        if (icon.size >= size) return *icon.png;
    }
    return *DRAWN_ICONS.back().png;
}

}  // namespace vt
