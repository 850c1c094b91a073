#!/usr/bin/env bash
# End-to-end: the real program in a real X window on its own Xvfb, driven
# with real clicks and keys (xdotool), judged by what is on the screen.
#
# usage: e2e_slideshow.sh CASE PROGRAM SAMPLES_DIR ARTIFACT_DIR
#   CASE: english (play, navigate, keys, full screen, Bye), chinese (title),
#   fullscreen (started with /f), heldkey (Up held under a window manager
#   on a busy machine), longscan (a first scan of a large tree), or
#   writesnothing (folder dialog, About and Guide leave no file behind)
#
# The pictures are told apart by the colour around their centre, which the
# bundled samples keep distinct and free of text; the expected colours are
# read from the files themselves, not written down here.
#
# Exit 0: passed; 1: failed (a screenshot is kept in ARTIFACT_DIR);
# 77: a tool is missing, so the test is skipped.
set -uo pipefail

CASE=${1:?case}
PROGRAM=${2:?program}
SAMPLES=${3:?samples folder}
ARTIFACTS=${4:?artifact folder}

SKIP=77
# shellcheck source=scripts/x11-helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x11-helpers.sh"

# --- tools -------------------------------------------------------------------

skip() { echo "SKIP: $*"; exit "$SKIP"; }

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || skip "$tool not found (Debian: xvfb, xdotool, imagemagick)"
done
have_imagemagick || skip "ImageMagick's convert not found"
[ -x "$PROGRAM" ] || { echo "FAIL: no program at $PROGRAM"; exit 1; }
# The program runs in a folder of its own.
PROGRAM=$(realpath "$PROGRAM")
SAMPLES=$(realpath "$SAMPLES")
mkdir -p "$ARTIFACTS"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-e2e.XXXXXX")
SHOT=$WORK/shot.png

cleanup() {
    stop_started
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    report_failure "$ARTIFACTS/e2e-failure-$CASE-$STEP.png" "$@"
    exit 1
}

# --- the X server --------------------------------------------------------------

x_server() {
    start_xvfb || fail "Xvfb did not start"
    echo "Xvfb on $DISPLAY"
}

