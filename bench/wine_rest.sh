#!/bin/bash
# wine_rest.sh: one run of notifier.exe at rest beside floor-poll.exe, the
# least a program can do that looks at the mail file every 10 s from the
# notification area, for BENCH_REST_SECONDS (default 120) with notification
# on and no mail arriving. Each runs in a Wine prefix of its own, so that each
# has its own Wine server, and a third prefix runs floor-poll.exe without a
# file (a tray icon that never looks): the Wine server wakeups of that idle
# prefix are what every prefix has anyway, and the rest of a prefix's are
# the program's. All run at the same time, so that they see the same
# machine. Writes KEY=VALUE lines to BENCH_RESULT_FILE; bench.sh runs it
# three times.
#
# What is measured is each Windows process itself: under Wine it is the
# Linux process started by `wine X.exe` (its command line is the .exe's
# path). Over the window, after the programs have settled, summed over its
# threads (/proc/PID/task/*): the scheduler's run time in ns (schedstat, first
# field) and the wakeups, the voluntary and involuntary context switches
# (status); the same of each prefix's wineserver. The window opens once the
# notifier's first poll is over. Peak resident memory is
# VmHWM of /proc/PID/status at the end (it covers the start-up as well).
. "$(dirname "$0")/../scripts/harness.sh"

FLOOR_POLL_EXE=${FLOOR_POLL_EXE:-$BUILD_WIN64/bench/floor-poll.exe}
REST_SECONDS=${BENCH_REST_SECONDS:-120}
SETTLE_SECONDS=${BENCH_SETTLE_SECONDS:-5}
RESULT_FILE=${BENCH_RESULT_FILE:?BENCH_RESULT_FILE names the result file}
FLOOR_CLASS="Bench_FloorPoll"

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

