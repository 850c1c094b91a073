#!/usr/bin/env bash
# Fuzzes the picture decoders: ./fuzz.sh [SECONDS] [TARGET...]
#   ./fuzz.sh               every target (fuzz/fuzz_*.cpp) for 60 seconds each
#   ./fuzz.sh 600 jpeg dib  those two for ten minutes each
# Installs clang if missing, builds the libFuzzer targets in build-fuzz under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs them one after
# the other. Each works on its own corpus in build-fuzz/fuzz-runs/TARGET,
# started from the seeds in fuzz/corpus/TARGET and kept from run to run;
# the seeds themselves are never written to. Crash files go to
# build-fuzz/fuzz-runs/TARGET/crashes; replay one with the fuzzer binary:
#   build-fuzz/fuzz/fuzz_jpeg build-fuzz/fuzz-runs/jpeg/crashes/crash-...
# An input that runs longer than the time limit, or takes the process past
# its memory limit, counts as a crash too (timeout-... and oom-... files):
# the program shows any file within about a second, and holds only what the
# screen needs (a progressive JPEG also its coefficients, which a stream
# must pay for with its bytes). The metafile targets draw at the screen's
# size, so drawing costs what it costs there.
set -euo pipefail
VISTREL_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$VISTREL_ROOT/scripts/packages.sh"

seconds=60
# Per input, as the program: work on any file is bounded to well under a
# second (the decoders' budgets), which the sanitizers slow only where our
# own code runs; libjpeg and Qt's rasteriser are not instrumented.
time_limit=1
declare -A rss_limit_mb=([jpeg]=1536 [dib]=512 [emf]=1024 [wmf]=1024 [png]=1024 [gif]=1024 [webp]=1024 [tiff]=1024 [heif]=2048 [avif]=2048 [jxl]=2048 [icc]=512)
if [[ ${1-} =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi

available=()
for source in "$VISTREL_ROOT"/fuzz/fuzz_*.cpp; do
    name=${source##*/fuzz_}
    available+=("${name%.cpp}")
done
targets=("$@")
((${#targets[@]})) || targets=("${available[@]}")
for target in "${targets[@]}"; do
    if [[ " ${available[*]} " != *" $target "* ]]; then
        echo "No fuzz target \"$target\"; there are: ${available[*]}" >&2
        exit 2
    fi
done

vistrel_install "${VISTREL_RUN_PACKAGES[@]}" "${VISTREL_FUZZ_PACKAGES[@]}"

build=$VISTREL_ROOT/build-fuzz
CC=clang CXX=clang++ cmake -S "$VISTREL_ROOT" -B "$build" \
    -DVISTREL_FUZZ=ON -DVISTREL_SANITIZE=ON -DBUILD_TESTING=OFF -DVISTREL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$VISTREL_ROOT/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

summary=()
status=0
for target in "${targets[@]}"; do
    work=$build/fuzz-runs/$target
    mkdir -p "$work/corpus" "$work/crashes"
    for seed in "$VISTREL_ROOT/fuzz/corpus/$target"/*; do
        [ -f "$seed" ] && [ ! -e "$work/corpus/${seed##*/}" ] && cp "$seed" "$work/corpus/"
    done
    marker=$work/.started
    touch "$marker"

    echo "== $target: $seconds s (log: $work/fuzz.log)"
    result=0
    (cd "$work" && "$build/fuzz/fuzz_$target" corpus \
        -max_total_time="$seconds" -rss_limit_mb="${rss_limit_mb[$target]:-1024}" -timeout="$time_limit" \
        -artifact_prefix="$work/crashes/" -print_final_stats=1) >"$work/fuzz.log" 2>&1 || result=$?

    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -n 1)
    if [ -z "$executions" ]; then
        # A crash ends the run before the final statistics: the last status line counts.
        executions=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$work/fuzz.log" | tail -n 1)
    fi
    corpus_size=$(find "$work/corpus" -type f | wc -l)
    mapfile -t found < <(find "$work/crashes" -type f -newer "$marker")
    if ((result == 0 && ${#found[@]} == 0)); then
        summary+=("$target: ${executions:-?} executions, no crash (corpus: $corpus_size files)")
    else
        status=1
        summary+=("$target: CRASH after ${executions:-?} executions (exit status $result): ${found[*]:-see the log} (log: $work/fuzz.log)")
        grep -m 1 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$work/fuzz.log" || true
    fi
    rm -f "$marker"
done

echo
printf '%s\n' "${summary[@]}"
exit "$status"
