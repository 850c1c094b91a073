# shellcheck shell=bash disable=SC2034
# What the scripts that drive the program on an X server of their own share:
# the end-to-end tests, the portable folder's test and the README's
# screenshots. Sourced; the functions expect WORK, the script's scratch
# folder.

# ImageMagick's convert; some machines put a stand-in of that name ahead
# of it on PATH.
CONVERT=convert
[ -x /usr/bin/convert ] && CONVERT=/usr/bin/convert
have_imagemagick() { "$CONVERT" -version 2>/dev/null | grep -q ImageMagick; }

now_ms() { date +%s%3N; }

# poll SECONDS COMMAND...: runs COMMAND every 100 ms until it succeeds;
# fails once SECONDS have passed.
poll() {
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    shift
    until "$@"; do
        (( $(now_ms) < deadline )) || return 1
        sleep 0.1
    done
}

# start_xvfb: an X server with one 1024 x 768 screen on a display it picks
# itself and names once it accepts connections (-displayfd). Sets
# XVFB_PID and exports DISPLAY; fails, printing the server's log, if the
# server has not started within 15 s.
XVFB_PID=
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    if ! poll 15 test -s "$WORK/display"; then
        cat "$WORK/xvfb.log"
        kill "$XVFB_PID" 2>/dev/null
        XVFB_PID=
        return 1
    fi
    DISPLAY=:$(head -n1 "$WORK/display")
    export DISPLAY
}

# stop_started: ends what the script started, the program (APP_PID), the
# load makers (LOAD_PIDS), the window manager (WM_PID) and the X server,
# and waits for them; for the script's exit trap.
APP_PID=
WM_PID=
LOAD_PIDS=()
stop_started() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    ((${#LOAD_PIDS[@]})) && kill "${LOAD_PIDS[@]}" 2>/dev/null
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    return 0
}

# step NAME: says what the script does next, for the failure report.
STEP=start
step() { STEP=$1; echo "-- $1"; }

# report_failure SCREENSHOT MESSAGE...: says what failed in which step,
# keeps the screen as SCREENSHOT while the X server runs, and shows what
# the program wrote to $WORK/program.log.
report_failure() {
    local kept=$1
    shift
    echo "FAIL [$STEP]: $*"
    if [ -n "$XVFB_PID" ] && import -window root "$kept" 2>/dev/null; then
        echo "  the screen at the failure is kept as $kept"
    fi
    if [ -s "$WORK/program.log" ]; then
        echo "  the program said:"
        sed 's/^/    /' "$WORK/program.log"
    fi
}

# distance "r g b" "r g b": the squared distance between two colours.
distance() {
    local a b
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    echo $(( (a[0]-b[0])**2 + (a[1]-b[1])**2 + (a[2]-b[2])**2 ))
}
