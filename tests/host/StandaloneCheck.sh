#!/usr/bin/env bash
# Starts the Standalone program on the current X display, checks that its window
# holds the plug-in's own editor from the moment it is shown (900 pixels wide at
# the default scale, inside the program's 4-pixel frame) and stays up, then
# interrupts it and checks that it quits cleanly. Exits 77 (skipped) without a display.
set -uo pipefail
APP="$1"
if [ -z "${DISPLAY:-}" ]; then
    echo "no X display: skipped"
    exit 77
fi

WORK="$(mktemp -d)"
PID=""
cleanup() {
    if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -KILL "$PID" 2>/dev/null; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$WORK/out.txt" 2>/dev/null; exit 1; }

# A fresh home, so no settings of an earlier run size the window.
HOME="$WORK" "$APP" >"$WORK/out.txt" 2>&1 &
PID=$!

# The program's top-level window: named "Bryndle FX" and owned by this process.
window=""
for _ in $(seq 150); do
    kill -0 "$PID" 2>/dev/null || fail "the program exited while starting"
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Bryndle FX":/ { print $1 }'); do
        if xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $PID\$"; then window="$id"; fi
    done
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"

# The window is created before it is mapped; once the window manager shows it,
# it must already have its size (no later resize puts it right), and keep it.
viewable=""
for _ in $(seq 150); do
    kill -0 "$PID" 2>/dev/null || fail "the program did not stay up"
    if xwininfo -id "$window" 2>/dev/null | grep -q "IsViewable"; then viewable=1; break; fi
    sleep 0.1
done
[ -n "$viewable" ] || fail "the window was never shown"
width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
[ "$width" = "908" ] || fail "window shown at width $width, expected the 900-pixel editor in its frame (908)"
sleep 1
kill -0 "$PID" 2>/dev/null || fail "the program did not stay up"
xwininfo -id "$window" | grep -q "IsViewable" || fail "the window is not viewable"
width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
[ "$width" = "908" ] || fail "window width changed to $width after it was shown"

kill -INT "$PID"
status=""
for _ in $(seq 200); do
    if ! kill -0 "$PID" 2>/dev/null; then wait "$PID"; status=$?; break; fi
    sleep 0.1
done
[ -n "$status" ] || fail "the program did not quit within 20 s"
PID=""
[ "$status" = "0" ] || fail "exit status $status"
if grep -q "Leaked objects" "$WORK/out.txt"; then fail "leak report"; fi
echo "window $window, width $width, exit status 0"
