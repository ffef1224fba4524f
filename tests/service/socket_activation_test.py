#!/usr/bin/env python3
"""The picture service under its systemd units, as systemd runs it, around
its idle end: an activator of our own listens where the socket unit says,
keeps the socket, and starts what the service unit's ExecStart= says each
time a connection waits and no service runs, with LISTEN_FDS=1 and the
child's own LISTEN_PID. Requests then come at moments around the service's
idle end, before it, at it and after it: every one must be answered, none
refused or cut off, and every instance must end with status 0 and its
closing line.

  socket_activation_test.py --units DIR [--program PATH] [--any-port]
                            [--idle-seconds N]

--units: the folder of picture-service.socket and picture-service.service.
--program: the service to run in place of ExecStart='s own (a built tree's).
--any-port: listen on a free port of the socket unit's host, not its port.
--idle-seconds: the --exit-when-idle given in place of ExecStart='s (1).
"""
import argparse
import os
import re
import select
import shlex
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from tied_child import end_with  # noqa: E402

# Where requests come, against the moment the service may end: this long
# after the last answer and the idle time, in seconds. Dense about the
# moment itself, where a connection could fall between two instances.
OFFSETS = [-0.05, -0.01, -0.003, -0.001, 0, 0.001, 0.002, 0.003, 0.005, 0.01, 0.02, 0.05, 0.3]
# Connections opened together at each moment, a few milliseconds apart.
STAGGER = [0, 0.001, 0.004]
ANSWER_LIMIT = 20  # seconds for one answer, a new instance's start included


def unit_setting(path, key):
    with open(path, encoding="utf-8") as unit:
        values = [line.split("=", 1)[1].strip() for line in unit if line.startswith(key + "=")]
    if len(values) != 1:
        sys.exit(f"{path}: wanted one {key}=, found {len(values)}")
    return values[0]


def listen_address(listen_stream, any_port):
    """ListenStream= as systemd reads it: PORT, HOST:PORT or [IPv6]:PORT."""
    match = re.fullmatch(r"(?:\[(?P<v6>[0-9A-Fa-f:.]+)\]:|(?P<v4>[0-9.]+):)?(?P<port>\d+)", listen_stream)
    if not match:
        sys.exit(f"ListenStream={listen_stream} is no address this test reads")
    port = 0 if any_port else int(match["port"])
    if match["v6"]:
        return socket.AF_INET6, (match["v6"], port)
    if match["v4"]:
        return socket.AF_INET, (match["v4"], port)
    return socket.AF_INET6, ("::", port)


