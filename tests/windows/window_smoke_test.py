#!/usr/bin/python3
"""The 64-bit Windows program in a real window, under wine64 on Xvfb with
openbox, against the Windows picture service on the program's compiled-in
proxy address, in a network namespace of its own.

    window_smoke_test.py --bin-dir DIR --probe-dir DIR --source-dir DIR
                         --proxy HOST:PORT --wine-prefix DIR [unittest arguments]

--bin-dir holds the Windows build's programs and picture service,
--probe-dir a Linux build's window_probe, which renders a picture in the
frame as the program's picture box does. Between the program and the service
sits a relay that keeps the bytes of every request, so the test sees what
the platform's own WinINet sends.
"""

import argparse
import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "app"))
from PIL import Image  # noqa: E402
from window_driver import (Desktop, Listener, PictureService, Program, SilentProxy,  # noqa: E402
                           check_default_request, differs_by_more_than, enter_own_network, frame_rendering,
                           wait_until)

OPTIONS = None

WINDOW_SIZE = (266, 255)
SCREEN = (1024, 768)
CLOSE_ZONE = (250, 10)
TOUCH_ZONE = (100, 100)
DRAG_START = (100, 240)  # the bottom band of the skin
# The Windows build decodes with the same libjpeg-turbo as the Linux one
# that renders the expected frame.
PICTURE_TOLERANCE = 0
# Where the service listens inside the namespace; the relay takes the
# program's proxy address in front of it.
SERVICE_ADDRESS = "127.0.0.1:18037"
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"


class RecordingRelay(Listener):
    """Listens on the program's proxy address, passes each connection on to
    the service and keeps what the program sent on it. WinINet keeps a
    connection alive for later requests, so requests are counted by their
    heads, not by connections."""

    def __init__(self, listen, target):
        self.target = target.rsplit(":", 1)
        self.sent = []  # per connection, what the program sent
        super().__init__(listen, backlog=16)

    def _connected(self, client):
        upstream = socket.create_connection((self.target[0], int(self.target[1])))
        with self.lock:
            self.sent.append(bytearray())
            index = len(self.sent) - 1
            self.sockets += [client, upstream]
        threading.Thread(target=self._pipe, args=(client, upstream, index), daemon=True).start()
        threading.Thread(target=self._pipe, args=(upstream, client, None), daemon=True).start()

    def _pipe(self, source, sink, index):
        try:
            while data := source.recv(65536):
                if index is not None:
                    with self.lock:
                        self.sent[index] += data
                sink.sendall(data)
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def request_heads(self):
        """The request line and header lines of every complete request so far."""
        with self.lock:
            streams = [bytes(data) for data in self.sent]
        heads = []
        for stream in streams:
            heads += [part for part in stream.split(self.HEAD_END)[:-1] if part.strip()]
        return heads


def wine_environment(prefix):
    return {"WINEPREFIX": str(prefix), "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "WINEARCH": "win64"}


class WineCase(unittest.TestCase):
    """A desktop with openbox and a Wine server of the prefix's own for it."""

    def start_desktop(self, prefix, screen=SCREEN):
        self.wine_env = wine_environment(prefix)
        # A Wine server left from another display, or from outside this
        # network namespace (the server makes the sockets), would serve this
        # test.
        self.stop_wine()
        self.addCleanup(self.stop_wine)
        # openbox first: a window manager started after the window leaves
        # Wine's window unmanaged.
        self.desktop = Desktop(*screen)
        self.addCleanup(self.desktop.stop)

    def stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **self.wine_env), capture_output=True)

    def start(self, executable, dll_overrides=None):
        env = dict(self.wine_env)
        if dll_overrides:
            env["WINEDLLOVERRIDES"] += ";" + dll_overrides
        program = Program(self.desktop, WINE64, str(executable), cwd=tempfile.gettempdir(), env=env)
        self.addCleanup(program.stop)
        program.wait_for_window(timeout=60)
        return program


