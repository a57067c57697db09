#!/usr/bin/env bash
# Builds the tests with the sanitizers in a build folder of their own and runs those labelled unit and
# integration: `address` (default; AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, in
# build-sanitize/) or `thread` (ThreadSanitizer, in build-tsan/). The unit tests include the replay of
# every fuzz corpus and past finding (fuzz_replay.*); `scripts/sanitize.sh address replay` builds the
# harnesses alone and runs only their replay. Prints how long the build and the run took. CORVANE_JOBS
# sets the parallelism of both (default 2).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mode=${1:-address}
scope=${2:-all}
jobs=${CORVANE_JOBS:-2}
# The thread run leaves out the repeatability test: its three tracking passes and a child process take
# longer than the run's half-hour limit under the thread sanitizer; the tracking and job tests that do run
# cover the same code on the same threads.
excluded='^$'
case "$mode" in
  address) preset=sanitize ;;
  thread) preset=tsan; excluded='^Repeatability\.' ;;
  *) echo "usage: $0 [address|thread] [all|replay]" >&2; exit 2 ;;
esac
targets=()
selected=()
case "$scope" in
  all) ;;
  replay) targets=(--target fuzz_harnesses); selected=(-R '^fuzz_replay\.') ;;
  *) echo "usage: $0 [address|thread] [all|replay]" >&2; exit 2 ;;
esac

suppressions="$root/scripts/sanitizers"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$suppressions/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$suppressions/tsan.supp:halt_on_error=0:second_deadlock_stack=1}"

start=$(date +%s)
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$jobs" "${targets[@]}"
built=$(date +%s)
status=0
ctest --preset "$preset" -L 'unit|integration' -LE slow -E "$excluded" "${selected[@]}" --parallel "$jobs" --timeout 1800 ||
  status=$?
end=$(date +%s)
echo "sanitize.sh $mode $scope: build $((built - start)) s, tests $((end - built)) s on $jobs jobs"
exit "$status"
