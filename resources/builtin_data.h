// The data the program carries with it, stored with its read-only data.
#pragma once

#include <cstdint>
#include <span>

namespace vt {

// 423 picture addresses, one per line, lines separated by CR LF.
extern const std::span<const std::uint8_t> PICTURE_LIST;
// The window's skin: a 266 x 255 opaque RGBA PNG.
extern const std::span<const std::uint8_t> SKIN_PICTURE;
// The same skin drawn for denser screens, at 150 %, 200 % and 300 %:
// 399 x 383, 532 x 510 and 798 x 765.
extern const std::span<const std::uint8_t> SKIN_PICTURE_150;
extern const std::span<const std::uint8_t> SKIN_PICTURE_200;
extern const std::span<const std::uint8_t> SKIN_PICTURE_300;
// The window's icon: a 48 x 48 PNG with alpha.
extern const std::span<const std::uint8_t> WINDOW_ICON;
// The same icon drawn at 64, 128 and 256 pixels (the desktop's icons), for
// windows on denser screens.
extern const std::span<const std::uint8_t> WINDOW_ICON_64;
extern const std::span<const std::uint8_t> WINDOW_ICON_128;
extern const std::span<const std::uint8_t> WINDOW_ICON_256;

}  // namespace vt