class Activator:
    """Keeps the listening socket and starts the service whenever a
    connection waits and no instance runs, as systemd does."""

    def __init__(self, listener, command, log_path):
        self.listener = listener
        self.command = command
        self.log_path = log_path
        self.ended = []  # exit status of each instance, in order
        self.running = None
        self.stopping = False
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def start_instance(self):
        environment = {k: v for k, v in os.environ.items() if not k.startswith("LISTEN_")}
        environment["LISTEN_FDS"] = "1"
        log = os.open(self.log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        parent = os.getpid()
        pid = os.fork()
        if pid == 0:
            try:
                end_with(parent)  # this thread waits for the instance, so outlives it
                os.dup2(log, 1)
                os.dup2(log, 2)
                os.dup2(self.listener.fileno(), 3)
                os.set_inheritable(3, True)  # dup2 onto itself would leave it close-on-exec
                environment["LISTEN_PID"] = str(os.getpid())
                os.execve(self.command[0], self.command, environment)
            finally:
                os._exit(127)
        os.close(log)
        return pid

    def run(self):
        while not self.stopping:
            readable, _, _ = select.select([self.listener], [], [], 0.05)
            if not readable:
                continue
            with self.lock:
                if self.stopping:
                    return
                self.running = self.start_instance()
            _, status = os.waitpid(self.running, 0)
            with self.lock:
                self.running = None
                self.ended.append(os.waitstatus_to_exitcode(status))
                if self.ended[-1] != 0 and not self.stopping:
                    # As systemd's start limit would: no more tries, and the
                    # waiting clients are let go at once.
                    self.stopping = True
                    self.listener.close()

    def stop(self):
        with self.lock:
            self.stopping = True
            if self.running:
                os.kill(self.running, signal.SIGTERM)
        self.thread.join()


def fetch(family, address, results, index):
    """One whole exchange on a new connection; its outcome in results."""
    try:
        with socket.socket(family, socket.SOCK_STREAM) as client:
            client.settimeout(ANSWER_LIMIT)
            client.connect(address)
            client.sendall(b"GET /healthz HTTP/1.1\r\nHost: picture-service\r\nConnection: close\r\n\r\n")
            reply = b""
            while chunk := client.recv(65536):
                reply += chunk
        head, _, body = reply.partition(b"\r\n\r\n")
        length = re.search(rb"\r\nContent-Length: (\d+)", head)
        if head.startswith(b"HTTP/1.1 200 ") and length and int(length[1]) == len(body) and body.strip() == b"ok":
            results[index] = "answered"
        else:
            results[index] = f"a wrong answer: {reply[:200]!r}"
    except OSError as error:
        results[index] = f"{type(error).__name__}: {error}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--units", required=True)
    parser.add_argument("--program")
    parser.add_argument("--any-port", action="store_true")
    parser.add_argument("--idle-seconds", type=float, default=1)
    args = parser.parse_args()

    listen_stream = unit_setting(os.path.join(args.units, "picture-service.socket"), "ListenStream")
    command = shlex.split(unit_setting(os.path.join(args.units, "picture-service.service"), "ExecStart"))
    if "--exit-when-idle" not in command[:-1]:
        sys.exit(f"ExecStart={shlex.join(command)} does not end the service once idle")
    command[command.index("--exit-when-idle") + 1] = str(int(args.idle_seconds))
    if args.program:
        command[0] = args.program
    family, address = listen_address(listen_stream, args.any_port)

    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(address)
    listener.listen(128)
    address = listener.getsockname()[:2]
    if address[0] in ("0.0.0.0", "::"):
        address = ("::1" if family == socket.AF_INET6 else "127.0.0.1", address[1])
    log_path = f"/tmp/picture-service-activation-{os.getpid()}.log"
    activator = Activator(listener, command, log_path)
    activator.thread.start()
    print(f"listening on {address[0]} port {address[1]} for: {shlex.join(command)}")

    failures = []
    answered = 0
    try:
        last_answer = time.monotonic() - args.idle_seconds  # as if one just ended
        for offset in OFFSETS:
            moment = last_answer + args.idle_seconds + offset
            results = [None] * len(STAGGER)
            clients = []
            for index, delay in enumerate(STAGGER):
                time.sleep(max(0, moment + delay - time.monotonic()))
                client = threading.Thread(target=fetch, args=(family, address, results, index))
                client.start()
                clients.append(client)
            for client in clients:
                client.join()
            last_answer = time.monotonic()
            for index, result in enumerate(results):
                if result == "answered":
                    answered += 1
                else:
                    failures.append(f"{offset:+.3f} s, connection {index + 1}: {result}")
    finally:
        activator.stop()
        listener.close()
        with open(log_path, encoding="utf-8", errors="replace") as log_file:
            log = log_file.read()
        os.unlink(log_path)

    starts = log.count("(passed by the service manager)")
    idle_ends = log.count("idle: no connection open for the last")
    print(f"{answered} requests answered, {len(failures)} not; {starts} instances started, {idle_ends} ended idle")
    if any(status != 0 for status in activator.ended):
        failures.append(f"instances ended with {activator.ended}, not all with 0")
    # The last instance was stopped; every other one ended idle, and the
    # moments past the idle end needed new ones.
    if idle_ends != starts - 1 or idle_ends < 2:
        failures.append(f"{starts} instances started and {idle_ends} ended idle")
    if failures:
        print("\n".join(failures), file=sys.stderr)
        print(log, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
