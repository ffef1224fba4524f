#!/usr/bin/python3
"""The program in a real window system, driven like a user would.

    window_test.py --bin-dir DIR --source-dir DIR --proxy HOST:PORT [unittest arguments]

Each case gets its own Xvfb display (with openbox unless it says otherwise),
and a silent listener on the picture proxy's address, so no picture arrives
unless a case asks for one.
"""

import argparse
import contextlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageSequence

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from window_driver import (Desktop, PictureService, Program, SilentProxy, check_default_request,  # noqa: E402
                           connected_to, differs_by_more_than, enter_own_network, error_box_rendering,
                           frame_rendering, wait_until)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from tied_child import tied_popen  # noqa: E402

OPTIONS = None

WINDOW_SIZE = (266, 255)
CLOSE_ZONE = (250, 10)
MINIMIZE_ZONE = (220, 10)
TOUCH_ZONE = (100, 100)
OUTSIDE_ZONES = (150, 10)
DRAG_POINTS = [(100, 240), (100, 10), (100, 34)]  # bottom band, title band, the frame's top row
# Presses further apart than the double-click time start new click sequences.
PRESS_SPACING = 0.6
# The window copies the picture box's pixels to a 24-bit screen as they are,
# so a grab of the frame matches the box's own rendering exactly.
CHANNEL_TOLERANCE = 0


def sample(name):
    return OPTIONS.source_dir / "resources" / "samples" / name


def skin():
    return Image.open(OPTIONS.source_dir / "resources" / "skin.png").convert("RGB")


class WindowCase(unittest.TestCase):
    WINDOW_MANAGER = True
    SCREEN = (1024, 768)

    def setUp(self):
        self.proxy = SilentProxy(OPTIONS.proxy)
        self.addCleanup(self.proxy.stop)
        self.desktop = Desktop(*self.SCREEN, window_manager=self.WINDOW_MANAGER)
        self.addCleanup(self.desktop.stop)

    def start(self, executable="vellumo-tarnwick", *arguments, cwd=None, wait=True):
        program = Program(self.desktop, str(OPTIONS.bin_dir / executable), *arguments, cwd=cwd)
        self.addCleanup(program.stop)
        if wait:
            program.wait_for_window()
            # The first activation's refresh has reached the proxy: the
            # program is up and running its loop.
            self.assertTrue(wait_until(lambda: self.proxy.count() >= 1), "no first refresh")
        return program

    def assert_still_running(self, program, seconds=0.5):
        time.sleep(seconds)
        self.assertTrue(program.running(), "the program ended")

    def wait_for_frame(self, program, expected, box, timeout=15.0):
        """Waits until the frame shows `expected` (within a grab's rounding)."""
        shown = wait_until(lambda: not differs_by_more_than(program.pixels().crop(box), expected, CHANNEL_TOLERANCE),
                           timeout)
        if not shown:
            program.pixels().crop(box).save(os.path.join(tempfile.gettempdir(), "vt-frame-shown.png"))
            self.fail("the frame does not show the expected picture (what it showed: vt-frame-shown.png in the "
                      "temporary folder)")


