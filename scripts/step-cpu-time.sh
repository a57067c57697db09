#!/usr/bin/env bash
# Compiler launcher of scripts/build-cost.sh: runs one build step and appends its CPU time (user + system,
# children included) and its output file to the log named first.
log=$1
shift
output=unknown
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "-o" ] && [ $((i + 1)) -lt ${#args[@]} ]; then output=${args[i + 1]}; fi
done
"$@"
status=$?
# times prints the shell's own and its children's user and system times (the second line); it must run in
# this shell, not in a subshell, which would count only itself.
tmp=$(mktemp)
times >"$tmp"
seconds=$(sed -n 2p "$tmp" | sed -E 's/([0-9]+)m([0-9.]+)s/\1 \2/g' | awk '{printf "%.3f", $1*60+$2+$3*60+$4}')
rm -f "$tmp"
echo "$seconds $output" >>"$log"
exit $status
