#!/usr/bin/python3
"""The nginx example of deploy/ in front of two picture services, with
nginx's own binary run on loopback (not the packaged daemon): a picture
comes through nginx, a repeat comes from nginx's cache without reaching a
service, and requests reach both services.

    nginx_front_test.py --bin-dir DIR --source-dir DIR [--nginx PATH]
"""

import argparse
import http.client
import pathlib
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from tied_child import tied_popen  # noqa: E402

OPTIONS = None
TIME_LIMIT = 10


def wait_until(condition, timeout=TIME_LIMIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def builtin_lines(source_dir):
    """The first lines of the built-in list, as the service's tests read it."""
    text = (source_dir / "resources" / "picture_list.txt").read_bytes()
    return [line.decode("latin-1") for line in text.split(b"\r\n") if line]


class Service:
    def __init__(self, work):
        self.log = open(work / f"service-{id(self)}.log", "w+")
        self.process = tied_popen(
            [str(OPTIONS.bin_dir / "picture-service"), "--listen", "127.0.0.1:0"],
            stdout=self.log, stderr=subprocess.STDOUT)
        if not wait_until(lambda: "listening on" in self.output()):
            raise RuntimeError("the service did not start: " + self.output())
        self.port = int(re.search(r"http://127\.0\.0\.1:(\d+) ", self.output()).group(1))

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def requests_for(self, target):
        return self.output().count('"GET ' + target + ' ')

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=TIME_LIMIT)
        self.log.close()


class NginxFront(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="vt_nginx_"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.work)])
        self.services = [Service(self.work), Service(self.work)]
        for service in self.services:
            self.addCleanup(service.stop)
        self.port = free_port()
        example = (OPTIONS.source_dir / "deploy" / "nginx" / "picture-service.conf").read_text()
        # The example as it stands, with loopback ports and a cache of ours.
        upstreams = "".join(f"    server 127.0.0.1:{s.port} max_fails=3 fail_timeout=10s;\n" for s in self.services)
        conf = re.sub(r"(    server 127\.0\.0\.1:\d+ [^\n]*\n)+", upstreams, example)
        conf = conf.replace("/var/cache/nginx/picture-service", str(self.work / "cache"))
        conf = conf.replace("listen 80;", f"listen 127.0.0.1:{self.port};")
        self.assertNotEqual(conf, example)
        (self.work / "picture-service.conf").write_text(conf)
        temp = self.work / "temp"
        temp.mkdir()
        (self.work / "nginx.conf").write_text(f"""
user root;
worker_processes 1;
pid {self.work}/nginx.pid;
error_log {self.work}/error.log;
events {{ worker_connections 128; }}
http {{
    access_log {self.work}/access.log;
    client_body_temp_path {temp}/body;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
    include {self.work}/picture-service.conf;
}}
""")
        self.nginx = tied_popen([OPTIONS.nginx, "-p", str(self.work), "-c", str(self.work / "nginx.conf"),
                                       "-g", "daemon off;"], stderr=subprocess.PIPE)
        self.addCleanup(self.stop_nginx)
        if not wait_until(self.nginx_answers) or self.nginx.poll() is not None:
            self.nginx.kill()
            self.fail("nginx did not start: " + self.nginx.communicate()[1].decode(errors="replace"))

    def stop_nginx(self):
        self.nginx.send_signal(signal.SIGQUIT)
        try:
            self.nginx.wait(timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            self.nginx.kill()
            self.nginx.wait()
        self.nginx.stderr.close()

    def nginx_answers(self):
        if self.nginx.poll() is not None:
            return True
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def get(self, target, port=None):
        connection = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=TIME_LIMIT)
        connection.putrequest("GET", target, skip_accept_encoding=True)
        connection.endheaders()
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def test_a_repeat_comes_from_the_cache(self):
        target = "/net/a/36/link?appid=36&url=" + builtin_lines(OPTIONS.source_dir)[0]
        first, body = self.get(target)
        self.assertEqual(first.status, 200)
        self.assertEqual(first.getheader("X-Cache-Status"), "MISS")
        direct, direct_body = self.get(target, self.services[0].port)
        self.assertEqual(body, direct_body)
        self.assertEqual(first.getheader("ETag"), direct.getheader("ETag"))
        wait_until(lambda: sum(s.requests_for(target) for s in self.services) == 2)

        repeat, repeat_body = self.get(target)
        self.assertEqual(repeat.status, 200)
        self.assertEqual(repeat.getheader("X-Cache-Status"), "HIT")
        self.assertEqual(repeat_body, body)
        time.sleep(0.3)  # time for a request that did reach a service to be logged
        self.assertEqual(sum(s.requests_for(target) for s in self.services), 2,
                         "one through nginx, one direct: the repeat reached no service")

    def test_requests_reach_every_service(self):
        for line in builtin_lines(OPTIONS.source_dir)[:8]:
            response, _ = self.get("/net/a/36/link?appid=36&url=" + line)
            self.assertEqual(response.status, 200)
        for service in self.services:
            self.assertTrue(wait_until(lambda: service.output().count(" served ") > 0), service.output())
        health, body = self.get("/healthz")
        self.assertEqual((health.status, body), (200, b"ok\n"))
        unknown, _ = self.get("/metrics")
        self.assertEqual(unknown.status, 404)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", type=pathlib.Path, required=True)
    parser.add_argument("--source-dir", type=pathlib.Path, required=True)
    parser.add_argument("--nginx", default="/usr/sbin/nginx")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
