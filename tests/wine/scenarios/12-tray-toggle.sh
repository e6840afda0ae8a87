#!/bin/bash
# A left click on the icon switches notification off: a mail delivered then is
# not announced; a second left click switches it on, and the mail is announced
# at the next poll.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
after_first_poll

step "left click: notification off"
click_tray "$MOUSE_LEFT_DOWN"
deliver --from "Max Mustermann" --subject "While you were away"
expect_no_dialog_within "$NOTICE_TITLE" "$ANNOUNCE_SECONDS"

step "left click: notification on, the mail is announced at the next poll"
click_tray "$MOUSE_LEFT_DOWN"
NOTICE=$(wait_dialog "$NOTICE_TITLE" $((POLL_SECONDS + 5)))
expect_text "$NOTICE" "$NOTICE_SUBJECT" "While you were away" "Subject"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
expect_running
scenario_pass