class WindowsProgram(WineCase):
    def setUp(self):
        self.start_desktop(OPTIONS.wine_prefix)
        # The service after the desktop: the first Wine process starts Wine's
        # desktop process, on the display it has.
        self.service = PictureService(OPTIONS.bin_dir, SERVICE_ADDRESS, runner=[WINE64],
                                      executable="picture-service.exe", env=dict(self.desktop.env, **self.wine_env),
                                      start_timeout=60)
        self.addCleanup(self.service.stop)
        self.relay = RecordingRelay(OPTIONS.proxy, SERVICE_ADDRESS)
        self.addCleanup(self.relay.stop)

    def assert_default_request(self, head):
        return check_default_request(self, head, OPTIONS.proxy, OPTIONS.source_dir)

    def test_window_requests_drag_and_close_zone(self):
        program = self.start(OPTIONS.bin_dir / "vellumo-tarnwick.exe")
        self.assertEqual(program.size(), WINDOW_SIZE)
        # The small and the large icon at the system's sizes (16 and 32 at
        # 96 dpi), each drawn at its size, where SDL alone gives one 32 x 32
        # icon for both. Wine hands both on to the desktop.
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", program.prop("_NET_WM_ICON"))
        self.assertEqual(sorted({(int(w), int(h)) for w, h in icons}), [(16, 16), (32, 32)], icons)
        self.assertEqual(program.position(), ((SCREEN[0] - 266) // 2, (SCREEN[1] - 255) // 2))

        self.assertTrue(wait_until(self.relay.request_heads, timeout=20), "no request at start")
        self.assertTrue(wait_until(lambda: self.service.pictures_served() == 1), "no picture served")
        time.sleep(1.0)
        heads = self.relay.request_heads()
        self.assertEqual(len(heads), 1, heads)
        self.assert_default_request(heads[0])

        program.click(TOUCH_ZONE)
        self.assertTrue(wait_until(lambda: len(self.relay.request_heads()) == 2), "a press in the touch zone")
        time.sleep(1.0)
        self.assertEqual(len(self.relay.request_heads()), 2)
        self.assert_default_request(self.relay.request_heads()[1])

        before = program.position()
        program.drag(DRAG_START, (60, 30))
        self.assertTrue(wait_until(lambda: program.position() == (before[0] + 60, before[1] + 30), timeout=5),
                        f"moved from {before} to {program.position()}")

        program.press(CLOSE_ZONE)
        time.sleep(0.3)
        self.assertTrue(program.running(), "ended on the press")
        program.release(CLOSE_ZONE)
        self.assertEqual(program.exit_status(timeout=10), 0)

    def test_transport_lacking_a_function_shows_the_error_box_and_ends_with_minus_1(self):
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy2(OPTIONS.bin_dir / "vellumo-tarnwick.exe", folder)
            shutil.copy2(OPTIONS.bin_dir / "incomplete_transport" / "wininet.dll", folder)
            # Wine takes its own wininet.dll unless told to prefer the one
            # beside the program.
            program = self.start(pathlib.Path(folder) / "vellumo-tarnwick.exe", dll_overrides="wininet=n,b")
            boxes = wait_until(lambda: self.desktop.window_named("Error"), timeout=30)
            self.assertTrue(boxes, "no error box")
            time.sleep(0.3)
            self.assertTrue(program.running(), "the box waits for the user")
            self.assertFalse(self.relay.request_heads(), "nothing is sent")
            self.desktop.xdotool("windowactivate", "--sync", boxes[0])
            self.desktop.xdotool("key", "Return")
            # -1, of which the Linux side sees the low byte.
            self.assertEqual(program.exit_status(timeout=10), 255)


class Scaling(WineCase):
    """At 200 %: the prefix's LogPixels at 192, in a prefix of its own so
    that the other cases keep 96. The program declares itself DPI-aware, so
    Wine reports the real DPI and the window draws itself at device pixels."""

    DPI = 192
    SCALE = 2
    SCREEN = (1601, 1201)  # odd, so the centring's rounding shows

    def setUp(self):
        prefix = OPTIONS.wine_prefix.with_name(f"{OPTIONS.wine_prefix.name}-{self.DPI}dpi")
        make_wine_prefix(prefix, log_pixels=self.DPI)
        self.proxy = SilentProxy(OPTIONS.proxy)
        self.addCleanup(self.proxy.stop)
        self.start_desktop(prefix, self.SCREEN)

    def device(self, point):
        """The device pixel at the middle of logical pixel `point`."""
        return tuple(int((c + 0.5) * self.SCALE) for c in point)

    def test_window_skin_picture_and_zones_at_device_pixels(self):
        program = self.start(OPTIONS.bin_dir / "vellumo-tarnwick.exe")
        size = (532, 510)
        self.assertEqual(program.size(), size)
        self.assertEqual(program.position(), ((self.SCREEN[0] - size[0]) // 2, (self.SCREEN[1] - size[1]) // 2))
        skin = Image.open(OPTIONS.source_dir / "resources" / "skin_200.png").convert("RGB")
        self.assertTrue(wait_until(lambda: program.pixels().tobytes() == skin.tobytes()),
                        "the window does not show skin_200.png pixel for pixel")
        # The small and the large icon at the sizes a 200 % system asks for.
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", program.prop("_NET_WM_ICON"))
        self.assertEqual(sorted({(int(w), int(h)) for w, h in icons}), [(32, 32), (64, 64)], icons)

        # The first refresh waits for its answer until now.
        self.assertTrue(wait_until(lambda: self.proxy.count() >= 1, timeout=20), "no first refresh")
        picture = OPTIONS.source_dir / "tests" / "fixtures" / "pictures" / "jpeg_4000x3000.jpg"
        self.proxy.answer_with(picture.read_bytes(), "image/jpeg")
        expected, box = frame_rendering(OPTIONS.probe_dir, picture, self.SCALE)
        self.assertEqual(box[2] - box[0], 378)
        shown = wait_until(lambda: not differs_by_more_than(program.pixels().crop(box), expected, PICTURE_TOLERANCE))
        self.assertTrue(shown, "the frame does not show the picture fitted at device pixels")
        # Finer than the 100 % rendering enlarged: the picture's own pixels,
        # not doubled ones.
        enlarged = frame_rendering(OPTIONS.probe_dir, picture)[0].resize(expected.size, Image.NEAREST)
        self.assertTrue(differs_by_more_than(expected, enlarged, 8))

        program.click(self.device(TOUCH_ZONE))
        self.assertTrue(wait_until(lambda: self.proxy.count() == 2), "a press at logical (100, 100) fetched nothing")
        program.press(self.device((250, 16)))
        time.sleep(0.3)
        self.assertTrue(program.running(), "ended on the press")
        program.release(self.device((250, 16)))
        self.assertEqual(program.exit_status(timeout=10), 0)


class ScaleChange(WineCase):
    """The window moved to a monitor of another scale: Windows sends it
    WM_DPICHANGED with the new DPI and the rectangle it suggests, and the
    window becomes the one made at that scale, where it was suggested.
    Wine sends the message for no move of its own, so send_scale_change.exe
    delivers it inside the program's process as Windows does. Wine still
    reports the monitor's DPI as the prefix's; the message's own DPI is the
    one that counts."""

    SCREEN = (1601, 1201)
    SKINS = {1: "skin.png", 1.5: "skin_150.png", 2: "skin_200.png"}
    PICTURE = "jpeg_4000x3000.jpg"

    def check_change(self, from_dpi, to_dpi, suggested_position):
        prefix = OPTIONS.wine_prefix
        if from_dpi != 96:
            prefix = prefix.with_name(f"{prefix.name}-{from_dpi}dpi")
            make_wine_prefix(prefix, log_pixels=from_dpi)
        proxy = SilentProxy(OPTIONS.proxy)
        self.addCleanup(proxy.stop)
        self.start_desktop(prefix, self.SCREEN)
        program = self.start(OPTIONS.bin_dir / "vellumo-tarnwick.exe")
        self.assertTrue(wait_until(lambda: proxy.count() >= 1, timeout=20), "no first refresh")
        picture = OPTIONS.source_dir / "tests" / "fixtures" / "pictures" / self.PICTURE
        proxy.answer_with(picture.read_bytes(), "image/jpeg")
        self.assert_window_made_at(program, from_dpi / 96, picture)

        scale = to_dpi / 96
        size = window_size(scale)
        rectangle = [*suggested_position, suggested_position[0] + size[0], suggested_position[1] + size[1]]
        sender = OPTIONS.bin_dir / "scale_change" / "send_scale_change.exe"
        subprocess.run([WINE64, str(sender), "Vellumo-Tarnwick", str(to_dpi), *map(str, rectangle)],
                       env=dict(self.desktop.env, **self.wine_env), check=True, timeout=60)
        self.assertTrue(wait_until(lambda: program.position() == suggested_position, timeout=10),
                        f"at {program.position()}, not where Windows suggested")
        self.assert_window_made_at(program, scale, picture)
        # The icons the system asks for at the new scale.
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", program.prop("_NET_WM_ICON"))
        small = int(16 * scale + 0.5)
        self.assertEqual(sorted({(int(w), int(h)) for w, h in icons}), [(small, small), (2 * small, 2 * small)])

        def device(point):
            return tuple(int((c + 0.5) * scale) for c in point)

        program.click(device(TOUCH_ZONE))
        self.assertTrue(wait_until(lambda: proxy.count() == 2), "a press at logical (100, 100) fetched nothing")
        program.press(device((250, 16)))
        time.sleep(0.3)
        self.assertTrue(program.running(), "ended on the press")
        program.release(device((250, 16)))
        self.assertEqual(program.exit_status(timeout=10), 0)

    def assert_window_made_at(self, program, scale, picture):
        """The window's size, and each of its pixels: the committed skin of
        `scale` with `picture` fitted in the frame at device pixels."""
        self.assertTrue(wait_until(lambda: program.size() == window_size(scale), timeout=10),
                        f"{program.size()} at scale {scale}")
        expected = Image.open(OPTIONS.source_dir / "resources" / self.SKINS[scale]).convert("RGB")
        frame, box = frame_rendering(OPTIONS.probe_dir, picture, scale)
        expected.paste(frame, box[:2])
        self.assertTrue(wait_until(lambda: program.pixels().tobytes() == expected.tobytes()),
                        f"the window at scale {scale} is not its skin with the picture fitted in the frame")

    def test_from_100_to_200_percent(self):
        self.check_change(96, 192, (300, 100))

    def test_from_200_to_150_percent(self):
        self.check_change(192, 144, (40, 60))


def window_size(scale):
    """The window's size in device pixels at `scale`, rounded as the program
    rounds."""
    return int(WINDOW_SIZE[0] * scale + 0.5), int(WINDOW_SIZE[1] * scale + 0.5)


def make_wine_prefix(prefix, log_pixels=None):
    env = dict(os.environ, **wine_environment(prefix))
    if not (prefix / "system.reg").exists():
        subprocess.run([WINE64, "wineboot", "--init"], env=env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=env)
    if log_pixels is not None:
        # Where Wine keeps the display's DPI (winecfg's Graphics tab).
        subprocess.run([WINE64, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(log_pixels), "/f"], env=env, capture_output=True, check=True)
        subprocess.run(["wineserver", "-w"], env=env)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", type=pathlib.Path, required=True)
    parser.add_argument("--probe-dir", type=pathlib.Path, required=True)
    parser.add_argument("--source-dir", type=pathlib.Path, required=True)
    parser.add_argument("--proxy", required=True, help="the program's picture proxy, host:port")
    parser.add_argument("--wine-prefix", type=pathlib.Path, required=True)
    OPTIONS, rest = parser.parse_known_args()
    for name in ("bin_dir", "probe_dir", "source_dir", "wine_prefix"):
        setattr(OPTIONS, name, getattr(OPTIONS, name).resolve())
    make_wine_prefix(OPTIONS.wine_prefix)
    enter_own_network()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
