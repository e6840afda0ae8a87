#!/bin/bash
# Three mails delivered between two polls give one dialog, for the last of them.
. "$(dirname "$0")/../lib.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
start_notifier
wait_notifier_up
after_first_poll
step "deliver three mails"
deliver --from "First Sender" --subject "One"
deliver --from "Second Sender" --subject "Two"
announce --from "Third Sender" --subject "Three"
notice=$NOTICE
expect_text "$notice" "$NOTICE_FROM" "Third Sender" "Mail from"
expect_text "$notice" "$NOTICE_SUBJECT" "Three" "Subject"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5

step "no further dialog for the other two"
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))
expect_running
scenario_pass
