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

}  // namespace

std::span<const std::uint8_t> skin_for_scale(const DisplayScale& scale) {
    for (const DrawnSkin& skin : DRAWN_SKINS) {
        if (skin.factor >= scale.factor()) return *skin.png;
    }
    return *DRAWN_SKINS.back().png;
}

}  // namespace vt
