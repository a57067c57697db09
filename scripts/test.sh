#!/usr/bin/env bash
# Configures, builds and runs every test. Exits non-zero on any failure. Ends by printing how long the
# build and the tests took, also when one of them failed or was interrupted. CORVANE_JOBS sets the build's
# and the tests' parallelism (default: one per core, as nproc counts them).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_start="" build_seconds="" test_start="" test_seconds=""
# A stage that started but did not finish: how long it ran, and how it ended.
unfinished() {
  local how=failed
  if (($1 == 130 || $1 == 143)); then how=interrupted; fi
  echo "$((SECONDS - $2)) s ($how)"
}
print_durations() {
  local status=$?
  if [[ -n $build_start && -z $build_seconds ]]; then
    build_seconds=$(unfinished "$status" "$build_start")
  elif [[ -n $test_start && -z $test_seconds ]]; then
    test_seconds=$(unfinished "$status" "$test_start")
  fi
  echo "durations: build ${build_seconds:-not started}, tests ${test_seconds:-not started}"
}
trap print_durations EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bash scripts/setup-deps.sh
jobs=${CORVANE_JOBS:-$(nproc)}
build_start=$SECONDS
cmake --preset default
cmake --build --preset default --parallel "$jobs"
build_seconds="$((SECONDS - build_start)) s"
test_start=$SECONDS
ctest --preset default --parallel "$jobs" --timeout 600
test_seconds="$((SECONDS - test_start)) s"
