#!/usr/bin/python3
"""The picture service against nginx serving the same picture from disk,
side by side in one run, interleaved, on loopback:

1. responses per second with wrk (2 threads, 32 connections) for the
   600 KB sample picture, in rounds that alternate between the two; the
   ratio is the median of the rounds' ratios; and each server's CPU time
   per response, which a loaded machine moves less;
2. a normal request's latency (that picture, a new connection each time)
   while 1,000 idle connections from 127.0.0.2 and up hold half a request.

Prints each figure and the ratios (service / nginx: above 1.0 the service
serves more; for latency, below 1.0 it answers sooner).

    bench/service/compare_nginx.py [--bin-dir build/release/bin] [--seconds 3] [--rounds 6]

Needs wrk and nginx (apt-get install wrk nginx-light). The service's log
goes to /dev/null, nginx's access log is off: neither pays for a disk log.
"""

import argparse
import os
import pathlib
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
PICTURE = ROOT / "resources" / "samples" / "fu_4000x3000.jpg"
IDLE_CONNECTIONS = 1000
IDLE_PER_ADDRESS = 100  # below the service's per-address cap
LATENCY_SAMPLES = 200


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def start_service(bin_dir, folder):
    port = free_port()
    process = subprocess.Popen([str(bin_dir / "picture-service"), "--listen", f"127.0.0.1:{port}",
                                "--pictures", str(folder)], stdout=subprocess.DEVNULL)
    wait_for_port(port)
    line = (ROOT / "resources" / "picture_list.txt").read_bytes().split(b"\r\n")[0].decode("latin-1")
    return process, port, "/net/a/36/link?appid=36&url=" + line


def start_nginx(work, folder):
    port = free_port()
    (work / "temp").mkdir()
    (work / "nginx.conf").write_text(f"""
user root;
worker_processes auto;
worker_rlimit_nofile 8192;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    client_body_temp_path {work}/temp;
    proxy_temp_path {work}/temp;
    fastcgi_temp_path {work}/temp;
    uwsgi_temp_path {work}/temp;
    scgi_temp_path {work}/temp;
    types {{ image/jpeg jpg; }}
    server {{
        listen 127.0.0.1:{port};
        root {folder};
    }}
}}
""")
    process = subprocess.Popen(["nginx", "-p", str(work), "-c", str(work / "nginx.conf"), "-g", "daemon off;"])
    wait_for_port(port)
    return process, port, "/" + PICTURE.name


def cpu_seconds(pid):
    """User and system time of a process and its children (nginx's workers)."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0.0
    pids = [pid]
    children = pathlib.Path(f"/proc/{pid}/task/{pid}/children")
    if children.exists():
        pids += [int(child) for child in children.read_text().split()]
    for one in pids:
        fields = pathlib.Path(f"/proc/{one}/stat").read_text().rsplit(")", 1)[1].split()
        total += (int(fields[11]) + int(fields[12])) / ticks
    return total


def requests_per_second(port, target, seconds):
    run = subprocess.run(["wrk", "-t2", "-c32", f"-d{seconds}s", f"http://127.0.0.1:{port}{target}"],
                         capture_output=True, text=True)
    out = run.stdout
    if run.returncode != 0 or "Non-2xx" in out or "Socket errors" in out:
        raise RuntimeError(f"wrk failed ({run.returncode}):\n{out}{run.stderr}")
    return float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))


def fetch_once(port, target):
    request = f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode()
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
        connection.sendall(request)
        got = 0
        while chunk := connection.recv(1 << 20):
            got += len(chunk)
    took = time.perf_counter() - start
    if got < PICTURE.stat().st_size:
        raise RuntimeError(f"short answer: {got} bytes")
    return took


def latency_with_idle_clients(port, target):
    idle = []
    try:
        for i in range(IDLE_CONNECTIONS):
            connection = socket.socket()
            connection.bind((f"127.0.0.{2 + i // IDLE_PER_ADDRESS}", 0))
            connection.connect(("127.0.0.1", port))
            connection.sendall(b"GET /net/a/36/link?appid=36&url=https://")
            idle.append(connection)
        time.sleep(0.5)  # every one accepted and waiting
        samples = [fetch_once(port, target) for _ in range(LATENCY_SAMPLES)]
    finally:
        for connection in idle:
            connection.close()
    samples.sort()
    return statistics.median(samples) * 1000, samples[int(len(samples) * 0.9)] * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", type=pathlib.Path, default=ROOT / "build" / "release" / "bin")
    parser.add_argument("--seconds", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=6)
    options = parser.parse_args()
    for tool in ("wrk", "nginx"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: apt-get install wrk nginx-light")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    work = pathlib.Path(tempfile.mkdtemp(prefix="vt_service_bench_"))
    folder = work / "pictures"
    folder.mkdir()
    shutil.copy(PICTURE, folder)
    processes = []
    try:
        service, service_port, service_target = start_service(options.bin_dir, folder)
        processes.append(service)
        nginx, nginx_port, nginx_target = start_nginx(work, folder)
        processes.append(nginx)
        servers = {"service": (service_port, service_target), "nginx": (nginx_port, nginx_target)}

        pids = {"service": service.pid, "nginx": nginx.pid}
        rates = {name: [] for name in servers}
        cpu_per_response = {name: [] for name in servers}
        for _ in range(options.rounds):
            for name, (port, target) in servers.items():
                cpu_before = cpu_seconds(pids[name])
                rate = requests_per_second(port, target, options.seconds)
                used = cpu_seconds(pids[name]) - cpu_before
                rates[name].append(rate)
                cpu_per_response[name].append(used / (rate * options.seconds) * 1e6)
        latencies = {name: latency_with_idle_clients(port, target) for name, (port, target) in servers.items()}
    finally:
        for process in processes:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)

    print(f"picture: {PICTURE.name}, {PICTURE.stat().st_size} bytes; wrk -t2 -c32 -d{options.seconds}s, "
          f"{options.rounds} rounds interleaved")
    for name in servers:
        print(f"  {name:8} {statistics.mean(rates[name]):9.1f} responses/s  "
              f"({', '.join(f'{r:.1f}' for r in rates[name])})")
    round_ratios = [a / b for a, b in zip(rates["service"], rates["nginx"])]
    print(f"  ratio service/nginx: {statistics.median(round_ratios):.2f} (median of the rounds: "
          f"{', '.join(f'{r:.2f}' for r in round_ratios)})")
    print("CPU time of the server per response (less moved by the machine's load):")
    for name in servers:
        print(f"  {name:8} {statistics.median(cpu_per_response[name]):7.1f} us")
    print(f"  ratio nginx/service: "
          f"{statistics.median(cpu_per_response['nginx']) / statistics.median(cpu_per_response['service']):.2f}"
          " (above 1.0 the service spends less)")
    print(f"latency of one request with {IDLE_CONNECTIONS} idle half-sent connections open "
          f"({LATENCY_SAMPLES} requests):")
    for name in servers:
        print(f"  {name:8} median {latencies[name][0]:.2f} ms, 90th percentile {latencies[name][1]:.2f} ms")
    print(f"  ratio service/nginx (median): {latencies['service'][0] / latencies['nginx'][0]:.2f}")


if __name__ == "__main__":
    main()
