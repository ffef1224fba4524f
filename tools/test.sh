#!/usr/bin/env bash
# Sets up and runs every test: each stage under tools/ci/stages in turn
# (plain build, sanitizers, and what else is there), then the count of each
# stage and one closing total.
#
#   tools/test.sh [stage...]   e.g. tools/test.sh 10-release 60-window
source "$(dirname "$0")/ci/common.sh"
vt_need_packages "${VT_BUILD_PACKAGES[@]}"

stages=()
if [ $# -eq 0 ]; then
  stages=("$VT_ROOT"/tools/ci/stages/*.sh)
else
  for name in "$@"; do
    stage="$VT_ROOT/tools/ci/stages/${name%.sh}.sh"
    [ -f "$stage" ] || { echo "no stage $name in tools/ci/stages" >&2; exit 2; }
    stages+=("$stage")
  done
fi

failed_stages=()
start_all=$SECONDS
mkdir -p "$VT_ROOT/build"
export VT_TOTALS="$VT_ROOT/build/.ctest-totals"
rm -f "$VT_TOTALS"
touch "$VT_TOTALS"
for stage in "${stages[@]}"; do
  name=$(basename "$stage" .sh)
  export VT_STAGE=$name
  vt_log "stage $name"
  start=$SECONDS
  # Each stage runs in a subshell; a failure is noted and the other stages
  # still run (errexit is off around the subshell and on inside it, so a failing
  # command ends the stage, not the whole run).
  set +e
  ( set -e; source "$stage" )
  status=$?
  set -e
  # A stage that counted no test has tested nothing, whatever its status.
  if [ $status -eq 0 ] && ! grep -q "^$name " "$VT_TOTALS"; then
    echo "stage $name ran no test" >&2
    status=1
  fi
  [ $status -eq 0 ] || failed_stages+=("$name")
  echo "stage $name took $((SECONDS - start)) s"
done

echo
passed=0 failed=0
for stage in "${stages[@]}"; do
  name=$(basename "$stage" .sh)
  stage_passed=0 stage_failed=0
  while read -r _ p f; do
    stage_passed=$((stage_passed + p)) stage_failed=$((stage_failed + f))
  done < <(grep "^$name " "$VT_TOTALS" || true)
  printf '%-14s %6d passed, %d failed\n' "$name" "$stage_passed" "$stage_failed"
  passed=$((passed + stage_passed)) failed=$((failed + stage_failed))
done
echo "all stages took $((SECONDS - start_all)) s"
if [ ${#failed_stages[@]} -gt 0 ]; then
  echo "failed stages: ${failed_stages[*]}"
  [ "$failed" -gt 0 ] || failed=1
fi
echo "total: $passed passed, $failed failed"
[ ${#failed_stages[@]} -eq 0 ]
