#!/bin/bash
# The menu's third item, "Deactivate" while active, does what a left click
# does: a mail delivered then is not announced; a left click activates again
# and the mail is announced at the next poll.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
after_first_poll

step "Deactivate"
open_tray_menu
keys Down Down Down Return
deliver --from "Max Mustermann" --subject "Not now"
expect_no_dialog_within "$NOTICE_TITLE" "$ANNOUNCE_SECONDS"

step "a left click activates again"
click_tray "$MOUSE_LEFT_DOWN"
NOTICE=$(wait_dialog "$NOTICE_TITLE" $((POLL_SECONDS + 5)))
expect_text "$NOTICE" "$NOTICE_SUBJECT" "Not now" "Subject"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
expect_running
scenario_pass
