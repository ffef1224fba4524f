/*
 * Names a picture's format from the magic numbers in its first bytes, testing the rules in a fixed
 * order so that the first match wins.
 */
#include "shell/picbox/picture_decoder.h"

namespace vt {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    std::size_t i = 0;
    for (const std::uint8_t expected : prefix) {
        // Indexes without checking the size; callers pass prefixes of at most four bytes after the
        // 8-byte check.
        if (bytes[i++] != expected) return false;
    }
    return true;
}

std::uint16_t little_endian_16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Low byte first.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

PictureFormat recognise_picture(std::span<const std::uint8_t> bytes) noexcept {
    // Only the first 8 bytes decide; fewer recognise nothing.
    if (bytes.size() < 8) return PictureFormat::none;
    if (starts_with(bytes, {0x42, 0x4D})) return PictureFormat::bmp;
    if (starts_with(bytes, {0xFF, 0xD8})) return PictureFormat::jpeg;
    if (starts_with(bytes, {0x89, 0x50, 0x4E, 0x47})) return PictureFormat::png;
    // Icon and cursor also need a non-zero little-endian value in bytes 4 and 5, so a matching
    // prefix alone is not enough.
    if (starts_with(bytes, {0x00, 0x00, 0x01, 0x00}) && little_endian_16(bytes, 4) > 0) return PictureFormat::icon;
    if (starts_with(bytes, {0x00, 0x00, 0x02, 0x00}) && little_endian_16(bytes, 4) > 0) return PictureFormat::cursor;
    if (starts_with(bytes, {0x47, 0x49, 0x46, 0x38}) && (bytes[4] == 0x37 || bytes[4] == 0x39) && bytes[5] == 0x61)
        return PictureFormat::gif;
    // This rule allows any second byte up to 5; it is told apart from the 1-bit rule by the fourth
    // byte, 8 versus 1.
    if (bytes[0] == 0x0A && bytes[1] <= 0x05 && bytes[2] == 0x01 && bytes[3] == 0x08) return PictureFormat::pcx8;
    if (starts_with(bytes, {0x0A, 0x03, 0x01, 0x01})) return PictureFormat::pcx1;
    return PictureFormat::none;
}

}  // namespace vt
