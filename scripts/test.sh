#!/usr/bin/env bash
# Setup, build, then every test. TEST_JOBS sets how many run at once (default: the cores).
set -euo pipefail
source "$(dirname "$0")/build-prologue.sh"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j"${TEST_JOBS:-$(nproc)}"
