#!/usr/bin/env bash
# Runs the whole suite N times on a machine it keeps busy itself, so anyone can check that the
# suite's verdict does not depend on how fast or idle the machine is.
#
# Usage: scripts/load-test.sh [N] [ctest arguments, e.g. -R im_]
#   N            runs of the suite (default 10)
#   BURNERS      processes that spin on the CPU throughout (default twice the cores)
#   JOBS         tests run at once (default the cores)
#   SKIP_BUILD=1 uses the build as it is, without setup and build first
#   BUILD_DIR    the build folder (default build)
# Prints one line per run: pass, or FAIL and the tests that failed; their output is kept in
# $BUILD_DIR/load-test/run-<i>.log. Exits 1 when any run failed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

runs=${1:-10}
[[ $# -gt 0 ]] && shift
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [N] [ctest arguments]" >&2
    exit 2
fi
cores=$(nproc)
burners=${BURNERS:-$((2 * cores))}
jobs=${JOBS:-$cores}
BUILD_DIR=${BUILD_DIR:-build}

# The build runs before the load starts: it is not what is being checked.
if [[ ${SKIP_BUILD:-0} != 1 ]]; then
    # shellcheck source=scripts/build-prologue.sh
    source scripts/build-prologue.sh
fi
logs="$BUILD_DIR/load-test"
mkdir -p "$logs"

burner_pids=()
stop_burners() {
    local pid
    for pid in "${burner_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${burner_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    burner_pids=()
}
trap stop_burners EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < burners; i++)); do
    bash -c 'while :; do :; done' &
    burner_pids+=("$!")
done
echo "load: $burners processes spinning on $cores cores; $runs runs of the suite, $jobs at once"

export QT_QPA_PLATFORM=offscreen
failed_runs=0
for ((run = 1; run <= runs; run++)); do
    log="$logs/run-$run.log"
    start=$(date +%s)
    status=0
    (cd "$BUILD_DIR" && ctest --output-on-failure -j"$jobs" "$@") >"$log" 2>&1 || status=$?
    took=$(($(date +%s) - start))
    load=$(cut -d' ' -f1 /proc/loadavg)
    summary=$(grep -E '^[0-9]+% tests passed' "$log" || true)
    if [[ $status -eq 0 ]]; then
        echo "run $run: pass ($summary; ${took}s, load $load)"
        continue
    fi
    failed_runs=$((failed_runs + 1))
    # ctest lists each failed test after its summary as "<number> - <name> (<reason>)".
    failures=$(sed -n '/The following tests FAILED:/,$p' "$log" |
        sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \((.*)\)$/\1 (\2)/p' | paste -sd ' ' -)
    echo "run $run: FAIL ${failures:-(ctest exited $status)} (${summary:-no summary}; ${took}s," \
        "load $load; $log)"
done

echo "$((runs - failed_runs)) of $runs runs passed"
[[ $failed_runs -eq 0 ]]
