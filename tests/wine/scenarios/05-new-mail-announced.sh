#!/bin/bash
# The first poll only records what the inbox holds; a mail delivered afterwards
# is announced within one poll cycle in "You have a new mail", with its
# sender's common name and its subject; it is not announced a second time.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
step "a mail that is in the inbox before the start"
deliver --from "Old Sender" --subject "Already here"
start_notifier
wait_notifier_up
after_first_poll
step "the first poll announced nothing"
expect_no_dialogs

step "deliver a new mail"
announce --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME" --subject "Grüße aus München" \
    --body "See you at noon."
notice=$NOTICE
expect_text "$notice" "$NOTICE_FROM" "Max Mustermann" "Mail from"
expect_text "$notice" "$NOTICE_SUBJECT" "Grüße aus München" "Subject"
screenshot_window "$NOTICE_TITLE" "$SCENARIO_DIR/new-mail.png"

step "Cancel closes the notice"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5
expect_no_dialogs

step "the same mail is not announced again"
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))
expect_running
scenario_pass
