#!/bin/bash
# run.sh: runs the Wine scenarios (tests/wine/scenarios/*.sh) side by side and
# prints one line per scenario and then "N passed, N failed".
#
# Each scenario has its own Xvfb display, its own copy of a Wine prefix and its
# own mail setup, so they share no state. The prefix is made once here with
# wineboot and copied by each scenario. At most WINE_TEST_JOBS scenarios run at
# a time (default: the number of cores).
#
# Usage: tests/wine/run.sh [SCENARIO...]   (names, or the start of one such as "07"; default all)
# Logs, screenshots of failures and kept setups: build/wine-tests/.
set -u
WINE_TESTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(cd "$WINE_TESTS_DIR/../.." && pwd)
export WINE_TEST_OUT=${WINE_TEST_OUT:-$REPO_DIR/build/wine-tests}
JOBS=${WINE_TEST_JOBS:-$(nproc)}
[ "$JOBS" -ge 1 ] 2>/dev/null || JOBS=1
# wine_make_prefix
. "$REPO_DIR/scripts/prepare.sh"

# Lists the scenario files to run: those named on the command line, else all.
scenario_files() {
    if [ $# -eq 0 ]; then
        ls "$WINE_TESTS_DIR"/scenarios/*.sh
        return
    fi
    local name matches
    for name in "$@"; do
        name=$(basename "$name" .sh)
        matches=$(ls "$WINE_TESTS_DIR/scenarios/$name"*.sh 2>/dev/null) || true
        if [ -f "$WINE_TESTS_DIR/scenarios/$name.sh" ]; then
            echo "$WINE_TESTS_DIR/scenarios/$name.sh"
        elif [ -n "$matches" ] && [ "$(echo "$matches" | wc -l)" = 1 ]; then
            echo "$matches"
        else
            echo "no scenario $name (or more than one begins so)" >&2
            return 1
        fi
    done
}

files=$(scenario_files "$@") || exit 2
[ -n "$files" ] || { echo "no scenarios"; exit 2; }
wine_make_prefix "$WINE_TEST_OUT/template-prefix" "$WINE_TEST_OUT/template-prefix.log" || exit 1
export WINE_TEMPLATE_PREFIX=$WINE_TEST_OUT/template-prefix

declare -A names=() starts=()
passed=0
failed=0
failures=()

# Waits for one running scenario to end and reports it.
reap_one() {
    local pid rc=0
    wait -n -p pid || rc=$?
    local name=${names[$pid]}
    local took=$(( $(date +%s) - ${starts[$pid]} ))
    unset "names[$pid]"
    if [ "$rc" = 0 ]; then
        passed=$((passed + 1))
        echo "PASS $name (${took} s)"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "FAIL $name (${took} s): $(grep -m1 'FAIL in step' "$WINE_TEST_OUT/$name.log" | sed 's/^\[[^]]*\] //')"
        echo "     log: $WINE_TEST_OUT/$name.log"
    fi
}

echo "running $(echo "$files" | wc -l) Wine scenarios, $JOBS at a time"
for file in $files; do
    while [ "${#names[@]}" -ge "$JOBS" ]; do reap_one; done
    name=$(basename "$file" .sh)
    mkdir -p "$WINE_TEST_OUT"
    # A scenario that hangs is ended (its trap still cleans up) after 5 minutes.
    timeout --signal=TERM 300 bash "$file" >"$WINE_TEST_OUT/$name.log" 2>&1 &
    names[$!]=$name
    starts[$!]=$(date +%s)
done
while [ "${#names[@]}" -gt 0 ]; do reap_one; done

if [ "$failed" -gt 0 ]; then
    echo "failed: ${failures[*]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
