#!/usr/bin/env bash
# Builds the Windows program for 64-bit and 32-bit Windows with mingw-w64,
# statically linked, and the Windows test programs (64-bit: they run under
# wine64). Installs what it needs; third-party libraries are cross-built once
# and cached outside the checkout (see third_party.sh).
#
#   bash tools/windows/build.sh [x86_64] [i686]
#
# Gives build/windows-<arch>/bin/vellumo-tarnwick.exe.
source "$(dirname "$0")/common.sh"

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=("${VT_WINDOWS_ARCHS[@]}")

vt_need_packages "${VT_WINDOWS_PACKAGES[@]}"
bash "$VT_ROOT/tools/windows/third_party.sh" "${archs[@]}"

# ccache, where there is one, with paths taken relative to the checkout: a
# fresh clone elsewhere (as CI makes) still finds what an earlier one compiled.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$VT_ROOT}
fi

for arch in "${archs[@]}"; do
  dir="$VT_ROOT/build/windows-$arch"
  prefixes=$(paste -sd ';' "$VT_ROOT/build/windows-$arch.prefixes")
  options=(-DCMAKE_TOOLCHAIN_FILE="$(vt_windows_toolchain "$arch")" -DVT_WINDOWS_PREFIXES="$prefixes"
    -DCMAKE_BUILD_TYPE=Release -DVT_WERROR=ON -DVT_BUILD_BENCH=OFF "${launcher[@]}")
  if [ "$arch" = x86_64 ]; then
    # The tests run under wine64, in a prefix that belongs to this build.
    options+=(-DVT_BUILD_TESTS=ON
      "-DCMAKE_CROSSCOMPILING_EMULATOR=$VT_ROOT/tools/windows/wine64.sh;$dir/wine-prefix")
  else
    # 32-bit programs cannot run on this machine: the 32-bit build is the
    # program alone.
    options+=(-DVT_BUILD_TESTS=OFF)
  fi
  vt_log "building the Windows program for $arch"
  start=$SECONDS
  vt_build "$dir" "${options[@]}"
  echo "windows-$arch: $((SECONDS - start)) s"
done
