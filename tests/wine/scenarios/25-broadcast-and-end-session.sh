#!/bin/bash
# Between polls the notifier answers what is sent to every window at once: a
# settings broadcast sent with SendMessageTimeout returns within a second, to
# its main window alone and to all windows. The end of the session, asked and
# then told (WM_QUERYENDSESSION, WM_ENDSESSION), ends the process with the
# databases closed: no write-ahead log is left behind for the next start.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

WM_SETTINGCHANGE=0x1A
start_on_new_setup
deliver --from "Max Mustermann" --subject "Before the logoff"

step "a message sent to the main window is answered at once"
# Five times, spread over the ticks, so that one lands in the middle of a wait.
for i in 1 2 3 4 5; do
    out=$(wine_driver send-timeout "$MAIN_CLASS" $WM_SETTINGCHANGE 0 0 1000) ||
        fail "the main window did not answer within 1 s: $out"
    log "main window: $out"
    sleep 0.3
done

step "a broadcast to every window returns within a second"
out=$(wine_driver send-timeout broadcast $WM_SETTINGCHANGE 0 0 1000) ||
    fail "the broadcast did not return within 1 s: $out"
log "broadcast: $out"

step "the session ends"
out=$(wine_driver end-session "$MAIN_CLASS") || fail "end-session failed: $out"
log "$out"
case $out in *"may end: 1"*) ;; *) fail "the notifier did not agree to end the session: $out" ;; esac
expect_exit 10 1

step "the databases were closed: nothing to recover"
left=$(find "$SETUP_DIR" -name '*-wal' -o -name '*-journal' | sed "s|$SETUP_DIR/||")
[ -z "$left" ] || fail "left behind: $left"
list_json inbox | json_check '
if len(data) != 1:
    fail("the inbox holds %d mails" % len(data))
'
scenario_pass
