#!/bin/bash
# bench.sh: the benchmarks. Builds the native benchmark program and the
# Windows programs, runs the native cases (bench/bench.cpp) and then the two
# Wine measurements side by side (bench/wine_rest.sh, bench/wine_latency.sh),
# prints every ratio next to its target with "met" or "not met", and writes
# the figures to bench/results.md. Not part of ./test.sh.
#
# Exits 0 when every case ran (whether its target was met or not), 1 when a
# build, a case or a measurement failed.
#
# Environment (all optional):
#   BENCH_BUILD_LINUX, BENCH_BUILD_WIN64  build folders (default build/linux, build/win64,
#                                         the same builds as ./test.sh)
#   JOBS                 parallel build jobs (default: the number of cores)
#   BENCH_REPETITIONS    repetitions of each native case (default 5; the median counts)
#   BENCH_DATA_DIR       keep the built mail setups here and reuse them in later runs
#                        (default: a temporary folder, removed at the end)
#   BENCH_OUT            logs and raw figures (default build/bench)
#   BENCH_SKIP_WINE=1    native cases only
#   BENCH_REST_SECONDS, BENCH_DELIVERIES  length of the Wine measurements (60, 5)
set -euo pipefail
cd "$(dirname "$0")"
REPO_DIR=$(pwd)
JOBS=${JOBS:-$(nproc)}
BUILD_LINUX=$(realpath -m "${BENCH_BUILD_LINUX:-$REPO_DIR/build/linux}")
BUILD_WIN64=$(realpath -m "${BENCH_BUILD_WIN64:-$REPO_DIR/build/win64}")
OUT=$(realpath -m "${BENCH_OUT:-$REPO_DIR/build/bench}")
REPETITIONS=${BENCH_REPETITIONS:-5}
START=$(date +%s)

PACKAGES="cmake g++ make libbenchmark-dev libsqlite3-dev libgtest-dev libcli11-dev nlohmann-json3-dev
g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick x11-utils
python3"

# Prints the elapsed time and a heading for the next stage.
stage() {
    echo
    echo "== [$(($(date +%s) - START)) s] $*"
}

# Installs the packages that are missing (as root on Debian), else names them and fails.
check_packages() {
    command -v dpkg-query >/dev/null || return 0
    local p missing=""
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
    done
    # npm fetches the SQLite source of the Windows build; Debian's nodejs may bring it.
    command -v npm >/dev/null || missing="$missing npm"
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages:$missing (sudo apt-get install$missing)" >&2
        exit 1
    fi
    stage "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $missing
}

# Makes the Wine prefix that the measurements copy, as tests/wine/run.sh does,
# unless one made by this Wine exists.
make_template_prefix() {
    local prefix=$1 version
    version=$(wine --version 2>/dev/null)
    if [ -f "$prefix/.ready" ] && [ "$(cat "$prefix/.ready")" = "$version" ]; then
        return 0
    fi
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wineboot -i >"$OUT/template-prefix.log" 2>&1 || return 1
    WINEPREFIX="$prefix" wineserver -w
    echo "$version" >"$prefix/.ready"
}

check_packages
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
        >>"$OUT/build-win64.log" || { tail -n 30 "$OUT/build-win64.log"; exit 1; }
fi

DATA_DIR=${BENCH_DATA_DIR:-}
if [ -z "$DATA_DIR" ]; then
    DATA_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench.XXXXXX")
    trap 'rm -rf "$DATA_DIR"' EXIT
fi

stage "native cases ($REPETITIONS repetitions, interleaved at random; the 1,000,000-mail inbox is built once)"
rm -f "$OUT/native.json"
"$BUILD_LINUX/bench/notifier_bench" --data-dir="$DATA_DIR" \
    --benchmark_repetitions="$REPETITIONS" --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$OUT/native.json" --benchmark_out_format=json 2>&1 | tee "$OUT/native.log" ||
    failed=1
grep -q '"benchmarks"' "$OUT/native.json" 2>/dev/null || failed=1

rm -f "$OUT/rest.txt" "$OUT/latency.txt"
if [ "${BENCH_SKIP_WINE:-0}" != 1 ]; then
    stage "under Wine: at rest for ${BENCH_REST_SECONDS:-60} s beside the floor, and the latency of ${BENCH_DELIVERIES:-5} deliveries"
    export WINE_TEST_OUT=$OUT/wine BUILD_LINUX BUILD_WIN64
    make_template_prefix "$WINE_TEST_OUT/template-prefix" || { echo "wineboot failed, see $OUT/template-prefix.log"; exit 1; }
    export WINE_TEMPLATE_PREFIX=$WINE_TEST_OUT/template-prefix
    BENCH_RESULT_FILE=$OUT/rest.txt bash "$REPO_DIR/bench/wine_rest.sh" >"$OUT/wine-rest.log" 2>&1 &
    rest_pid=$!
    BENCH_RESULT_FILE=$OUT/latency.txt bash "$REPO_DIR/bench/wine_latency.sh" >"$OUT/wine-latency.log" 2>&1 &
    latency_pid=$!
    wait "$rest_pid" || { failed=1; echo "at rest: FAILED, see $OUT/wine-rest.log"; grep -m1 'FAIL in step' "$OUT/wine-rest.log" || true; }
    wait "$latency_pid" || { failed=1; echo "latency: FAILED, see $OUT/wine-latency.log"; grep -m1 'FAIL in step' "$OUT/wine-latency.log" || true; }
fi

stage "results (bench/results.md)"
machine=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
python3 "$REPO_DIR/bench/report.py" --native "$OUT/native.json" --rest "$OUT/rest.txt" \
    --latency "$OUT/latency.txt" --out "$REPO_DIR/bench/results.md" --cores "$(nproc)" \
    --date "$(date -u '+%Y-%m-%d %H:%M UTC')" --machine "$machine" \
    --wine "$(wine --version 2>/dev/null || echo 'no Wine')" || failed=1

stage "done in $(($(date +%s) - START)) s"
exit "$failed"
