#!/usr/bin/env bash
# Setup, then builds what scripts/run.sh runs (the program, the libraries and modules it loads, and
# the stand-in), without running it.
set -euo pipefail
# shellcheck source=scripts/build-prologue.sh
source "$(dirname "$0")/build-prologue.sh" --target Ardelix nim_audio_module qr_reader_module \
    nertc_portaudio nuvarin-devserver
