#!/usr/bin/env bash
# Sets up, builds and runs the program with its picture service on loopback.
# With no display it uses a private Xvfb, waits for the first picture,
# saves a screenshot of the window, prints its path and ends.
#
#   tools/run.sh [--bin-dir DIR] [--picture FILE] [--screenshot FILE]
#                [--service-log FILE]
#
# The program is built alone in a tree of its own, build/program, so the
# test command's trees stay as their stages configure them. --bin-dir runs
# the programs of a tree built already, as they are: nothing is installed or
# built. --picture has the service serve that one picture instead of its
# samples. --screenshot names the picture saved with no display
# (build/screenshot.png by default). --service-log FILE starts no service:
# one started otherwise (by socket activation, say) writes its log there.
source "$(dirname "$0")/ci/common.sh"

bin=""
picture=""
screenshot="$VT_ROOT/build/screenshot.png"
given_log=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin-dir) bin=$(cd "$2" && pwd); shift 2 ;;
    --picture) picture=$(realpath "$2"); shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --service-log) given_log=$(realpath "$2"); shift 2 ;;
    *) echo "usage: tools/run.sh [--bin-dir DIR] [--picture FILE] [--screenshot FILE] [--service-log FILE]" >&2
       exit 2 ;;
  esac
done
if [ -z "$bin" ]; then
  vt_need_packages "${VT_BUILD_PACKAGES[@]}"
  vt_build_tree program
  bin="$VT_ROOT/build/program/bin"
fi

service_log=${given_log:-$(mktemp)}
display_file=$(mktemp)
pictures=$(mktemp -d)
service_pid=""
program_pid=""
xvfb_pid=""
cleanup() {
  for pid in "$program_pid" "$service_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$display_file" "$pictures"
  [ -n "$given_log" ] || rm -f "$service_log"
}
trap cleanup EXIT
if [ -z "$given_log" ]; then
  service_options=()
  if [ -n "$picture" ]; then
    cp "$picture" "$pictures/"
    service_options=(--pictures "$pictures")
  fi
  "$bin/picture-service" "${service_options[@]}" > "$service_log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do grep -q listening "$service_log" && break; sleep 0.1; done
  if ! grep -q listening "$service_log"; then cat "$service_log" >&2; exit 1; fi
fi

if [ -n "${DISPLAY:-}" ]; then
  status=0
  "$bin/vellumo-tarnwick" || status=$?
  exit $status
fi

# No display: a private one, with no window manager (the window is activated
# all the same), and a screenshot once the first picture is painted.
vt_need_packages xvfb x11-utils python3-pil
# Xvfb picks a free display itself and writes its number to the descriptor.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
if [ ! -s "$display_file" ]; then echo "Xvfb did not start" >&2; exit 1; fi
export DISPLAY=":$(head -n 1 "$display_file")"
"$bin/vellumo-tarnwick" &
program_pid=$!

mkdir -p "$(dirname "$screenshot")"
# The first picture is painted once the service has served it and the window
# no longer shows the bare skin.
/usr/bin/python3 - "$service_log" "$VT_ROOT/resources/skin.png" "$screenshot" <<'EOF'
import re
import subprocess
import sys
import time

from PIL import Image, ImageGrab

service_log, skin_path, screenshot = sys.argv[1:]
skin = Image.open(skin_path).convert("RGB").tobytes()
end = time.monotonic() + 60
while time.monotonic() < end:
    info = subprocess.run(["xwininfo", "-name", "Vellumo-Tarnwick2019"], capture_output=True, text=True).stdout
    place = re.search(r"Absolute upper-left X:\s+(\d+).*?Absolute upper-left Y:\s+(\d+).*?Width:\s+(\d+).*?"
                      r"Height:\s+(\d+)", info, re.DOTALL)
    with open(service_log) as log:
        served = '" 200 ' in log.read()
    if place and served:
        x, y, width, height = map(int, place.groups())
        window = ImageGrab.grab().convert("RGB").crop((x, y, x + width, y + height))
        if window.tobytes() != skin:
            window.save(screenshot)
            sys.exit(0)
    time.sleep(0.1)
sys.exit("no picture was painted within a minute")
EOF
echo "The program showed its first picture; screenshot: $screenshot"
