#!/usr/bin/env bash
# Installs every package the build, the tests and the demo need, then configures build/.
# Idempotent and non-interactive; runs as root (or with sudo) on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
    qt6-httpserver-dev qt6-websockets-dev qt6-multimedia-dev qtkeychain-qt6-dev
    gstreamer1.0-plugins-good gstreamer1.0-libav
    pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
    libjsoncpp-dev libqrcodegencpp-dev libzxing-dev libgl-dev
    libopus-dev portaudio19-dev libasound2-dev libsodium-dev libsqlite3-dev
    xvfb xauth x11-utils imagemagick xdotool
    fonts-noto-cjk fonts-noto-color-emoji qt6-translations-l10n
    iproute2
    clang libclang-rt-14-dev lld
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
EXTRA_CMAKE_ARGS=${EXTRA_CMAKE_ARGS:-}
# shellcheck source=scripts/ccache-env.sh
source scripts/ccache-env.sh
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja $EXTRA_CMAKE_ARGS >/dev/null
echo "setup: configured $BUILD_DIR"
