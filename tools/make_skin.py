#!/usr/bin/python3
"""Draws the window's skin and icon, and the desktop's icons:

    resources/skin.png         266 x 255, 8-bit RGBA, fully opaque
    resources/skin_N.png        the same at N % (150, 200, 300): 399 x 383,
                                532 x 510, 798 x 765, drawn at those sizes
    resources/window_icon.png   48 x 48, RGBA with alpha; also the 48 x 48
                                desktop icon
    resources/icons/NxN.png     the desktop icon at the other hicolor sizes
    resources/windows/vellumo-tarnwick.ico
                                the Windows icon: every size Windows asks
                                for at 100 % to 200 % (small and large
                                icons), Explorer's views and 256 x 256

    /usr/bin/python3 tools/make_skin.py          # rewrite both files
    /usr/bin/python3 tools/make_skin.py --check  # compare, exit 1 on drift

The skin is a window of its own in outline: a title band with a logo, the
caption with its year, a minimize bar and a close cross; a festive red and
purple artwork with calligraphy, whose central square lies under the picture
frame; a bottom band with a signature. The pixels the window relies on are
drawn exactly; everything drawn with a font is cut to the area it owns, so
anti-aliasing never spills into a neighbour.

Fonts: Debian's fonts-noto-cjk.
"""

import argparse
import io
import math
import pathlib
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = pathlib.Path(__file__).resolve().parent.parent
SKIN_PATH = ROOT / "resources" / "skin.png"
# The skin drawn again for high-density screens, each at its own pixels.
SCALED_SKIN_PATHS = {factor: ROOT / "resources" / f"skin_{round(factor * 100)}.png" for factor in (1.5, 2, 3)}
ICON_PATH = ROOT / "resources" / "window_icon.png"
ICON_DIR = ROOT / "resources" / "icons"
# The hicolor theme's usual application sizes; 48 is the window icon itself.
DESKTOP_ICON_SIZES = (16, 22, 24, 32, 64, 128, 256)
WINDOWS_ICON_PATH = ROOT / "resources" / "windows" / "vellumo-tarnwick.ico"
# Small icons at 100, 125, 150 and 200 % are 16, 20, 24 and 32 pixels, large
# ones 32, 40, 48 and 64; Explorer's views take 96, 128 and 256.
WINDOWS_ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)

FONT_DIR = pathlib.Path("/usr/share/fonts/opentype/noto")
SERIF_BOLD = FONT_DIR / "NotoSerifCJK-Bold.ttc"
SANS_REGULAR = FONT_DIR / "NotoSansCJK-Regular.ttc"
SANS_BOLD = FONT_DIR / "NotoSansCJK-Bold.ttc"
# Index of the simplified-Chinese face in the Noto CJK collections.
SC_FACE = 2

WIDTH, HEIGHT = 266, 255
OUTLINE = (176, 176, 176, 255)
BAND = (253, 253, 253, 255)
GLYPH = (72, 72, 72, 255)
TITLE_BAND_ROWS = (1, 33)
ARTWORK_ROWS = (34, 222)
BOTTOM_BAND_ROWS = (223, 253)
LOGO_BOX = (7, 7, 26, 26)          # x0, y0, x1, y1, inclusive
CAPTION_BOX = (31, 1, 168, 33)
CAPTION = "Vellumo-Tarnwick 2019"
MINIMIZE_BAR = (215, 18, 224, 19)
CLOSE_CROSS = (245, 11, 253, 19)
FRAME_BOX = (40, 34, 228, 222)     # the picture frame's square
SIGNATURE_BOX = (150, 226, 259, 250)
SIGNATURE = "福气满堂 · 己亥"

RED = (196, 28, 36)
DEEP_RED = (150, 12, 32)
PURPLE = (92, 30, 118)
DEEP_PURPLE = (52, 16, 78)
GOLD = (246, 200, 86)
PALE_GOLD = (255, 232, 160)
ICON_BLUE = (30, 104, 206)
ICON_DEEP_BLUE = (16, 64, 150)


def font(path, size):
    return ImageFont.truetype(str(path), size, index=SC_FACE)


def box_size(box):
    return box[2] - box[0] + 1, box[3] - box[1] + 1


