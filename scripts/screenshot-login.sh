#!/usr/bin/env bash
# Builds, starts nuvarin-devserver and an Xvfb display, and saves pictures of the login dialog:
# the sign-in page and the registration page (nuvarin_loginshot), and the whole screen of the
# program as it starts (Ardelix). Output folder: $SHOT_DIR, default build/screenshots.
set -euo pipefail
source "$(dirname "$0")/build-prologue.sh" --target Ardelix nuvarin-devserver nuvarin_loginshot
BIN_DIR="$PWD/$BUILD_DIR/bin"
SHOT_DIR=${SHOT_DIR:-$PWD/$BUILD_DIR/screenshots}
mkdir -p "$SHOT_DIR"

cleanup() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "${DEVSERVER_PID:-}" ] && kill "$DEVSERVER_PID" 2>/dev/null || true
    [ -n "${SHOT_HOME:-}" ] && rm -rf "$SHOT_HOME"
}
trap cleanup EXIT

# A home of its own, so no remembered sign-in of the user shows up in the pictures.
SHOT_HOME=$(mktemp -d)
export HOME=$SHOT_HOME

cd "$BIN_DIR"
PORT=${DEVSERVER_PORT:-18080}
./nuvarin-devserver --port "$PORT" >"$SHOT_DIR/devserver.log" 2>&1 &
DEVSERVER_PID=$!
for _ in $(seq 1 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
    sleep 0.1
done
BASE="http://127.0.0.1:$PORT/app-prod/app-api"

DISPLAY_NUM=${XVFB_DISPLAY:-:96}
Xvfb "$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export QT_QPA_PLATFORM=xcb

./nuvarin_loginshot login "$SHOT_DIR/login-signin.png" "$BASE"
./nuvarin_loginshot register "$SHOT_DIR/login-register.png" "$BASE"

# The real program's first window; the demo server listens where the default build points.
if [ "$PORT" = "18080" ]; then
    ./Ardelix &
    APP_PID=$!
    sleep "${SCREENSHOT_DELAY:-4}"
    import -window root "$SHOT_DIR/ardelix-start.png"
fi
ls -1 "$SHOT_DIR"/*.png
