"""Runs the program and the bare window in turn; see startup_ratio.sh."""
import collections
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

root, program, bare = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
runs, maps = int(sys.argv[4]), sys.argv[5] == "1"
service, picture = sys.argv[6], pathlib.Path(sys.argv[7])
sys.path.insert(0, str(root / "tests" / "app"))
from PIL import Image
from window_driver import Desktop, Program, enter_own_network, wait_until

enter_own_network()

WIDTH, HEIGHT = 640, 480  # a small screen
WINDOW = (266, 255)
BARE_FILL = (0x2A, 0x7B, 0xC4)  # bare_window.c's colour
left, top = (WIDTH - WINDOW[0]) // 2, (HEIGHT - WINDOW[1]) // 2
box = (left, top, left + WINDOW[0], top + WINDOW[1])
# Points of the title band and the artwork, away from the picture frame.
probes = [(5, 5), (100, 15), (250, 15), (20, 100), (245, 200), (200, 240)]
skin = Image.open(root / "resources" / "skin.png").convert("RGB")
expected = {program: [skin.getpixel(p) for p in probes], bare: [BARE_FILL] * len(probes)}


def memory_kb(pid):
    status = pathlib.Path(f"/proc/{pid}/status").read_text()
    fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
    return {name: int(fields[name].split()[0]) for name in ("VmRSS", "RssAnon", "RssFile")}


def resident_by_mapping(pid):
    """Resident kB of each mapped file (anonymous memory under its kind)."""
    sizes = collections.Counter()
    name = None
    for line in pathlib.Path(f"/proc/{pid}/smaps").read_text().splitlines():
        head = line.split()
        if len(head) >= 5 and "-" in head[0] and not head[0].endswith(":"):
            name = head[5] if len(head) > 5 else "[anonymous]"
        elif head and head[0] == "Rss:":
            sizes[name] += int(head[1])
    return sizes


def shows(executable):
    screen = desktop.grab(box)
    return all(screen.getpixel(p) == e for p, e in zip(probes, expected[executable]))


def shows_picture():
    """The window no longer shows the bare skin: the picture is painted."""
    return desktop.grab(box).convert("RGB").tobytes() != skin.tobytes()


def start_service():
    """The picture service, serving the one fixed picture, in this network."""
    folder = pathlib.Path(tempfile.mkdtemp())
    shutil.copy(picture, folder)
    log = open(folder / "service.log", "w+")
    process = subprocess.Popen([service, "--pictures", str(folder)], stdout=log, stderr=subprocess.STDOUT)
    if not wait_until(lambda: "listening" in (folder / "service.log").read_text(), timeout=10):
        process.kill()
        sys.exit("the picture service did not start")
    return process


def start_once(desktop, executable):
    # The last window of the same kind may linger on the screen for a moment
    # after its process ended.
    if not wait_until(lambda: not shows(executable), timeout=10):
        sys.exit("the previous window never went away")
    started = Program(desktop, executable)
    if not wait_until(lambda: shows(executable), timeout=10, interval=0.001):
        started.stop()
        sys.exit(f"{executable} never showed its first frame")
    elapsed_ms = (time.monotonic() - started.started_at) * 1000
    # What the main thread has run on a processor so far, in ns: unlike the
    # time to the first frame, the machine's other load barely moves it.
    main_cpu_ms = int(pathlib.Path(f"/proc/{started.process.pid}/schedstat").read_text().split()[0]) / 1e6
    if executable == program and not wait_until(shows_picture, timeout=30):
        started.stop()
        sys.exit(f"{executable} never showed its first picture")
    time.sleep(1.0)  # start-up and the first refresh done, idle
    memory = memory_kb(started.process.pid)
    memory["main_cpu_ms"] = main_cpu_ms
    mapping = resident_by_mapping(started.process.pid) if maps and executable == program else None
    started.stop()
    return elapsed_ms, memory, mapping


desktop = Desktop(WIDTH, HEIGHT)
service_process = start_service()
results = {program: [], bare: []}
last_mapping = None
try:
    for run in range(runs):
        # Alternate which goes first, so neither always follows the other.
        for executable in (program, bare) if run % 2 == 0 else (bare, program):
            elapsed_ms, memory, mapping = start_once(desktop, executable)
            results[executable].append((elapsed_ms, memory))
            last_mapping = mapping or last_mapping
finally:
    service_process.kill()
    desktop.stop()


def summary(executable):
    times = [t for t, _ in results[executable]]
    memory = {k: statistics.median(m[k] for _, m in results[executable]) / 1024 for k in ("VmRSS", "RssAnon",
                                                                                        "RssFile")}
    return statistics.median(times), min(times), max(times), memory


print(f"runs: {runs} of each, interleaved")
p_median, p_min, p_max, p_mem = summary(program)
b_median, b_min, b_max, b_mem = summary(bare)
for label, (median, low, high, mem) in (("program", (p_median, p_min, p_max, p_mem)),
                                        ("bare SDL2 window", (b_median, b_min, b_max, b_mem))):
    print(f"{label:17} first frame: median {median:5.1f} ms (range {low:.0f}-{high:.0f}); "
          f"VmRSS {mem['VmRSS']:.1f} MB (anonymous {mem['RssAnon']:.1f} MB, file {mem['RssFile']:.1f} MB)")
pairs = [p[0] / b[0] for p, b in zip(results[program], results[bare])]
print(f"ratio, first frame: {p_median / b_median:.2f} (median of the runs' own ratios {statistics.median(pairs):.2f})")
p_cpu = statistics.median(m["main_cpu_ms"] for _, m in results[program])
b_cpu = statistics.median(m["main_cpu_ms"] for _, m in results[bare])
print(f"main thread's processor time until the first frame was seen: program {p_cpu:.1f} ms, "
      f"bare {b_cpu:.1f} ms, ratio {p_cpu / b_cpu:.2f}")
print(f"ratio, VmRSS: {p_mem['VmRSS'] / b_mem['VmRSS']:.2f} (the program's once its first picture is shown)")
if last_mapping:
    print("\nthe program's resident memory by mapping (last run), largest first:")
    for name, kb in last_mapping.most_common(20):
        print(f"  {kb / 1024:6.2f} MB  {name}")
