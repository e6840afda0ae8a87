#!/bin/bash
# Nothing typed is lost: Send with no recipient says so and keeps the dialog;
# a send that fails (mail.box held by another program) shows the error over
# the dialog, which keeps its text, and Send once more goes out; Escape and
# Cancel on a written form ask first, and No goes back to the form.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

BODY='A long draft\nthat must not be lost.'
BODY_LINES=$(printf '%b' "$BODY")
start_on_new_setup

step "compose from the tray and write a body"
open_tray_menu
keys Down Return
compose=$(wait_dialog "$COMPOSE_TITLE" 5)
set_text "$compose" "$COMPOSE_BODY" "$BODY"

step "Send without a recipient"
press "$compose" "$COMPOSE_SEND"
answer_box "Error" "The mail has no recipient." "$BOX_OK" 5
expect_text "$compose" "$COMPOSE_BODY" "$BODY_LINES" "Body after the box"

step "Send while another program holds mail.box"
set_text "$compose" "$COMPOSE_TO" "Max Mustermann"
lock_ready=$WORK_DIR/lock-ready
python3 -c '
import sqlite3, sys, time, os
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").close()
while os.path.exists(sys.argv[2]):
    time.sleep(0.1)
db.execute("ROLLBACK")
' "$SETUP_DIR/mail01/mail.box" "$lock_ready" &
locker=$!
for _ in $(seq 50); do [ -f "$lock_ready" ] && break; sleep 0.1; done
[ -f "$lock_ready" ] || fail "could not lock mail.box"
press "$compose" "$COMPOSE_SEND"
answer_box "Error" "The mail was not sent: " "$BOX_OK" 15
expect_text "$compose" "$COMPOSE_BODY" "$BODY_LINES" "Body after the failure"
expect_text "$compose" "$COMPOSE_TO" "Max Mustermann" "To after the failure"
list_json outbox | json_check 'if data: fail("mail.box holds %d messages" % len(data))'

step "the lock is gone: Send again goes out"
rm -f "$lock_ready"
wait "$locker" || fail "the locking program failed"
press "$compose" "$COMPOSE_SEND"
wait_dialog_gone "$compose" 10
wait_outbox 1 10

step "Escape on a written form asks, and No goes back to it"
open_tray_menu
keys Down Return
compose=$(wait_dialog "$COMPOSE_TITLE" 5)
set_text "$compose" "$COMPOSE_BODY" "Second thoughts"
# A click into the body gives the dialog the keyboard, as the user's typing would.
click_into "$compose" 50 60
keys Escape
answer_box "Warning" "Discard this mail?" "$BOX_NO" 5
expect_text "$compose" "$COMPOSE_BODY" "Second thoughts" "Body after No"

step "Cancel, then Yes, discards it"
press "$compose" "$COMPOSE_CANCEL"
answer_box "Warning" "Discard this mail?" "$BOX_YES" 5
wait_dialog_gone "$compose" 10
list_json outbox | json_check 'if len(data) != 1: fail("mail.box holds %d messages" % len(data))'
expect_no_dialogs
expect_running
scenario_pass
