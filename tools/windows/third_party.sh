#!/usr/bin/env bash
# Cross-builds the libraries Debian does not package for mingw (SDL2, libpng,
# libjpeg-turbo, giflib, and GoogleTest for the tests) from Debian's own
# source packages of the versions this machine has, unmodified, for each
# architecture named (default: x86_64 i686).
#
#   bash tools/windows/third_party.sh [x86_64] [i686]
#
# Each result is installed under $VT_WINDOWS_CACHE/<library>-<version>-<arch>
# and reused while it is complete and built the way this script builds it;
# build/windows-<arch>.prefixes lists the folders of the versions this
# machine has, for the build to search.
source "$(dirname "$0")/common.sh"

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=("${VT_WINDOWS_ARCHS[@]}")

# library   source package   binary package whose installed version we follow
VT_THIRD_PARTY=(
  "sdl2 libsdl2 libsdl2-dev"
  "png libpng1.6 libpng-dev"
  "jpeg libjpeg-turbo libjpeg62-turbo-dev"
  "gif giflib libgif-dev"
)

apt_dir=""
cleanup() { [ -z "$apt_dir" ] || rm -rf "$apt_dir"; }
trap cleanup EXIT

# Source entries for apt, derived from the machine's own package sources
# into a temporary folder that only our apt calls read: the system's
# configuration is never written. Called in the script's own shell, not in a
# command substitution, so the folder is made and read once.
APT_OPTIONS=()
set_apt_options() {
  if [ -z "$apt_dir" ]; then
    apt_dir=$(mktemp -d)
    mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >"$apt_dir/parts/$(basename "$f" .list)-src.list"
    done
    APT_OPTIONS=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
      -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=root")
    vt_log "reading Debian's source package index"
    apt-get -qq "${APT_OPTIONS[@]}" update
  fi
}

# The source version of the installed binary package, or of the one apt would
# install when it is not installed.
wanted_version() {
  local binary=$1 version
  version=$(dpkg-query -W -f='${db:Status-Abbrev} ${source:Version}' "$binary" 2>/dev/null |
    sed -nE 's/^ii +//p')
  if [ -z "$version" ]; then
    version=$(apt-cache policy "$binary" | sed -nE 's/^ *Candidate: *//p' | sed -E 's/\+b[0-9]+$//')
  fi
  echo "$version"
}

source_folder() { echo "$VT_WINDOWS_CACHE/src/$1-$(vt_version_key "$2")"; }

# fetch_source <source package> <version>: unpacks the source once for all
# architectures.
fetch_source() {
  local package=$1 version=$2
  local dir
  dir=$(source_folder "$package" "$version")
  [ -f "$dir/.complete" ] && return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  vt_log "fetching the source of $package $version"
  (cd "$dir" && apt-get -qq "${APT_OPTIONS[@]}" source --only-source "$package=$version" >/dev/null 2>"$dir.log") ||
    { grep '^E:' "$dir.log" >&2; rm -rf "$dir" "$dir.log"; return 1; }
  rm -f "$dir.log"
  touch "$dir/.complete"
}

unpacked_source() { find "$(source_folder "$1" "$2")" -mindepth 1 -maxdepth 1 -type d | head -n 1; }

# fetch_any_source <source package> <version>: fetches the installed version
# when the index still has it, otherwise the index's newest one that can be
# fetched (a machine installed before an update; a listed version whose files
# the mirror lacks). Prints the version fetched.
fetch_any_source() {
  local package=$1 version=$2
  local listed candidate
  listed=$(apt-cache "${APT_OPTIONS[@]}" showsrc --only-source "$package" 2>/dev/null |
    sed -nE 's/^Version: *//p' | sort -Vru)
  for candidate in $(grep -xF "$version" <<<"$listed") $(grep -vxF "$version" <<<"$listed"); do
    if fetch_source "$package" "$candidate" >&2; then
      if [ "$candidate" != "$version" ]; then
        echo "note: $package $version cannot be fetched; took $candidate" >&2
        echo "$candidate" >"$(source_folder "$package" "$version").taken"
      fi
      echo "$candidate"
      return 0
    fi
  done
  echo "no source of $package can be fetched" >&2
  return 1
}