def paste_clipped(target, layer, box):
    """Composites the part of `layer` (skin-sized) inside `box` onto `target`."""
    x0, y0, x1, y1 = box
    region = layer.crop((x0, y0, x1 + 1, y1 + 1))
    target.alpha_composite(region, (x0, y0))


def centred_text(size, text, face, fill, offset=(0, 0)):
    """An RGBA layer of `size` with `text` centred on its ink."""
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    left, top, right, bottom = draw.textbbox((0, 0), text, font=face)
    x = (size[0] - (right - left)) / 2 - left + offset[0]
    y = (size[1] - (bottom - top)) / 2 - top + offset[1]
    draw.text((x, y), text, font=face, fill=fill)
    return layer


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def rounded_square(size, radius, top, bottom):
    """A square with rounded corners, shaded from `top` to `bottom`."""
    scale = 4  # drawn large and shrunk, for smooth corners
    big = size * scale
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, big - 1, big - 1), radius * scale, fill=255)
    mask = mask.resize((size, size), Image.LANCZOS)
    shade = Image.new("RGBA", (size, size))
    for y in range(size):
        colour = lerp(top, bottom, y / max(size - 1, 1))
        for x in range(size):
            shade.putpixel((x, y), colour + (255,))
    shade.putalpha(mask)
    return shade


def fu_tile(size, radius, top, bottom, glyph_size, glyph_colour):
    """A rounded square bearing a calligraphic 福: the icon and the logo."""
    tile = rounded_square(size, radius, top, bottom)
    glyph = centred_text((size, size), "福", font(SERIF_BOLD, glyph_size), glyph_colour)
    tile.alpha_composite(glyph)
    return tile


def draw_icon(size=48):
    """The icon drawn at `size`, never scaled from another size: the corner
    and the character are laid out for it and the font is rendered at it."""
    if size == 48:
        return fu_tile(48, 10, ICON_BLUE, ICON_DEEP_BLUE, 38, (255, 255, 255, 255))
    radius = max(2, round(size * 10 / 48))
    # Below 32 pixels the character's strokes need nearly the whole tile to
    # stay apart.
    glyph = round(size * (0.88 if size < 32 else 38 / 48))
    return fu_tile(size, radius, ICON_BLUE, ICON_DEEP_BLUE, glyph, (255, 255, 255, 255))


class Scale:
    """Logical skin coordinates to device pixels at one scale. At 1 every
    value comes back as it is, so the 1x skin is drawn exactly as designed."""

    def __init__(self, factor):
        self.factor = factor

    def __call__(self, value):
        # Half away from zero, as the window rounds its own sizes.
        return math.floor(value * self.factor + 0.5)

    def box(self, box):
        """An inclusive box: from the device pixel of its first logical pixel
        to the one before the device pixel of the logical pixel after it."""
        x0, y0, x1, y1 = box
        return self(x0), self(y0), self(x1 + 1) - 1, self(y1 + 1) - 1

    def logical(self, device):
        """The logical coordinate at the centre of device pixel `device`."""
        return (device + 0.5) / self.factor - 0.5


