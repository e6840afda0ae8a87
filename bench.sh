#!/bin/bash
# bench.sh: the benchmarks. Builds the native benchmark program and the
# Windows programs, runs the native cases (bench/bench.cpp) and then the
# Wine measurements on the stripped notifier.exe that ships: first
# bench/wine_start.sh alone, then side by side bench/wine_rest.sh three
# times in a row, bench/wine_latency.sh and bench/wine_life.sh, and
# bench/wine_poll.sh once the rest is done; prints every
# ratio next to its target with "met" or "not met", and writes the figures to
# bench/results.md. Takes about 17 minutes (the long life under Wine is 50
# polls of 10 s, the rest three runs of 2 minutes, the starts 2.5 minutes
# before them). Not part of ./test.sh.
#
# Exits 0 when every case ran (whether its target was met or not), 1 when a
# build, a case or a measurement failed.
#
# Environment (all optional):
#   BENCH_BUILD_LINUX, BENCH_BUILD_WIN64  build folders (default build/linux, build/win64,
#                                         the same builds as ./test.sh)
#   JOBS                 parallel build jobs (default: the number of cores)
#   BENCH_REPETITIONS    repetitions of each native case (default 5; the median counts)
#   BENCH_DATA_DIR       the built mail setups, kept and reused by later runs (default
#                        ~/.cache/corvane-notifier/bench; the 10,000,000-mail inbox is
#                        about 2.5 GB and takes a few minutes to build the first time)
#   BENCH_OUT            logs and raw figures (default build/bench)
#   BENCH_SKIP_WINE=1    native cases only
#   BENCH_REST_SECONDS, BENCH_REST_RUNS, BENCH_START_ROUNDS, BENCH_DELIVERIES,
#   BENCH_LIFE_MAILS     length of the Wine measurements (120, 3, 11, 5, 500)
set -euo pipefail
cd "$(dirname "$0")"
REPO_DIR=$(pwd)
JOBS=${JOBS:-$(nproc)}
BUILD_LINUX=$(realpath -m "${BENCH_BUILD_LINUX:-$REPO_DIR/build/linux}")
BUILD_WIN64=$(realpath -m "${BENCH_BUILD_WIN64:-$REPO_DIR/build/win64}")
OUT=$(realpath -m "${BENCH_OUT:-$REPO_DIR/build/bench}")
REPETITIONS=${BENCH_REPETITIONS:-5}
START=$(date +%s)

# The packages, the installer, stage and the Wine prefix (scripts/prepare.sh).
. "$REPO_DIR/scripts/prepare.sh"
PREPARE_START=$START
PACKAGES="$PACKAGES $TEST_PACKAGES"

install_packages ./bench.sh
mkdir -p "$OUT"
failed=0

stage "build $BUILD_LINUX"
cmake -S "$REPO_DIR" -B "$BUILD_LINUX" -DNOTIFIER_TESTS=ON >"$OUT/build-linux.log"
cmake --build "$BUILD_LINUX" -j "$JOBS" --target notifier_bench mailctl >>"$OUT/build-linux.log" ||
    { tail -n 30 "$OUT/build-linux.log"; exit 1; }

if [ "${BENCH_SKIP_WINE:-0}" != 1 ]; then
    stage "build $BUILD_WIN64"
    cmake -S "$REPO_DIR" -B "$BUILD_WIN64" -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw64.cmake" \
        >"$OUT/build-win64.log"
    cmake --build "$BUILD_WIN64" -j "$JOBS" --target notifier wintest notes_stub bench_floor \
        bench_floor_poll bench_poll_wine >>"$OUT/build-win64.log" ||
        { tail -n 30 "$OUT/build-win64.log"; exit 1; }
    # What is measured is what ships: the programs stripped, as ./release.sh packs them.
    mkdir -p "$OUT/shipped"
    for exe in notifier.exe bench/floor.exe bench/floor-poll.exe bench/poll-wine.exe; do
        x86_64-w64-mingw32-strip -o "$OUT/shipped/$(basename "$exe")" "$BUILD_WIN64/$exe"
    done
fi

DATA_DIR=${BENCH_DATA_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-notifier/bench}
mkdir -p "$DATA_DIR"

