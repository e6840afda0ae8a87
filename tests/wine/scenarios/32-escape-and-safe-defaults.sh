#!/bin/bash
# Real keys on the dialogs: Escape closes the Quick view as it closes every
# other dialog, and Enter on a question that would lose something (the
# delete question, "Discard this mail?") answers No, its default.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
announce --from "Max Mustermann" --subject "Keys first"
notice=$NOTICE
first_id=$DELIVERED_ID

step "Quick view, then Escape closes it"
press "$notice" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
click_into "$view" 50 8
keys Escape
wait_dialog_gone "$view" 10
expect_no_dialogs
expect_in_inbox "$first_id" yes

step "Delete, then Enter: No, and the mail stays"
announce --from "Max Mustermann" --subject "Keys second"
notice=$NOTICE
second_id=$DELIVERED_ID
press "$notice" "$NOTICE_DELETE"
box=$(wait_dialog Warning 10)
expect_text "$box" "$BOX_TEXT" "Do you want to delete this mail?" "the question"
screenshot "$SCENARIO_DIR/delete-question.png"
click_into "$box" 8 45
keys Return
wait_dialog_gone "$box" 10
wine_driver wait-window '#32770' "$NOTICE_TITLE" 0 >/dev/null || fail "the notice closed after Enter"
expect_in_inbox "$second_id" yes
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 10

step "a written form, Escape, then Enter: No, and the form keeps its text"
open_tray_menu
keys Down Return
compose=$(wait_dialog "$COMPOSE_TITLE" 5)
set_text "$compose" "$COMPOSE_BODY" "Half a thought"
click_into "$compose" 50 60
keys Escape
box=$(wait_dialog Warning 10)
expect_text "$box" "$BOX_TEXT" "Discard this mail? What you have written will be lost." "the question"
screenshot "$SCENARIO_DIR/discard-question.png"
click_into "$box" 8 45
keys Return
wait_dialog_gone "$box" 10
expect_text "$compose" "$COMPOSE_BODY" "Half a thought" "Body after Enter"
press "$compose" "$COMPOSE_CANCEL"
answer_box "Warning" "Discard this mail?" "$BOX_YES" 5
wait_dialog_gone "$compose" 10
expect_no_dialogs
expect_running
scenario_pass
