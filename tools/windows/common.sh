# Shared by the Windows build scripts. Source it; do not run it.
source "$(dirname "${BASH_SOURCE[0]}")/../ci/common.sh"

# The cross compilers (posix threads: the win32 model has no std::thread),
# the assembler of libjpeg-turbo's SIMD code, zlib as Debian packages it for
# mingw, dpkg-dev to unpack source packages, Wine to run what we build, NSIS
# to pack the installers and 7-Zip to unpack them for their check.
VT_WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  nasm libz-mingw-w64-dev dpkg-dev wine wine64 googletest nsis p7zip-full)
VT_WINDOWS_ARCHS=(x86_64 i686)

# Cross-built libraries live outside the checkout, one folder per library,
# version and architecture, so a new version or a fresh clone builds anew and
# an unchanged one is reused from run to run.
VT_WINDOWS_CACHE=${VT_WINDOWS_CACHE:-/var/cache/vellumo-tarnwick/windows}

# The 64-bit Wine loader: not always on the PATH as wine64.
VT_WINE64=/usr/lib/wine/wine64
[ -x "$VT_WINE64" ] || VT_WINE64=$(command -v wine64 || echo wine64)

vt_windows_triplet() { echo "$1-w64-mingw32"; }
vt_windows_toolchain() { echo "$VT_ROOT/cmake/toolchains/mingw-$1.cmake"; }

# A Debian version as a folder name: no epoch, nothing a path would mind.
vt_version_key() { sed -e 's/^[0-9]*://' -e 's/[^A-Za-z0-9.+_-]/_/g' <<<"$1"; }

# vt_wine_environment <prefix>: a Wine prefix of our own, quiet, and without
# the installers of Wine's .NET and browser engines, whose dialogs would wait
# on a display nobody watches.
vt_wine_environment() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
}

# vt_wine_prefix <prefix>: makes the prefix once (about 20 s) and waits until
# Wine's server has settled.
vt_wine_prefix() {
  vt_wine_environment "$1"
  if [ ! -f "$1/system.reg" ]; then
    mkdir -p "$1"
    vt_log "making the Wine prefix $1"
    "$VT_WINE64" wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
}
