#!/usr/bin/python3
"""The 64-bit Windows picture service under wine64, in a network namespace of
its own: started with no argument, it listens on the program's compiled-in
proxy address and serves a sample picture; a second one on the same port is
refused and says why; under the service control manager it starts and
stops as a Windows service.

    service_test.py --bin-dir DIR --source-dir DIR --proxy HOST:PORT
                    --wine-prefix DIR [unittest arguments]
"""

import argparse
import http.client
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "app"))
from window_driver import enter_own_network, wait_until  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from tied_child import tied_popen  # noqa: E402

OPTIONS = None
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"
# The proxy's path before a line of the picture list.
PROXY_TARGET_START = "/net/a/36/link?appid=36&url="


class WindowsService:
    """picture-service.exe under wine64, with its output kept."""

    def __init__(self, env, *arguments):
        self.output = tempfile.TemporaryFile(mode="w+", errors="replace")
        self.process = tied_popen([WINE64, str(OPTIONS.bin_dir / "picture-service.exe"), *arguments],
                                  env=env, stdout=self.output, stderr=subprocess.STDOUT,
                                        cwd=tempfile.gettempdir())

    def text(self):
        self.output.seek(0)
        return self.output.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()


class WindowsPictureService(unittest.TestCase):
    def setUp(self):
        self.env = dict(os.environ, WINEPREFIX=str(OPTIONS.wine_prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        self.host, port = OPTIONS.proxy.rsplit(":", 1)
        self.port = int(port)
        # The Wine server makes the sockets: one started outside this network
        # namespace would listen outside it.
        self.stop_wine()
        self.addCleanup(self.stop_wine)

    def stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)

    def start(self, *arguments):
        service = WindowsService(self.env, *arguments)
        self.addCleanup(service.stop)
        return service

    def get(self, target):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=20)
        try:
            connection.request("GET", target)
            response = connection.getresponse()
            return response.status, response.getheader("Content-Type"), response.read()
        finally:
            connection.close()

    def test_serves_a_picture_on_the_proxy_address_and_keeps_its_port(self):
        first = self.start()
        started = wait_until(lambda: "listening" in first.text() or first.process.poll() is not None, timeout=60)
        self.assertTrue(started and first.process.poll() is None, "the service did not start: " + first.text())
        self.assertIn(f"listening on http://{OPTIONS.proxy} with", first.text())

        line = (OPTIONS.source_dir / "resources" / "picture_list.txt").read_bytes().split(b"\r\n")[0]
        status, kind, body = self.get(PROXY_TARGET_START + line.decode("latin-1"))
        self.assertEqual(status, 200)
        self.assertTrue(kind.startswith("image/"), kind)
        samples = {path.read_bytes() for path in (OPTIONS.source_dir / "resources" / "samples").iterdir()}
        self.assertIn(body, samples, f"{len(body)} bytes that are no sample picture")
        # The access line follows the answer.
        logged = r'"GET /net/a/36/link\?appid=36&url=\S+ HTTP/1.1" 200 '
        self.assertTrue(wait_until(lambda: re.search(logged, first.text())), "no access line: " + first.text())
        self.assertIsNone(first.process.poll(), "the service ended after an answer: " + first.text())

        # Exclusive use of the port: a second service fails, says why and
        # leaves the first one serving.
        second = self.start()
        self.assertIsNotNone(wait_until(lambda: second.process.poll() is not None, timeout=60),
                             "a second service kept running: " + second.text())
        self.assertNotEqual(second.process.returncode, 0)
        self.assertIn(f"cannot listen on {OPTIONS.proxy}: the port is taken", second.text())
        self.assertEqual(self.get(PROXY_TARGET_START + line.decode("latin-1"))[0], 200)

    def test_runs_and_stops_under_the_service_control_manager(self):
        def sc(*arguments):
            return subprocess.run([WINE64, "sc", *arguments], env=self.env, capture_output=True, text=True)

        # Wine's service manager, and the services it starts, keep the
        # standard output of the Wine process that started them: a pipe of
        # this test's that closes would end the service at its first line.
        subprocess.run([WINE64, "wineboot"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        name = "vt-picture-service-test"
        program = "Z:" + str(OPTIONS.bin_dir / "picture-service.exe").replace("/", "\\")
        # The prefix belongs to the build tree and outlives a run: an entry
        # an earlier run left there (seen once, its deletion lost) would
        # make the create fail.
        sc("delete", name)
        self.assertEqual(sc("create", name, "binPath=", program).returncode, 0)
        self.addCleanup(sc, "delete", name)
        self.assertEqual(sc("start", name).returncode, 0)
        self.assertTrue(wait_until(self.healthy, timeout=60),
                        "the started service does not answer: " + sc("query", name).stdout)

        self.assertEqual(sc("stop", name).returncode, 0)
        self.assertTrue(wait_until(lambda: "STOPPED" in sc("query", name).stdout, timeout=30),
                        "the service did not report that it stopped")
        self.assertFalse(self.healthy(), "the stopped service still answers")

    def healthy(self):
        try:
            return self.get("/healthz")[0] == 200
        except OSError:
            return False


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", type=pathlib.Path, required=True)
    parser.add_argument("--source-dir", type=pathlib.Path, required=True)
    parser.add_argument("--proxy", required=True, help="the program's picture proxy, host:port")
    parser.add_argument("--wine-prefix", type=pathlib.Path, required=True)
    OPTIONS, rest = parser.parse_known_args()
    for name in ("bin_dir", "source_dir", "wine_prefix"):
        setattr(OPTIONS, name, getattr(OPTIONS, name).resolve())
    enter_own_network()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