# cmake_build <source> <build> <prefix> <arch> [options...]
cmake_build() {
  local source=$1 build=$2 prefix=$3 arch=$4
  shift 4
  # Host .pc files would describe Linux libraries.
  PKG_CONFIG_LIBDIR=/nonexistent cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(vt_windows_toolchain "$arch")" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; return 1; }
  cmake --build "$build" -j "$VT_JOBS" >>"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; return 1; }
  cmake --install "$build" >>"$build.log" 2>&1
}

build_sdl2() {
  # Only the video and events the window needs: the subsystems left out here
  # are about half of SDL's build.
  cmake_build "$1" "$2" "$3" "$4" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
    -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF \
    -DSDL_RENDER_D3D=OFF -DSDL_DIRECTX=OFF -DSDL_WASAPI=OFF -DSDL_XINPUT=OFF
}

build_png() {
  cmake_build "$1" "$2" "$3" "$4" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON
}

build_jpeg() {
  cmake_build "$1" "$2" "$3" "$4" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DCMAKE_ASM_NASM_COMPILER=nasm
}

# giflib builds with a plain Makefile; its library is a handful of C files.
build_gif() {
  local source=$1 build=$2 prefix=$3 arch=$4
  local triplet
  triplet=$(vt_windows_triplet "$arch")
  rm -rf "$build"
  cp -a "$source" "$build"
  make -C "$build" -j "$VT_JOBS" libgif.a CC="$triplet-gcc-posix" AR="$triplet-ar" >"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; return 1; }
  install -D -m 644 "$build/libgif.a" "$prefix/lib/libgif.a"
  install -D -m 644 "$build/gif_lib.h" "$prefix/include/gif_lib.h"
}

build_gtest() {
  cmake_build "$1" "$2" "$3" "$4" -Dgtest_disable_pthreads=OFF
}

# What a library's build does, in short: a cached build made another way (other
# options) is made again.
recipe_stamp() { declare -f "build_$1" cmake_build | sha256sum | cut -c1-16; }

# build_library <name> <version> <source folder> <arch>
build_library() {
  local name=$1 version=$2 source=$3 arch=$4
  local prefix="$VT_WINDOWS_CACHE/$name-$(vt_version_key "$version")-$arch"
  local stamp
  stamp=$(recipe_stamp "$name")
  echo "$prefix" >>"$VT_ROOT/build/windows-$arch.prefixes"
  [ "$(cat "$prefix/.complete" 2>/dev/null)" = "$stamp" ] && return 0
  rm -rf "$prefix"
  local build
  build=$(mktemp -d "$VT_WINDOWS_CACHE/build-$name-$arch.XXXXXX")
  vt_log "cross-building $name $version for $arch"
  local start=$SECONDS
  "build_$name" "$source" "$build/tree" "$prefix" "$arch"
  rm -rf "$build"
  echo "$stamp" >"$prefix/.complete"
  echo "$name $version $arch: $((SECONDS - start)) s"
}

mkdir -p "$VT_WINDOWS_CACHE" "$VT_ROOT/build"
for arch in "${archs[@]}"; do : >"$VT_ROOT/build/windows-$arch.prefixes"; done
for entry in "${VT_THIRD_PARTY[@]}"; do
  read -r name package binary <<<"$entry"
  version=$(wanted_version "$binary")
  taken="$(source_folder "$package" "$version").taken"
  [ -f "$taken" ] && version=$(cat "$taken")
  if [ ! -f "$(source_folder "$package" "$version")/.complete" ]; then
    set_apt_options
    version=$(fetch_any_source "$package" "$version")
  fi
  source=$(unpacked_source "$package" "$version")
  for arch in "${archs[@]}"; do build_library "$name" "$version" "$source" "$arch"; done
done
# GoogleTest: Debian ships its source with the package itself. Only 64-bit
# test programs are built: they are the ones Wine runs here.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
for arch in "${archs[@]}"; do
  if [ "$arch" = x86_64 ]; then build_library gtest "$gtest_version" /usr/src/googletest "$arch"; fi
done
