#!/usr/bin/env bash
# Checks what an installer carries, unpacked with 7-Zip (which reads NSIS
# archives) rather than installed, so the 32-bit one is checked as well:
#
#   bash tools/windows/check_installer.sh <setup.exe> <x86_64|i686>
#
# the installer itself of the architecture's PE kind; the program and the
# service byte for byte the ones of build/windows-<arch>, each passing
# check_exe.sh (PE kind, large address aware, imports, resources); the
# pictures the service serves; the flags the tree was compiled with, from
# its compile_commands.json, and the third-party cache's completed builds.
source "$(dirname "$0")/common.sh"
installer=$1 arch=$2
tree="$VT_ROOT/build/windows-$arch"

case $arch in
  x86_64) kind="PE32+ executable" ;;
  i686) kind="PE32 executable" ;;
esac
file -b "$installer" | grep -q "^$kind" || { echo "$installer: not a $kind" >&2; exit 1; }

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
7z x -y -o"$unpacked" "$installer" >/dev/null
failures=()
for program in vellumo-tarnwick.exe picture-service.exe; do
  if ! cmp -s "$unpacked/$program" "$tree/bin/$program"; then
    failures+=("$program is not the build's")
    continue
  fi
  bash "$VT_ROOT/tools/windows/check_exe.sh" "$unpacked/$program" "$arch" >/dev/null || failures+=("$program fails check_exe.sh")
done
diff -rq "$unpacked/samples" "$tree/bin/samples" >/dev/null || failures+=("the pictures differ from the build's")
# What they were built with: every compile of the tree by the architecture's
# mingw compiler (or resource compiler) and, for i686, with no flag that
# turns SSE on (the stack it would need aligned is 4-byte aligned on 32-bit
# Windows); every
# third-party library from a cache folder whose build completed with the
# recipe of third_party.sh.
mapfile -t -O ${#failures[@]} failures < <(/usr/bin/python3 - "$tree/compile_commands.json" "$arch" <<'PY'
import json, re, shlex, sys
commands, arch = json.load(open(sys.argv[1])), sys.argv[2]
for entry in commands:
    words = shlex.split(entry["command"])
    if not re.search(rf"(^|/){arch}-w64-mingw32-(gcc|g\+\+|windres)(-posix)?$", words[0]):
        print(f"{entry['file']} compiled by {words[0]}")
    elif arch == "i686" and (sse := [w for w in words if re.match(r"-m(sse|avx|fpmath=sse)|-march=", w)]):
        print(f"{entry['file']} compiled with {' '.join(sse)}")
PY
)
while read -r prefix; do
  [ -s "$prefix/.complete" ] || failures+=("$prefix: a cache folder whose build did not complete")
done <"$VT_ROOT/build/windows-$arch.prefixes"

if [ ${#failures[@]} -gt 0 ]; then
  for failure in "${failures[@]}"; do echo "$installer: $failure"; done >&2
  exit 1
fi
echo "$(basename "$installer"): $kind; the program, the service and $(find "$unpacked/samples" -type f | wc -l) pictures as built"
