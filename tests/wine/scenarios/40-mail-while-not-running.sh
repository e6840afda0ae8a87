#!/bin/bash
# Mail that comes while the notifier is not running is announced at its
# next start, with the count; the very first start on a mail file only
# records (nothing old is announced), and a mail file replaced by another
# while the notifier was away starts anew.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

step "the first start on a mail file announces nothing old"
make_setup
deliver --from "Old Sender" --subject "Before the first start"
start_notifier
wait_notifier_up
after_first_poll
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))
grep -q '^MailNotifierLastMail=[0-9a-f]\{16\}:[0-9a-f]*' "$SETUP_DIR/notes.ini" ||
    fail "notes.ini keeps no mark"
open_tray_menu_and_wait
keys q
expect_quit 2.5

step "two mails while it is not running: the next start announces the newer, and counts both"
deliver --from "First Sender" --subject "While away"
deliver --from "Second Sender" --subject "Also while away"
start_notifier
wait_notifier_up
NOTICE=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$NOTICE" "$NOTICE_SUBJECT" "Also while away" "Subject"
expect_text "$NOTICE" "$NOTICE_MORE" "and 1 more new mail" "the count"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
open_tray_menu_and_wait
keys q
expect_quit 2.5

step "a mail file replaced while away starts anew: none of its mails is announced"
mail_file=$(grep -i '^MailFile=' "$SETUP_DIR/notes.ini" | cut -d= -f2 | tr -d '\r')
other=$SCENARIO_DIR/other-setup
rm -rf "$other"
mailctl init "$other" --user "$USER_NAME" >/dev/null
other_file=$(find "$other" -iname "$(basename "$mail_file")" | head -1)
[ -n "$other_file" ] || fail "no mail file in the second setup"
target=$(find "$SETUP_DIR" -iname "$(basename "$mail_file")" | head -1)
# More mails than the first file has, so that the other file's newest note
# ID is above the kept mark: only the file's identity tells them apart.
for n in 1 2 3 4 5 6; do
    mailctl deliver "$other" --from "Stranger" --subject "In the other file $n" >/dev/null
done
cp "$other_file" "$target.new" && mv "$target.new" "$target" || fail "cannot replace the mail file"
start_notifier
wait_notifier_up
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))
announce --from "Max Mustermann" --subject "After the replacement"
expect_text "$NOTICE" "$NOTICE_MORE" "" "the count"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
scenario_pass
