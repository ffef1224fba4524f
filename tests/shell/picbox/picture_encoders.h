// Pictures written on the spot with the image libraries' own encoders, for
// tests that need a size or a length no committed fixture should have:
// JPEG (baseline or progressive) and GIF animations, with where each
// stretch of image data lies so a test can cut inside it.
#pragma once

#include <gif_lib.h>
#include <jpeglib.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "shell/picbox/picture_decoder.h"
#include "tests/shell/picbox/decoder_test_support.h"

namespace vt::test {

// [begin, end) in a file's bytes.
struct ByteRange {
    std::size_t begin = 0, end = 0;
    std::size_t middle() const { return begin + (end - begin) / 2; }
};

// `image` as a JPEG of quality 90, 4:2:0.
inline ByteVector encode_jpeg(const RgbaImage& image, bool progressive = false) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(image.pixels.data() + std::size_t{info.next_scanline} * image.width * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    ByteVector bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// The entropy-coded data of each scan of a JPEG, in order.
inline std::vector<ByteRange> jpeg_scans(const ByteVector& jpeg) {
    std::vector<ByteRange> scans;
    std::size_t at = 2;  // after SOI
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xD9) break;
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        at += 2 + length;
        if (marker != 0xDA) continue;
        ByteRange scan{at, at};
        // Up to the next marker that is neither a stuffed zero nor a restart.
        while (scan.end + 1 < jpeg.size() &&
               !(jpeg[scan.end] == 0xFF && jpeg[scan.end + 1] != 0 && (jpeg[scan.end + 1] & 0xF8) != 0xD0))
            ++scan.end;
        scans.push_back(scan);
        at = scan.end;
    }
    return scans;
}

// One frame of a GIF: a rectangle of the screen and a palette index for
// each of its pixels, row by row.
struct GifFrameDrawing {
    int left = 0, top = 0, width = 0, height = 0;
    ByteVector indices;
    int delay_cs = 5;
};

struct EncodedGif {
    ByteVector bytes;
    std::vector<ByteRange> image_data;  // each frame's compressed pixels
};

// The palette of the GIFs written here: 0 red, 1 gold, 2 blue, 3 white.
inline constexpr GifColorType GIF_PALETTE[] = {{220, 30, 40}, {250, 200, 60}, {30, 60, 200}, {250, 250, 250}};

// A GIF89a of `frames` frames on a width x height screen; `frame(i)` gives
// frame i. Written through giflib, so the compressed data is what a real
// encoder makes.
inline EncodedGif encode_gif(int width, int height, int frames, const std::function<GifFrameDrawing(int)>& frame) {
    EncodedGif out;
    const OutputFunc write = [](GifFileType* gif, const GifByteType* data, int length) {
        auto* bytes = static_cast<ByteVector*>(gif->UserData);
        bytes->insert(bytes->end(), data, data + length);
        return length;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out.bytes, write, &error);
    EXPECT_NE(gif, nullptr);
    if (!gif) return out;
    EGifSetGifVersion(gif, true);
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> palette(GifMakeMapObject(4, GIF_PALETTE),
                                                                             GifFreeMapObject);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, palette.get()), GIF_OK);
    for (int i = 0; i < frames; ++i) {
        GifFrameDrawing drawing = frame(i);
        const GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, drawing.delay_cs, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
        EXPECT_EQ(EGifPutImageDesc(gif, drawing.left, drawing.top, drawing.width, drawing.height, false, nullptr),
                  GIF_OK);
        ByteRange data{out.bytes.size(), 0};
        for (int y = 0; y < drawing.height; ++y)
            EGifPutLine(gif, drawing.indices.data() + static_cast<std::size_t>(y) * drawing.width, drawing.width);
        data.end = out.bytes.size();
        out.image_data.push_back(data);
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    return out;
}

// A whole-screen frame in one palette index.
inline GifFrameDrawing plain_gif_frame(int width, int height, std::uint8_t index) {
    return {0, 0, width, height, ByteVector(static_cast<std::size_t>(width) * height, index)};
}

}  // namespace vt::test
