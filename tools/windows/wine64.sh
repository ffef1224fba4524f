#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in a prefix of its own, made on
# first use: the test runner's emulator for the Windows build.
#
#   bash tools/windows/wine64.sh PREFIX PROGRAM.exe [ARGUMENTS...]
source "$(dirname "$0")/common.sh"
prefix=$1
shift
mkdir -p "$prefix"
# Several tests may start at once; one of them makes the prefix.
exec 9>"$prefix.lock"
flock 9
vt_wine_prefix "$prefix"
flock -u 9
exec 9>&-
exec "$VT_WINE64" "$@"
