#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs each harness in turn for SECONDS
# (default 60), starting from its corpus and past findings. New inputs the fuzzer keeps go to a work
# folder in the build tree; crash, leak, timeout and out-of-memory inputs go to fuzz/crashes/.
# Prints one line per harness and exits non-zero when any harness found something.
# CORVANE_JOBS sets the build's parallelism (default 2); CORVANE_FUZZ_ONLY limits the run to one harness;
# CORVANE_FUZZ_TIMEOUT sets the seconds one input may take (default 2; more on a loaded machine, where
# inputs that replay in milliseconds are otherwise reported as timeouts).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-60}

if ! command -v clang++-14 >/dev/null || [ ! -f /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a ]; then
  CORVANE_WITH_FUZZ=1 bash scripts/setup-deps.sh
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "${CORVANE_JOBS:-2}"

# The longest input worth trying per harness: a little above the largest sensible small input.
max_len() {
  case "$1" in
    geo_import | fbx_binary | analysis_file | analysis_entries | face_model_files | face_data_files) echo 65536 ;;
    state_texts) echo 32768 ;;
    *) echo 8192 ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export MESA_SHADER_CACHE_DISABLE=true
crashes="$root/fuzz/crashes"
work="$root/build-fuzz/fuzz-work"
mkdir -p "$crashes" "$work"
status=0
for harness in "$root"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$harness" ] || continue
  name=${harness##*/fuzz_}
  if [ -n "${CORVANE_FUZZ_ONLY:-}" ] && [ "$name" != "$CORVANE_FUZZ_ONLY" ]; then continue; fi
  mkdir -p "$work/$name" "$work/$name-home"
  dictionary=()
  if [ -f "$root/fuzz/dictionaries/$name.dict" ]; then dictionary=(-dict="$root/fuzz/dictionaries/$name.dict"); fi
  # Past findings join the corpus where the harness has any.
  inputs=("$root/fuzz/corpus/$name")
  if [ -d "$root/fuzz/regressions/$name" ]; then inputs+=("$root/fuzz/regressions/$name"); fi
  log="$work/$name.log"
  before=$(find "$crashes" -name "$name-*" | wc -l)
  # HOME and the cache in the work folder: harnesses write nothing outside a temporary folder.
  HOME="$work/$name-home" XDG_CACHE_HOME="$work/$name-home/cache" \
    "$harness" "$work/$name" "${inputs[@]}" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="${CORVANE_FUZZ_TIMEOUT:-2}" -max_len="$(max_len "$name")" \
      -artifact_prefix="$crashes/$name-" -print_final_stats=1 "${dictionary[@]}" >"$log" 2>&1 || true
  after=$(find "$crashes" -name "$name-*" | wc -l)
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n 1 | awk '{print $2}')
  coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
  found=$((after - before))
  printf '%-18s executions %-10s %-22s crashes %d\n' "$name" "${runs:-?}" "${coverage:-cov: ?}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    grep -m 3 -E 'ERROR: |SUMMARY: |property failed' "$log" | sed 's/^/    /' || true
  fi
done
exit "$status"
