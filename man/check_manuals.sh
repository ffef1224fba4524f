#!/bin/sh
# Checks the built manual pages: each formats without a warning from man,
# and every option that picture-service's --help lists is in its manual.
# The program itself takes no options, and its manual says so.
#
#   sh man/check_manuals.sh BUILT_MAN_DIR PICTURE_SERVICE
set -eu
pages=$1
service=$2
status=0

for page in "$pages"/vellumo-tarnwick.1 "$pages"/picture-service.1; do
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: man warns: $warnings"
    status=1
  fi
done

# The options are the words that start with two dashes, wherever --help
# prints them (its status does not matter here).
options=$("$service" --help 2>&1 | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u || true)
if [ -z "$options" ]; then
  echo "picture-service --help lists no option"
  status=1
fi
manual=$(MANWIDTH=200 LC_ALL=C.UTF-8 man -E UTF-8 -l "$pages/picture-service.1" 2>/dev/null)
for option in $options; do
  if ! printf '%s\n' "$manual" | grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|$)"; then
    echo "picture-service(1) does not describe $option"
    status=1
  fi
done

if ! MANWIDTH=200 LC_ALL=C.UTF-8 man -E UTF-8 -l "$pages/vellumo-tarnwick.1" 2>/dev/null \
    | grep -q "takes no command-line arguments"; then
  echo "vellumo-tarnwick(1) does not say that the program takes no arguments"
  status=1
fi
exit $status
