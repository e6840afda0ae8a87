#!/bin/bash
# wine_latency.sh: how long after the poll that finds it a mail is on screen
# under Wine: BENCH_DELIVERIES (default 5) small mails and as many with a
# 1 MB body. Writes KEY=VALUE lines (milliseconds) to BENCH_RESULT_FILE.
#
# Each mail is delivered at whatever moment of the 10 s cycle the previous
# one left, and the figure runs from the poll that finds it. That poll is
# seen from outside: a poll that finds the file written opens it by name to
# make sure it is still the same file (a quiet poll opens nothing), and
# bench/file_events.py (inotify) prints the wall-clock moment of every open;
# the first open after mailctl has ended is the notifier's. The moment on
# screen is printed by the test driver
# (wintest.exe moment-dialog, started before the delivery, looking every
# millisecond): the first moment at which Windows holds the notice as
# visible. Wine's wait for a window manager (there is none on the bare Xvfb
# display) comes after that moment and so is not in the figure, and so does
# the driver's own first look at a visible window, which it takes before.
. "$(dirname "$0")/../scripts/harness.sh"

DELIVERIES=${BENCH_DELIVERIES:-5}
RESULT_FILE=${BENCH_RESULT_FILE:?BENCH_RESULT_FILE names the result file}
PYTHON=${PYTHON:-/usr/bin/python3}
WATCHER_PID=""

# Prints the moment of the first open of the mail file after moment $1,
# waiting up to 30 s for it.
poll_after() {
    local deadline=$(($(now_ms) + 30000)) line ms name
    while [ "$(now_ms)" -lt "$deadline" ]; do
        while read -r ms name; do
            [ "$name" = "$MAIL_FILE_NAME" ] && [ "$ms" -gt "$1" ] && { echo "$ms"; return 0; }
        done <"$EVENTS"
        sleep 0.05
    done
    return 1
}

scenario_begin "bench-latency"
make_setup --preferences 262144
MAIL_FILE_NAME=$(basename "$(ls "$SETUP_DIR"/mail01/mail/*.nsf)")
EVENTS=$WORK_DIR/file-events
"$PYTHON" "$REPO_DIR/bench/file_events.py" "$SETUP_DIR/mail01/mail" >"$EVENTS" 2>>"$SCENARIO_DIR/watcher.log" &
WATCHER_PID=$!
trap 'kill "$WATCHER_PID" 2>/dev/null; scenario_cleanup' EXIT
head -c 1048576 /dev/zero | tr '\0' 'x' | fold -w 76 >"$WORK_DIR/body-1mb.txt"

step "a mail already in the inbox"
deliver --from "CN=Old Sender/O=Acme" --to "$USER_NAME" --subject "Old mail" --body "Read long ago."
start_notifier
wait_notifier_up
after_first_poll

: >"$RESULT_FILE"
for kind in small 1mb; do
    for i in $(seq "$DELIVERIES"); do
        step "$kind mail $i"
        moment=$WORK_DIR/shown-$kind-$i
        wine_driver moment-dialog "$NOTICE_TITLE" 30 >"$moment" &
        driver=$!
        if [ "$kind" = small ]; then
            deliver --from "CN=Probe Sender/OU=Dev/O=Acme" --to "$USER_NAME" --subject "Latency $kind $i" \
                --body "Delivered between two polls."
        else
            deliver --from "CN=Probe Sender/OU=Dev/O=Acme" --to "$USER_NAME" --subject "Latency $kind $i" \
                --body-file "$WORK_DIR/body-1mb.txt"
        fi
        delivered=$(now_ms)
        wait "$driver" || fail "no \"$NOTICE_TITLE\" within 30 s of $kind mail $i"
        shown=$(tr -d '[:space:]' <"$moment")
        poll=$(poll_after "$delivered") || fail "no poll seen after the delivery"
        took=$((shown - poll))
        log "$kind mail $i: polled $((poll - delivered)) ms after the delivery, on screen $took ms after that poll"
        [ "$took" -ge 0 ] || fail "the notice came before the poll that found it ($took ms)"
        echo "latency_${kind}_${i}_ms=$took" >>"$RESULT_FILE"
        notice=$(wine_driver wait-window '#32770' "$NOTICE_TITLE" 5 | tr -d '[:space:]')
        expect_text "$notice" "$NOTICE_SUBJECT" "Latency $kind $i" "Subject"
        press "$notice" "$NOTICE_CANCEL"
        wait_dialog_gone "$notice" 5
    done
done
echo "deliveries=$DELIVERIES" >>"$RESULT_FILE"
expect_running
scenario_pass
