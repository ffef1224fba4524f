#!/usr/bin/env bash
# Builds the Windows installers with NSIS, one per architecture:
#
#   bash tools/windows/package.sh [x86_64] [i686]
#
# gives build/packages/vellumo-tarnwick-<version>-<arch>-setup.exe, each
# holding the program, the picture service and its pictures
# (resources/windows/installer.nsi.in says what it installs and removes),
# then checks what each carries (check_installer.sh).
source "$(dirname "$0")/common.sh"

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=("${VT_WINDOWS_ARCHS[@]}")

bash "$VT_ROOT/tools/windows/build.sh" "${archs[@]}"

out="$VT_ROOT/build/packages"
mkdir -p "$out"
for arch in "${archs[@]}"; do
  tree="$VT_ROOT/build/windows-$arch"
  rm -f "$out"/vellumo-tarnwick-*-"$arch"-setup.exe
  vt_log "packing the $arch installer"
  cmake --build "$tree" --target installer
  installer=$(sed -n 's/^OutFile "\(.*\)"$/\1/p' "$tree/installer.nsi")
  cp "$installer" "$out/"
  bash "$VT_ROOT/tools/windows/check_installer.sh" "$out/$(basename "$installer")" "$arch"
done
