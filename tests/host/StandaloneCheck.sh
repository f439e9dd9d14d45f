#!/usr/bin/env bash
# Starts the Standalone program twice and checks its window each time, then
# interrupts it and checks that it quits cleanly:
#  1. on the current X display with a fresh home: the window holds the plug-in's
#     own editor from the moment it is shown (900 pixels wide at the default
#     scale, inside the program's 4-pixel frame) and keeps that size;
#  2. on a small screen of its own (1280x720, a second virtual display with its
#     window manager) with a stored editor scale of 2.0, larger than the screen:
#     the window is shown wholly on the screen, filling its width or height.
# Exits 77 (skipped) without a display.
set -uo pipefail
APP="$1"
if [ -z "${DISPLAY:-}" ]; then
    echo "no X display: skipped"
    exit 77
fi

WORK="$(mktemp -d)"
PID=""
source "$(dirname "$0")/../../scripts/display.sh"
cleanup() {
    if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -KILL "$PID" 2>/dev/null; fi
    stop_display
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$WORK/out.txt" 2>/dev/null; exit 1; }

# One value of the window's geometry as the X server has it.
geometry() { xwininfo -id "$window" | awk -v key="$1" -F': *' '$1 ~ key { print $2 }'; }

# Starts the program with the given home on the current display and waits
# until its window is shown; sets PID and window.
start() {
    HOME="$1" "$APP" >"$WORK/out.txt" 2>&1 &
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

    # The window is created before it is mapped; once the window manager shows
    # it, it must already have its size (no later resize puts it right).
    local viewable=""
    for _ in $(seq 150); do
        kill -0 "$PID" 2>/dev/null || fail "the program did not stay up"
        if xwininfo -id "$window" 2>/dev/null | grep -q "IsViewable"; then viewable=1; break; fi
        sleep 0.1
    done
    [ -n "$viewable" ] || fail "the window was never shown"
}

stop() {
    kill -INT "$PID"
    local status=""
    for _ in $(seq 200); do
        if ! kill -0 "$PID" 2>/dev/null; then wait "$PID"; status=$?; break; fi
        sleep 0.1
    done
    [ -n "$status" ] || fail "the program did not quit within 20 s"
    PID=""
    [ "$status" = "0" ] || fail "exit status $status"
    if grep -q "Leaked objects" "$WORK/out.txt"; then fail "leak report"; fi
}

# 1. The default scale on the suite's display.
mkdir "$WORK/fresh"
start "$WORK/fresh"
width=$(geometry Width)
[ "$width" = "908" ] || fail "window shown at width $width, expected the 900-pixel editor in its frame (908)"
sleep 1
kill -0 "$PID" 2>/dev/null || fail "the program did not stay up"
xwininfo -id "$window" | grep -q "IsViewable" || fail "the window is not viewable"
width=$(geometry Width)
[ "$width" = "908" ] || fail "window width changed to $width after it was shown"
stop
echo "default scale: window $window, width $width, exit status 0"

# 2. A stored scale of 2.0 (an editor of 1800 by 1240) on a 1280x720 screen.
# The settings file holds the plug-in state as the framework stores it: the
# state chunk ("VC2!", the XML text's length, the text, a zero byte) in the
# framework's own base-64 form, as the LV2 check writes it too.
mkdir -p "$WORK/large/.config"
python3 - "$(dirname "$0")" "$WORK/large/.config/Bryndle FX.settings" <<'EOF'
import struct, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from jalv_check import juce_base64
xml = b'<PARAMS stateVersion="2" uiScale="2.0"/>'
chunk = b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"
with open(sys.argv[2], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            '  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' % juce_base64(chunk))
EOF
unset DISPLAY
start_display 1280x720
start "$WORK/large"
x=$(geometry "Absolute upper-left X")
y=$(geometry "Absolute upper-left Y")
width=$(geometry Width)
height=$(geometry Height)
shown="${width}x${height} at ($x, $y)"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 1280 ] && [ $((y + height)) -le 720 ] ||
    fail "window shown $shown, not wholly on the 1280x720 screen"
[ "$width" -ge 1279 ] || [ "$height" -ge 719 ] || fail "window shown $shown, smaller than the screen allows"
sleep 1
kill -0 "$PID" 2>/dev/null || fail "the program did not stay up"
now="$(geometry Width)x$(geometry Height) at ($(geometry "Absolute upper-left X"), $(geometry "Absolute upper-left Y"))"
[ "$now" = "$shown" ] || fail "window shown $shown, then changed to $now"
stop
echo "stored scale 2.0 on 1280x720: window $window, $shown, exit status 0"
