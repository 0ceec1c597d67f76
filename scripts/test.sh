#!/usr/bin/env bash
# Setup, build, then every test.
set -euo pipefail
source "$(dirname "$0")/build-prologue.sh"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)"
