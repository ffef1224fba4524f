// BMP files: the file header, then a device-independent bitmap.
#include <memory>

#include "shell/picbox/byte_reader.h"
#include "shell/picbox/dib_reader.h"
#include "shell/picbox/still_picture.h"

namespace vt {

namespace {

// The BMP file header is 14 bytes; the bitmap's own header starts right after it, at this offset.
constexpr std::size_t FILE_HEADER_BYTES = 14;

}  // namespace

DecodeResult<std::unique_ptr<PictureDecoder>> open_bmp(std::span<const std::uint8_t> bytes) {
    const ByteReader in(bytes);
    if (!in.has(0, FILE_HEADER_BYTES)) return DecodeError::truncated;
    if (bytes[0] != 'B' || bytes[1] != 'M') return DecodeError::unrecognised;
    // Bytes 10 to 13 give where the pixel rows start; dereferencing is fine since all 14 header
    // bytes were checked above.
    auto image = read_dib(bytes, FILE_HEADER_BYTES, *in.u32(10), DibUse::bmp);
    if (!image) return image.error();
    return std::unique_ptr<PictureDecoder>(std::make_unique<StillPicture>(std::move(image.value())));
}

}  // namespace vt
