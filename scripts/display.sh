# Sourced by the test scripts: a virtual X server with the openbox window
# manager for the tests that open real windows (a top-level window on a bare X
# server without a window manager crashes). With DISPLAY already set, that
# display is used as it is.
#
#   source scripts/display.sh
#   trap stop_display EXIT
#   start_display            # a 1920x1200 screen
#   start_display 1280x720   # or a screen of this size

DISPLAY_XVFB_PID=""
DISPLAY_WM_PID=""
DISPLAY_TMP=""

stop_display() {
    if [ -n "$DISPLAY_WM_PID" ]; then
        kill "$DISPLAY_WM_PID" 2>/dev/null || true
        wait "$DISPLAY_WM_PID" 2>/dev/null || true
        DISPLAY_WM_PID=""
    fi
    if [ -n "$DISPLAY_XVFB_PID" ]; then
        kill "$DISPLAY_XVFB_PID" 2>/dev/null || true
        wait "$DISPLAY_XVFB_PID" 2>/dev/null || true
        DISPLAY_XVFB_PID=""
    fi
    if [ -n "$DISPLAY_TMP" ]; then
        rm -rf "$DISPLAY_TMP"
        DISPLAY_TMP=""
    fi
}

# Stops the script: what the program said, then the caller's EXIT trap stops
# whatever did start.
display_failed() {
    echo "display.sh: $1" >&2
    if [ -s "$2" ]; then sed 's/^/    /' "$2" >&2; fi
    exit 1
}

start_display() {
    if [ -n "${DISPLAY:-}" ]; then return 0; fi
    local size="${1:-1920x1200}"
    local limit=300 i n="" # tenths of a second, for each of the two programs
    DISPLAY_TMP="$(mktemp -d)"
    # Created here: the server's shell opens it only after this one reads it.
    : >"$DISPLAY_TMP/number"

    # The server itself takes the first display number no other server holds
    # (its lock file is created atomically) and writes it to descriptor 3 once
    # it accepts connections, so runs started together never share a display.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp \
        3>"$DISPLAY_TMP/number" >"$DISPLAY_TMP/xvfb.log" 2>&1 &
    DISPLAY_XVFB_PID=$!
    for ((i = 0; i < limit; i++)); do
        n="$(sed -n '/^[0-9][0-9]*$/p' "$DISPLAY_TMP/number")"
        [ -n "$n" ] && break
        kill -0 "$DISPLAY_XVFB_PID" 2>/dev/null ||
            display_failed "Xvfb exited before it took a display:" "$DISPLAY_TMP/xvfb.log"
        sleep 0.1
    done
    [ -n "$n" ] || display_failed "Xvfb took no display within $((limit / 10)) s:" "$DISPLAY_TMP/xvfb.log"
    export DISPLAY=":$n"

    # openbox names its check window on the root window once it manages the
    # screen; a window mapped after that gets a frame.
    openbox >"$DISPLAY_TMP/openbox.log" 2>&1 &
    DISPLAY_WM_PID=$!
    for ((i = 0; i < limit; i++)); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'; then
            return 0
        fi
        kill -0 "$DISPLAY_WM_PID" 2>/dev/null ||
            display_failed "openbox exited before it managed display $DISPLAY:" "$DISPLAY_TMP/openbox.log"
        sleep 0.1
    done
    display_failed "openbox did not manage display $DISPLAY within $((limit / 10)) s:" "$DISPLAY_TMP/openbox.log"
}
