# The Windows program and picture service: each .exe cross-built with
# mingw-w64 for both architectures (third-party libraries from the cache
# outside the checkout, built on a cold machine), their headers, imports and
# resources checked, the 32-bit objects' stack alignment checked, both
# installers built and their contents checked, then the
# Windows test programs, the service and the program in a real window under
# wine64, against the Windows service (the frame's expected pixels from the
# Linux release tree's window_probe).
vt_need_packages xvfb openbox xdotool x11-utils python3-pil python3-pefile
start=$SECONDS
bash "$VT_ROOT/tools/windows/build.sh"
echo "windows build: $((SECONDS - start)) s"
for arch in x86_64 i686; do
  for program in vellumo-tarnwick picture-service; do
    bash "$VT_ROOT/tools/windows/check_exe.sh" "$VT_ROOT/build/windows-$arch/bin/$program.exe" "$arch"
  done
done
bash "$VT_ROOT/tools/windows/check_stack_alignment.sh"
# The installers of both architectures, each unpacked and its programs,
# pictures and kind checked (the 64-bit one is installed by a window test).
bash "$VT_ROOT/tools/windows/package.sh"
vt_note_counts 2 0

# The window tests render what the frame should show with the Linux
# release tree's window_probe.
vt_build_tree release
cmake "$VT_ROOT/build/windows-x86_64" -DVT_LINUX_BIN_DIR="$VT_ROOT/build/release/bin" >/dev/null

# One Wine server for the test programs: each test starting its own, the
# server stops three seconds after a test ends, and a test starting just then
# is refused ("recvmsg: Connection reset by peer"). It stays 30 s past the
# last one.
source "$VT_ROOT/tools/windows/common.sh"
vt_wine_prefix "$VT_ROOT/build/windows-x86_64/wine-prefix"
wineserver -p30
# The window tests and the service's test start Wine servers of their own:
# one at a time, after the rest.
vt_ctest "$VT_ROOT/build/windows-x86_64" -LE "window|own-wine-server"
vt_ctest "$VT_ROOT/build/windows-x86_64" -L "window|own-wine-server" -j1
