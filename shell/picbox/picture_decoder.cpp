// The registry of decoders: the format the first bytes name picks the
// factory.
#include "shell/picbox/picture_decoder.h"

namespace vt {

DecodeResult<std::unique_ptr<PictureDecoder>> open_picture(std::span<const std::uint8_t> bytes) {
    switch (recognise_picture(bytes)) {
        case PictureFormat::bmp: return open_bmp(bytes);
        case PictureFormat::jpeg: return open_jpeg(bytes);
        case PictureFormat::png: return open_png(bytes);
        case PictureFormat::icon:
        case PictureFormat::cursor: return open_icon(bytes);
        case PictureFormat::gif: return open_gif(bytes);
        case PictureFormat::pcx8:
        case PictureFormat::pcx1: return open_pcx(bytes);
        case PictureFormat::none: break;
    }
    return DecodeError::unrecognised;
}

}  // namespace vt
