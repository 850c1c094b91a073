#!/usr/bin/env bash
# `cmake --install` into a scratch prefix puts the program, its icons, the
# desktop entry and the manual pages where a desktop looks for them, and
# each is valid by the tool that reads it.
#
# usage: install_test.sh BUILD_DIR WORK_DIR
# Exit 0: passed; 1: failed; 77: a checking tool is missing.
set -uo pipefail

BUILD=${1:?build folder}
PREFIX=${2:?work folder}/install-test

for tool in desktop-file-validate groff preconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (Debian: desktop-file-utils, groff-base)"; exit 77; }
done
CONVERT=convert
[ -x /usr/bin/convert ] && CONVERT=/usr/bin/convert
"$CONVERT" -version 2>/dev/null | grep -q ImageMagick || { echo "SKIP: ImageMagick's convert not found"; exit 77; }

rm -rf "$PREFIX"
cmake --install "$BUILD" --prefix "$PREFIX" >"$PREFIX.log" 2>&1 || { cat "$PREFIX.log"; echo "FAIL: cmake --install"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -x "$PREFIX/bin/vistrel" ] || fail "no program at bin/vistrel"

# The PNGs: the size their folder names, and the emblem painted in them,
# not a transparent square.
for size in 16 22 24 32 48 64 128 256; do
    png=$PREFIX/share/icons/hicolor/${size}x$size/apps/vistrel.png
    [ -f "$png" ] || { fail "no icon $png"; continue; }
    read -r width height <<<"$("$CONVERT" "$png" -format '%w %h' info:)"
    [ "$width.$height" = "$size.$size" ] || fail "$png is ${width}x$height"
    covered=$("$CONVERT" "$png" -alpha extract -format '%[fx:mean]' info:)
    awk -v c="$covered" 'BEGIN { exit !(c > 0.5) }' || fail "$png is nearly empty (opaque share $covered)"
done
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/vistrel.svg" ] || fail "no scalable icon"

entry=$PREFIX/share/applications/vistrel.desktop
if [ -f "$entry" ]; then
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate: $report"
else
    fail "no desktop entry"
fi

for page in share/man/man1/vistrel.1 share/man/zh_CN/man1/vistrel.1; do
    [ -f "$PREFIX/$page" ] || { fail "no manual page $page"; continue; }
    warnings=$(preconv "$PREFIX/$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
done

((failures == 0)) || exit 1
echo "PASS: installed under $PREFIX"
