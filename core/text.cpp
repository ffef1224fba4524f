/*
 * Implements the operations on Text, Bytes and TextArray. Text constructors and Text::append cut
 * incoming bytes at the first zero, so a Text never holds one. Bytes grows through
 * extend_unfilled, which adds room without filling it and moves the existing contents with one
 * memcpy. Lengths are clamped to int32 by length_of, and the concatenations reserve their buffer
 * once from the summed part sizes.
 */
#include "core/text.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "core/fatal_error.h"

namespace vt {

namespace {

std::string_view before_first_zero(std::string_view bytes) noexcept {
    // find returns npos when there is no zero, so taking the min with size keeps the whole view;
    // for example "ab\0c" becomes "ab".
    return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

// Lengths are int32 throughout; nothing the program builds comes close.
std::int32_t length_of(std::size_t size) noexcept {
    // Sizes above INT32_MAX clamp to INT32_MAX instead of wrapping to a negative length.
    return static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Text::Text(const char* zero_terminated) : bytes_(zero_terminated ? zero_terminated : "") {}

Text::Text(std::string_view bytes) : bytes_(before_first_zero(bytes)) {}

// Reuses the moved-in buffer and only shrinks it to the part before the first zero.
Text::Text(std::string&& bytes) : bytes_(std::move(bytes)) { bytes_.resize(before_first_zero(bytes_).size()); }

void Text::append(std::string_view more) { bytes_.append(before_first_zero(more)); }

void extend_unfilled(ByteVector& bytes, std::size_t count, std::size_t capacity) {
    const std::size_t size = bytes.size();
    // Only a shortfall in spare capacity relocates the contents; otherwise the resize below just
    // exposes spare room.
    if (bytes.capacity() - size < count) {
        ByteVector larger;
        // Taking at least size + count lets a capacity hint of 0, as blank_bytes passes, still fit
        // the request.
        larger.reserve(std::max(capacity, size + count));
        larger.resize(size);
        if (size > 0) std::memcpy(larger.data(), bytes.data(), size);
        bytes = std::move(larger);
    }
    bytes.resize(size + count);
}

Bytes::Bytes(std::span<const std::uint8_t> bytes) { append(bytes); }

Bytes::Bytes(std::string_view bytes)
    : Bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {}

Bytes& Bytes::operator=(const Bytes& other) {
    // Builds a fresh buffer from other's bytes and move-assigns it; the self check skips a
    // needless copy.
    if (this != &other) *this = Bytes(other.span());
    return *this;
}

std::string_view Bytes::chars() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

void Bytes::append(std::span<const std::uint8_t> more) {
    if (more.empty()) return;
    // `more` may lie in this very buffer, which growing would move away.
    const std::less<const std::uint8_t*> below;
    // std::less gives a total order even for pointers into unrelated buffers, where a raw < is
    // unspecified; inside holds when more starts within [data, data + size).
    const bool inside = !below(more.data(), bytes_.data()) && below(more.data(), bytes_.data() + bytes_.size());
    // The offset survives relocation, so after growth the source is read at the same place in the
    // new buffer.
    const std::size_t offset = inside ? static_cast<std::size_t>(more.data() - bytes_.data()) : 0;
    const std::size_t at = bytes_.size();
    // Doubling keeps appends amortised; for example, 8 bytes held at capacity 8 plus 3 more
    // reserves max(11, 16) = 16.
    extend_unfilled(bytes_, more.size(), std::max(at + more.size(), 2 * bytes_.capacity()));
    std::memcpy(bytes_.data() + at, inside ? bytes_.data() + offset : more.data(), more.size());
}

std::int32_t text_length(const Text& t) noexcept { return length_of(t.view().size()); }

std::int32_t compare_text(const Text& a, const Text& b) noexcept {
    // string_view compares as unsigned bytes (char_traits<char>::compare
    // is memcmp), a prefix being the smaller.
    const int order = a.view().compare(b.view());
    // Folds compare's arbitrary sign into exactly -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

Text concat_text(std::initializer_list<std::string_view> parts) {
    std::size_t total = 0;
    for (const auto part : parts) total += part.size();
    std::string joined;
    joined.reserve(total);
    for (const auto part : parts) joined.append(part);
    return Text(std::move(joined));
}

Bytes text_to_bytes(const Text& t) { return Bytes(t.view()); }

Text bytes_to_text(const Bytes& b) { return Text(b.chars()); }

std::int32_t bytes_length(const Bytes& b) noexcept { return length_of(b.span().size()); }

Bytes bytes_left(const Bytes& b, std::int32_t n) {
    if (n <= 0) return {};
    // An n past the end clips; 5 bytes with n = 9 gives all 5.
    return Bytes(b.span().first(std::min<std::size_t>(static_cast<std::size_t>(n), b.span().size())));
}

Bytes blank_bytes(std::int32_t n) {
    if (n <= 0) return {};
    ByteVector blank;
    // The hint 0 gives room for exactly n bytes, which memset must then zero because the room is
    // left unfilled.
    extend_unfilled(blank, static_cast<std::size_t>(n), 0);
    std::memset(blank.data(), 0, blank.size());
    return Bytes(std::move(blank));
}

Bytes concat_bytes(std::initializer_list<std::span<const std::uint8_t>> parts) {
    std::size_t total = 0;
    for (const auto part : parts) total += part.size();
    ByteVector joined;
    extend_unfilled(joined, total, total);
    std::size_t at = 0;
    for (const auto part : parts) {
        // Empty parts are skipped because memcpy needs non-null pointers even for a zero size.
        if (!part.empty()) std::memcpy(joined.data() + at, part.data(), part.size());
        at += part.size();
    }
    return Bytes(std::move(joined));
}

Bytes concat_bytes(Bytes&& first, const Bytes& more) {
    first.append(more.span());
    return std::move(first);
}

bool bytes_equal(const Bytes& a, const Bytes& b) noexcept {
    // Two empty buffers are equal without calling memcmp, whose pointers may be null.
    return a.span().size() == b.span().size() &&
           (a.span().empty() || std::memcmp(a.data(), b.data(), a.span().size()) == 0);
}

std::int32_t array_size(const TextArray& a) noexcept { return length_of(a.members_.size()); }

const Text& array_get(const TextArray& a, std::int32_t i) {
    if (i < 1) fatal_runtime_error(4);
    if (i > array_size(a)) fatal_runtime_error(1);
    // Positions are 1-based, so member i sits at index i - 1.
    return a.members_[static_cast<std::size_t>(i) - 1];
}

void array_append(TextArray& a, const Text& t) { a.members_.push_back(t); }

void array_append(TextArray& a, Text&& t) { a.members_.push_back(std::move(t)); }

}  // namespace vt
