#!/usr/bin/python3
"""The 64-bit installer under wine64, as an administrator and then a user meet
it, in a fresh Wine prefix and a network namespace of its own:

- a silent install (/S) puts the programs, the pictures, the Start-menu
  shortcut, the entry under installed apps and the picture service in place,
  and the service answers on the program's proxy address;
- the program, started as its shortcut starts it, shows a picture served by
  the installed service (no server of the test's own runs);
- after the Wine server is ended and the user logs on anew (wineboot), it
  still does;
- the silent uninstall leaves no file, shortcut, registry value or service
  behind.

    installer_test.py --installer FILE --source-dir DIR --proxy HOST:PORT
                      --work-dir DIR [unittest arguments]

Wine's menu builder is off, so what the installer leaves is all in the
prefix, where the test can see it.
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
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "app"))
from PIL import Image  # noqa: E402
from window_driver import Desktop, Program, enter_own_network, wait_until  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from tied_child import tied_popen  # noqa: E402

OPTIONS = None

WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"
PRODUCT = "Vellumo-Tarnwick"
SERVICE = "VellumoTarnwickPictures"
INSTALL_DIR = pathlib.PurePosixPath("drive_c/Program Files") / PRODUCT
SHORTCUT = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vellumo-Tarnwick.lnk"
UNINSTALLER = f"C:\\Program Files\\{PRODUCT}\\uninstall.exe"
FRAME_BOX = (40, 34, 229, 223)
CLOSE_ZONE = (250, 10)
# Whatever names what the installer made, in a path or a registry line.
OURS = re.compile(r"vellumo|tarnwick|picture-service", re.IGNORECASE)


def service_answers(proxy):
    host, port = proxy.rsplit(":", 1)
    try:
        with socket.create_connection((host, int(port)), timeout=2) as connection:
            connection.sendall(b"GET /healthz HTTP/1.1\r\nHost: " + proxy.encode() + b"\r\nConnection: close\r\n\r\n")
            reply = b""
            while chunk := connection.recv(4096):
                reply += chunk
            return reply.startswith(b"HTTP/1.1 200")
    except OSError:
        return False


class Installer(unittest.TestCase):
    def setUp(self):
        self.prefix = OPTIONS.work_dir / "installer-prefix"
        shutil.rmtree(self.prefix, ignore_errors=True)
        # Every Wine process of the session on the test's display: the
        # session's first one makes the desktop its windows go to.
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)
        self.env = dict(self.desktop.env, WINEPREFIX=str(self.prefix), WINEDEBUG="-all", WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
        self.wine("wineserver", "-k")
        self.addCleanup(self.wine, "wineserver", "-k")
        self.wine(WINE64, "wineboot", "--init")
        self.wine("wineserver", "-w")

    def wine(self, *command):
        """Runs `command` to its end. Its output goes through a file: a
        service it starts would hold a pipe open long after it ended."""
        with tempfile.TemporaryFile("w+") as output:
            result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=output,
                                    stderr=subprocess.STDOUT, text=True, timeout=300)
            output.seek(0)
            result.stdout = result.stderr = output.read()
        return result

    def files(self):
        drive = self.prefix / "drive_c"
        return {str(path.relative_to(drive)) for path in drive.rglob("*")}

    def registry_lines_of_ours(self):
        lines = []
        for name in ("system.reg", "user.reg", "userdef.reg"):
            if not (self.prefix / name).exists():
                continue
            lines += [line for line in (self.prefix / name).read_text(errors="replace").splitlines()
                      if OURS.search(line)]
        return lines

    def log_on(self):
        """A user's session. Wine ends the services with a session's last
        program, where Windows runs them from boot to shutdown; a command
        prompt waiting on its input keeps the session open, as a logged-on
        user does, until it is told to end."""
        session = tied_popen([WINE64, "cmd"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=self.env)
        self.addCleanup(self.end_session, session)
        return session

    @staticmethod
    def end_session(session):
        if not session.stdin.closed:
            session.stdin.close()
        try:
            session.wait(timeout=30)
        except subprocess.TimeoutExpired:
            session.kill()
            session.wait()

    def log_off(self, session):
        self.end_session(session)
        self.wine("wineserver", "-w")

    def start_from_shortcut(self):
        """The program as the Start menu starts it; `start /wait` lasts as
        long as the program and ends with its status."""
        env = {key: self.env[key] for key in ("WINEPREFIX", "WINEDEBUG", "WINEARCH", "WINEDLLOVERRIDES")}
        program = Program(self.desktop, WINE64, "start", "/wait", SHORTCUT, env=env)
        self.addCleanup(program.stop)
        program.wait_for_window(timeout=60)
        return program

    def assert_picture_shown_then_close(self, program, when):
        skin = Image.open(OPTIONS.source_dir / "resources" / "skin.png").convert("RGB").crop(FRAME_BOX)
        shown = wait_until(lambda: program.pixels().crop(FRAME_BOX).tobytes() != skin.tobytes(), timeout=30)
        self.assertTrue(shown, f"no picture in the frame {when}")
        program.click(CLOSE_ZONE)
        self.assertEqual(program.exit_status(timeout=20), 0, f"the close zone {when}")

    def test_silent_install_pictures_at_first_start_and_after_a_new_logon_silent_uninstall(self):
        before = self.files()

        session = self.log_on()
        installed = self.wine(WINE64, str(OPTIONS.installer), "/S")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        for name in ("vellumo-tarnwick.exe", "picture-service.exe", "uninstall.exe"):
            self.assertTrue((self.prefix / INSTALL_DIR / name).is_file(), name)
        self.assertTrue(list((self.prefix / INSTALL_DIR / "samples").glob("*.jpg")), "no pictures installed")
        # Both installed programs carry their icon group, version and manifest.
        version = re.fullmatch(r"vellumo-tarnwick-(.+)-x86_64-setup\.exe", OPTIONS.installer.name).group(1)
        for name in ("vellumo-tarnwick.exe", "picture-service.exe"):
            checked = subprocess.run([sys.executable, OPTIONS.source_dir / "tools" / "windows" / "check_resources.py",
                                      self.prefix / INSTALL_DIR / name, version], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("RUNNING", self.wine(WINE64, "sc", "query", SERVICE).stdout, "not running once installed")
        self.assertTrue(service_answers(OPTIONS.proxy), "nothing answers on the proxy address once installed")
        self.assert_picture_shown_then_close(self.start_from_shortcut(), "at first start")

        # Every Wine process ends (the registry is written out), then the
        # user logs on anew: the service is up by the time the logon is
        # done, before the program can be started.
        self.log_off(session)
        self.wine("wineserver", "-k")
        self.assertFalse(service_answers(OPTIONS.proxy), "the service outlived the Wine server")
        self.assertTrue(self.registry_lines_of_ours(), "the registry holds nothing of the installation")
        session = self.log_on()
        self.wine(WINE64, "wineboot")
        self.assertTrue(service_answers(OPTIONS.proxy), "the service is not up once the new logon is done")
        self.assert_picture_shown_then_close(self.start_from_shortcut(), "after a new logon")

        # Stopped and started again as an administrator does it.
        self.wine(WINE64, "sc", "stop", SERVICE)
        def stopped_state():
            state = self.wine(WINE64, "sc", "query", SERVICE).stdout
            return state if "STOPPED" in state else None
        query = wait_until(stopped_state)
        self.assertTrue(query, "the service did not stop")
        self.assertRegex(query, r"WIN32_EXIT_CODE\s*:\s*0\b")
        self.assertFalse(service_answers(OPTIONS.proxy), "the stopped service still answers")
        self.wine(WINE64, "sc", "start", SERVICE)
        self.assertTrue(wait_until(lambda: service_answers(OPTIONS.proxy)), "the service did not start again")

        # The uninstaller runs again from a copy in the temporary folder and
        # returns at once: the Wine server's end is the uninstall's.
        removed = self.wine(WINE64, UNINSTALLER, "/S")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.log_off(session)
        self.assertFalse(service_answers(OPTIONS.proxy), "the service still answers once uninstalled")
        # A restart deletes the uninstaller's copy, as on Windows.
        self.wine(WINE64, "wineboot", "--restart")
        self.wine("wineserver", "-k")
        # The uninstaller asks for its copy and the copy's folder to be
        # deleted at the next restart, the folder first: Wine's restart
        # deletes the copy and leaves the folder, empty.
        new = self.files() - before
        emptied = {path for path in new if re.fullmatch(r"users/[^/]+/Temp/~nsu\d*\.tmp", path)
                   and not any((self.prefix / "drive_c" / path).iterdir())}
        left = sorted(path for path in new - emptied if OURS.search(path) or "~nsu" in path)
        self.assertEqual(left, [], "files left behind")
        self.assertEqual(self.registry_lines_of_ours(), [], "registry lines left behind")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--installer", type=pathlib.Path, required=True)
    parser.add_argument("--source-dir", type=pathlib.Path, required=True)
    parser.add_argument("--proxy", required=True, help="the program's picture proxy, host:port")
    parser.add_argument("--work-dir", type=pathlib.Path, required=True)
    OPTIONS, rest = parser.parse_known_args()
    for name in ("installer", "source_dir", "work_dir"):
        setattr(OPTIONS, name, getattr(OPTIONS, name).resolve())
    if not OPTIONS.installer.is_file():
        sys.exit(f"no installer at {OPTIONS.installer}: bash tools/windows/package.sh x86_64 builds it")
    enter_own_network()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
