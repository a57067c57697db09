#!/usr/bin/env bash
# Measures what a cold build costs: configures a fresh build folder with the compiler cache switched off,
# builds every target (or the targets named), then prints the summed step time from .ninja_log (wall time
# of each step), the summed CPU time of the compile and link steps, the ten most expensive steps and the
# totals per module.
#   scripts/build-cost.sh [BUILD_DIR] [JOBS] [TARGET...]     (defaults: build-cost, nproc, all)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root/build-cost}
jobs=${2:-$(nproc)}
targets=("${@:3}")
case "$dir" in /*) ;; *) dir=$PWD/$dir ;; esac

rm -rf "$dir"
mkdir -p "$dir"
cpu_log="$dir/step-cpu.log"
: >"$cpu_log"
# The launcher records each step's CPU time (user + system of the compiler and its children): unlike the
# wall time in .ninja_log it hardly changes with what else the machine is doing.
launcher="$root/scripts/step-cpu-time.sh"

start=$(date +%s)
CCACHE_DISABLE=1 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_COMPILER_LAUNCHER=$launcher;$cpu_log" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher;$cpu_log" \
  "-DCMAKE_C_LINKER_LAUNCHER=$launcher;$cpu_log" "-DCMAKE_CXX_LINKER_LAUNCHER=$launcher;$cpu_log" \
  >"$dir/configure.log"
CCACHE_DISABLE=1 cmake --build "$dir" --parallel "$jobs" ${targets[@]+--target "${targets[@]}"} >"$dir/build.log"
end=$(date +%s)

python3 - "$dir" "$cpu_log" "$((end - start))" "$jobs" <<'PY'
import collections, os, sys
build, cpu_log, elapsed, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def module_of(output):
    # Outputs look like core/foundation/CMakeFiles/<target>.dir/src/x.cpp.o: the first two folders name
    # the module (bench/, examples/ and testing/ count as one module each below their first folder).
    parts = output.split("/")
    if len(parts) >= 2 and parts[0] in ("core", "plugin", "platform", "bench", "testing", "examples"):
        return parts[0] + "/" + (parts[1] if "CMakeFiles" not in parts[1] else "")
    return parts[0] if len(parts) > 1 else "(top)"

steps = {}
with open(os.path.join(build, ".ninja_log")) as f:
    for line in f:
        if line.startswith("#"):
            continue
        start, end, _, output, _ = line.rstrip("\n").split("\t")
        output = os.path.relpath(output, build) if os.path.isabs(output) else output
        steps[output] = (int(end) - int(start)) / 1000.0  # the last run of an output counts
cpu = {}
with open(cpu_log) as f:
    for line in f:
        seconds, output = line.rstrip("\n").split(" ", 1)
        output = os.path.relpath(output, build) if os.path.isabs(output) else output
        cpu[output] = cpu.get(output, 0.0) + float(seconds)

wall_total = sum(steps.values())
cpu_total = sum(cpu.values())
print(f"build folder {build}, {jobs} jobs, {len(steps)} steps, {elapsed} s elapsed")
print(f"summed step time (.ninja_log): {wall_total:,.0f} s")
print(f"summed CPU time of compile and link steps: {cpu_total:,.0f} s")
print("\nten most expensive steps (wall s, CPU s):")
for output, seconds in sorted(steps.items(), key=lambda kv: -kv[1])[:10]:
    print(f"  {seconds:8.1f} {cpu.get(output, 0.0):8.1f}  {output}")
per_module = collections.defaultdict(lambda: [0.0, 0.0, 0])
for output, seconds in steps.items():
    m = per_module[module_of(output)]
    m[0] += seconds; m[1] += cpu.get(output, 0.0); m[2] += 1
print("\nper module (wall s, CPU s, steps):")
for module, (w, c, n) in sorted(per_module.items(), key=lambda kv: -kv[1][0]):
    print(f"  {w:8.0f} {c:8.0f} {n:5d}  {module}")
PY
