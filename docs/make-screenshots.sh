#!/usr/bin/env bash
# Makes the README's screenshots, docs/main-window.png and
# docs/full-screen.png, from the real program playing samples/ on an X server
# of its own (Xvfb), driven by xdotool as the end-to-end test drives it.
#
# usage: docs/make-screenshots.sh [PROGRAM]
#   PROGRAM defaults to the program in the build folder (see ./run).
# Needs xvfb, xdotool and imagemagick (./test installs them).
set -euo pipefail
VISTREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$VISTREL_ROOT/scripts/packages.sh"
source "$VISTREL_ROOT/scripts/x11-helpers.sh"

PROGRAM=$(realpath "${1:-$(vistrel_build_dir)/src/ui/vistrel}")
DOCS=$VISTREL_ROOT/docs
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool not found (Debian: xvfb, xdotool, imagemagick)" >&2; exit 1; }
done
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM; build it first (./run builds it)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-shots.XXXXXX")
cleanup() {
    stop_started
    rm -rf "$WORK"
}
trap cleanup EXIT

# The screen has settled: two screenshots half a second apart agree.
screen_sum() { import -window root rgb:- 2>/dev/null | md5sum; }
settled() {
    local before
    before=$(screen_sum)
    sleep 0.5
    [ "$(screen_sum)" = "$before" ]
}

start_xvfb || exit 1

# The samples are played from a folder named as a user's would be, and
# named relatively, so that no path of this machine shows in the pictures.
mkdir -m 700 "$WORK/runtime"
mkdir "$WORK/Pictures"
cp "$VISTREL_ROOT"/samples/*.jpg "$VISTREL_ROOT"/samples/*.bmp "$WORK/Pictures/"
(cd "$WORK" && exec env -u LANGUAGE -u LC_MESSAGES LC_ALL=C.UTF-8 LANG=C.UTF-8 \
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime" "$PROGRAM" /d:Pictures /i:60 >"$WORK/program.log" 2>&1) &
APP_PID=$!

window_shown() {
    kill -0 "$APP_PID" 2>/dev/null || { cat "$WORK/program.log"; exit 1; }
    WIN=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Vistrel$' 2>/dev/null | head -n1)
    [ -n "$WIN" ]
}
poll 20 window_shown || { echo "no window" >&2; exit 1; }
poll 30 settled || { echo "the window does not settle" >&2; exit 1; }

# PNG's own lossless compression, without the time stamps that would make
# every run's files differ.
save() { "$CONVERT" "$1" -strip -define png:compression-level=9 "$2"; echo "$2: $(du -k "$2" | cut -f1) KB"; }

# The main window alone (there is no window manager to frame it).
import -window "$WIN" "$WORK/main.png"
save "$WORK/main.png" "$DOCS/main-window.png"

# Full screen with the next picture (a portrait one, fitted), playing.
xdotool mousemove --window "$WIN" 40 200
xdotool key Right ctrl+p ctrl+f
sleep 0.5
poll 30 settled || { echo "full screen does not settle" >&2; exit 1; }
import -window root "$WORK/full.png"
save "$WORK/full.png" "$DOCS/full-screen.png"

xdotool key ctrl+x
