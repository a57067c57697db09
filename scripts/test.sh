#!/usr/bin/env bash
# Configures, builds and runs every test. Exits non-zero on any failure. Ends by printing how long the
# build and the tests took, also when one of them failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_seconds=""
test_seconds=""
print_durations() {
  echo "durations: build ${build_seconds:-not run}, tests ${test_seconds:-not run}"
}
trap print_durations EXIT

bash scripts/setup-deps.sh
jobs=$(nproc)
start=$SECONDS
cmake --preset default
cmake --build --preset default --parallel "$jobs" || { build_seconds="$((SECONDS - start)) s (failed)"; exit 1; }
build_seconds="$((SECONDS - start)) s"
start=$SECONDS
ctest --preset default --parallel "$jobs" --timeout 600 || { test_seconds="$((SECONDS - start)) s (failed)"; exit 1; }
test_seconds="$((SECONDS - start)) s"
