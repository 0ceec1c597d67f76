#!/usr/bin/env bash
# Instructions from the start of the process to its first exposed window, the program against the
# toolkit's floor, counted by callgrind. Usage: tools/startup-instructions.sh [build dir] [out dir]
# The profiles stay in the out dir (callgrind_annotate reads them). Needs a display; without one it
# runs itself again under xvfb-run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(mkdir -p "${2:-$build/startup-profiles}" && cd "${2:-$build/startup-profiles}" && pwd)
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$out"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# The program ends at its stamp, so the count stops at the first window.
count() {
    local name=$1 file="$out/$1.callgrind"
    HOME="$home" NUVARIN_MAP_STAMP=exit valgrind --tool=callgrind --callgrind-out-file="$file" \
        "$build/bin/$name" >/dev/null 2>"$out/$name.log"
    grep -q '^mapped ' "$out/$name.log" || { echo "no window from $name" >&2; exit 1; }
    awk '/^summary:/ { printf "%.1f M\n", $2 / 1e6 }' "$file"
}

echo "floor:   $(count nuvarin-floor)"
echo "program: $(count Ardelix)"
echo "profiles: $out"
