# Sourced by run.sh, test.sh and screenshot-login.sh: installs and configures (setup.sh), then
# builds. Afterwards the working folder is the repository root and BUILD_DIR is set.
# Usage: source scripts/build-prologue.sh [cmake --build arguments, e.g. --target X]
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
# shellcheck source=scripts/ccache-env.sh
source scripts/ccache-env.sh
cmake --build "$BUILD_DIR" -j"$(nproc)" "$@"
