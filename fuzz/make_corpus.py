#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus: a few small pictures of the
test fixtures, hand-built pictures for paths the fixtures miss, and inputs
for the text entries in the layout each entry reads (see fuzz/entries)."""
import argparse
import pathlib
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))
from bmp_writer import bgr0, bmp_file, bmp_info_header  # noqa: E402
CORPUS = ROOT / "fuzz" / "corpus"
FIXTURES = ROOT / "tests" / "fixtures" / "pictures"


# Every seed input, by its path below the corpus folder.
SEEDS = {}


def write(target, name, data):
    SEEDS[pathlib.Path(target) / name] = data


def copy(target, *names):
    for name in names:
        write(target, name, (FIXTURES / name).read_bytes())


def bmp(bits, compression, width, height, palette, pixels):
    """A BMP with a 40-byte header; `palette` is a list of (r, g, b)."""
    return bmp_file(bmp_info_header(width, height, bits, compression, len(pixels), len(palette)), bgr0(palette),
                    pixels)


GREYS = [(i * 17, i * 17, i * 17) for i in range(16)]

# RLE8: a run, an absolute run, a delta, end of line, end of picture.
RLE8 = bmp(8, 1, 6, 3, GREYS, bytes([
    3, 1,              # three pixels of colour 1
    0, 3, 2, 3, 4, 0,  # absolute: three pixels 2, 3, 4 (padded to a word)
    0, 1,              # end of line
    0, 2, 2, 1,        # delta: two right, one up
    2, 5,              # two pixels of colour 5
    0, 1,              # end of line
    0, 1]))            # end of picture
# RLE4: runs alternate two colours, an absolute run of nibbles.
RLE4 = bmp(4, 2, 5, 2, GREYS, bytes([
    5, 0x12,           # five pixels alternating 1 and 2
    0, 0,              # end of line
    0, 4, 0x34, 0x56,  # absolute: four pixels 3, 4, 5, 6
    1, 0x70,           # one pixel 7
    0, 1]))            # end of picture
# 16-bit 5-6-5 bit fields: the masks follow the header.
BITFIELDS_16 = bmp(16, 3, 2, 2, [], struct.pack("<III", 0xF800, 0x07E0, 0x001F)
                   + struct.pack("<HHHH", 0xF800, 0x07E0, 0x001F, 0xFFFF))


def text_input(flags, a, b, *texts):
    return bytes([flags]) + struct.pack("<ii", a, b) + b"\0".join(texts)


def url_input(flags, suffix_dots, url):
    return bytes([flags]) + struct.pack("<i", suffix_dots) + url


def make_seeds():
    copy("picture_box", "bmp_4.bmp", "jpeg_grey.jpg", "jpeg_progressive.jpg", "png_palette_trns.png",
         "png_interlaced.png", "gif_three_frames.gif", "gif_dispose_background.gif", "icon_png_largest.ico",
         "pcx_1.pcx", "pcx_8.pcx")
    copy("bmp", "bmp_1.bmp", "bmp_4.bmp", "bmp_8.bmp", "bmp_32_v5_bitfields.bmp")
    write("bmp", "rle8.bmp", RLE8)
    write("bmp", "rle4.bmp", RLE4)
    write("bmp", "bitfields_16.bmp", BITFIELDS_16)
    copy("icon", "cursor.cur", "icon_png_largest.ico")
    copy("pcx", "pcx_1.pcx", "pcx_8.pcx")

    # Flags: 1 ignore case, 2 start given, 4 count given, 8 replacement given.
    write("text_operations", "search_and_replace", text_input(15, 2, 1, b"x-X-x-abcabc", b"x", b"yy"))
    write("text_operations", "split", text_input(0, 0, 0, b"a;;b;", b";", b""))
    write("text_operations", "two_byte", text_input(1, 3, 2, b"\xb0\x41a\xa1\xa1 A \xa1\xa1", b"A", b"\xa3\xb1"))
    write("text_operations", "number", text_input(6, -5, 7, b" \xa3\xad12x", b"12", b""))
    write("text_operations", "slices", text_input(2, 1, -1, b'name="v"; path=/', b"#\xd2\xfd\xba\xc5", b";"))

    # Flags: 1 domain_only, 2 keep_port, 4 suffix_dots given.
    write("url_parts", "https_port", url_input(3, 0, b"HTTPS://Docs.Example.COM:8443/A/b?C=D"))
    write("url_parts", "proxy", url_input(0, 0, b"http://proxy.example.net/net/a/36/link?appid=36&url=https://img.example.org/x.jpg"))
    write("url_parts", "counting", url_input(5, 1, b"http://docs.example.com.cn:81/a"))
    write("url_parts", "user", url_input(2, 2, b"http://user:pass@[::1]:8080/a"))

    write("cookie_merge", "merge", b"a=1; b=2\0b=3; c=4\0;")
    write("cookie_merge", "deleted", b"a=1;a=2; b=2\0b=deleted;  c=1 \0; ")
    write("cookie_merge", "repeats", b"\0x=1;x=1;;y\0;;")

    # Flags: 1 send cookies given, 2 header query fails, 4 no merge,
    # 8 a read claims more than the buffer.
    headers = (b"HTTP/1.1 200 OK\r\nSet-Cookie: lang=zh; path=/; HttpOnly\r\nset-cookie: y=2\r\n"
               b"Set-Cookie: x=1\r\nContent-Type: image/png\r\n\r\n")
    write("http_response", "cookies", bytes([1]) + b"a=1; b=2\0" + headers + b"\0" + b"body" * 300)
    write("http_response", "no_cookies", bytes([0]) + b"\0HTTP/1.1 404 Not Found\r\n\r\n\0not found")
    # Head limit / 4, line limit - 1, piece size - 1, then the server's bytes.
    write("head_filter", "within", bytes([255, 200, 6]) + b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody")
    write("head_filter", "interim", bytes([16, 40, 0]) + b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
          b"Set-Cookie: a=1\r\nX-Pad: " + b"p" * 60 + b"\r\n\r\nbody")
    write("head_filter", "long_line", bytes([255, 20, 2]) + b"HTTP/1.1 200 OK\nX-Long: " + b"x" * 50 + b"\n folded\n\nbody")
    # Responses as the hostile servers of the transport's tests send them:
    # piece size less one, read size less one, flags (1: a HEAD's answer).
    head = b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nSet-Cookie: partial=1; path=/\r\n\r\n"
    chunked = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    for name, flags, answer in [
        ("length", 0, b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody"),
        ("bare_lf", 0, b"HTTP/1.1 200 OK\nContent-Length: 2\nX-A: 1\n\nok"),
        ("interim", 0, b"HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nX-Final: 1\r\n"
         b"Content-Length: 4\r\n\r\ndone"),
        ("chunked", 0, chunked + b"4\r\nabcd\r\n3;ext=1\r\nefg\r\n0\r\nTrailer: t\r\n\r\n"),
        ("endless_chunks", 0, chunked + (b"10\r\n" + b"e" * 16 + b"\r\n") * 8),
        ("close_delimited", 0, b"HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nuntil the end"),
        ("cut_short", 0, head + b"abcdefghij"),
        ("head_request", 1, b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"),
        ("no_content", 0, b"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nextra"),
        ("redirect", 0, b"HTTP/1.1 302 Found\r\nLocation: /loop/11\r\nSet-Cookie: step=10\r\n"
         b"Content-Length: 5\r\n\r\nmoved"),
        ("teapot", 0, b"HTCPCP/1.0 418 I'm a teapot\r\nContent-Length: 2\r\n\r\nhi"),
        ("long_status", 0, b"HTTP/1.1 2000 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n\r\nhi"),
        ("version_7", 0, b"HTTP/7.0 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
        ("garbage", 0, b"\0\xff\xfe garbage\r\nSet-Cookie: a=1\r\n\r\nhi"),
        ("gzip_magic", 0, b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 6\r\n\r\n\x1f\x8b\x08\0\1\2"),
        ("long_line", 0, b"HTTP/1.1 200 OK\r\nX-Long: " + b"x" * 300 + b"\r\nContent-Length: 4\r\n\r\nbody"),
        ("both_framings", 0, b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         b"1\r\na\r\n0\r\n\r\n"),
    ]:
        for piece, read in [(0, 255), (6, 0)]:
            write("transport_response", "%s_%d_%d" % (name, piece + 1, read + 1), bytes([piece, read, flags]) + answer)
    # Requests as a client sends them to the picture service: the program's
    # own, a cache's revalidation, and what no client of ours sends.
    line = (ROOT / "resources" / "picture_list.txt").read_bytes().split(b"\r\n")[0]
    target = b"/net/a/36/link?appid=36&url=" + line
    write("service_request", "program", b"GET " + target + b" HTTP/1.1\r\nHost: 127.0.0.1:8036\r\n"
          b"User-Agent: Mozilla/4.0\r\nAccept: */*\r\n\r\n")
    write("service_request", "revalidate", b"GET " + target + b" HTTP/1.1\r\nHost: h\r\n"
          b'If-None-Match: W/"x", "0123456789abcdef-1f"\r\nConnection: keep-alive\r\n\r\n')
    write("service_request", "head", b"HEAD " + target.replace(b"https", b"https%3A") + b" HTTP/1.0\r\n\r\n")
    write("service_request", "metrics", b"GET /metrics HTTP/1.1\r\nIf-None-Match: *\r\n\r\n")
    write("service_request", "post_body", b"POST /healthz HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")
    write("service_request", "folded", b"GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n")
    write("http_response", "long_headers", bytes([5]) + b"x=1\0HTTP/1.1 200 OK\r\nX: " + b" " * 5000 + b"\r\n\r\n\0b")



def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the corpus instead of writing it; fails on any seed that differs, is "
                             "missing, or is there without the script making it")
    options = parser.parse_args()
    make_seeds()
    if options.check:
        there = {path.relative_to(CORPUS) for path in CORPUS.rglob("*") if path.is_file()}
        missing_or_extra = there ^ SEEDS.keys()
        changed = {path for path in there & SEEDS.keys() if (CORPUS / path).read_bytes() != SEEDS[path]}
        differing = sorted(str(CORPUS / path) for path in missing_or_extra | changed)
        if differing:
            print("differs from the script: " + ", ".join(differing), file=sys.stderr)
            return 1
        return 0
    shutil.rmtree(CORPUS, ignore_errors=True)
    for path, data in SEEDS.items():
        (CORPUS / path).parent.mkdir(parents=True, exist_ok=True)
        (CORPUS / path).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
