#!/bin/bash
# fuzz.sh: builds the libFuzzer targets of tests/fuzz with clang into
# build/fuzz and runs each of them, then prints the executions and the time
# of every target. Exits non-zero when a target finds a crash, a leak, a
# sanitizer report or a broken property; the input that did it is kept in
# build/fuzz/artifacts/.
#
#   ./fuzz.sh              every target for 60 s (FUZZ_SECONDS overrides)
#   ./fuzz.sh --quick      every target for 3 s (FUZZ_SECONDS overrides), as
#                          the test command runs them
#   ./fuzz.sh [--quick] fuzz_notes_ini ...   only the targets named
#
# Environment: FUZZ_SECONDS (seconds per target), FUZZ_JOBS (targets run side
# by side; default 1 with --quick, else half the cores), JOBS (build jobs).
# The corpus grows in build/fuzz/corpus/<target>, seeded from
# tests/fuzz/seeds/<target>. Needs clang and its libFuzzer runtime
# (Debian: clang, libclang-rt-<version>-dev); as root it installs them.
set -euo pipefail
cd "$(dirname "$0")"
REPO_DIR=$(pwd)
BUILD_DIR=$REPO_DIR/build/fuzz
JOBS=${JOBS:-$(nproc)}

quick=0
targets=()
for argument in "$@"; do
    case $argument in
    --quick) quick=1 ;;
    -h | --help)
        sed -n '2,20p' "$0"
        exit 0
        ;;
    *) targets+=("$argument") ;;
    esac
done
if [ "$quick" = 1 ]; then
    seconds=${FUZZ_SECONDS:-3}
    parallel=${FUZZ_JOBS:-1}
else
    seconds=${FUZZ_SECONDS:-60}
    half=$(($(nproc) / 2))
    parallel=${FUZZ_JOBS:-$((half > 0 ? half : 1))}
fi

# Succeeds when clang can link a libFuzzer program with the sanitizers.
fuzzer_links() {
    command -v clang++ >/dev/null || return 1
    local probe
    probe=$(mktemp -d)
    printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
        >"$probe/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null
    local rc=$?
    rm -rf "$probe"
    return $rc
}

if ! fuzzer_links; then
    # The installer of scripts/prepare.sh, for the two packages that fuzzing needs.
    . "$REPO_DIR/scripts/prepare.sh"
    PACKAGES="clang libclang-rt-dev"
    install_packages ./fuzz.sh
    if ! fuzzer_links; then
        echo "fuzz.sh: clang cannot link libFuzzer programs; install clang and libclang-rt-<version>-dev" >&2
        exit 1
    fi
fi

echo "== fuzz: configure and build $BUILD_DIR"
CC=clang CXX=clang++ cmake -S "$REPO_DIR/tests/fuzz" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
if [ ${#targets[@]} = 0 ]; then
    IFS=";" read -r -a targets <"$BUILD_DIR/targets.txt" || true
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$BUILD_DIR/artifacts" "$BUILD_DIR/logs"

# Runs target $1 for $seconds seconds; its log goes to logs/$1.log and a
# line "target executions seconds status" to logs/$1.result.
run_target() {
    local target=$1
    local corpus=$BUILD_DIR/corpus/$target seeds=$REPO_DIR/tests/fuzz/seeds/$target
    local log=$BUILD_DIR/logs/$target.log
    mkdir -p "$corpus"
    local maxLength=4096
    [ "$target" = fuzz_hostile_note ] && maxLength=65536
    local start end rc=0
    start=$(date +%s.%N)
    "$BUILD_DIR/$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
        -max_len="$maxLength" -artifact_prefix="$BUILD_DIR/artifacts/$target-" \
        "$corpus" $([ -d "$seeds" ] && echo "$seeds") >"$log" 2>&1 || rc=$?
    end=$(date +%s.%N)
    local executions
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$target ${executions:-?} $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') $rc" >"$BUILD_DIR/logs/$target.result"
}

echo "== fuzz: ${#targets[@]} targets, $seconds s each, $parallel side by side"
running=0
for target in "${targets[@]}"; do
    rm -f "$BUILD_DIR/logs/$target.result"
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

failed=0
printf '%-22s %14s %9s %10s  %s\n' target executions seconds "exec/s" result
for target in "${targets[@]}"; do
    result_file=$BUILD_DIR/logs/$target.result
    if [ ! -f "$result_file" ]; then
        printf '%-22s %14s %9s %10s  %s\n' "$target" - - - "did not run"
        failed=1
        continue
    fi
    read -r name executions elapsed rc <"$result_file"
    rate=-
    [ "$executions" != "?" ] && rate=$(awk -v n="$executions" -v t="$elapsed" 'BEGIN { printf "%d", (t > 0) ? n / t : n }')
    status=ok
    if [ "$rc" != 0 ]; then
        status="FAILED (exit $rc): see $BUILD_DIR/logs/$name.log"
        failed=1
    fi
    printf '%-22s %14s %9.1f %10s  %s\n' "$name" "$executions" "$elapsed" "$rate" "$status"
done
for target in "${targets[@]}"; do
    log=$BUILD_DIR/logs/$target.log
    if [ -f "$BUILD_DIR/logs/$target.result" ] && [ "$(cut -d' ' -f4 "$BUILD_DIR/logs/$target.result")" != 0 ]; then
        echo
        echo "== $target:"
        grep -E "ERROR|runtime error|property broken|Test unit written|SUMMARY" "$log" | head -20 || true
    fi
done
exit "$failed"
