#!/usr/bin/env bash
# Fresh Debian 12: installs what is missing, builds everything and runs every
# test through ctest. Without a display it starts a virtual X server with a
# window manager for the tests that open real windows (a top-level window on a
# bare X server without a window manager crashes), and stops both at exit.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
source "$ROOT/scripts/env.sh"

cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" -j "$JOBS"

XVFB_PID=""
WM_PID=""
stop_display() {
    if [ -n "$WM_PID" ]; then kill "$WM_PID" 2>/dev/null || true; wait "$WM_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
trap stop_display EXIT

if [ -z "${DISPLAY:-}" ]; then
    # The first display number with no server and no stale lock.
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || { echo "Xvfb :$n did not start" >&2; exit 1; }
        sleep 0.1
    done
    export DISPLAY=":$n"
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    sleep 1
fi

ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"
