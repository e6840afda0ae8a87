#!/bin/bash
# A second notifier started on the same setup adds no icon and announces
# nothing: it says that the notifier is already running and ends with status
# 1, while the first goes on; so does one started on the same notes.ini by
# another path (a link to its folder); a mail is then announced once.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
first_pid=$NOTIFIER_PID

step "start a second notifier on the same setup"
(cd "$SETUP_DIR" && exec wine "$NOTIFIER_EXE" >>"$SCENARIO_DIR/second-notifier.log" 2>&1) &
second_pid=$!
box=$(wait_dialog "Notes mail notifier" 20)
text=$(control_text "$box" "$BOX_TEXT")
case $text in
*"already running"*) log "the second notifier says: $text" ;;
*) fail "the second notifier's box says \"$text\"" ;;
esac
count=$(wine_driver count-class "$TRAY_CLASS" | tr -d '[:space:]')
[ "$count" = 1 ] || fail "$count tray windows, expected 1"
press "$box" "$BOX_OK"
second_status=0
wait "$second_pid" || second_status=$?
[ "$second_status" = 1 ] || fail "the second notifier exited with status $second_status, expected 1"
log "the second notifier exited with status 1"
count=$(wine_driver count-class "$MAIN_CLASS" | tr -d '[:space:]')
[ "$count" = 1 ] || fail "$count main windows, expected 1"

step "a third on the same notes.ini by another path: a link to its folder"
ln -s "$SETUP_DIR" "$WORK_DIR/linked-setup" || fail "cannot link the setup's folder"
(cd "$WORK_DIR" && NOTES_INI="Z:$(printf '%s' "$WORK_DIR/linked-setup/notes.ini" | tr '/' '\\')" \
    exec wine "$NOTIFIER_EXE" >>"$SCENARIO_DIR/third-notifier.log" 2>&1) &
third_pid=$!
box=$(wait_dialog "Notes mail notifier" 20)
text=$(control_text "$box" "$BOX_TEXT")
case $text in
*"already running"*) log "the notifier on the linked path says: $text" ;;
*) fail "the notifier on the linked path says \"$text\"" ;;
esac
press "$box" "$BOX_OK"
third_status=0
wait "$third_pid" || third_status=$?
[ "$third_status" = 1 ] || fail "the notifier on the linked path exited with status $third_status"
count=$(wine_driver count-class "$TRAY_CLASS" | tr -d '[:space:]')
[ "$count" = 1 ] || fail "$count tray windows, expected 1"

NOTIFIER_PID=$first_pid
after_first_poll
announce --from "Max Mustermann" --to "$USER_NAME" --subject "Only once"
step "the mail is announced once"
if other=$(wine_driver wait-window '#32770' "$NOTICE_TITLE" 6 --not "$NOTICE"); then
    fail "a second notice ($other) announced the same mail"
fi
log "no second notice within 6 s"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
expect_running
scenario_pass
