"""BMP files written field by field, for the generators of our test pictures
and fuzz seeds: the 40-byte info header (icons store it too), pixel rows
padded as a DIB stores them, the palette and the file around them."""
import struct


def bmp_info_header(width, height, bits, compression=0, image_bytes=0, colours_used=0):
    return struct.pack("<IiiHHIIiiII",
                       40,              # header size: BITMAPINFOHEADER
                       width, height,   # height > 0 bottom-up, < 0 top-down (icons: doubled)
                       1,               # planes
                       bits,            # bits per pixel
                       compression,     # 0 BI_RGB, 1 BI_RLE8, 2 BI_RLE4, 3 BI_BITFIELDS
                       image_bytes,     # may be 0 for BI_RGB
                       2835, 2835,      # 72 dpi in pixels per metre
                       colours_used,    # palette entries, 0 for 2^bits
                       0)               # important colours: all


def dib_rows(width, height, bits, pixel, bottom_up=True):
    """Pixel rows of a DIB, each padded to whole 32-bit words. `pixel(x, y)`
    gives a palette index (bits <= 8) or the stored bytes of one pixel."""
    rows = []
    for y in range(height):
        if bits <= 8:
            acc, count, line = 0, 0, bytearray()
            for x in range(width):
                acc = (acc << bits) | pixel(x, y)
                count += bits
                if count == 8:
                    line.append(acc)
                    acc, count = 0, 0
            if count:
                line.append(acc << (8 - count))
        else:
            line = bytearray(b"".join(pixel(x, y) for x in range(width)))
        line += b"\x00" * (-len(line) % 4)
        rows.append(bytes(line))
    return b"".join(reversed(rows) if bottom_up else rows)


def bmp_file(dib_header, palette, pixels):
    offset = 14 + len(dib_header) + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels),  # file size
                                0, 0,                            # reserved
                                offset) +                        # where the pixels start
            dib_header + palette + pixels)


def bgr0(colours):
    """A palette of (r, g, b) colours, each stored as blue, green, red, 0."""
    return b"".join(bytes([b, g, r, 0]) for r, g, b in colours)
