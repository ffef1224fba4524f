#!/usr/bin/env bash
# The systemd unit of deploy/, checked as systemd would read it, on a copy
# whose ExecStart is the built service (verify wants the program to exist).
# The manual it names comes with the package, so verify leaves man pages be.
# Its exposure must stay low: the check fails above 2.0 of 10.
#
#   deploy_unit_check.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unit=$work/picture-service.service
sed "s|^ExecStart=/usr/bin/picture-service |ExecStart=$bin_dir/picture-service |" \
  "$source_dir/deploy/picture-service.service" >"$unit"
grep -q "^ExecStart=$bin_dir/picture-service " "$unit" || { echo "no ExecStart of /usr/bin/picture-service" >&2; exit 1; }
systemd-analyze verify --man=no "$unit"
systemd-analyze security --offline=true --threshold=20 --no-pager "$unit" | grep 'Overall exposure'
