#!/usr/bin/env bash
# Formats our C and C++ sources (those in the folders that
# tools/source_folders.txt lists) with the tree's .clang-format.
#
#   bash tools/format.sh           rewrites every file that differs
#   bash tools/format.sh --check   changes nothing; lists the files that differ,
#                                  or lie in no listed folder, and fails if
#                                  there are any
source "$(dirname "$0")/ci/common.sh"
cd "$VT_ROOT"

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
command -v "$format" >/dev/null || { echo "format: clang-format is missing (apt-get install clang-format-14)" >&2; exit 2; }

mapfile -t folders < <(vt_source_folders)
mapfile -t sources < <(for f in "${folders[@]}"; do git ls-files "$f/*.c" "$f/*.cpp" "$f/*.h"; done)
if [ "${1:-}" = --check ]; then
  # A source outside the listed folders would escape the build's order, this
  # check and the analysis alike.
  mapfile -t outside < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v -x -F -f <(printf '%s\n' "${sources[@]}") || true)
  if [ ${#outside[@]} -gt 0 ]; then
    printf 'in no folder of tools/source_folders.txt: %s\n' "${outside[@]}" >&2
    exit 1
  fi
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
