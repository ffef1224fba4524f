# The Windows program: both .exe cross-built with mingw-w64 (third-party
# libraries from the cache outside the checkout, built on a cold machine),
# their headers, imports and resources checked, the 32-bit objects' stack
# alignment checked, then the Windows test programs and the
# program in a real window under wine64. The window test runs against the
# picture service of the Linux release build.
vt_need_packages xvfb openbox xdotool x11-utils python3-pil python3-pefile
start=$SECONDS
bash "$VT_ROOT/tools/windows/build.sh"
echo "windows build: $((SECONDS - start)) s"
for arch in x86_64 i686; do
  bash "$VT_ROOT/tools/windows/check_exe.sh" "$VT_ROOT/build/windows-$arch/bin/vellumo-tarnwick.exe" "$arch"
done
bash "$VT_ROOT/tools/windows/check_stack_alignment.sh"

vt_build_tree release
cmake "$VT_ROOT/build/windows-x86_64" -DVT_LINUX_BIN_DIR="$VT_ROOT/build/release/bin" >/dev/null
# One Wine server for the test programs: each test starting its own, the
# server stops three seconds after a test ends, and a test starting just then
# is refused ("recvmsg: Connection reset by peer"). It stays 30 s past the
# last one.
source "$VT_ROOT/tools/windows/common.sh"
vt_wine_prefix "$VT_ROOT/build/windows-x86_64/wine-prefix"
wineserver -p30
vt_ctest "$VT_ROOT/build/windows-x86_64" -LE window
vt_ctest "$VT_ROOT/build/windows-x86_64" -L window -j1
