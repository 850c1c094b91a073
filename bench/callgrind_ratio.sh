#!/bin/sh
# Instructions, counted by callgrind, of our load and fit of a 24 MP baseline
# photo into 1920 x 1080 against libjpeg alone decoding it at the smallest
# covering power-of-two scale. Both runs start the same way (the offscreen
# application, a 1920 x 1080 window image); an empty run counts that start
# so that the net ratio compares the work alone. Goal: net ratio <= 1.2.
#
# Usage: bench/callgrind_ratio.sh [bench_pictures]   (default:
# build/bench/bench_pictures from the current directory)
set -eu

bench=${1:-build/bench/bench_pictures}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no bench_pictures at $bench" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$bench" --make "$work" >/dev/null 2>&1
photo="$work/photo-24mp-baseline.jpg"

# Total instructions of one --one run, from callgrind's output file.
count() {
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" \
        "$bench" --one "$1" "$photo" >/dev/null 2>"$work/$1.log"
    sed -n 's/^summary: *//p; s/^totals: *//p' "$work/$1.out" | head -n 1
}

empty=$(count empty)
floor=$(count floor)
ours=$(count ours)
awk -v e="$empty" -v f="$floor" -v o="$ours" 'BEGIN {
    printf "instructions: empty start %.1f M, libjpeg alone %.1f M, ours %.1f M\n", e / 1e6, f / 1e6, o / 1e6
    printf "ours / libjpeg alone: %.3f with the start, %.3f net (goal <= 1.2)\n", o / f, (o - e) / (f - e)
}'
