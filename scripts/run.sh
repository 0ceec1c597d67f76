#!/usr/bin/env bash
# Setup, build and run Ardelix against the stand-in back end (nuvarin-devserver on 127.0.0.1:18080,
# with its IM service and the demo friend's answers, stopped when the program ends). Without a
# display it runs under Xvfb, saves a screenshot of what started and prints its path; there it
# signs in with the demo account (AUTO_SIGN_IN=0 leaves the login dialog to you).
#
# SECOND_ACCOUNT=13800000001 scripts/run.sh starts a second instance signed in as that account,
# with a HOME of its own (and under Xvfb a display of its own), against the stand-in the first
# run started; it neither starts nor stops one.
set -euo pipefail
# Only what runs here (scripts/build.sh): the program, the libraries and modules it loads, and the
# stand-in; scripts/test.sh builds the rest.
# shellcheck source=scripts/build.sh
source "$(dirname "$0")/build.sh"
BIN_DIR="$PWD/$BUILD_DIR/bin"

cleanup() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "${DEVSERVER_PID:-}" ] && kill "$DEVSERVER_PID" 2>/dev/null || true
}
trap cleanup EXIT

cd "$BIN_DIR"
DEVSERVER_PORT=${DEVSERVER_PORT:-18080}
# A map web-service key that only the stand-in accepts; the program reads it from the environment.
DEMO_MAP_KEY=0d3e5f7a9b1c2d4e6f8a0b2c4d6e8f10
export NUVARIN_AMAP_KEY=${NUVARIN_AMAP_KEY:-$DEMO_MAP_KEY}
# The same for the AI bot: a key in the bot's form that only the stand-in accepts.
DEMO_AI_KEY=5f0c9a1e-7b3d-4e2a-9c6f-1d8e2b4a7c30
export NUVARIN_AI_BOT_KEY=${NUVARIN_AI_BOT_KEY:-$DEMO_AI_KEY}
# And for the summaries' completion service: a key in its form that only the stand-in accepts.
DEMO_COMPLETION_KEY=sk-8e2d6b0a4c9f1e3d5b7a9c0e2f4d6b81
export NUVARIN_AI_COMPLETION_KEY=${NUVARIN_AI_COMPLETION_KEY:-$DEMO_COMPLETION_KEY}
SECOND_ACCOUNT=${SECOND_ACCOUNT:-}
if [ -n "$SECOND_ACCOUNT" ]; then
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$DEVSERVER_PORT") 2>/dev/null; then
        echo "no stand-in on 127.0.0.1:$DEVSERVER_PORT: start scripts/run.sh first" >&2
        exit 1
    fi
    export HOME="${SECOND_HOME:-$PWD/second-home-$SECOND_ACCOUNT}"
    mkdir -p "$HOME"
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
    DEMO_ACCOUNT=$SECOND_ACCOUNT
    XVFB_DISPLAY=${XVFB_DISPLAY:-:98}
    SCREENSHOT=${SCREENSHOT:-$PWD/ardelix-screenshot-$SECOND_ACCOUNT.png}
    echo "second instance as $SECOND_ACCOUNT, HOME=$HOME"
else
    ./nuvarin-devserver --port "$DEVSERVER_PORT" --state "$PWD/devserver-state.sqlite" \
        --demo-friend --weather-key "$NUVARIN_AMAP_KEY" --ai-key "$NUVARIN_AI_BOT_KEY" \
        --ai-completion-key "$NUVARIN_AI_COMPLETION_KEY" >"$PWD/devserver.log" 2>&1 &
    DEVSERVER_PID=$!
    for _ in $(seq 1 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$DEVSERVER_PORT") 2>/dev/null && break
        kill -0 "$DEVSERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$DEVSERVER_PID" 2>/dev/null; then
        echo "nuvarin-devserver did not start (see $PWD/devserver.log); is the port in use?" >&2
        DEVSERVER_PID=""
    else
        head -n 2 "$PWD/devserver.log"
        echo "captcha answers and sign-in/registration codes appear in $PWD/devserver.log"
    fi
fi
if [ -n "${DISPLAY:-}" ]; then
    ./Ardelix
    exit $?
fi

DISPLAY_NUM=${XVFB_DISPLAY:-:97}
Xvfb "$DISPLAY_NUM" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
./Ardelix &
APP_PID=$!
# No one types under Xvfb: sign in with the demo account as a user would, clicking into the
# login dialog's fields (there is no window manager to give it the keyboard focus).
if [ "${AUTO_SIGN_IN:-1}" = "1" ]; then
    LOGIN_WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -n 1)
    sleep 0.5
    at() { xdotool mousemove --window "$LOGIN_WID" "$1" "$2" click 1; sleep 0.2; }
    at 209 209 && xdotool type --delay 20 "${DEMO_ACCOUNT:-13800000000}"
    at 178 264 && xdotool type --delay 20 "${DEMO_PASSWORD:-nuvarin-demo}"
    at 48 619
    at 209 357
fi
sleep "${SCREENSHOT_DELAY:-4}"
SHOT=${SCREENSHOT:-$PWD/ardelix-screenshot.png}
import -window root "$SHOT"
echo "screenshot: $SHOT"
if [ "${KEEP_RUNNING:-0}" = "1" ]; then
    wait "$APP_PID"
fi
