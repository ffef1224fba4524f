# The Debian packages: built from the Release tree, checked by lintian, the
# desktop metadata validated, the manuals checked against --help; each
# package unpacked into a scratch root and the unpacked program shown a
# picture by the unpacked service in a network of their own. Then both
# installed: the socket enabled and both units sound; in a network of their
# own, the installed program's first request starts the installed service
# as its units say, and the service's idle end and restart lose no request.
# Then purged, leaving none of their files and no enablement behind.
# Beside the manuals' tests, each check below counts as one test of the
# stage once it has passed; a failing one ends the stage.
vt_need_packages lintian desktop-file-utils appstream dpkg-dev scdoc man-db xvfb x11-utils python3-pil \
  iproute2 util-linux systemd
packages_dir="$VT_ROOT/build/packages"
names=(vellumo-tarnwick picture-service)

vt_build_tree release
bash "$VT_ROOT/tools/package.sh"
vt_ctest "$VT_ROOT/build/release" -R '^manuals_'

vt_log "lintian"
lintian --pedantic --fail-on error,warning \
  "$packages_dir"/*.deb
vt_note_counts 1 0

vt_log "one version: the changelog's, in both packages and in the service"
changelog_version=$(dpkg-parsechangelog -l "$VT_ROOT/debian/changelog" -S Version)
for name in "${names[@]}"; do
  package_version=$(dpkg-deb -f "$packages_dir/${name}_"*.deb Version)
  [ "$package_version" = "$changelog_version" ] ||
    { echo "$name is $package_version, the changelog says $changelog_version" >&2; exit 1; }
done
service_version=$("$VT_ROOT/build/release/bin/picture-service" --version)
[ "$service_version" = "picture-service ${changelog_version%-*}" ] ||
  { echo "the service says '$service_version', the changelog $changelog_version" >&2; exit 1; }
vt_note_counts 1 0

scratch=$(mktemp -d)
purge_ours() {
  local name
  for name in "${names[@]}"; do
    if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q installed; then dpkg -P "$name" >/dev/null; fi
  done
}
# While the packages are installed nothing may start on this machine's own
# port, should systemd run here: the policy a chroot has, which the
# maintainer scripts obey. A policy that was there comes back after.
policy=/usr/sbin/policy-rc.d
forbid_starting() {
  if [ -e "$policy" ]; then mv "$policy" "$scratch/policy-rc.d.saved"; fi
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod 0755 "$policy"
}
allow_starting() {
  rm -f "$policy"
  if [ -e "$scratch/policy-rc.d.saved" ]; then mv "$scratch/policy-rc.d.saved" "$policy"; fi
}
trap 'purge_ours; allow_starting; rm -rf "$scratch"' EXIT

vt_log "unpacked: desktop metadata"
for deb in "$packages_dir"/*.deb; do dpkg-deb -x "$deb" "$scratch/root"; done
appstreamcli validate --no-net "$scratch"/root/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$scratch"/root/usr/share/applications/*.desktop
vt_note_counts 1 0

vt_log "unpacked: the program shows a picture from the service"
# A network namespace of its own: the proxy's fixed port is free there
# whatever else runs on the machine. run.sh starts a private Xvfb when there
# is no display.
env -u DISPLAY unshare --net -- bash -c 'ip link set lo up && exec bash "$1" --bin-dir "$2" --screenshot "$3"' \
  run "$VT_ROOT/tools/run.sh" "$scratch/root/usr/bin" "$packages_dir/unpacked-first-picture.png"
vt_note_counts 1 0

vt_log "dpkg -i: the socket enabled, the units sound"
purge_ours
forbid_starting
dpkg -i "$packages_dir"/*.deb >/dev/null
for name in "${names[@]}"; do dpkg -L "$name"; done | sort -u > "$scratch/listed"
units=/usr/lib/systemd/system
enabled=$(systemctl --root=/ is-enabled picture-service.socket 2>&1 || true)
if [ "$enabled" != enabled ] || ! [ -e /etc/systemd/system/sockets.target.wants/picture-service.socket ]; then
  echo "installing did not enable picture-service.socket (systemctl says: $enabled)" >&2
  exit 1
fi
systemd-analyze verify "$units/picture-service.socket" "$units/picture-service.service"
systemd-analyze security --offline=true --threshold=12 --no-pager "$units/picture-service.service" \
  | grep 'Overall exposure'
vt_note_counts 1 0

vt_log "installed: the program's first request starts the service"
# systemd's own activator listens where the socket unit says and starts
# what the service unit's ExecStart= says at the first connection; run.sh
# starts no service of its own and waits for the program's first picture.
activated_log="$scratch/activated.log"
env -u DISPLAY unshare --net -- bash -c '
  set -euo pipefail
  units=$1 log=$2
  ip link set lo up
  listen=$(sed -n "s/^ListenStream=//p" "$units/picture-service.socket")
  read -r -a command <<< "$(sed -n "s/^ExecStart=//p" "$units/picture-service.service")"
  systemd-socket-activate --listen="$listen" "${command[@]}" > "$log" 2>&1 &
  activator=$!
  for _ in $(seq 100); do grep -q "^Listening on $listen" "$log" && break; sleep 0.1; done
  sleep 0.5
  if ! grep -q "^Listening on $listen" "$log" || grep -q "picture-service:" "$log"; then
    echo "the activator is not waiting alone on $listen:" >&2
    cat "$log" >&2
    exit 1
  fi
  status=0
  bash "$3" --bin-dir /usr/bin --service-log "$log" --screenshot "$4" || status=$?
  kill "$activator" && wait "$activator" || status=1
  cat "$log"
  exit $status
' activated "$units" "$activated_log" "$VT_ROOT/tools/run.sh" "$packages_dir/activated-first-picture.png"
grep -q "(passed by the service manager)" "$activated_log"
vt_note_counts 1 0

vt_log "installed: the idle end and the restart lose no request"
unshare --net -- bash -c 'ip link set lo up && exec python3 "$1" --units "$2"' \
  idle "$VT_ROOT/tests/service/socket_activation_test.py" "$units"
vt_note_counts 1 0

vt_log "dpkg -P: no file and no enablement left"
purge_ours
allow_starting
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder stays when another package owns it too or something else is in it.
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    if dpkg -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ]; then continue; fi
  fi
  left+=("$path")
done < "$scratch/listed"
# The enablement: systemd's links and the state deb-systemd-helper keeps.
mapfile -t -O ${#left[@]} left < <(find /etc/systemd /var/lib/systemd/deb-systemd-helper-enabled \
  /var/lib/systemd/deb-systemd-helper-masked -name '*picture-service*' 2>/dev/null)
if [ ${#left[@]} -gt 0 ]; then
  echo "dpkg -P left behind: ${left[*]}" >&2
  exit 1
fi
vt_note_counts 1 0
echo "installed and purged: $(wc -l < "$scratch/listed") paths listed, none of ours left, no enablement left"
