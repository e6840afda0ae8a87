#!/bin/bash
# wine_poll.sh: the quiet and the announcing poll under Wine, each beside the
# least the system does for the same answer (bench/poll_wine.cpp), on a setup
# whose newest mail has 50 SendTo and 20 CopyTo names and a body of 32 KB.
# Writes KEY=VALUE lines to BENCH_RESULT_FILE.
. "$(dirname "$0")/../scripts/harness.sh"

POLL_WINE_EXE=${POLL_WINE_EXE:-$BUILD_WIN64/bench/poll-wine.exe}
RESULT_FILE=${BENCH_RESULT_FILE:?BENCH_RESULT_FILE names the result file}

scenario_begin "bench-poll"
[ -f "$POLL_WINE_EXE" ] || fail "missing $POLL_WINE_EXE"
make_setup --preferences 262144
step "mails in the inbox, the newest one large"
mailctl deliver "$SETUP_DIR" --from "CN=Old Sender/O=Acme" --to "$USER_NAME" --subject "Old mail" \
    --body "Read long ago." --count 100 >/dev/null || fail "cannot deliver the old mails"
to=$(for i in $(seq 50); do printf 'CN=Recipient Smith %d/OU=Sales/O=Acme,' "$i"; done)
cc=$(for i in $(seq 20); do printf 'CN=Copy Reader %d/OU=Marketing/O=Acme,' "$i"; done)
for i in $(seq 520); do
    printf 'Line %d of the report: figures, remarks and Gr\xc3\xbc\xc3\x9fe from the team.\n' "$i"
done >"$WORK_DIR/body.txt"
truncate -s 32768 "$WORK_DIR/body.txt"
deliver --from "CN=J\xc3\xb6rg M\xc3\xbcller/OU=Development/O=Acme" --to "${to%,}" --cc "${cc%,}" \
    --subject "Quartalszahlen" --body-file "$WORK_DIR/body.txt"

step "time the polls"
(cd "$SETUP_DIR" && wine "$POLL_WINE_EXE" 'mail01\mail\jroe.nsf' >"$RESULT_FILE" \
    2>>"$SCENARIO_DIR/poll-wine.log") || fail "poll-wine.exe failed: $(cat "$SCENARIO_DIR/poll-wine.log")"
log "results: $(tr '\n' ' ' <"$RESULT_FILE")"
scenario_pass