stage "native cases ($REPETITIONS repetitions, interleaved at random; inboxes kept in $DATA_DIR)"
rm -f "$OUT/native.json"
"$BUILD_LINUX/bench/notifier_bench" --data-dir="$DATA_DIR" --mailctl="$BUILD_LINUX/tools/mailctl" \
    --benchmark_repetitions="$REPETITIONS" --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$OUT/native.json" --benchmark_out_format=json 2>&1 | tee "$OUT/native.log" ||
    failed=1
grep -q '"benchmarks"' "$OUT/native.json" 2>/dev/null || failed=1

rm -f "$OUT"/rest-*.txt "$OUT/start.txt" "$OUT/latency.txt" "$OUT/life.txt" "$OUT/poll.txt"
REST_RUNS=${BENCH_REST_RUNS:-3}
if [ "${BENCH_SKIP_WINE:-0}" != 1 ]; then
    stage "under Wine: the starts alone, then side by side $REST_RUNS runs at rest, latency, a long life"
    export WINE_TEST_OUT=$OUT/wine BUILD_LINUX BUILD_WIN64
    export NOTIFIER_EXE=$OUT/shipped/notifier.exe FLOOR_EXE=$OUT/shipped/floor.exe
    export FLOOR_POLL_EXE=$OUT/shipped/floor-poll.exe POLL_WINE_EXE=$OUT/shipped/poll-wine.exe
    wine_make_prefix "$WINE_TEST_OUT/template-prefix" "$OUT/template-prefix.log" || exit 1
    export WINE_TEMPLATE_PREFIX=$WINE_TEST_OUT/template-prefix
    measure() { # NAME SCRIPT: runs bench/SCRIPT in the background into $OUT/NAME.txt
        BENCH_RESULT_FILE=$OUT/$1.txt bash "$REPO_DIR/bench/$2" >"$OUT/wine-$1.log" 2>&1 &
    }
    # Waits for job $2 (named $1) and says so when it failed.
    finished() {
        wait "$2" && return 0
        failed=1
        echo "$1: FAILED, see $OUT/wine-$1.log"
        grep -m1 'FAIL in step' "$OUT/wine-$1.log" || true
    }
    # The starts are timed alone, before the rest, so that no other
    # measurement's Wine or X server takes turns with them on the CPU.
    measure start wine_start.sh
    finished start $!
    (
        for run in $(seq "$REST_RUNS"); do
            BENCH_RUN=$run BENCH_RESULT_FILE=$OUT/rest-$run.txt bash "$REPO_DIR/bench/wine_rest.sh" || exit 1
        done
    ) >"$OUT/wine-rest.log" 2>&1 &
    rest_pid=$!
    measure latency wine_latency.sh
    latency_pid=$!
    measure life wine_life.sh
    life_pid=$!
    # The polls are timed after the rest, whose wakeups their busy loops
    # would add to.
    finished rest "$rest_pid"
    measure poll wine_poll.sh
    poll_pid=$!
    for job in latency:$latency_pid life:$life_pid poll:$poll_pid; do
        finished "${job%%:*}" "${job#*:}"
    done
fi

stage "results (bench/results.md)"
machine=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
python3 "$REPO_DIR/bench/report.py" --native "$OUT/native.json" --rest "$OUT"/rest-*.txt \
    --start "$OUT/start.txt" --latency "$OUT/latency.txt" --life "$OUT/life.txt" \
    --poll "$OUT/poll.txt" \
    --out "$REPO_DIR/bench/results.md" --cores "$(nproc)" \
    --large-inbox "$(du -sh "$DATA_DIR/inbox-10000000" 2>/dev/null | awk '{ print $1 " in " $2 }')" \
    --date "$(date -u '+%Y-%m-%d %H:%M UTC')" --machine "$machine" \
    --wine "$(wine --version 2>/dev/null || echo 'no Wine')" \
    --commit "$(git -C "$REPO_DIR" rev-parse HEAD 2>/dev/null)$(git -C "$REPO_DIR" diff --quiet HEAD 2>/dev/null || echo ' and changes')" \
    --reasons "$REPO_DIR/bench/reasons.txt" --readme "$REPO_DIR/README.md" || failed=1

stage "done in $(($(date +%s) - START)) s"
exit "$failed"
