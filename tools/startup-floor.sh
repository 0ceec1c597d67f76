#!/usr/bin/env bash
# Start to first window, the program against the toolkit's floor (a one-label program built with
# the same toolkit), alternating, medians. Usage: tools/startup-floor.sh [build dir] [runs]
# Needs a display; without one it runs itself again under xvfb-run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-9}
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Milliseconds from the start of the process to its first exposed window. Nothing runs beside the
# program while it starts: it ends itself at the stamp (NUVARIN_MAP_STAMP=exit) and the shell only
# waits. Polling the log meanwhile (a grep, a cut and a sleep every 10 ms) took CPU from the start
# it measured, the program's longer start more than the floor's, and inflated the ratio by 0.1-0.3.
# The start time is taken just before the launch; the fork and exec count for both programs alike.
once() {
    local program=$1 log="$home/stamp.log" start mapped
    : >"$log"
    start=$(date +%s%3N)
    HOME="$home" NUVARIN_MAP_STAMP=exit timeout 60 "$program" 2>"$log" >/dev/null || true
    mapped=$(grep -m1 -o '^mapped [0-9]*' "$log" | cut -d' ' -f2 || true)
    [[ -n "$mapped" ]] || { echo "no window from $program" >&2; exit 1; }
    echo $((mapped - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One start each first, so both find the disk cache as warm.
once "$build/bin/nuvarin-floor" >/dev/null
once "$build/bin/Ardelix" >/dev/null
floor=() program=()
for _ in $(seq 1 "$runs"); do
    floor+=("$(once "$build/bin/nuvarin-floor")")
    program+=("$(once "$build/bin/Ardelix")")
done
f=$(printf '%s\n' "${floor[@]}" | median)
p=$(printf '%s\n' "${program[@]}" | median)
echo "floor:   ${floor[*]} ms, median $f"
echo "program: ${program[*]} ms, median $p"
awk -v p="$p" -v f="$f" 'BEGIN { printf "ratio:   %.2f\n", p / f }'
