#!/bin/bash
# wine_rest.sh: one run of notifier.exe at rest beside floor.exe and
# floor-window.exe, under one Wine server and one Xvfb, for
# BENCH_REST_SECONDS (default 60) with notification on and no mail arriving.
# The three run at the same time, so that they see the same machine. Writes
# KEY=VALUE lines to BENCH_RESULT_FILE; bench.sh runs it three times.
#
# What is measured is each Windows process itself: under Wine it is the
# Linux process started by `wine X.exe` (its command line is the .exe's
# path). Its CPU time is the sum over its threads (/proc/PID/task/*): the
# scheduler's run time in ns (schedstat, first field) and utime+stime in
# clock ticks (stat, fields 14 and 15), both taken when the window opens and
# when it closes, after the programs have settled. Peak resident memory is
# VmHWM of /proc/PID/status at the end (it covers the start-up as well).
. "$(dirname "$0")/../tests/wine/lib.sh"

FLOOR_EXE=${FLOOR_EXE:-$BUILD_WIN64/bench/floor.exe}
FLOOR_WINDOW_EXE=${FLOOR_WINDOW_EXE:-$BUILD_WIN64/bench/floor-window.exe}
REST_SECONDS=${BENCH_REST_SECONDS:-60}
SETTLE_SECONDS=${BENCH_SETTLE_SECONDS:-5}
RESULT_FILE=${BENCH_RESULT_FILE:?BENCH_RESULT_FILE names the result file}
FLOOR_CLASS="Bench_FloorTray"
FLOOR_MAIN_CLASS="Bench_FloorMain"

# Fails unless process $1 is the Windows program $2 itself: its command line
# (the first argument) ends in the program's path.
expect_windows_process() {
    local first
    first=$(tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | head -n 1)
    case "$first" in
    *"$2") ;;
    *) fail "process $1 runs \"$first\", not $2" ;;
    esac
}

# Prints the CPU time of process $1 summed over its threads: the run time in
# ns and utime+stime in clock ticks.
cpu_sample() {
    local pid=$1 ns=0 ticks=0 task run rest
    for task in /proc/"$pid"/task/*; do
        read -r run _ <"$task/schedstat" || continue
        rest=$(<"$task/stat")
        rest=${rest##*) } # the fields after the command name, from field 3 on
        # shellcheck disable=SC2086
        set -- $rest
        ns=$((ns + run))
        ticks=$((ticks + ${12} + ${13}))
    done
    echo "$ns $ticks"
}

# Prints field $2 (VmHWM, VmRSS) of /proc/$1/status in kB.
memory_kb() {
    awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"
}

scenario_begin "bench-rest-${BENCH_RUN:-1}"
[ -f "$FLOOR_EXE" ] || fail "missing $FLOOR_EXE"
make_setup --preferences 262144
step "a few mails already in the inbox"
for i in 1 2 3; do
    deliver --from "CN=Old Sender $i/O=Acme" --to "$USER_NAME" --subject "Old mail $i" --body "Read long ago."
done

start_notifier
wait_notifier_up
expect_windows_process "$NOTIFIER_PID" "$NOTIFIER_EXE"

# Starts floor program $1 (the .exe) and waits for its window of class $2;
# prints its process ID.
start_floor() {
    (cd "$WORK_DIR" && exec wine "$1" >>"$SCENARIO_DIR/$(basename "$1" .exe).log" 2>&1) &
    local pid=$!
    wine_driver exists-class "$2" 40 >/dev/null || fail "no window of class $2 from $1"
    expect_windows_process "$pid" "$1"
    echo "$pid"
}

step "start floor.exe and floor-window.exe"
[ -f "$FLOOR_WINDOW_EXE" ] || fail "missing $FLOOR_WINDOW_EXE"
FLOOR_PID=$(start_floor "$FLOOR_EXE" "$FLOOR_CLASS")
[ -n "$FLOOR_PID" ] || fail "floor.exe did not come up"
wine_driver exists-class "$FLOOR_MAIN_CLASS" 0 >/dev/null 2>&1 && fail "floor.exe has a main window"
FLOOR_WINDOW_PID=$(start_floor "$FLOOR_WINDOW_EXE" "$FLOOR_MAIN_CLASS")
[ -n "$FLOOR_WINDOW_PID" ] || fail "floor-window.exe did not come up"
log "floor.exe is up (pid $FLOOR_PID), floor-window.exe (pid $FLOOR_WINDOW_PID)"

step "let all three settle for $SETTLE_SECONDS s"
sleep "$SETTLE_SECONDS"

step "measure $REST_SECONDS s at rest"
read -r notifier_ns0 notifier_ticks0 < <(cpu_sample "$NOTIFIER_PID")
read -r floor_ns0 floor_ticks0 < <(cpu_sample "$FLOOR_PID")
read -r window_ns0 window_ticks0 < <(cpu_sample "$FLOOR_WINDOW_PID")
sleep "$REST_SECONDS"
read -r notifier_ns1 notifier_ticks1 < <(cpu_sample "$NOTIFIER_PID")
read -r floor_ns1 floor_ticks1 < <(cpu_sample "$FLOOR_PID")
read -r window_ns1 window_ticks1 < <(cpu_sample "$FLOOR_WINDOW_PID")

expect_running
kill -0 "$FLOOR_PID" 2>/dev/null || fail "floor.exe ended during the measurement"
kill -0 "$FLOOR_WINDOW_PID" 2>/dev/null || fail "floor-window.exe ended during the measurement"
step "nothing was announced"
expect_no_dialogs

{
    echo "rest_seconds=$REST_SECONDS"
    echo "settle_seconds=$SETTLE_SECONDS"
    echo "notifier_cpu_ns=$((notifier_ns1 - notifier_ns0))"
    echo "notifier_cpu_ticks=$((notifier_ticks1 - notifier_ticks0))"
    echo "notifier_total_cpu_ns=$notifier_ns1"
    echo "notifier_hwm_kb=$(memory_kb "$NOTIFIER_PID" VmHWM)"
    echo "notifier_rss_kb=$(memory_kb "$NOTIFIER_PID" VmRSS)"
    echo "notifier_threads=$(ls /proc/"$NOTIFIER_PID"/task | wc -l)"
    echo "floor_cpu_ns=$((floor_ns1 - floor_ns0))"
    echo "floor_cpu_ticks=$((floor_ticks1 - floor_ticks0))"
    echo "floor_total_cpu_ns=$floor_ns1"
    echo "floor_hwm_kb=$(memory_kb "$FLOOR_PID" VmHWM)"
    echo "floor_rss_kb=$(memory_kb "$FLOOR_PID" VmRSS)"
    echo "floor_threads=$(ls /proc/"$FLOOR_PID"/task | wc -l)"
    echo "window_cpu_ns=$((window_ns1 - window_ns0))"
    echo "window_cpu_ticks=$((window_ticks1 - window_ticks0))"
    echo "window_total_cpu_ns=$window_ns1"
    echo "window_hwm_kb=$(memory_kb "$FLOOR_WINDOW_PID" VmHWM)"
    echo "window_rss_kb=$(memory_kb "$FLOOR_WINDOW_PID" VmRSS)"
    echo "window_threads=$(ls /proc/"$FLOOR_WINDOW_PID"/task | wc -l)"
    echo "notifier_bytes=$(stat -c %s "$NOTIFIER_EXE")"
    echo "clock_ticks_per_second=$(getconf CLK_TCK)"
} >"$RESULT_FILE"
log "results: $(tr '\n' ' ' <"$RESULT_FILE")"
scenario_pass
