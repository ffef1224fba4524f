# The Debian packages: built from the Release tree, checked by lintian, the
# desktop metadata validated, the manuals checked against --help; each
# package unpacked into a scratch root and the unpacked program shown a
# picture by the unpacked service in a network of their own; then installed
# and purged, leaving none of their files behind.
vt_need_packages lintian desktop-file-utils appstream dpkg-dev scdoc man-db xvfb x11-utils python3-pil \
  iproute2 util-linux
packages_dir="$VT_ROOT/build/packages"
names=(vellumo-tarnwick picture-service)

vt_build_tree release
bash "$VT_ROOT/tools/package.sh"
vt_ctest "$VT_ROOT/build/release" -R '^manuals_'

vt_log "lintian"
lintian --fail-on error,warning \
  "$packages_dir"/*.deb

scratch=$(mktemp -d)
purge_ours() {
  local name
  for name in "${names[@]}"; do
    if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q installed; then dpkg -P "$name" >/dev/null; fi
  done
}
trap 'purge_ours; rm -rf "$scratch"' EXIT

vt_log "unpacked: desktop metadata"
for deb in "$packages_dir"/*.deb; do dpkg-deb -x "$deb" "$scratch/root"; done
appstreamcli validate --no-net "$scratch"/root/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$scratch"/root/usr/share/applications/*.desktop

vt_log "unpacked: the program shows a picture from the service"
# A network namespace of its own: the proxy's fixed port is free there
# whatever else runs on the machine. run.sh starts a private Xvfb when there
# is no display.
env -u DISPLAY unshare --net -- bash -c 'ip link set lo up && exec bash "$1" --bin-dir "$2" --screenshot "$3"' \
  run "$VT_ROOT/tools/run.sh" "$scratch/root/usr/bin" "$packages_dir/unpacked-first-picture.png"

vt_log "dpkg -i, then dpkg -P"
purge_ours
dpkg -i "$packages_dir"/*.deb >/dev/null
for name in "${names[@]}"; do dpkg -L "$name"; done | sort -u > "$scratch/listed"
# Installed, not enabled and not started: no unit of ours is linked anywhere.
if find /etc/systemd -lname '*picture-service*' 2>/dev/null | grep -q .; then
  echo "installing enabled the picture service" >&2
  exit 1
fi
purge_ours
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder stays when another package owns it too or something else is in it.
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    if dpkg -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ]; then continue; fi
  fi
  left+=("$path")
done < "$scratch/listed"
if [ ${#left[@]} -gt 0 ]; then
  echo "dpkg -P left behind: ${left[*]}" >&2
  exit 1
fi
echo "installed and purged: $(wc -l < "$scratch/listed") paths listed, none of ours left"
