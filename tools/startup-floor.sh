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

# Milliseconds from the start of the process to its first exposed window.
once() {
    local program=$1 log="$home/stamp.log" start pid mapped=""
    : >"$log"
    start=$(date +%s%3N)
    HOME="$home" NUVARIN_MAP_STAMP=1 "$program" 2>"$log" >/dev/null &
    pid=$!
    for _ in $(seq 1 1000); do
        mapped=$(grep -m1 -o '^mapped [0-9]*' "$log" | cut -d' ' -f2 || true)
        [[ -n "$mapped" ]] && break
        sleep 0.01
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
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
