#!/bin/sh
# A throwaway X display for the window tests: start | stop  [DIR]
#
# start: an Xvfb server on a display number it picks itself (-displayfd, so that build trees testing
# at the same time do not collide) and the window manager openbox on it; once openbox manages the
# screen, the display's name (":N") is written to DIR/display (default ./x-test); without Xvfb,
# DIR/unavailable says so instead. stop: both go and DIR is removed. The servers' output goes to logs in DIR; they run in sessions of their own and
# keep no descriptor of the caller open, so that the test runner does not wait for them.
set -eu

cmd=${1:-}
dir=${2:-$(pwd)/x-test}

need() {
    command -v "$1" >/dev/null 2>&1 || {
        echo "x-server.sh: $1 is not installed (install the package $2)" >&2
        exit 1
    }
}

# Ends the process whose id DIR/NAME.pid holds, waiting up to five seconds for it.
end() {
    [ -f "$dir/$1.pid" ] || return 0
    pid=$(cat "$dir/$1.pid")
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

stop() {
    end openbox
    end xvfb
    rm -rf "$dir"
}

fail() {
    echo "x-server.sh: $1" >&2
    for log in "$dir"/*.log; do
        [ -f "$log" ] && sed "s|^|$(basename "$log"): |" "$log" >&2
    done
    stop
    exit 1
}

start() {
    stop
    mkdir -p "$dir"
    # Without an X server there is no display to test on: the tests that need one skip, saying
    # why. Everything else that is missing, or a server that does not come up, is a failure.
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "Xvfb is not installed (install the package xvfb)" >"$dir/unavailable"
        echo "x-server.sh: $(cat "$dir/unavailable"); the tests on a display will skip" >&2
        return
    fi
    need openbox openbox
    need xprop x11-utils
    # 96 dots per inch, as the windows were designed with; room for the largest window at scale 2.
    setsid Xvfb -displayfd 3 -screen 0 2560x2048x24 -dpi 96 -nolisten tcp \
        3>"$dir/display-number" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    # Thirty seconds: a machine busy with a parallel build can be slow to start either server.
    for _ in $(seq 300); do
        [ -s "$dir/display-number" ] && break
        kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || fail "Xvfb did not start"
        sleep 0.1
    done
    [ -s "$dir/display-number" ] || fail "Xvfb gave no display number within thirty seconds"
    display=":$(tr -d '[:space:]' <"$dir/display-number")"

    DISPLAY=$display setsid openbox --sm-disable </dev/null >"$dir/openbox.log" 2>&1 &
    echo $! >"$dir/openbox.pid"
    for _ in $(seq 300); do
        if xprop -display "$display" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
            echo "$display" >"$dir/display"
            echo "$display"
            return
        fi
        kill -0 "$(cat "$dir/openbox.pid")" 2>/dev/null || fail "openbox did not start"
        sleep 0.1
    done
    fail "openbox did not manage the display within thirty seconds"
}

case "$cmd" in
    start) start ;;
    stop) stop ;;
    *)
        echo "usage: x-server.sh start|stop [DIR]" >&2
        exit 2
        ;;
esac
