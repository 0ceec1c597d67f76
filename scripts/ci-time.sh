#!/usr/bin/env bash
# Runs .ci/run as CI does, on a fresh clone of the committed HEAD with a cold compiler cache, on the
# first N cores (default 2; CPUS=6,7 picks them), and prints each phase's wall and CPU time.
#   scripts/ci-time.sh [N]
# The clone, its builds and the log stay in the printed folder (KEEP=0 removes them afterwards).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-2}
cpus=${CPUS:-0-$((cores - 1))}
work=$(mktemp -d "${TMPDIR:-/tmp}/nuvarin-ci.XXXXXX")
git clone -q "$root" "$work/src"
echo "ci-time: $(git -C "$work/src" log -1 --format='%h %s' | cut -c1-80)"
echo "ci-time: cores $cpus, folder $work"
export CI=true CCACHE_DIR="$work/ccache"
status=0
TIMEFORMAT="ci-phase: all wall %0R s, cpu %0U s user + %0S s sys"
{ time taskset -c "$cpus" bash "$work/src/.ci/run" >"$work/ci.log" 2>&1; } 2>>"$work/ci.log" || status=$?
grep '^ci-phase:' "$work/ci.log" || true
echo "ci-time: exit $status (log $work/ci.log)"
[ "${KEEP:-1}" = 0 ] && rm -rf "$work"
exit "$status"