# A window manager, as on a desktop: it frames, places and focuses windows.
start_window_manager() {
    command -v openbox >/dev/null || skip "openbox not found (Debian: openbox)"
    command -v xprop >/dev/null && command -v xwininfo >/dev/null || skip "xprop or xwininfo not found (Debian: x11-utils)"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    poll 10 wm_running || fail "the window manager did not start"
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# busy SECONDS: keeps both cores busy for at most SECONDS, two loops a core.
busy() {
    local i
    for i in 1 2 3 4; do
        timeout "$1" bash -c 'while :; do :; done' &
        LOAD_PIDS+=($!)
    done
}
not_busy() {
    ((${#LOAD_PIDS[@]})) && kill "${LOAD_PIDS[@]}" 2>/dev/null
    wait "${LOAD_PIDS[@]}" 2>/dev/null
    LOAD_PIDS=()
}

# --- the program ---------------------------------------------------------------

# start_program LOCALE SWITCHES...
start_program() {
    local locale=$1
    shift
    mkdir -p "$WORK/runtime"
    chmod 700 "$WORK/runtime"
    local environment=(XDG_RUNTIME_DIR="$WORK/runtime")
    ((${#PROGRAM_ENV[@]})) && environment=(-u XDG_RUNTIME_DIR "${PROGRAM_ENV[@]}")
    (cd "$WORK" && exec env -u LANGUAGE -u LC_MESSAGES "${environment[@]}" QT_QPA_PLATFORM=xcb \
        LC_ALL="$locale" LANG="$locale" "$PROGRAM" "$@" >"$WORK/program.log" 2>&1) &
    APP_PID=$!
}
# Where set: the program's environment in place of the runtime folder.
PROGRAM_ENV=()

running() { kill -0 "$APP_PID" 2>/dev/null; }

main_window_shown() {
    running || fail "the program ended before showing its window"
    WIN=$(xdotool search --onlyvisible --pid "$APP_PID" --name 'Vistrel' 2>/dev/null | head -n1)
    [ -n "$WIN" ]
}

# Sets WX WY WW WH: the place and size of the window's client area on the
# screen. Under a window manager, xdotool counts the frame's offset twice.
window_geometry() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$WIN" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
    WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
    if [ -n "$WM_PID" ]; then
        WX=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left X: *//p')
        WY=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left Y: *//p')
    fi
}

wait_main_window() {
    poll 20 main_window_shown || fail "no window within 20 s"
    window_geometry
}

# The layout of the main window, relative to its client area's top left:
# two tool bars of fixed-size controls above the picture panel, which spans
# the width; the status bar below it, as high as its font needs (measured).
PANEL_TOP=88
PANEL_H=420
BTN_ROW1=21
BTN_ROW2=65
declare -A BUTTON_X=([tbOpen]=47 [tbBye]=600 [tbPlay]=146 [tbPrev]=241 [tbNext]=329
                     [tbSubDir]=417 [tbRand]=512 [tbFullScr]=607)
INTERVAL_BOX="70x22+8+56" # the number in edInterval, as a crop geometry

click() { # click BUTTON
    local row=$BTN_ROW2
    [ "$1" = tbOpen ] || [ "$1" = tbBye ] && row=$BTN_ROW1
    xdotool mousemove $((WX + BUTTON_X[$1])) $((WY + row)) click 1
}

# Keys go where the pointer is: park it on the panel, off the buttons.
pointer_on_panel() { xdotool mousemove $((WX + 40)) $((WY + PANEL_TOP + 30)); }

# --- reading the screen --------------------------------------------------------

shoot() { import -window root "$SHOT" 2>/dev/null || fail "no screenshot"; }

# mean_rgb IMAGE W H X Y: the mean colour of a region, as "r g b" (0..255).
mean_rgb() {
    "$CONVERT" "$1" -crop "$2x$3+$4+$5" +repage -scale '1x1!' \
        -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}

# pixels IMAGE X Y [X Y ...]: one "r g b" line per point.
pixels() {
    local image=$1 format=
    shift
    while (($#)); do
        format+="%[fx:int(255*p{$1,$2}.r+0.5)] %[fx:int(255*p{$1,$2}.g+0.5)] %[fx:int(255*p{$1,$2}.b+0.5)]\n"
        shift 2
    done
    "$CONVERT" "$image" -format "$format" info:
}

# The pictures of the test folder, in the order the program must play them.
# A text file named .jpg is a broken picture: the program shows a message.
ORDER=(01-dawn.jpg 02-sea.jpg 03-broken.jpg 04-dusk.bmp 05-field.bmp)
declare -A EXPECTED # name -> "r g b" around the picture's centre

make_folder() {
    PICS=$WORK/pictures
    mkdir -p "$PICS"
    local name
    for name in "${ORDER[@]}"; do
        if [ "$name" = 03-broken.jpg ]; then
            printf 'This is not a picture.\n' >"$PICS/$name"
            continue
        fi
        cp "$SAMPLES/$name" "$PICS/$name" || fail "sample $name missing in $SAMPLES"
        EXPECTED[$name]=$("$CONVERT" "$PICS/$name" -gravity center -crop '2%x2%+0+0' +repage -scale '1x1!' \
            -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:)
    done
}

# shown "CX CY": which of ORDER the screenshot shows centred at (CX, CY):
# the picture whose centre colour is nearest (and near enough), "broken" for
# the red bad-file message on black, else "unknown".
shown() {
    local cx cy best=unknown best_d=$(( 45 * 45 )) name d seen
    read -r cx cy <<<"$1"
    seen=$(mean_rgb "$SHOT" 8 8 $((cx - 4)) $((cy - 4)))
    for name in "${!EXPECTED[@]}"; do
        d=$(distance "$seen" "${EXPECTED[$name]}")
        (( d < best_d )) && best=$name best_d=$d
    done
    if [ "$best" = unknown ]; then
        # The message is centred in the panel: a band across the middle is
        # black, with some red lettering.
        local band="400x40+$((cx - 200))+$((cy - 20))" red black
        red=$("$CONVERT" "$SHOT" -crop "$band" +repage -fx 'r>0.7 && g<0.3 && b<0.3' -format '%[fx:mean]' info:)
        black=$("$CONVERT" "$SHOT" -crop "$band" +repage -fx 'r+g+b<0.15' -format '%[fx:mean]' info:)
        awk -v r="$red" -v k="$black" 'BEGIN { exit !(r > 0.02 && k > 0.6) }' && best=03-broken.jpg
    fi
    echo "$best"
}

panel_centre() { echo $((WX + WW / 2)) $((WY + PANEL_TOP + PANEL_H / 2)); }

# The panel ends where the status bar begins: going up from the window's
# bottom edge, the first row that is not the status bar's colour. The column
# is right of the status text and left of the size grip.
measure_panel() {
    local bottom
    bottom=$("$CONVERT" "$SHOT" -crop "1x$((WH - PANEL_TOP))+$((WX + WW - 24))+$((WY + PANEL_TOP))" +repage \
        -depth 8 txt:- | awk -F'[^0-9]+' 'NR > 1 { c[$2] = $3 " " $4 " " $5; n = $2 }
        END {
            split(c[n], bar, " ")
            for (y = n; y >= 0; y--) {
                split(c[y], p, " ")
                d = (p[1] - bar[1])^2 + (p[2] - bar[2])^2 + (p[3] - bar[3])^2
                if (d > 300) { print y; exit }
            }
        }')
    [ -n "$bottom" ] || fail "cannot find the panel's bottom edge"
    PANEL_H=$((bottom + 1))
    echo "   the panel is ${WW}x$PANEL_H at 0, $PANEL_TOP"
}

# The placement rule: a picture that fits keeps its size, one that does not
# is fitted keeping its shape; centred either way. Prints "left top w h".
place() { # place w h W H
    awk -v w="$1" -v h="$2" -v W="$3" -v H="$4" 'BEGIN {
        if (W >= w && H >= h) { print int((W - w) / 2), int((H - h) / 2), w, h; exit }
        r = w / h; R = W / H
        if (r == R) { print 0, 0, W, H; exit }
        if (r > R) { ph = W / r; print 0, int((H - ph) * 0.5), W, int(ph); exit }
        pw = H * r; print int((W - pw) * 0.5), 0, int(pw), H
    }'
}

expect_main_place() { # expect_main_place W H: the picture's natural size
    local p
    read -ra p <<<"$(place "$1" "$2" "$WW" "$PANEL_H")"
    expect_place $((WX + p[0])) $((WY + PANEL_TOP + p[1])) "${p[2]}" "${p[3]}" "$WX" $((WY + PANEL_TOP)) "$WW" "$PANEL_H"
}

# main_shows NAME: true once the main window's panel shows NAME.
main_shows() {
    shoot
    SHOWN=$(shown "$(panel_centre)")
    [ "$SHOWN" = "$1" ]
}

expect_main() { # expect_main NAME WHY
    poll 5 main_shows "$1" || fail "expected $1 ($2), the screen shows $SHOWN"
    echo "   shows $1"
}

index_of() {
    local i
    for i in "${!ORDER[@]}"; do [ "${ORDER[$i]}" = "$1" ] && echo "$i" && return; done
    echo -1
}
after() { echo "${ORDER[$(( ($(index_of "$1") + 1) % ${#ORDER[@]} ))]}"; }
before() { echo "${ORDER[$(( ($(index_of "$1") + ${#ORDER[@]} - 1) % ${#ORDER[@]} ))]}"; }

is_black() { local c; read -ra c <<<"$1"; (( c[0] + c[1] + c[2] < 40 )); }

# expect_place LEFT TOP WIDTH HEIGHT FRAME_LEFT FRAME_TOP FRAME_W FRAME_H:
# the picture covers exactly the rectangle (screen coordinates): just inside
# each edge is picture, just outside is the black of the frame. An edge that
# lies on the frame's edge has no outside to look at.
expect_place() {
    local l=$1 t=$2 w=$3 h=$4 fl=$5 ft=$6 fw=$7 fh=$8
    local right=$((l + w - 1)) bottom=$((t + h - 1)) mx=$((l + w / 2)) my=$((t + h / 2))
    local inside outside=() colour
    inside=$(pixels "$SHOT" $((l + 2)) "$my" $((right - 2)) "$my" "$mx" $((t + 2)) "$mx" $((bottom - 2)))
    while read -r colour; do
        is_black "$colour" && fail "picture expected at ${w}x${h}+$l+$t, black just inside an edge"
    done <<<"$inside"
    (( l - 3 > fl + 2 )) && outside+=($((l - 3)) "$my")
    (( right + 3 < fl + fw - 3 )) && outside+=($((right + 3)) "$my")
    (( t - 3 > ft + 2 )) && outside+=("$mx" $((t - 3)))
    (( bottom + 3 < ft + fh - 3 )) && outside+=("$mx" $((bottom + 3)))
    if ((${#outside[@]})); then
        while read -r colour; do
            is_black "$colour" || fail "picture expected at ${w}x${h}+$l+$t, not black just outside an edge"
        done <<<"$(pixels "$SHOT" "${outside[@]}")"
    fi
    echo "   placed at ${w}x${h}+$l+$t"
}

# --- the cases -------------------------------------------------------------------

english() {
    make_folder
    x_server

    step window
    start_program C.UTF-8 "/d:$PICS" /i:1
    wait_main_window
    local title
    title=$(xdotool getwindowname "$WIN")
    [ "$title" = Vistrel ] || fail "title \"$title\", expected \"Vistrel\""
    [ "$WW.$WH" = 661.530 ] || fail "client area ${WW}x${WH}, expected 661x530"
    (( WX == (1024 - WW) / 2 && WY == (768 - WH) / 2 )) || fail "window at $WX,$WY, not centred"

    # Playing from the start at one second a picture, in name order.
    step autoplay
    poll 5 main_shows_any || fail "no picture of the folder on the screen"
    local first=$SHOWN
    poll 6 main_shows_other "$first" || fail "still $first after 6 s of playing at 1 s"
    [ "$SHOWN" = "$(after "$first")" ] || fail "after $first came $SHOWN, expected $(after "$first")"
    echo "   $first, then $SHOWN"

    # An English start needs no CJK font (a file of some 20 MB): none is
    # mapped, as a font in use is.
    step no-cjk-font
    ! grep -qi cjk "/proc/$APP_PID/maps" || fail "an English start opened a CJK font: $(grep -oi '[^ ]*cjk[^ ]*' "/proc/$APP_PID/maps" | sort -u)"

    # Next pauses: the picture then stays for longer than the interval.
    step pause-by-next
    pointer_on_panel
    click tbNext
    local current
    poll 5 steady || fail "the picture did not stay after Next"
    current=$SHOWN
    echo "   paused at $current"

    step next-and-previous
    click tbNext
    expect_main "$(after "$current")" "Next"
    click tbPrev
    expect_main "$current" "Previous"
    pointer_on_panel
    xdotool key Right
    expect_main "$(after "$current")" "the Right key"
    xdotool key Left
    expect_main "$current" "the Left key"

    # Walk to the last picture, then past both ends.
    step wrap
    local n=0
    while [ "$SHOWN" != "${ORDER[-1]}" ] && ((n++ < ${#ORDER[@]})); do
        click tbNext
        expect_main "$(after "$SHOWN")" "Next"
    done
    click tbNext
    expect_main "${ORDER[0]}" "Next wraps to the first"
    click tbPrev
    expect_main "${ORDER[-1]}" "Previous wraps to the last"

    # Backwards through the folder, measuring where each picture lands. A
    # picture that fits keeps its size; a larger one is fitted; both centred.
    step natural-size
    click tbPrev
    expect_main 04-dusk.bmp "Previous"
    measure_panel
    expect_main_place 400 300

    step broken-file
    click tbPrev
    expect_main 03-broken.jpg "Previous shows the bad-file message"

    step fit-portrait
    click tbPrev
    expect_main 02-sea.jpg "Previous"
    expect_main_place 900 1350

    step fit-landscape
    click tbPrev
    expect_main 01-dawn.jpg "Previous"
    expect_main_place 2400 1600

    # Play resumes: the next picture comes on its own.
    step play
    click tbPlay
    poll 5 main_shows "$(after 01-dawn.jpg)" || fail "Play did not go on to $(after 01-dawn.jpg); shows $SHOWN"
    pointer_on_panel
    xdotool key ctrl+p
    poll 5 steady || fail "the picture did not stay after Ctrl+P"
    current=$SHOWN
    echo "   paused again at $current"

    # The menu of a right click: its second item is Next, a row below the
    # first one (the menu opens with its corner at the pointer).
    step menu
    pointer_on_panel
    xdotool click 3
    sleep 0.5
    xdotool mousemove_relative 30 34 click 1
    current=$(after "$current")
    expect_main "$current" "Next chosen from the menu"

    # Full screen: the main window goes, the picture fills the black screen.
    step full-screen
    until [ "$current" = 04-dusk.bmp ]; do
        click tbPrev
        current=$(before "$current")
        expect_main "$current" "Previous"
    done
    click tbFullScr
    poll 5 full_screen_shows 04-dusk.bmp || fail "full screen does not show 04-dusk.bmp alone on black"
    local p
    read -ra p <<<"$(place 400 300 1024 768)"
    expect_place "${p[@]}" 0 0 1024 768

    step escape
    xdotool key Escape
    poll 5 main_shows 04-dusk.bmp || fail "Escape did not bring the main window back"

    step full-screen-keys
    pointer_on_panel
    xdotool key ctrl+f
    poll 5 full_screen_shows 04-dusk.bmp || fail "Ctrl+F did not show the picture full screen"
    xdotool key ctrl+f
    poll 5 main_shows 04-dusk.bmp || fail "Ctrl+F again did not bring the main window back"

    # Up and Down step the interval: Up changes the number in the box, Down
    # brings the same number back. Every press counts, not only the first.
    step interval-keys
    pointer_on_panel
    local box_before round
    for round in 1 2; do
        shoot
        box_before=$(box_pixels)
        xdotool key Up
        poll 3 box_differs "$box_before" || fail "Up did not change the interval box (round $round)"
        xdotool key Down
        poll 3 box_equals "$box_before" || fail "Down did not bring the interval box back (round $round)"
    done

    step bye
    click tbBye
    expect_exit 0 "Bye"
}

chinese() {
    make_folder
    x_server

    step title
    # Off the window: with no window manager, keys would otherwise go to
    # whatever window the pointer is over.
    xdotool mousemove 2 2
    start_program zh_CN.UTF-8 "/d:$PICS" /i:60
    wait_main_window
    local title
    title=$(xdotool getwindowname "$WIN")
    [ "$title" = "维斯卓(Vistrel)" ] || fail "title \"$title\", expected \"维斯卓(Vistrel)\""
    echo "   $title"
    expect_main 01-dawn.jpg "the first picture"

    # The window takes the keyboard from the start, with no click and no
    # window manager.
    step keys-at-once
    poll 5 has_focus || fail "the window does not have the keyboard focus"
    xdotool key Right
    expect_main 02-sea.jpg "the Right key, before any click"

    step bye-key
    xdotool key ctrl+x
    expect_exit 0 "Ctrl+X"
}

has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WIN" ]; }

# Started with /f: the full-screen window alone, black, the picture centred
# by the placement rule, the status line as a light caption near the bottom;
# Escape brings the main window with the same picture.
fullscreen() {
    make_folder
    x_server

    step start-full-screen
    start_program C.UTF-8 /f "/d:$PICS" /i:60
    poll 20 full_screen_shows 01-dawn.jpg || fail "started with /f, the screen does not show 01-dawn.jpg alone"
    local p
    read -ra p <<<"$(place 2400 1600 1024 768)"
    expect_place "${p[@]}" 0 0 1024 768

    # The caption line: light text from x = 20 in rows 708 to 729, black
    # around it, nothing in the band below.
    step caption
    "$CONVERT" "$SHOT" -crop 1004x22+20+708 +repage -threshold 50% -format '%[fx:mean]' info: >"$WORK/mean"
    awk '{ exit !($1 > 0.005 && $1 < 0.5) }' "$WORK/mean" || fail "no caption line at y = 708 (lit share $(cat "$WORK/mean"))"
    "$CONVERT" "$SHOT" -crop 1004x30+20+738 +repage -threshold 50% -format '%[fx:mean]' info: >"$WORK/mean"
    awk '{ exit !($1 == 0) }' "$WORK/mean" || fail "something lit below the caption line"

    step escape
    xdotool key Escape
    wait_main_window
    expect_main 01-dawn.jpg "Escape"
    full_screen_shows 01-dawn.jpg && fail "the full-screen window is still alone on the screen"

    step bye-key
    pointer_on_panel
    xdotool key ctrl+x
    expect_exit 0 "Ctrl+X"
}

# Holding Up steps the interval once, on release, however busy the machine:
# the X server repeats a held key, and none of its repeats may count.
heldkey() {
    make_folder
    x_server
    start_window_manager

    step window
    start_program C.UTF-8 "/d:$PICS" /i:60
    wait_main_window
    poll 5 main_shows_any || fail "no picture of the folder on the screen"
    pointer_on_panel
    local box_before round downs
    for round in 1 2; do
        step "hold-up-$round"
        shoot
        box_before=$(box_pixels)
        busy 10
        # Past the repeat delay (660 ms), at 25 repeats a second.
        xdotool keydown Up
        sleep 2
        xdotool keyup Up
        not_busy
        poll 5 box_differs "$box_before" || fail "holding Up did not change the interval"
        # Down, one press at a time, until the interval is back: the count
        # of steps the held key made.
        downs=0
        until box_equals "$box_before"; do
            (( downs++ < 40 )) || fail "40 presses of Down did not bring the interval back"
            xdotool key Down
            poll 3 box_differs "$(box_pixels)" || true
        done
        echo "   holding Up for 2 s under load stepped the interval $downs time(s)"
        (( downs == 1 )) || fail "holding Up stepped the interval $downs times, expected once"
    done

    step bye-key
    xdotool key ctrl+x
    expect_exit 0 "Ctrl+X"
}

# A first scan that runs long shows the window with the scan's progress
# before the first picture; then the show starts as after a quick scan.
longscan() {
    make_folder
    x_server

    # 60,000 folders below the pictures, on a busy machine: a scan of a few
    # seconds (about 240 MB of folders on disk, for the test's duration).
    step tree
    (cd "$PICS" && mkdir -p d{0..59}/e{0..999}) || fail "cannot make the tree"
    busy 30

    step progress
    start_program C.UTF-8 "/d:$PICS" /s /i:60
    wait_main_window
    poll 10 scan_progress_shown || fail "no progress text on the status line above a black panel"
    echo "   the window shows the scan's progress"

    step first-picture
    poll 30 main_shows 01-dawn.jpg || fail "the first picture did not come after the scan"
    not_busy
    [ "$WW.$WH" = 661.530 ] || fail "client area ${WW}x${WH}, expected 661x530"
    (( WX == (1024 - WW) / 2 && WY == (768 - WH) / 2 )) || fail "window at $WX,$WY, not centred"
    poll 5 has_focus || fail "the window does not have the keyboard focus"

    step bye-key
    xdotool key ctrl+x
    expect_exit 0 "Ctrl+X"
}

# The window, once painted, shows progress on the status line and nothing
# yet on the panel; the first picture must not come first.
scan_progress_shown() {
    shoot
    SHOWN=$(shown "$(panel_centre)")
    [ "$SHOWN" = unknown ] || fail "the window came only with the first picture ($SHOWN): no progress shown"
    status_has_text && panel_is_black
}

panel_is_black() { # the middle of the panel, where any picture would be
    local cx cy
    read -r cx cy <<<"$(panel_centre)"
    "$CONVERT" "$SHOT" -crop "400x300+$((cx - 200))+$((cy - 150))" +repage \
        -format '%[fx:maxima.r + maxima.g + maxima.b]' info: | awk '{ exit !($1 < 0.1) }'
}
# Dark lettering in the left part of the status bar.
status_has_text() {
    "$CONVERT" "$SHOT" -crop "300x14+$((WX + 2))+$((WY + WH - 18))" +repage -colorspace gray \
        -format '%[fx:minima]' info: | awk '{ exit !($1 < 0.3) }'
}

# The program writes nothing: with its home and the XDG folders all new and
# empty (and no runtime folder named), the folder dialog opened and
# cancelled, a folder chosen in it, About and Guide opened and closed, every
# one of them is still empty at the end.
# The screen's colour profile, as a colour manager publishes it on the root
# window, is what pictures are converted to: pure sRGB red on a screen
# described as Adobe RGB (1998) is drawn as that screen's red of the same
# colour, about 219, not 255 (tests/fixtures/colour/adobe-rgb-1998.icc is
# the program's own Adobe RGB profile, saved by LittleCMS).
red_drawn() {
    shoot
    read -r RED GREEN BLUE <<<"$(mean_rgb "$SHOT" 8 8 $(( $(panel_centre | cut -d' ' -f1) - 4 )) \
        $(( $(panel_centre | cut -d' ' -f2) - 4 )))"
    (( RED > 150 && GREEN < 60 && BLUE < 60 ))
}
screenprofile() {
    x_server
    local folder=$WORK/red
    mkdir -p "$folder"
    "$CONVERT" -size 320x240 'xc:rgb(255,0,0)' "BMP3:$folder/red.bmp" || fail "could not make the picture"

    step published
    "$ARTIFACTS/tests/e2e/set_root_profile" "$(dirname "$SAMPLES")/tests/fixtures/colour/adobe-rgb-1998.icc" \
        || fail "could not publish the screen's profile"
    start_program C.UTF-8 "/d:$folder" /i:60
    wait_main_window
    poll 10 red_drawn || fail "the red picture is not shown"
    (( RED >= 205 && RED <= 232 )) || fail "sRGB red drawn as $RED $GREEN $BLUE, not converted to the screen's profile"
}

# An animated GIF plays on screen: its two frames, red and blue, follow each
# other every fifth of a second, round and round, while the show's interval
# (a minute) keeps the picture.
centre_is() { # centre_is red|blue
    shoot
    local r g b
    read -r r g b <<<"$(mean_rgb "$SHOT" 8 8 $(( $(panel_centre | cut -d' ' -f1) - 4 )) \
        $(( $(panel_centre | cut -d' ' -f2) - 4 )))"
    case $1 in
        red) (( r > 200 && b < 60 )) ;;
        blue) (( b > 200 && r < 60 )) ;;
    esac
}
animation() {
    x_server
    local folder=$WORK/animation
    mkdir -p "$folder"
    "$CONVERT" -delay 20 -size 320x240 xc:red xc:blue -loop 0 "$folder/flash.gif" || fail "could not make the animation"

    step plays
    start_program C.UTF-8 "/d:$folder" /i:60
    wait_main_window
    poll 10 centre_is red || fail "the first frame is not shown"
    poll 5 centre_is blue || fail "the second frame never came"
    poll 5 centre_is red || fail "the animation did not go round again"
    xdotool getwindowname "$WIN" >/dev/null || fail "the window went away"
}

writesnothing() {
    make_folder
    x_server
    local home=$WORK/home other=$WORK/other
    local folders=("$home" "$WORK/config" "$WORK/cache" "$WORK/data")
    # Not checked: with no runtime folder named, Qt itself makes one in the
    # temporary folder as the application starts, whatever the program does.
    mkdir -p "${folders[@]}" "$WORK/tmp" "$other"
    cp "$PICS/01-dawn.jpg" "$other/"
    PROGRAM_ENV=(HOME="$home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
                 XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK/tmp")

    step start
    start_program C.UTF-8 "/d:$PICS" /i:60
    wait_main_window
    expect_main 01-dawn.jpg "the first picture"

    step folder-dialog-cancelled
    xdotool key ctrl+o
    poll 10 dialog_open "Choose a Directory" || fail "Ctrl+O opened no folder dialog"
    xdotool key Escape
    poll 5 dialog_closed || fail "Escape did not close the folder dialog"

    step folder-dialog-chosen
    xdotool key ctrl+o
    poll 10 dialog_open "Choose a Directory" || fail "Ctrl+O opened no folder dialog"
    xdotool type --delay 20 "$other"
    xdotool key Return
    poll 5 dialog_closed || fail "Return did not choose the folder"
    poll 5 main_shows 01-dawn.jpg || fail "the chosen folder does not play"
    [ "$(xdotool getwindowname "$WIN")" = Vistrel ] || fail "not back in the main window"

    step about
    xdotool key ctrl+a
    poll 10 dialog_open "About Vistrel" || fail "Ctrl+A opened no About box"
    xdotool key Return
    poll 5 dialog_closed || fail "Return did not close the About box"

    step guide
    xdotool key ctrl+g
    poll 10 guide_open || fail "Ctrl+G opened no Guide"
    xdotool key Escape
    poll 5 dialog_closed || fail "Escape did not close the Guide"

    step bye-key
    xdotool key ctrl+x
    expect_exit 0 "Ctrl+X"

    step nothing-written
    local written
    written=$(find "${folders[@]}" -mindepth 1 2>/dev/null)
    [ -z "$written" ] || fail "the program wrote: $(echo $written)"
    echo "   home and the XDG config, cache and data folders are still empty"
}

# DIALOG: the window of the program's that a dialog opened, by its title.
dialog_open() { # dialog_open TITLE
    DIALOG=$(xdotool search --onlyvisible --pid "$APP_PID" --name "^$1\$" 2>/dev/null | grep -vx "$WIN" | head -n1)
    [ -n "$DIALOG" ]
}
guide_open() { dialog_open Vistrel; }
dialog_closed() { ! xdotool getwindowname "$DIALOG" >/dev/null 2>&1 || ! xwininfo -id "$DIALOG" 2>/dev/null | grep -q IsViewable; }

# full_screen_shows NAME: the screen shows NAME in its middle and black in
# its corners and, once the main window has been seen, where its buttons
# were.
full_screen_shows() {
    running || fail "the program ended"
    shoot
    SHOWN=$(shown "512 384")
    [ "$SHOWN" = "$1" ] || return 1
    local colour points=(5 5 1018 5 5 763 1018 763)
    [ -n "${WX:-}" ] && points+=($((WX + BUTTON_X[tbOpen])) $((WY + BTN_ROW1)) $((WX + BUTTON_X[tbBye])) $((WY + BTN_ROW1)))
    while read -r colour; do
        is_black "$colour" || return 1
    done <<<"$(pixels "$SHOT" "${points[@]}")"
}

expect_exit() { # expect_exit STATUS WHY
    poll 5 ended || fail "the program is still running 5 s after $2"
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    [ "$status" = "$1" ] || fail "the program ended with status $status after $2, expected $1"
    echo "   ended with status $status"
}

# --- conditions polled above -------------------------------------------------------

main_shows_any() {
    shoot
    SHOWN=$(shown "$(panel_centre)")
    [ "$SHOWN" != unknown ]
}

main_shows_other() {
    main_shows_any && [ "$SHOWN" != "$1" ]
}

# The panel shows one picture, and still the same 1.5 s later (longer than
# the one-second interval the program plays at).
steady() {
    main_shows_any || return 1
    local was=$SHOWN
    sleep 1.5
    main_shows "$was"
}

box_pixels() {
    "$CONVERT" "$SHOT" -crop "$(box_geometry)" +repage rgb:- | md5sum
}
box_geometry() {
    local size=${INTERVAL_BOX%%+*} rest=${INTERVAL_BOX#*+}
    echo "$size+$((WX + ${rest%%+*}))+$((WY + ${rest#*+}))"
}
box_differs() { shoot; [ "$(box_pixels)" != "$1" ]; }
box_equals() { shoot; [ "$(box_pixels)" = "$1" ]; }

ended() { ! running; }

case "$CASE" in
    english) english ;;
    chinese) chinese ;;
    fullscreen) fullscreen ;;
    heldkey) heldkey ;;
    longscan) longscan ;;
    writesnothing) writesnothing ;;
    screenprofile) screenprofile ;;
    animation) animation ;;
    *) echo "unknown case $CASE"; exit 2 ;;
esac
echo "PASS: $CASE"
