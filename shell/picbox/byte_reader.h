// Bounds-checked little-endian reads from untrusted bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vt {

// Each read gives nothing, rather than reading past the end, when its bytes are not all there.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool has(std::size_t offset, std::size_t count) const {
        // Compares count with the room left instead of adding offset and count, so neither can
        // overflow: size 10, offset 8, count 4 gives 4 <= 2, false.
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    std::optional<std::uint8_t> u8(std::size_t offset) const {
        if (!has(offset, 1)) return std::nullopt;
        return bytes_[offset];
    }
    std::optional<std::uint16_t> u16(std::size_t offset) const {
        if (!has(offset, 2)) return std::nullopt;
        // The byte at `offset` is the low one: bytes 0x34 0x12 read as 0x1234.
        return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    std::optional<std::uint32_t> u32(std::size_t offset) const {
        if (!has(offset, 4)) return std::nullopt;
        // Each byte is widened to 32 bits before its shift, so shifting the top byte by 24 stays
        // unsigned.
        return static_cast<std::uint32_t>(bytes_[offset]) | (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
    }
    std::optional<std::int32_t> i32(std::size_t offset) const {
        const auto value = u32(offset);
        if (!value) return std::nullopt;
        // The same 32 bits read as two's complement: 0xFFFFFFFF gives -1.
        return static_cast<std::int32_t>(*value);
    }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace vt
