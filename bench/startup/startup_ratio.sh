#!/usr/bin/env bash
# The program's start-up against a bare SDL2 window, side by side: both are
# started in turn on one private Xvfb display with openbox, in a network
# namespace of their own, where the picture service beside the program
# serves one fixed picture (resources/samples/fu_2000x2000.jpg) to its
# first refresh. For each it measures the time from starting the process to
# its first frame on the screen (the expected pixels seen where the window
# opens), the processor time its main thread had used by then (which the
# machine's other load barely moves, so it shows a change that the noisy
# wall-clock figure can hide) and its resident memory once idle (for the
# program, once its first picture is shown), and prints the medians and the
# program's ratios to the bare window.
#
#   bash bench/startup/startup_ratio.sh [--maps] [program] [runs]
#
# The program defaults to build/release/bin/vellumo-tarnwick, runs to 20
# of each. The bare window is built here from bare_window.c into
# build/bench-startup/. --maps also lists what maps the program's resident
# memory, by file, from /proc/PID/smaps.
source "$(dirname "$0")/../../tools/ci/common.sh"
root=$VT_ROOT
maps=0
if [ "${1:-}" = "--maps" ]; then maps=1; shift; fi
program=${1:-$root/build/release/bin/vellumo-tarnwick}
runs=${2:-20}
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }

vt_need_packages xvfb openbox x11-utils python3-pil libsdl2-dev pkg-config gcc
bare="$root/build/bench-startup/bare_window"
mkdir -p "$(dirname "$bare")"
# shellcheck disable=SC2046 # pkg-config prints several words on purpose
cc -O2 -Wall -Wextra -o "$bare" "$root/bench/startup/bare_window.c" $(pkg-config --cflags --libs sdl2)

service="$(dirname "$program")/picture-service"
[ -x "$service" ] || { echo "no picture service at $service (build it first)" >&2; exit 1; }
exec /usr/bin/python3 "$root/bench/startup/startup_ratio.py" "$root" "$program" "$bare" "$runs" "$maps" "$service" \
  "$root/resources/samples/fu_2000x2000.jpg"
