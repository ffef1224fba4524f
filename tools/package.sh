#!/usr/bin/env bash
# Builds the two Debian packages from a Release tree, with Debian's own
# tools and no source-package build: cmake --install into a staging root,
# dpkg-shlibdeps for the dependencies, dpkg-gencontrol for the control file,
# dpkg-deb for the archive.
#
#   bash tools/package.sh [--tree DIR]
#
# The tree defaults to build/release (configured and built here as far as
# the packages need). The packages land in build/packages/:
#   vellumo-tarnwick  the program, its stand-in libraries in
#                     /usr/lib/vellumo-tarnwick (found through its run path),
#                     desktop entry, icons, AppStream metadata, manual
#   picture-service   the service, its bundled pictures, its systemd units
#                     (the socket enabled and started on installation, the
#                     service started by the first connection), manual
# Package metadata is in debian/: control, changelog (the version, the one
# source of it that the build reads too: cmake/Version.cmake),
# copyright, and the service's maintainer scripts, written as debhelper's
# systemd helper writes them.
source "$(dirname "$0")/ci/common.sh"

tree="$VT_ROOT/build/release"
while [ $# -gt 0 ]; do
  case "$1" in
    --tree) tree=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: tools/package.sh [--tree DIR]" >&2; exit 2 ;;
  esac
done

vt_need_packages "${VT_BUILD_PACKAGES[@]}" dpkg-dev scdoc man-db
out="$VT_ROOT/build/packages"
work="$out/staging"
rm -rf "$work" "$out"/*.deb
mkdir -p "$work"

vt_log "building the Release tree $tree"
# The private folder is /usr/lib/vellumo-tarnwick, as the manual says; the
# run path the executables are linked with follows the library folder. The
# units name the service's installed path, so the prefix is set here.
# On a tree configured before for another prefix (the test command's
# release tree), CMake's GNUInstallDirs takes a library folder equal to the
# old prefix's default ("lib") for one it should recompute and makes it
# lib/<multiarch>: the second configure, with the prefix settled, keeps "lib".
for _ in 1 2; do
  cmake -S "$VT_ROOT" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
done
# shellcheck disable=SC2016 # the single quotes keep CMake's own variable
build_type=$(cmake -L -N "$tree" 2>/dev/null | sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p')
if [ "$build_type" != Release ]; then
  echo "$tree is a $build_type tree; the packages come from a Release tree" >&2
  exit 1
fi
cmake --build "$tree" -j "$VT_JOBS" --target vellumo-tarnwick picture-service wininet kernel32 manuals

vt_log "installing into a staging root"
everything="$work/everything"
DESTDIR="$everything" cmake --install "$tree" --prefix /usr --strip >/dev/null

# Which installed paths go into which package; what is left over is an error.
declare -A owner=(
  [usr/bin/vellumo-tarnwick]=vellumo-tarnwick
  [usr/lib/vellumo-tarnwick]=vellumo-tarnwick
  [usr/share/applications]=vellumo-tarnwick
  [usr/share/icons]=vellumo-tarnwick
  [usr/share/metainfo]=vellumo-tarnwick
  [usr/share/man/man1/vellumo-tarnwick.1]=vellumo-tarnwick
  [usr/bin/picture-service]=picture-service
  [usr/share/vellumo-tarnwick/samples]=picture-service
  [usr/share/man/man1/picture-service.1]=picture-service
  [usr/lib/systemd/system/picture-service.socket]=picture-service
  [usr/lib/systemd/system/picture-service.service]=picture-service
)
for path in "${!owner[@]}"; do
  [ -e "$everything/$path" ] || { echo "the install gave no $path" >&2; exit 1; }
  mkdir -p "$work/${owner[$path]}/$(dirname "$path")"
  mv "$everything/$path" "$work/${owner[$path]}/$path"
done
leftover=$(find "$everything" -type f -o -type l)
if [ -n "$leftover" ]; then
  echo "installed files that no package takes:" >&2
  echo "$leftover" >&2
  exit 1
fi

# Finishes one package's tree and builds its archive.
build_package() {
  local package=$1 root="$work/$1"
  local doc="$root/usr/share/doc/$package"
  install -d "$doc"
  install -m 0644 "$VT_ROOT/debian/copyright" "$doc/copyright"
  gzip -9n < "$VT_ROOT/debian/changelog" > "$doc/changelog.Debian.gz"
  find "$root/usr/share/man" -type f -name '*.1' -exec gzip -9n {} +
  if [ -f "$VT_ROOT/debian/$package.lintian-overrides" ]; then
    install -D -m 0644 "$VT_ROOT/debian/$package.lintian-overrides" "$root/usr/share/lintian/overrides/$package"
  fi
  # Plain files are read-only but for their owner, programs executable;
  # the stand-in libraries are loaded, never run.
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  chmod 0755 "$root"/usr/bin/*

  local binaries=()
  mapfile -t binaries < <(find "$root/usr/bin" "$root/usr/lib" -type f \( -path '*/bin/*' -o -name '*.so' \) \
    2>/dev/null | sort)
  # cmake --install --strip leaves the compiler's notes in.
  strip --remove-section=.comment --remove-section=.note "${binaries[@]}"
  local substvars="$work/$package.substvars"
  : > "$substvars"
  # DEBIAN/ marks the package's root for dpkg-shlibdeps, which resolves the
  # run path's $ORIGIN from it; it runs where debian/control is.
  install -d "$root/DEBIAN"
  local script
  for script in preinst postinst prerm postrm; do
    if [ -f "$VT_ROOT/debian/$package.$script" ]; then
      install -m 0755 "$VT_ROOT/debian/$package.$script" "$root/DEBIAN/$script"
    fi
  done
  (cd "$VT_ROOT" && dpkg-shlibdeps -T"$substvars" "${binaries[@]}")

  (cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2 > DEBIAN/md5sums)
  (cd "$VT_ROOT" && dpkg-gencontrol -p"$package" -P"$root" -T"$substvars" -f"$work/files")
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
}

vt_log "building the packages"
for package in vellumo-tarnwick picture-service; do
  build_package "$package"
done
rm -rf "$work"
ls -1 "$out"/*.deb
