#!/bin/bash
# wine_latency.sh: how long a mail delivered at a random moment takes to be
# on screen under Wine. BENCH_DELIVERIES (default 5) mails are delivered with
# the Linux mailctl, each after a random wait of 1 to 11 s since the previous
# notice was closed, so that the deliveries fall anywhere in the 10 s poll
# cycle. The test driver (wintest.exe) already waits for "You have a new
# mail" when the mail goes in; the latency runs from just before mailctl
# starts until the driver has found the dialog (it looks every 100 ms).
# Writes KEY=VALUE lines (milliseconds) to BENCH_RESULT_FILE.
. "$(dirname "$0")/../tests/wine/lib.sh"

DELIVERIES=${BENCH_DELIVERIES:-5}
RESULT_FILE=${BENCH_RESULT_FILE:?BENCH_RESULT_FILE names the result file}

scenario_begin "bench-latency"
make_setup --preferences 262144
step "a mail already in the inbox"
deliver --from "CN=Old Sender/O=Acme" --to "$USER_NAME" --subject "Old mail" --body "Read long ago."
start_notifier
wait_notifier_up
after_first_poll

: >"$RESULT_FILE"
worst=0
for i in $(seq "$DELIVERIES"); do
    step "delivery $i"
    found=$WORK_DIR/notice-$i
    wine_driver wait-window '#32770' "$NOTICE_TITLE" 40 >"$found" &
    driver=$!
    wait_ms=$((1000 + (RANDOM * 32768 + RANDOM) % 10000))
    log "waiting $wait_ms ms before the delivery"
    sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
    start=$(now_ms)
    deliver --from "CN=Probe Sender/OU=Dev/O=Acme" --to "$USER_NAME" --subject "Latency probe $i" \
        --body "Delivered at a random moment."
    wait "$driver" || fail "no \"$NOTICE_TITLE\" within 40 s of delivery $i"
    took=$(($(now_ms) - start))
    notice=$(tr -d '[:space:]' <"$found")
    log "delivery $i on screen after $took ms"
    expect_text "$notice" "$NOTICE_SUBJECT" "Latency probe $i" "Subject"
    echo "latency_${i}_ms=$took" >>"$RESULT_FILE"
    [ "$took" -gt "$worst" ] && worst=$took
    press "$notice" "$NOTICE_CANCEL"
    wait_dialog_gone "$notice" 5
done
echo "latency_worst_ms=$worst" >>"$RESULT_FILE"
echo "deliveries=$DELIVERIES" >>"$RESULT_FILE"
expect_running
scenario_pass
