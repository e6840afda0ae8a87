#!/bin/bash
# "Delete mail" asks first: No keeps the mail and the dialog, Yes removes the
# mail from the inbox and closes the dialog. The Quick view's delete likewise.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
announce --from "Max Mustermann" --subject "Delete me"
notice=$NOTICE
first_id=$DELIVERED_ID

step "Delete mail, then No"
press "$notice" "$NOTICE_DELETE"
box=$(wait_dialog Warning 10)
expect_text "$box" "$BOX_TEXT" "Do you want to delete this mail?" "the question"
press "$box" "$BOX_NO"
wait_dialog_gone "$box" 5
sleep 1
wine_driver wait-window '#32770' "$NOTICE_TITLE" 0 >/dev/null || fail "the notice closed after No"
expect_in_inbox "$first_id" yes

step "Delete mail, then Yes"
press "$notice" "$NOTICE_DELETE"
box=$(wait_dialog Warning 10)
press "$box" "$BOX_YES"
wait_dialog_gone "$notice" 5
expect_no_dialogs
expect_in_inbox "$first_id" no

step "a second mail, deleted from the Quick view"
announce --from "Max Mustermann" --subject "Delete me too"
notice=$NOTICE
second_id=$DELIVERED_ID
press "$notice" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
press "$view" "$VIEW_DELETE"
box=$(wait_dialog Warning 10)
press "$box" "$BOX_NO"
wait_dialog_gone "$box" 5
sleep 1
wine_driver wait-window '#32770' "$QUICK_VIEW_TITLE" 0 >/dev/null || fail "the Quick view closed after No"
expect_in_inbox "$second_id" yes
press "$view" "$VIEW_DELETE"
box=$(wait_dialog Warning 10)
press "$box" "$BOX_YES"
wait_dialog_gone "$view" 5
expect_no_dialogs
expect_in_inbox "$second_id" no
expect_running
scenario_pass
