#!/usr/bin/env bash
# Checks the trees the run command and the stages build, without building
# any: each is configured in a scratch folder first as another command
# configures its tree (the run command's, or for the run command's own tree
# the release stages'), then as its own command does. Its CMakeCache.txt must
# then hold every option that command names, and the project's defaults for
# the project's options it leaves out. A tree that kept a setting from the
# earlier configure would build other tests than its stage expects.
source "$(dirname "$0")/common.sh"

# Every tree a script of ours builds by name.
mapfile -t trees < <(grep -ohE '(vt_build_tree|vt_tree_options) [a-z0-9_-]+' \
  "$VT_ROOT"/tools/*.sh "$VT_ROOT"/tools/ci/stages/*.sh | awk '{print $2}' | sort -u)
[ ${#trees[@]} -gt 0 ] || { echo "check_trees: no tree found in the scripts" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# cache_value <dir> <name>: the value of a cache entry, ON/OFF for booleans.
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1 | sed -e 's/^\(TRUE\|YES\|1\)$/ON/I' \
    -e 's/^\(FALSE\|NO\|0\)$/OFF/I'
}

# The project's options and their defaults, from a folder configured with none.
vt_configure "$scratch/defaults"
mapfile -t option_names < <(sed -nE 's/^(VT_[A-Z_]+):(BOOL|STRING)=.*/\1/p' "$scratch/defaults/CMakeCache.txt")

compilers() {
  # The fuzz targets are clang's only.
  if [ "$1" = fuzz ]; then echo "CC=clang-14 CXX=clang++-14"; else echo "CC=gcc CXX=g++"; fi
}

problems=0
for tree in "${trees[@]}"; do
  earlier=program
  [ "$tree" != program ] || earlier=release
  mapfile -t earlier_options < <(vt_tree_options "$earlier")
  mapfile -t options < <(vt_tree_options "$tree")
  dir="$scratch/$tree"
  env $(compilers "$tree") bash -c 'source "$1/tools/ci/common.sh"; shift; vt_configure "$@"' \
    configure "$VT_ROOT" "$dir" "${earlier_options[@]}"
  env $(compilers "$tree") bash -c 'source "$1/tools/ci/common.sh"; shift; vt_configure "$@"' \
    configure "$VT_ROOT" "$dir" "${options[@]}"

  declare -A wanted=()
  for option in "${options[@]}"; do
    name=${option#-D}
    name=${name%%=*}
    wanted[$name]=${option#*=}
  done
  for name in "${option_names[@]}"; do
    [ -n "${wanted[$name]+set}" ] || wanted[$name]=$(cache_value "$scratch/defaults" "$name")
  done
  for name in "${!wanted[@]}"; do
    got=$(cache_value "$dir" "$name")
    if [ "$got" != "${wanted[$name]}" ]; then
      echo "tree $tree, configured after the $earlier tree: $name is '$got', not '${wanted[$name]}'" >&2
      problems=$((problems + 1))
    fi
  done
  unset wanted
  echo "tree $tree: ${#options[@]} options as named, the others at their defaults"
done
[ "$problems" -eq 0 ]
