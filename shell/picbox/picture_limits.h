// Limits on what a picture may ask of memory and work, checked before any
// allocation and with arithmetic that cannot wrap around: a small hostile
// file must not exhaust the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vt {

// One image allocated whole holds at most this many pixels (256 MB as
// RGBA); it bounds every row buffer as well. No side limit is needed.
inline constexpr std::int64_t MAX_PICTURE_PIXELS = 64LL * 1000 * 1000;
// A JPEG is decoded scaled down towards the size it is drawn at, so its
// own size bounds the work, not the memory: every declared pixel is still
// read and transformed.
inline constexpr std::int64_t MAX_JPEG_SOURCE_PIXELS = 1000LL * 1000 * 1000;
// An animation holds at once every frame at the size it is drawn, the
// frame being prepared and the decoder's working images.
inline constexpr std::int64_t MAX_ANIMATION_BYTES = 256LL * 1024 * 1024;
// Composing a frame touches its own area or the canvas's, whichever is
// larger; summed over all frames. Counted before any frame is decoded.
inline constexpr std::int64_t MAX_ANIMATION_WORK_PIXELS = 512LL * 1000 * 1000;
// libpng's own limit on each side, which it checks in the header before
// anything else: as large as a side may be while MAX_PICTURE_PIXELS still
// decides, and within what 16-bit formats can state.
inline constexpr std::uint32_t MAX_PNG_SIDE = 65535;
// The largest ancillary chunk libpng may buffer; pixels stream past it.
inline constexpr std::size_t MAX_PNG_CHUNK_BYTES = std::size_t{8} * 1024 * 1024;
// Deflate packs at most 258 bytes into one 2-bit match, 1032 to 1, so a
// PNG's image data cannot be shorter than its filtered rows over that
// (give or take the stream's own few bytes).
inline constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;
inline constexpr std::uint64_t DEFLATE_SLACK_BYTES = 1024;
// libjpeg's working memory (on top of the output rows).
inline constexpr long MAX_JPEG_WORKING_MEMORY = 256L * 1024 * 1024;
// Scans of one progressive JPEG: real files have about ten, and each scan
// costs a pass over the whole picture.
inline constexpr int MAX_JPEG_SCANS = 500;

// width x height, or nothing when a side is not positive or the product
// does not fit.
inline std::optional<std::int64_t> pixel_count(std::int64_t width, std::int64_t height) noexcept {
    std::int64_t pixels = 0;
    if (width <= 0 || height <= 0 || __builtin_mul_overflow(width, height, &pixels)) return std::nullopt;
    return pixels;
}

// Bytes of an RGBA image of width x height, whatever its size, or nothing
// when that does not fit.
inline std::optional<std::int64_t> rgba_byte_count(std::int64_t width, std::int64_t height) noexcept {
    const auto pixels = pixel_count(width, height);
    std::int64_t bytes = 0;
    if (!pixels || __builtin_mul_overflow(*pixels, std::int64_t{4}, &bytes)) return std::nullopt;
    return bytes;
}

// Bytes of an RGBA image of width x height, or nothing when the size is not
// allowed (zero, negative, more pixels than MAX_PICTURE_PIXELS).
inline std::optional<std::size_t> rgba_bytes_if_allowed(std::int64_t width, std::int64_t height) noexcept {
    const auto pixels = pixel_count(width, height);
    if (!pixels || *pixels > MAX_PICTURE_PIXELS) return std::nullopt;
    return static_cast<std::size_t>(*pixels) * 4;
}

// A running total that never passes its limit: a charge that would pass it
// (or overflow on the way) is refused and leaves the total as it was.
class Budget {
public:
    explicit constexpr Budget(std::int64_t limit) noexcept : left_(limit) {}
    // Charges `count` x `each`; false when that is more than is left.
    [[nodiscard]] bool charge(std::int64_t count, std::int64_t each = 1) noexcept {
        std::int64_t cost = 0;
        if (count < 0 || each < 0 || __builtin_mul_overflow(count, each, &cost) || cost > left_) return false;
        left_ -= cost;
        return true;
    }

private:
    std::int64_t left_;
};

// Whether an animation of `frames` frames, each kept at drawn_width x
// drawn_height, fits MAX_ANIMATION_BYTES beside one frame of
// natural_width x natural_height in hand and the decoder's working images.
inline bool animation_memory_allowed(std::int64_t frames, std::int64_t drawn_width, std::int64_t drawn_height,
                                     std::int64_t natural_width, std::int64_t natural_height,
                                     std::int64_t decoder_working_bytes) noexcept {
    const auto drawn = rgba_byte_count(drawn_width, drawn_height);
    const auto natural = rgba_byte_count(natural_width, natural_height);
    if (!drawn || !natural) return false;
    Budget memory(MAX_ANIMATION_BYTES);
    return memory.charge(decoder_working_bytes) && memory.charge(*natural) && memory.charge(frames, *drawn);
}

}  // namespace vt