# Prints the run time in ns and the context switches of process $1, summed
# over its threads.
cpu_sample() {
    local pid=$1 ns=0 switches=0 task run key value
    for task in /proc/"$pid"/task/*; do
        read -r run _ <"$task/schedstat" || continue
        ns=$((ns + run))
        while read -r key value; do
            case $key in
            voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + value)) ;;
            esac
        done <"$task/status"
    done
    echo "$ns $switches"
}

# Prints field $2 (VmHWM, VmRSS) of /proc/$1/status in kB.
memory_kb() {
    awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"
}

# Prints the pid of the wineserver of prefix $1.
wineserver_of() {
    local dir
    for dir in /proc/[0-9]*; do
        case $(cat "$dir/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
        tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qx "WINEPREFIX=$1" || continue
        echo "${dir#/proc/}"
        return 0
    done
    return 1
}

scenario_begin "bench-rest-${BENCH_RUN:-1}"
[ -f "$FLOOR_POLL_EXE" ] || fail "missing $FLOOR_POLL_EXE"
NOTIFIER_PREFIX=$WINEPREFIX
FLOOR_PREFIX=$WORK_DIR/prefix-floor
IDLE_PREFIX=$WORK_DIR/prefix-idle
# The other prefixes' servers go with the scenario, whatever its end.
stop_other_prefixes() {
    local prefix
    for prefix in "$FLOOR_PREFIX" "$IDLE_PREFIX"; do
        [ -d "$prefix" ] || continue
        WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
        rm -rf "$prefix"
    done
}
trap 'rc=$?; stop_other_prefixes; (exit $rc); scenario_cleanup' EXIT

make_setup --preferences 262144
step "a few mails already in the inbox"
for i in 1 2 3; do
    deliver --from "CN=Old Sender $i/O=Acme" --to "$USER_NAME" --subject "Old mail $i" --body "Read long ago."
done

start_notifier
wait_notifier_up
expect_windows_process "$NOTIFIER_PID" "$NOTIFIER_EXE"

# Starts floor-poll.exe in prefix $1 with the arguments that follow and
# waits for its window; prints its process ID.
start_floor() {
    local prefix=$1
    shift
    make_prefix "$prefix"
    WINEPREFIX=$prefix wineserver -p >>"$SCENARIO_DIR/wine.log" 2>&1 || fail "wineserver -p failed"
    (cd "$SETUP_DIR" && WINEPREFIX=$prefix exec wine "$FLOOR_POLL_EXE" "$@" \
        >>"$SCENARIO_DIR/floor-poll.log" 2>&1) &
    local pid=$!
    WINEPREFIX=$prefix wine_driver exists-class "$FLOOR_CLASS" 40 >/dev/null ||
        fail "no window of class $FLOOR_CLASS in $prefix"
    expect_windows_process "$pid" "$FLOOR_POLL_EXE"
    echo "$pid"
}

step "start floor-poll.exe on the mail file, and without one, each in a prefix of its own"
MAIL_FILE='mail01\mail\jroe.nsf'
[ -f "$SETUP_DIR/mail01/mail/jroe.nsf" ] || fail "the setup has no mail01/mail/jroe.nsf"
FLOOR_PID=$(start_floor "$FLOOR_PREFIX" "$MAIL_FILE")
IDLE_PID=$(start_floor "$IDLE_PREFIX")
[ -n "$FLOOR_PID" ] && [ -n "$IDLE_PID" ] || fail "floor-poll.exe did not come up"
NOTIFIER_SERVER=$(wineserver_of "$NOTIFIER_PREFIX") || fail "no wineserver of $NOTIFIER_PREFIX"
FLOOR_SERVER=$(wineserver_of "$FLOOR_PREFIX") || fail "no wineserver of $FLOOR_PREFIX"
IDLE_SERVER=$(wineserver_of "$IDLE_PREFIX") || fail "no wineserver of $IDLE_PREFIX"
log "floor-poll.exe is up (pid $FLOOR_PID), idle (pid $IDLE_PID); servers $NOTIFIER_SERVER $FLOOR_SERVER $IDLE_SERVER"

# The first poll of a notifier keeps the mark of the mails already there, a
# rewrite of notes.ini once after its start (some twenty requests to the
# Wine server): start-up, not rest, so the window opens after it.
step "the notifier's first poll has kept its mark in notes.ini"
for _ in $(seq $((4 * (POLL_SECONDS + 10)))); do
    grep -q '^MailNotifierLastMail=' "$SETUP_DIR/notes.ini" && break
    sleep 0.25
done
grep -q '^MailNotifierLastMail=' "$SETUP_DIR/notes.ini" || fail "no mark in notes.ini after the first poll"

step "let everything settle for $SETTLE_SECONDS s"
sleep "$SETTLE_SECONDS"

step "measure $REST_SECONDS s at rest"
names="notifier floor idle notifier_server floor_server idle_server"
pids="$NOTIFIER_PID $FLOOR_PID $IDLE_PID $NOTIFIER_SERVER $FLOOR_SERVER $IDLE_SERVER"
declare -A ns0 sw0 ns1 sw1
set -- $pids
for name in $names; do
    read -r "ns0[$name]" "sw0[$name]" < <(cpu_sample "$1")
    shift
done
sleep "$REST_SECONDS"
set -- $pids
for name in $names; do
    read -r "ns1[$name]" "sw1[$name]" < <(cpu_sample "$1")
    shift
done

expect_running
for pid in $FLOOR_PID $IDLE_PID; do
    kill -0 "$pid" 2>/dev/null || fail "floor-poll.exe ($pid) ended during the measurement"
done
step "nothing was announced"
expect_no_dialogs

{
    echo "rest_seconds=$REST_SECONDS"
    echo "settle_seconds=$SETTLE_SECONDS"
    for name in $names; do
        echo "${name}_cpu_ns=$((ns1[$name] - ns0[$name]))"
        echo "${name}_switches=$((sw1[$name] - sw0[$name]))"
    done
    for name in notifier floor idle; do
        pid_var=${name^^}_PID
        echo "${name}_hwm_kb=$(memory_kb "${!pid_var}" VmHWM)"
        echo "${name}_rss_kb=$(memory_kb "${!pid_var}" VmRSS)"
        echo "${name}_threads=$(ls /proc/"${!pid_var}"/task | wc -l)"
    done
    echo "notifier_bytes=$(stat -c %s "$NOTIFIER_EXE")"
} >"$RESULT_FILE"
log "results: $(tr '\n' ' ' <"$RESULT_FILE")"
scenario_pass
