#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and runs each for a
# bounded time over the committed seeds. New inputs go to the build directory, never to the seeds.
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_BUILD_DIR build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
TARGETS=(mdns_datagram mdns_response)

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/nuvarin-ccache}
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DNUVARIN_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"${FUZZ_JOBS:-4}"

for target in "${TARGETS[@]}"; do
    work="$BUILD_DIR/corpus/$target"
    mkdir -p "$work" "$BUILD_DIR/crashes"
    echo "fuzz: $target for ${SECONDS_PER_TARGET}s"
    "$BUILD_DIR/bin/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
        -artifact_prefix="$BUILD_DIR/crashes/$target-" "$work" "fuzz/corpus/$target"
done