class Appearance(WindowCase):
    SCREEN = (1023, 767)  # odd sizes: the centre rounds towards the top left

    def test_opens_centred_with_no_frame(self):
        program = self.start()
        self.assertEqual(program.position(), ((1023 - 266) // 2, (767 - 255) // 2))
        self.assertEqual(program.size(), WINDOW_SIZE)
        self.assertIn("= 0, 0, 0, 0", program.prop("_NET_FRAME_EXTENTS"))
        # Decorations off in the Motif hints: flags 2 (decorations), value 0.
        self.assertIn("0x2, 0x0, 0x0", program.prop("_MOTIF_WM_HINTS"))

    def test_caption_icon_class_and_taskbar(self):
        program = self.start()
        self.assertIn('"Vellumo-Tarnwick2019"', program.prop("_NET_WM_NAME"))
        self.assertIn('"Vellumo-Tarnwick2019"', program.prop("WM_NAME"))
        self.assertIn('"Vellumo-Tarnwick", "Vellumo-Tarnwick"', program.prop("WM_CLASS"))
        self.assertIn("Icon (48 x 48)", program.prop("_NET_WM_ICON"))
        self.assertIn("_NET_WM_WINDOW_TYPE_NORMAL", program.prop("_NET_WM_WINDOW_TYPE"))
        state = program.prop("_NET_WM_STATE")
        self.assertNotIn("SKIP_TASKBAR", state)
        self.assertNotIn("ABOVE", state)
        # A desktop window leaves the compositor on.
        self.assertNotIn("= 1", program.prop("_NET_WM_BYPASS_COMPOSITOR"))

    def test_skin_shows_before_any_picture(self):
        program = self.start()
        skin = Image.open(OPTIONS.source_dir / "resources" / "skin.png").convert("RGB")
        shown = wait_until(lambda: program.pixels() if program.pixels().tobytes() == skin.tobytes() else None)
        self.assertIsNotNone(shown, "the window does not show the skin pixel for pixel")


class Dragging(WindowCase):
    def test_press_outside_the_zones_moves_the_window(self):
        program = self.start()
        for start in DRAG_POINTS:
            before = program.position()
            program.drag(start, (60, 30))
            self.assertEqual(program.position(), (before[0] + 60, before[1] + 30), f"press at {start}")
        self.assertTrue(program.running())

    def test_press_in_the_zones_does_not_move_the_window(self):
        program = self.start()
        for start in (MINIMIZE_ZONE, TOUCH_ZONE):
            before = program.position()
            program.drag(start, (60, 30))
            self.assertEqual(program.position(), before, f"press at {start}")


class DraggingWithoutWindowManager(Dragging):
    WINDOW_MANAGER = False


class ZonesAndButtons(WindowCase):
    def test_close_zone_ends_on_the_release_with_status_0(self):
        program = self.start()
        program.press(CLOSE_ZONE)
        self.assert_still_running(program)
        program.release(CLOSE_ZONE)
        self.assertEqual(program.exit_status(), 0)

    def test_press_in_touch_released_in_close_ends_with_status_0(self):
        program = self.start()
        program.press(TOUCH_ZONE)
        program.release(CLOSE_ZONE)
        self.assertEqual(program.exit_status(), 0)

    def test_press_in_close_released_outside_does_nothing(self):
        program = self.start()
        before = program.position()
        program.press(CLOSE_ZONE)
        program.release(OUTSIDE_ZONES)
        self.assert_still_running(program)
        self.assertEqual(program.position(), before)
        self.assertIn("IsViewable", program.info()["Map State"])

    def test_right_click_anywhere_does_nothing(self):
        program = self.start()
        before = program.position()
        for at in (CLOSE_ZONE, MINIMIZE_ZONE, TOUCH_ZONE, (100, 240), (100, 34)):
            program.click(at, button=3)
        self.assert_still_running(program)
        self.assertEqual(program.position(), before)
        self.assertIn("IsViewable", program.info()["Map State"])
        self.assertEqual(self.proxy.count(), 1, "only the first activation fetched")

    def test_touch_zone_fetches_once_per_press_and_once_per_double_click(self):
        program = self.start()
        program.click(TOUCH_ZONE)
        self.assertTrue(wait_until(lambda: self.proxy.count() == 2), "a press fetches")
        time.sleep(0.6)  # the next press starts a new click sequence
        # A triple click: a press, a double-click, a press.
        for _ in range(3):
            program.desktop.xdotool("mousedown", 1)
            program.desktop.xdotool("mouseup", 1)
        self.assertTrue(wait_until(lambda: self.proxy.count() == 4), f"{self.proxy.count()} fetches")
        time.sleep(0.3)
        self.assertEqual(self.proxy.count(), 4)

    def test_minimize_zone_minimizes_and_restoring_fetches_nothing(self):
        program = self.start()
        program.click(MINIMIZE_ZONE)
        self.assertTrue(wait_until(lambda: "Iconic" in program.prop("WM_STATE")), "not minimized")
        self.desktop.xdotool("windowactivate", program.window)
        self.assertTrue(wait_until(lambda: "Normal" in program.prop("WM_STATE")), "not restored")
        self.assertTrue(wait_until(lambda: "IsViewable" in program.info()["Map State"]))
        time.sleep(0.3)
        self.assertEqual(self.proxy.count(), 1, "a restore starts no refresh")


class Scaling(unittest.TestCase):
    """The desktop's scale from Xft.dpi: the layout stays 266 x 255 logical
    pixels, drawn at device pixels. The other cases run with no Xft.dpi, as
    100 %."""

    # Xft.dpi, the scale it stands for, the skin drawn for that scale.
    SCALES = [(96, 1, "skin.png"), (144, 1.5, "skin_150.png"), (192, 2, "skin_200.png")]
    SCREEN = (1601, 1201)  # odd, so the centring's rounding shows

    def start(self, dpi, stack):
        """The program on a desktop at `dpi`, stopped when `stack` closes."""
        proxy = SilentProxy(OPTIONS.proxy)
        stack.callback(proxy.stop)
        desktop = Desktop(*self.SCREEN, dpi=dpi)
        stack.callback(desktop.stop)
        program = Program(desktop, str(OPTIONS.bin_dir / "vellumo-tarnwick"))
        stack.callback(program.stop)
        program.wait_for_window()
        self.assertTrue(wait_until(lambda: proxy.count() >= 1), "no first refresh")
        return program, proxy

    @staticmethod
    def device(point, scale):
        """The device pixel at the middle of logical pixel `point`."""
        return tuple(int((c + 0.5) * scale) for c in point)

    def test_window_is_scaled_centred_and_shows_the_skin_drawn_for_its_scale(self):
        for dpi, scale, skin_file in self.SCALES:
            with self.subTest(dpi=dpi), contextlib.ExitStack() as stack:
                program, _ = self.start(dpi, stack)
                size = (int(266 * scale + 0.5), int(255 * scale + 0.5))
                self.assertEqual(program.size(), size)
                self.assertEqual(program.position(),
                                 ((self.SCREEN[0] - size[0]) // 2, (self.SCREEN[1] - size[1]) // 2))
                skin = Image.open(OPTIONS.source_dir / "resources" / skin_file).convert("RGB")
                self.assertEqual(skin.size, size)
                shown = wait_until(lambda: program.pixels().tobytes() == skin.tobytes())
                self.assertTrue(shown, f"the window does not show {skin_file} pixel for pixel")
                # The window's icon is 48 logical pixels too.
                icons = re.findall(r"Icon \((\d+) x (\d+)\)", program.prop("_NET_WM_ICON"))
                icon_size = int(48 * scale + 0.5)
                self.assertEqual([(int(w), int(h)) for w, h in icons], [(icon_size, icon_size)])

    def test_zones_answer_at_their_scaled_positions(self):
        for dpi, scale, _ in self.SCALES:
            with self.subTest(dpi=dpi), contextlib.ExitStack() as stack:
                program, proxy = self.start(dpi, stack)
                before = program.position()
                program.click(self.device(TOUCH_ZONE, scale))
                self.assertTrue(wait_until(lambda: proxy.count() == 2), "a press in the touch zone fetched nothing")
                if scale != 1:
                    # Where a 100 % window's close zone lay is the title band
                    # now: a release there does nothing.
                    program.click((250, 16))
                    self.assert_still_running(program)
                    self.assertEqual(program.position(), before)
                program.press(self.device((250, 16), scale))
                self.assert_still_running(program)
                program.release(self.device((250, 16), scale))
                self.assertEqual(program.exit_status(), 0)

    def assert_still_running(self, program, seconds=0.5):
        time.sleep(seconds)
        self.assertTrue(program.running(), "the program ended")

    def test_picture_is_fitted_at_device_pixels(self):
        picture = OPTIONS.source_dir / "tests" / "fixtures" / "pictures" / "jpeg_4000x3000.jpg"
        for dpi, scale, _ in self.SCALES:
            with self.subTest(dpi=dpi), contextlib.ExitStack() as stack:
                program, proxy = self.start(dpi, stack)
                proxy.answer_with(picture.read_bytes(), "image/jpeg")
                expected, box = frame_rendering(OPTIONS.bin_dir, picture, scale)
                self.assertEqual(box[2] - box[0], int(189 * scale + 0.5))
                shown = wait_until(lambda: not differs_by_more_than(program.pixels().crop(box), expected,
                                                                      CHANNEL_TOLERANCE))
                self.assertTrue(shown, "the frame does not show the picture fitted at device pixels")
                if scale == 1:
                    continue
                # Finer than the 100 % rendering enlarged: the picture's own
                # pixels, not doubled ones.
                enlarged = frame_rendering(OPTIONS.bin_dir, picture)[0].resize(expected.size, Image.NEAREST)
                self.assertTrue(differs_by_more_than(expected, enlarged, 8))


class Pictures(WindowCase):
    """With the picture service where the program fetches from."""

    def setUp(self):
        self.service = None
        self.addCleanup(self.stop_service)
        self.desktop = Desktop(*self.SCREEN)
        self.addCleanup(self.desktop.stop)

    def serve(self, *pictures, delay_ms=None):
        """(Re)starts the service with these samples only (all of them when
        none are named)."""
        self.stop_service()
        folder = None
        if pictures:
            folder = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, folder)
            for name in pictures:
                shutil.copy(sample(name), folder)
        self.service = PictureService(OPTIONS.bin_dir, OPTIONS.proxy, folder, delay_ms)

    def stop_service(self):
        if self.service:
            self.service.stop()
            self.service = None

    def requests(self):
        return self.service.log().count('"GET ')

    def start_program(self):
        program = Program(self.desktop, str(OPTIONS.bin_dir / "vellumo-tarnwick"))
        self.addCleanup(program.stop)
        program.wait_for_window()
        return program

    def test_first_activation_and_each_touch_show_a_picture_in_the_frame(self):
        self.serve()
        program = self.start_program()
        frame_box = (40, 34, 229, 223)

        def frame_differs_from_skin():
            shown = program.pixels()
            return shown.crop(frame_box).tobytes() != skin().crop(frame_box).tobytes() and shown
        shown = wait_until(frame_differs_from_skin)
        self.assertTrue(shown, "no picture in the frame")
        self.assertEqual(self.service.pictures_served(), 1)
        # Outside the frame the skin stays as it is.
        for at in ((20, 100), (250, 15), (100, 240), (39, 100), (229, 100)):
            self.assertEqual(shown.getpixel(at), skin().getpixel(at), at)

        program.click(TOUCH_ZONE)
        self.assertTrue(wait_until(lambda: self.service.pictures_served() == 2), "a press fetched no picture")

    def test_each_press_shows_the_served_picture_at_the_fit_geometry(self):
        # Small and kept at its size, then shrunk from wider than high, then
        # shrunk from a large photograph.
        pictures = ["fu_100x100.jpg", "fu_378x252.jpg", "fu_4000x3000.jpg"]
        self.serve(pictures[0])
        program = self.start_program()
        for index, name in enumerate(pictures):
            if index > 0:
                self.serve(name)
                time.sleep(PRESS_SPACING)
                program.click(TOUCH_ZONE)
            with self.subTest(picture=name):
                expected, box = frame_rendering(OPTIONS.bin_dir, sample(name))
                self.wait_for_frame(program, expected, box)
                time.sleep(0.3)
                self.assertEqual(self.requests(), 1)

    def test_close_zone_during_a_slow_download_ends_at_once(self):
        # The answer is held back for far longer than the program is given
        # to end: an end that waited for the download could not come in time.
        self.serve(delay_ms=300000)
        program = self.start_program()
        port = int(OPTIONS.proxy.rsplit(":", 1)[1])
        self.assertTrue(wait_until(lambda: connected_to(port)), "the download did not start")
        program.press(CLOSE_ZONE)
        program.release(CLOSE_ZONE)
        self.assertEqual(program.exit_status(timeout=60), 0)
        self.assertEqual(self.service.pictures_served(), 0, "the program waited for the download")

    def test_an_animated_picture_plays_at_its_delays_until_the_next_press(self):
        with Image.open(sample("fu_animated.gif")) as animation:
            delays = [animation.info["duration"] / 1000.0 for _ in ImageSequence.Iterator(animation)]
        first_frame, box = frame_rendering(OPTIONS.bin_dir, sample("fu_animated.gif"))
        self.serve("fu_animated.gif")
        program = self.start_program()
        on_screen = program.area_on_screen(box)
        self.assertTrue(wait_until(lambda: self.desktop.grab(on_screen).tobytes() != skin().crop(box).tobytes()),
                        "no picture in the frame")

        def watch(seconds):
            """The frame's pictures over `seconds`, each with when it appeared."""
            changes = []
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                shown = self.desktop.grab(on_screen)
                if not changes or shown.tobytes() != changes[-1][1].tobytes():
                    changes.append((time.monotonic(), shown))
            return changes

        changes = watch(6 * sum(delays) / len(delays))
        self.assertGreaterEqual(len(changes), 4, "the picture does not animate")
        self.assertTrue(any(not differs_by_more_than(shown, first_frame, CHANNEL_TOLERANCE) for _, shown in changes),
                        "the first frame never showed")
        gaps = sorted(later[0] - earlier[0] for earlier, later in zip(changes[1:], changes[2:]))
        median_gap = gaps[len(gaps) // 2]
        self.assertGreater(median_gap, 0.75 * min(delays), f"frames change too fast: {gaps}")
        self.assertLess(median_gap, 2.0 * max(delays), f"frames change too slowly: {gaps}")

        self.serve("fu_100x100.jpg")
        program.click(TOUCH_ZONE)
        still, _ = frame_rendering(OPTIONS.bin_dir, sample("fu_100x100.jpg"))
        self.wait_for_frame(program, still, box)
        self.assertEqual(len(watch(3 * max(delays))), 1, "the frame still changes")


class Refresh(WindowCase):
    """What the program asks the proxy for, and when the frame appears."""

    def assert_default_request(self, head):
        return check_default_request(self, head, OPTIONS.proxy, OPTIONS.source_dir)

    def test_start_up_makes_one_request_and_shows_the_frame_once_it_is_answered(self):
        program = self.start()
        heads = wait_until(self.proxy.request_heads)
        self.assertTrue(heads, "the request did not arrive whole")
        self.assert_default_request(heads[0])

        expected, box = frame_rendering(OPTIONS.bin_dir, sample("fu_100x100.jpg"))
        skin_frame = skin().crop(box)
        for _ in range(5):  # the response is held back: the frame stays hidden
            self.assertEqual(program.pixels().crop(box).tobytes(), skin_frame.tobytes())
            time.sleep(0.1)
        self.proxy.answer_with(sample("fu_100x100.jpg").read_bytes(), "image/jpeg")
        self.wait_for_frame(program, expected, box)
        self.assertEqual(self.proxy.count(), 1)

    def test_spaced_presses_each_make_one_request_and_durl_comes_last(self):
        program = self.start()
        presses = 0
        durl_requested = False
        # Until five presses and a line with a second address (about one in
        # four lines has one) have been seen.
        while presses < 5 or not durl_requested:
            self.assertLess(presses, 40, "no line with a second address was drawn")
            time.sleep(PRESS_SPACING)
            program.click(TOUCH_ZONE)
            presses += 1
            self.assertTrue(wait_until(lambda: len(self.proxy.request_heads()) == presses + 1),
                            f"{self.proxy.count()} requests after {presses} presses")
            query = self.assert_default_request(self.proxy.request_heads()[-1])
            names = [parameter.split(b"=", 1)[0] for parameter in query.split(b"&")]
            if b"&durl=" in query:
                durl_requested = True
                self.assertEqual(names, [b"appid", b"url", b"durl"], query)
            else:
                self.assertEqual(names, [b"appid", b"url"], query)
        time.sleep(0.3)
        self.assertEqual(self.proxy.count(), presses + 1)


class NothingListening(WindowCase):
    """No proxy at all: every request fails at once."""

    def setUp(self):
        self.desktop = Desktop(*self.SCREEN)
        self.addCleanup(self.desktop.stop)

    def test_frame_becomes_a_plain_square_and_the_window_still_works(self):
        program = self.start(wait=False)
        program.wait_for_window()
        _, box = frame_rendering(OPTIONS.bin_dir, sample("fu_100x100.jpg"))
        plain = Image.new("RGB", (box[2] - box[0], box[3] - box[1]), (240, 240, 240))
        self.wait_for_frame(program, plain, box)

        before = program.position()
        program.drag((100, 240), (60, 30))
        self.assertEqual(program.position(), (before[0] + 60, before[1] + 30))
        program.click(MINIMIZE_ZONE)
        self.assertTrue(wait_until(lambda: "Iconic" in program.prop("WM_STATE")), "not minimized")
        self.desktop.xdotool("windowactivate", program.window)
        self.assertTrue(wait_until(lambda: "IsViewable" in program.info()["Map State"]), "not restored")
        program.click(CLOSE_ZONE)
        self.assertEqual(program.exit_status(), 0)


class Lifetime(WindowCase):
    def test_runs_in_its_own_folder_when_started_elsewhere(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            program = self.start(cwd=elsewhere)
            cwd = os.readlink(f"/proc/{program.process.pid}/cwd")
            self.assertEqual(pathlib.Path(cwd).resolve(), OPTIONS.bin_dir.resolve())

    def test_window_managers_close_ends_with_status_0_during_a_refresh(self):
        program = self.start()  # its first refresh waits on the silent proxy
        self.desktop.xdotool("windowactivate", "--sync", program.window)
        self.desktop.xdotool("key", "alt+F4")
        self.assertEqual(program.exit_status(), 0)


class NestedWeston(unittest.TestCase):
    """On a Wayland compositor with no X for the program: a nested weston
    drawing into Xvfb windows, which xdotool's pointer drives. Its output is
    COMPOSITOR_SIZE pixels at OUTPUT_SCALE; SECOND_OUTPUT, if any, is one
    more at the right of the first ((width, height) in pixels, and scale).
    The window shows at SCALE, drawn with SKIN."""

    COMPOSITOR_SIZE = (1024, 768)
    OUTPUT_SCALE = 1
    SECOND_OUTPUT = None
    SCALE = 1
    SKIN = "skin.png"
    # The X screen is wider than weston's windows by this strip, where the
    # pointer can leave them.
    OUTSIDE_STRIP = 16

    def setUp(self):
        self.proxy = SilentProxy(OPTIONS.proxy)
        self.addCleanup(self.proxy.stop)
        width, height = self.COMPOSITOR_SIZE
        second_width = self.SECOND_OUTPUT[0][0] if self.SECOND_OUTPUT else 0
        self.desktop = Desktop(width + second_width + self.OUTSIDE_STRIP, height, window_manager=False)
        self.addCleanup(self.desktop.stop)
        runtime = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, runtime, True)
        os.chmod(runtime, 0o700)
        self.wayland_env = {"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "vt-test"}
        # weston's X windows are its outputs' logical sizes times their scales.
        arguments = ["weston", "--backend=x11-backend.so", "--use-pixman", "--socket=vt-test", "--idle-time=0"]
        if self.SECOND_OUTPUT:
            (second_width, second_height), second_scale = self.SECOND_OUTPUT
            config = os.path.join(runtime, "weston.ini")
            with open(config, "w") as outputs:
                for number, (w, h, scale) in enumerate([(width, height, self.OUTPUT_SCALE),
                                                        (second_width, second_height, second_scale)]):
                    outputs.write(f"[output]\nname=screen{number}\nmode={w // scale}x{h // scale}\nscale={scale}\n")
            arguments += [f"--config={config}", "--output-count=2"]
        else:
            arguments += [f"--width={width // self.OUTPUT_SCALE}", f"--height={height // self.OUTPUT_SCALE}",
                          f"--scale={self.OUTPUT_SCALE}"]
        self.weston = tied_popen(arguments, env=dict(self.desktop.env, **self.wayland_env),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_weston)
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(runtime, "vt-test"))), "weston did not start")
        if self.SECOND_OUTPUT:
            # Each output's X window opens at the top-left corner.
            second = wait_until(lambda: self.desktop.window_named("Weston Compositor - screen1"))
            self.assertTrue(second, "weston's second output did not open")
            self.desktop.xdotool("windowmove", "--sync", second[0], width, 0)
        self.skin = Image.open(OPTIONS.source_dir / "resources" / self.SKIN).convert("RGB")

    def stop_weston(self):
        self.weston.terminate()
        self.weston.wait()

    def find_window(self):
        """Where the window's title band shows on the screen, pixel for pixel,
        or None."""
        shown = self.desktop.grab()
        width, height = self.skin.size
        band_height = int(34 * self.SCALE + 0.5)
        band = self.skin.crop((0, 0, width, band_height)).tobytes()
        first_row = band[:width * 3]
        for y in range(shown.height - height + 1):
            x = shown.crop((0, y, shown.width, y + 1)).tobytes().find(first_row)
            if x >= 0 and x % 3 == 0 and shown.crop((x // 3, y, x // 3 + width, y + band_height)).tobytes() == band:
                return x // 3, y
        return None

    def at(self, origin, point):
        """The screen pixel at the middle of the window's logical pixel `point`."""
        return tuple(o + int((c + 0.5) * self.SCALE) for o, c in zip(origin, point))

    def enter_compositor(self, at=None):
        """Has weston learn where the pointer is. Its X backend follows the
        pointer by the distance of each move, counted from where the pointer
        last entered its window. Started with the pointer already inside,
        weston may count from the wrong place: its pointer then stays in the
        top-left corner whatever X says, and a click meant for the window
        presses the panel's launcher instead. Leaving its window and coming
        back gives it the position afresh, before any move that counts. The
        pointer comes back at `at`, or in the middle of the first output."""
        width, height = self.COMPOSITOR_SIZE
        self.desktop.xdotool("mousemove", self.desktop.width - self.OUTSIDE_STRIP // 2, height // 2)
        self.desktop.xdotool("mousemove", *(at or (width // 2, height // 2)))

    def show(self, program_env):
        """Starts the program; gives it and where its window shows, once the
        window shows the skin whole (no picture has come yet)."""
        # weston draws its pointer into its output: on the last output's
        # panel, at its right end, it covers none of the window, which weston
        # places on that output, below the panel.
        self.enter_compositor((self.desktop.width - self.OUTSIDE_STRIP - 4, 4))
        program = Program(self.desktop, str(OPTIONS.bin_dir / "vellumo-tarnwick"), env=program_env)
        self.addCleanup(program.stop)
        origin = wait_until(self.find_window)
        if not origin:
            self.desktop.grab().save(os.path.join(tempfile.gettempdir(), "vt-wayland-shown.png"))
        self.assertTrue(origin, "the window is not seen (the screen: vt-wayland-shown.png in the temporary folder)")
        window = (origin[0], origin[1], origin[0] + self.skin.width, origin[1] + self.skin.height)
        shown = wait_until(lambda: self.desktop.grab().crop(window).tobytes() == self.skin.tobytes())
        if not shown:
            self.desktop.grab().crop(window).save(os.path.join(tempfile.gettempdir(), "vt-wayland-window.png"))
        self.assertTrue(shown, f"the window does not show {self.SKIN} pixel for pixel (what it showed: "
                               "vt-wayland-window.png in the temporary folder)")
        return program, origin

    def check_seen_fetching_dragged_and_closed(self, program_env):
        program, origin = self.show(program_env)
        self.assertTrue(wait_until(lambda: self.proxy.count() >= 1), "no first refresh")
        self.enter_compositor()
        self.desktop.xdotool("mousemove", *self.at(origin, TOUCH_ZONE))
        self.desktop.xdotool("click", 1)
        self.assertTrue(wait_until(lambda: self.proxy.count() == 2), "a press fetched nothing")
        self.desktop.xdotool("mousemove", *self.at(origin, DRAG_POINTS[0]))
        self.desktop.xdotool("mousedown", 1)
        for _ in range(3):
            self.desktop.xdotool("mousemove_relative", "--", 20, 10)
        self.desktop.xdotool("mouseup", 1)
        moved = (origin[0] + 60, origin[1] + 30)
        self.assertTrue(wait_until(lambda: self.find_window() == moved), "a drag did not move the window")
        self.desktop.xdotool("mousemove", *self.at(moved, CLOSE_ZONE))
        self.desktop.xdotool("click", 1)
        self.assertEqual(program.exit_status(), 0)


class Wayland(NestedWeston):
    def test_with_the_wayland_driver_asked_for(self):
        self.check_seen_fetching_dragged_and_closed(dict(self.wayland_env, SDL_VIDEODRIVER="wayland"))

    def test_when_the_x_display_cannot_be_opened(self):
        self.check_seen_fetching_dragged_and_closed(dict(self.wayland_env, DISPLAY=":65000"))

    def test_with_no_surface_to_draw_through_it_says_so_and_ends_with_255(self):
        # SDL's own variable outranks the program's setting: with the
        # accelerated surface turned off, SDL's Wayland driver has none at
        # all. No X display and no zenity on the PATH: the message has
        # nowhere to go but standard error, as with no display at all.
        with tempfile.TemporaryDirectory() as empty:
            env = dict(os.environ, **self.wayland_env, DISPLAY=":65000", SDL_FRAMEBUFFER_ACCELERATION="0",
                       PATH=empty)
            result = subprocess.run([str(OPTIONS.bin_dir / "vellumo-tarnwick")], env=env, capture_output=True,
                                    text=True, timeout=20)
        self.assertEqual(result.returncode, 255, result.stderr)
        self.assertIn("start-up window could not be loaded", result.stderr)
        self.assertEqual(self.proxy.count(), 0, "nothing is fetched for a window nobody sees")


class WaylandScaled(NestedWeston):
    """The output at 200 %: the window is 266 x 255 logical pixels drawn at
    532 x 510 of the output's, with the skin drawn for that scale, and its
    zones answer at their logical positions."""

    OUTPUT_SCALE = 2
    SCALE = 2
    SKIN = "skin_200.png"

    def test_with_the_wayland_driver_asked_for(self):
        self.assertEqual(self.skin.size, (532, 510))
        self.check_seen_fetching_dragged_and_closed(dict(self.wayland_env, SDL_VIDEODRIVER="wayland"))

    def test_picture_is_fitted_at_the_outputs_pixels(self):
        picture = OPTIONS.source_dir / "tests" / "fixtures" / "pictures" / "jpeg_4000x3000.jpg"
        _, origin = self.show(dict(self.wayland_env, SDL_VIDEODRIVER="wayland"))
        self.assertTrue(wait_until(lambda: self.proxy.count() >= 1), "no first refresh")
        self.proxy.answer_with(picture.read_bytes(), "image/jpeg")
        expected, box = frame_rendering(OPTIONS.bin_dir, picture, self.SCALE)
        self.assertEqual(box[2] - box[0], 378)
        on_screen = (origin[0] + box[0], origin[1] + box[1], origin[0] + box[2], origin[1] + box[3])
        shown = wait_until(lambda: not differs_by_more_than(self.desktop.grab().crop(on_screen), expected,
                                                              CHANNEL_TOLERANCE))
        self.assertTrue(shown, "the frame does not show the picture fitted at the output's pixels")


class WaylandOutputsOfTwoScales(NestedWeston):
    """Outputs at 200 % and 100 %: SDL makes the window at the larger scale,
    and weston shows it on the output at 100 %, where the pointer is."""

    OUTPUT_SCALE = 2
    SECOND_OUTPUT = ((512, 384), 1)
    SCALE = 1
    SKIN = "skin.png"

    def test_window_takes_the_scale_of_the_output_it_shows_on(self):
        program, origin = self.show(dict(self.wayland_env, SDL_VIDEODRIVER="wayland"))
        self.assertGreaterEqual(origin[0], self.COMPOSITOR_SIZE[0], "not on the second output")
        self.assertTrue(wait_until(lambda: self.proxy.count() >= 1), "no first refresh")
        self.desktop.xdotool("mousemove", *self.at(origin, TOUCH_ZONE))
        self.desktop.xdotool("click", 1)
        self.assertTrue(wait_until(lambda: self.proxy.count() == 2), "a press fetched nothing")
        self.desktop.xdotool("mousemove", *self.at(origin, CLOSE_ZONE))
        self.desktop.xdotool("click", 1)
        self.assertEqual(program.exit_status(), 0)


class ErrorBox(WindowCase):
    def close_box(self, program):
        boxes = wait_until(lambda: self.desktop.window_named("Error"), timeout=20)
        self.assertTrue(boxes, "no error box")
        self.assert_still_running(program, 0.3)  # the box waits for the user
        self.desktop.xdotool("windowactivate", "--sync", boxes[0])
        self.desktop.xdotool("key", "Return")
        return program.exit_status()

    def test_unreadable_layout_shows_the_box_and_ends_with_255(self):
        program = self.start("window_probe", "broken-layout", wait=False)
        self.assertEqual(self.close_box(program), 255)
        self.assertFalse(self.desktop.window_named("Vellumo-Tarnwick2019"))

    def test_two_workers_failing_at_once_show_one_box_and_end_with_255(self):
        program = self.start("window_probe", "worker-errors", wait=False)
        program.wait_for_window()
        boxes = wait_until(lambda: self.desktop.window_named("Error"), timeout=20)
        self.assertTrue(boxes, "no error box")
        time.sleep(0.3)
        self.assertEqual(len(self.desktop.window_named("Error")), 1, "the second box waits for the first")
        # The window stays usable while the box is open.
        before = program.position()
        program.drag((100, 240), (30, 30))
        self.assertEqual(program.position(), (before[0] + 30, before[1] + 30))
        self.assertEqual(self.close_box(program), 255)

    def test_missing_transport_library_shows_the_box_and_ends_with_255(self):
        with tempfile.TemporaryDirectory() as folder:
            # The program and the process library, but no transport library.
            for name in ("vellumo-tarnwick", "libkernel32.so"):
                shutil.copy2(OPTIONS.bin_dir / name, folder)
            record = os.path.join(folder, "boxes")
            program = Program(self.desktop, os.path.join(folder, "vellumo-tarnwick"),
                              env={"LD_PRELOAD": str(OPTIONS.bin_dir / "message_box_recorder.so"),
                                   "VT_MESSAGE_BOX_RECORD": record})
            self.addCleanup(program.stop)
            program.wait_for_window()
            self.assertEqual(self.close_box(program), 255)
            with open(record, "rb") as boxes:
                *shown, rest = boxes.read().decode().split("\0")
            self.assertEqual((len(shown), rest), (1, ""), "one box, recorded whole")
            caption, message = shown[0].split("\n", 1)
            self.assertEqual(caption, "Error")
            self.assertIn("wininet.dll", message)
            self.assertIn("InternetOpenA", message)

    def test_no_display_writes_the_error_and_ends_with_255(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([str(OPTIONS.bin_dir / "vellumo-tarnwick")], env=env, capture_output=True,
                                text=True, timeout=20)
        self.assertEqual(result.returncode, 255)
        self.assertIn("start-up window could not be loaded", result.stderr)


class ErrorBoxScaling(unittest.TestCase):
    """The error box at the desktop's scale: SDL's X11 box has one size at
    every scale, so above 100 % the program draws its own, the message in
    the desktop's sans-serif face at device pixels."""

    # Xft.dpi, and the scale of the program's own box (none: SDL's box,
    # unchanged at 100 %, whose text the recorder reads).
    SCALES = [(96, None), (144, 1.5), (192, 2)]
    SCREEN = (1601, 1201)
    FAULT = "The function InternetOpenA could not be found in the library wininet.dll (libwininet.so)"
    # The box heads the fault with the run-time error's line.
    MESSAGE = "A run-time error occurred.\n" + FAULT

    def test_box_shows_the_message_at_the_scale_waits_and_ends_with_255_on_ok(self):
        one = error_box_rendering(OPTIONS.bin_dir, self.MESSAGE, 1)[0]
        for dpi, scale in self.SCALES:
            with self.subTest(dpi=dpi), tempfile.TemporaryDirectory() as folder, \
                    contextlib.ExitStack() as stack:
                desktop = Desktop(*self.SCREEN, dpi=dpi)
                stack.callback(desktop.stop)
                record = os.path.join(folder, "boxes")
                program = Program(desktop, str(OPTIONS.bin_dir / "window_probe"), "error", self.FAULT,
                                  env={"LD_PRELOAD": str(OPTIONS.bin_dir / "message_box_recorder.so"),
                                       "VT_MESSAGE_BOX_RECORD": record})
                stack.callback(program.stop)
                boxes = wait_until(lambda: desktop.window_named("Error"), timeout=20)
                self.assertTrue(boxes, "no error box")
                program.window = boxes[0]
                time.sleep(0.3)
                self.assertTrue(program.running(), "the box waits for the user")
                if scale is None:
                    with open(record, "rb") as recorded:
                        self.assertEqual(recorded.read().decode(), f"Error\n{self.MESSAGE}\0")
                    desktop.xdotool("windowactivate", "--sync", boxes[0])
                    desktop.xdotool("key", "Return")
                else:
                    expected, ok = error_box_rendering(OPTIONS.bin_dir, self.MESSAGE, scale)
                    self.assertEqual(program.size(), expected.size)
                    # The whole box grows with the scale, not only its text.
                    for shown, logical in zip(expected.size, one.size):
                        self.assertAlmostEqual(shown, logical * scale, delta=4 * scale)
                    self.assertTrue(wait_until(lambda: program.pixels().tobytes() == expected.tobytes()),
                                    "the box does not show the message drawn at its scale")
                    self.assertFalse(os.path.exists(record), "SDL's box was shown too")
                    # A press that leaves the button does not answer it.
                    program.press(((ok[0] + ok[2]) // 2, (ok[1] + ok[3]) // 2))
                    program.release((ok[0] - 10, ok[1] - 10))
                    time.sleep(0.3)
                    self.assertTrue(program.running(), "ended on a press released outside OK")
                    program.click(((ok[0] + ok[2]) // 2, (ok[1] + ok[3]) // 2))
                self.assertEqual(program.exit_status(timeout=10), 255)


class RunCommand(unittest.TestCase):
    """The run command with no display, on the programs built already."""

    # The README's picture of the window: the run command's screenshot with
    # this one picture served.
    README_PICTURE = "fu_2000x2000.jpg"
    README_SHOT = "app/screenshot.png"
    # Decoding and fitting are ours and exact; the margin is for a JPEG
    # library of another version.
    README_TOLERANCE = 8

    def test_shows_the_first_picture_on_a_private_display_and_saves_a_screenshot(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        with tempfile.TemporaryDirectory() as folder:
            screenshot = os.path.join(folder, "shot.png")
            result = subprocess.run(["bash", str(OPTIONS.source_dir / "tools" / "run.sh"), "--bin-dir",
                                     str(OPTIONS.bin_dir), "--picture", str(sample(self.README_PICTURE)),
                                     "--screenshot", screenshot],
                                    env=env, capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(result.stdout.rstrip().endswith(screenshot), result.stdout)
            with Image.open(screenshot) as shot:
                window = shot.convert("RGB")
        # The shot is the window alone: the skin, and the served picture in
        # the frame, as the README shows it.
        self.assertEqual(window.size, WINDOW_SIZE)
        expected, frame_box = frame_rendering(OPTIONS.bin_dir, sample(self.README_PICTURE))
        self.assertEqual(window.crop((0, 0, WINDOW_SIZE[0], frame_box[1])).tobytes(),
                         skin().crop((0, 0, WINDOW_SIZE[0], frame_box[1])).tobytes(), "the window is not there")
        self.assertFalse(differs_by_more_than(window.crop(frame_box), expected, CHANNEL_TOLERANCE),
                         "the frame does not show the served picture")
        with Image.open(OPTIONS.source_dir / self.README_SHOT) as committed:
            differs = differs_by_more_than(window, committed.convert("RGB"), self.README_TOLERANCE)
        self.assertFalse(differs, f"{self.README_SHOT} is not what the run command shows now: make it again with "
                                  f"tools/run.sh --picture resources/samples/{self.README_PICTURE} --screenshot "
                                  f"{self.README_SHOT} (with no DISPLAY)")
        # The service has stopped: its port is free again.
        SilentProxy(OPTIONS.proxy).stop()


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", type=pathlib.Path, required=True)
    parser.add_argument("--source-dir", type=pathlib.Path, required=True)
    parser.add_argument("--proxy", required=True, help="the program's picture proxy, host:port")
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.bin_dir = OPTIONS.bin_dir.resolve()
    OPTIONS.source_dir = OPTIONS.source_dir.resolve()
    enter_own_network()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
