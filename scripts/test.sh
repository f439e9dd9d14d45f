#!/usr/bin/env bash
# Fresh Debian 12: installs what is missing, builds everything and runs every
# test through ctest. Without a display it starts a virtual X server with a
# window manager for the tests that open real windows (scripts/display.sh), and
# stops both at exit.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
source "$ROOT/scripts/env.sh"

cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" -j "$JOBS"

source "$ROOT/scripts/display.sh"
trap stop_display EXIT
start_display

ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"
