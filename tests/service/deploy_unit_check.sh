#!/usr/bin/env bash
# The systemd units the build made, checked as systemd would read them, on
# copies whose ExecStart is the built service (verify wants the program to
# exist). The manual they name comes with the package, so verify leaves man
# pages be. The socket listens where the program asks. The service's
# exposure must stay low: the check fails above 1.2 of 10.
#
#   deploy_unit_check.sh UNIT_DIR BIN_DIR PROXY_HOST
set -euo pipefail
unit_dir=$1 bin_dir=$2 proxy_host=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -E "s|^ExecStart=[^ ]*/picture-service( \|$)|ExecStart=$bin_dir/picture-service\1|" \
  "$unit_dir/picture-service.service" >"$work/picture-service.service"
cp "$unit_dir/picture-service.socket" "$work/"
grep -q "^ExecStart=$bin_dir/picture-service " "$work/picture-service.service" \
  || { echo "no ExecStart of picture-service" >&2; exit 1; }
listen=$(sed -n 's/^ListenStream=//p' "$work/picture-service.socket")
# A host name there gives the port on every address: systemd takes no name.
if [ "$listen" != "$proxy_host" ] && [ "$listen" != "${proxy_host##*:}" ]; then
  echo "the socket listens on '$listen', not where the program asks, $proxy_host" >&2
  exit 1
fi
systemd-analyze verify --man=no "$work/picture-service.socket" "$work/picture-service.service"
systemd-analyze security --offline=true --threshold=12 --no-pager "$work/picture-service.service" \
  | grep 'Overall exposure'
