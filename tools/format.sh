#!/usr/bin/env bash
# Formats our C and C++ sources with the tree's .clang-format.
#
#   bash tools/format.sh           rewrites every file that differs
#   bash tools/format.sh --check   changes nothing; lists the files that differ
#                                  and fails if there are any
source "$(dirname "$0")/ci/common.sh"
cd "$VT_ROOT"

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
command -v "$format" >/dev/null || { echo "format: clang-format is missing (apt-get install clang-format-14)" >&2; exit 2; }

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  differing=()
  for f in "${sources[@]}"; do
    "$format" --style=file "$f" | cmp -s - "$f" || differing+=("$f")
  done
  if [ ${#differing[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${differing[@]}" >&2
    echo "run: bash tools/format.sh" >&2
    exit 1
  fi
  echo "format: ${#sources[@]} files as .clang-format wants them"
else
  "$format" -i --style=file "${sources[@]}"
fi