def artwork(sc):
    """The festive middle: purple ground, red diamond, gold calligraphy."""
    y0 = ARTWORK_ROWS[0]
    w, h = sc(WIDTH), sc(ARTWORK_ROWS[1] + 1) - sc(y0)
    lw, lh = WIDTH, ARTWORK_ROWS[1] - ARTWORK_ROWS[0] + 1
    art = Image.new("RGBA", (w, h))
    # A radial glow from the middle: red at the heart, deep purple at the edge.
    cx, cy = (FRAME_BOX[0] + FRAME_BOX[2]) / 2, (FRAME_BOX[1] + FRAME_BOX[3]) / 2 - y0
    reach = math.hypot(lw / 2, lh / 2)
    for y in range(h):
        ly = sc.logical(y)
        for x in range(w):
            t = min(math.hypot(sc.logical(x) - cx, ly - cy) / reach, 1.0)
            colour = lerp(RED, PURPLE, t) if t < 0.6 else lerp(PURPLE, DEEP_PURPLE, (t - 0.6) / 0.4)
            art.putpixel((x, y), colour + (255,))
    draw = ImageDraw.Draw(art)

    # Scattered gold sparks, from a fixed pattern so every run draws the same.
    for i in range(60):
        sx = (i * 97 + 13) % lw
        sy = (i * 53 + 29) % lh
        r = 1 + (i % 3 == 0)
        draw.ellipse((sc(sx - r), sc(sy - r), sc(sx + r), sc(sy + r)), fill=PALE_GOLD + (150,))

    # Lucky-cloud arcs along the top and bottom edges.
    for cx_cloud in range(-10, lw + 20, 38):
        for k, radius in enumerate((14, 9, 4)):
            draw.arc((sc(cx_cloud - radius), sc(-radius), sc(cx_cloud + radius), sc(radius)), 0, 180,
                     fill=GOLD + (200 - 50 * k,), width=sc(2))
            bottom = lh - 1
            draw.arc((sc(cx_cloud + 19 - radius), sc(bottom - radius), sc(cx_cloud + 19 + radius),
                      sc(bottom + radius)), 180, 360, fill=GOLD + (200 - 50 * k,), width=sc(2))

    # The central square: a red diamond of paper with a gold border, the
    # picture frame's place before a picture arrives.
    fx0, fy0, fx1, fy1 = sc.box(FRAME_BOX)
    fy0 -= sc(y0)
    fw, fh = fx1 - fx0 + 1, fy1 - sc(y0) - fy0 + 1
    square = Image.new("RGBA", (fw, fh), (0, 0, 0, 0))
    sdraw = ImageDraw.Draw(square)
    sdraw.rectangle((0, 0, fw - 1, fh - 1), outline=GOLD + (255,), width=sc(2))
    sdraw.rectangle((sc(5), sc(5), fw - 1 - sc(5), fh - 1 - sc(5)), outline=GOLD + (140,), width=sc(1))
    half = fw // 2
    diamond = [(half, sc(12)), (fw - 1 - sc(12), half), (half, fh - 1 - sc(12)), (sc(12), half)]
    sdraw.polygon(diamond, fill=DEEP_RED + (255,), outline=GOLD + (255,), width=sc(1))
    inner = [(half, sc(20)), (fw - 1 - sc(20), half), (half, fh - 1 - sc(20)), (sc(20), half)]
    sdraw.polygon(inner, outline=GOLD + (180,), width=sc(1))
    # A soft shadow under the character, then the character itself.
    glyph_face = font(SERIF_BOLD, sc(104))
    shadow = centred_text((fw, fh), "福", glyph_face, (40, 0, 10, 200), (sc(3), sc(4)))
    shadow = shadow.filter(ImageFilter.GaussianBlur(2 * sc.factor))
    square.alpha_composite(shadow)
    square.alpha_composite(centred_text((fw, fh), "福", glyph_face, GOLD + (255,)))
    art.alpha_composite(square, (fx0, fy0))

    # Couplet strips on both sides of the square, in the remaining width.
    couplet_face = font(SERIF_BOLD, sc(22))
    strip_h = sc(lh - 24)
    for strip_x0, strip_x1, words in ((4, FRAME_BOX[0] - 5, "吉祥如意"), (FRAME_BOX[2] + 5, WIDTH - 5, "万事亨通")):
        dx0, _, dx1, _ = sc.box((strip_x0, 0, strip_x1, 0))
        sw = dx1 - dx0 + 1
        strip = Image.new("RGBA", (sw, strip_h), (0, 0, 0, 0))
        stdraw = ImageDraw.Draw(strip)
        stdraw.rectangle((0, 0, sw - 1, strip_h - 1), fill=RED + (235,), outline=GOLD + (255,), width=sc(1))
        cell = strip_h // len(words)
        for i, ch in enumerate(words):
            glyph = centred_text((sw, cell), ch, couplet_face, GOLD + (255,))
            strip.alpha_composite(glyph, (0, i * cell))
        art.alpha_composite(strip, (dx0, sc(12)))
    return art


