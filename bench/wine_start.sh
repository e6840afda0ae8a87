#!/bin/bash
# wine_start.sh: how long notifier.exe and floor.exe take from `wine X.exe`
# to their tray icon, BENCH_START_ROUNDS (default 11) times each, taking
# turns (which of the two starts first changes every round). Writes
# KEY=VALUE lines (milliseconds) to BENCH_RESULT_FILE.
#
# The moment of the icon is taken by the test driver, started a few seconds
# before the program so that its own start is not in the figure: it looks
# every millisecond for the program's tray window and for one icon more in
# Wine's notification area (on the bare screen, Wine shows one of its own
# and each icon is a window there), and prints that moment on the wall
# clock that `now_ms` reads too. So the figure ends when the shell has the
# icon, however the program gets there. The notifier starts on a setup with
# mails in the inbox, so its start includes opening the mail file.
. "$(dirname "$0")/../scripts/harness.sh"

FLOOR_EXE=${FLOOR_EXE:-$BUILD_WIN64/bench/floor.exe}
ROUNDS=${BENCH_START_ROUNDS:-11}
RESULT_FILE=${BENCH_RESULT_FILE:?BENCH_RESULT_FILE names the result file}

# Starts program $1 (notifier or floor) and prints the ms from its launch to
# its icon; ends it again and waits until its tray window is gone.
time_start() {
    local who=$1 exe class moment pid took
    if [ "$who" = notifier ]; then exe=$NOTIFIER_EXE class=$TRAY_CLASS; else exe=$FLOOR_EXE class=Bench_FloorTray; fi
    moment=$WORK_DIR/moment-$who
    wine_driver moment-icon "$class" 60 >"$moment" &
    local driver=$!
    sleep 3
    local start
    start=$(now_ms)
    (cd "$SETUP_DIR" && exec wine "$exe" >>"$SCENARIO_DIR/$who.log" 2>&1) &
    pid=$!
    wait "$driver" || fail "no tray window of $who within 60 s"
    took=$(($(tr -d '[:space:]' <"$moment") - start))
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    wine_driver wait-no-window "$class" 20 >/dev/null || fail "the tray window of $who stays"
    wine_driver wait-no-icons 20 >/dev/null || fail "the icon of $who stays in the notification area"
    echo "$took"
}

scenario_begin "bench-start"
[ -f "$FLOOR_EXE" ] || fail "missing $FLOOR_EXE"
make_setup --preferences 262144
for i in 1 2 3; do
    deliver --from "CN=Old Sender $i/O=Acme" --to "$USER_NAME" --subject "Old mail $i" --body "Read long ago."
done
step "a first start of each, not counted (Wine loads its libraries once)"
time_start notifier >/dev/null
time_start floor >/dev/null

: >"$RESULT_FILE"
for round in $(seq "$ROUNDS"); do
    step "round $round"
    if [ $((round % 2)) = 1 ]; then order="notifier floor"; else order="floor notifier"; fi
    for who in $order; do
        took=$(time_start "$who")
        [ -n "$took" ] || fail "no figure for $who in round $round"
        log "$who: icon after $took ms"
        echo "start_${who}_${round}_ms=$took" >>"$RESULT_FILE"
    done
done
echo "start_rounds=$ROUNDS" >>"$RESULT_FILE"
scenario_pass