def draw_skin(factor=1):
    sc = Scale(factor)
    width, height = sc(WIDTH), sc(HEIGHT)
    skin = Image.new("RGBA", (width, height), BAND)
    draw = ImageDraw.Draw(skin)

    # Outline: top and bottom rows, and the side columns beside the bands.
    draw.rectangle(sc.box((0, 0, WIDTH - 1, 0)), fill=OUTLINE)
    draw.rectangle(sc.box((0, HEIGHT - 1, WIDTH - 1, HEIGHT - 1)), fill=OUTLINE)
    for rows in (TITLE_BAND_ROWS, BOTTOM_BAND_ROWS):
        draw.rectangle(sc.box((0, rows[0], 0, rows[1])), fill=OUTLINE)
        draw.rectangle(sc.box((WIDTH - 1, rows[0], WIDTH - 1, rows[1])), fill=OUTLINE)

    skin.alpha_composite(artwork(sc), (0, sc(ARTWORK_ROWS[0])))

    # Title band: logo, caption with the year, minimize bar, close cross.
    logo = sc.box(LOGO_BOX)
    lw, lh = box_size(logo)
    skin.alpha_composite(fu_tile(lw, sc(4), ICON_BLUE, ICON_DEEP_BLUE, sc(16), (255, 255, 255, 255)), logo[:2])

    caption_box = sc.box(CAPTION_BOX)
    caption = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    cw, ch = box_size(caption_box)
    text = centred_text((cw, ch), CAPTION, font(SANS_BOLD, sc(12)), (60, 60, 60, 255))
    # Left-aligned on its ink within the caption's area.
    ink = text.getbbox()
    caption.alpha_composite(text.crop(ink), (caption_box[0], caption_box[1] + ink[1]))
    paste_clipped(skin, caption, caption_box)

    draw.rectangle(sc.box(MINIMIZE_BAR), fill=GLYPH)
    x0, y0, x1, y1 = sc.box(CLOSE_CROSS)
    weight = sc(2)  # each diagonal is this many pixels wide
    for i in range(min(x1 - x0, y1 - y0) + 1):
        for x in (x0 + i, x1 - i):
            for k in range(weight):
                # Beside each pixel, inside the cross's square.
                if x + k <= x1:
                    draw.point((x + k, y0 + i), fill=GLYPH)

    # Bottom band: a small signature at the right.
    signature_box = sc.box(SIGNATURE_BOX)
    signature = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    sw, sh = box_size(signature_box)
    text = centred_text((sw, sh), SIGNATURE, font(SANS_REGULAR, sc(12)), (150, 30, 40, 255))
    ink = text.getbbox()
    signature.alpha_composite(text.crop(ink), (signature_box[2] + 1 - (ink[2] - ink[0]), signature_box[1] + ink[1]))
    paste_clipped(skin, signature, signature_box)

    # Fully opaque, whatever the layers did.
    skin.putalpha(255)
    return skin


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=True)
    return out.getvalue()


def ico_bytes(sizes):
    """An icon file holding the icon drawn at each size, each image a PNG
    (which Windows reads in icon files since Vista); the order is the
    directory's, smallest first."""
    images = [png_bytes(draw_icon(size)) for size in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, image in zip(sizes, images):
        # A width or height of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return header + directory + b"".join(images)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the committed files")
    args = parser.parse_args()
    outputs = {SKIN_PATH: png_bytes(draw_skin()), ICON_PATH: png_bytes(draw_icon())}
    for factor, path in SCALED_SKIN_PATHS.items():
        outputs[path] = png_bytes(draw_skin(factor))
    for size in DESKTOP_ICON_SIZES:
        outputs[ICON_DIR / f"{size}x{size}.png"] = png_bytes(draw_icon(size))
    outputs[WINDOWS_ICON_PATH] = ico_bytes(WINDOWS_ICON_SIZES)
    if args.check:
        drift = [str(p) for p, data in outputs.items() if not p.exists() or p.read_bytes() != data]
        if drift:
            print("differs from the script: " + ", ".join(drift), file=sys.stderr)
            return 1
        return 0
    ICON_DIR.mkdir(exist_ok=True)
    WINDOWS_ICON_PATH.parent.mkdir(exist_ok=True)
    for path, data in outputs.items():
        path.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
