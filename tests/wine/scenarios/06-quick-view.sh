#!/bin/bash
# Quick view shows the whole mail: To and Cc joined by ", " and shortened to
# common names, From, Subject and the body; it replaces the notice.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
body=$'Hello Jane,\nlunch at noon on Friday?\n\nMax'
announce --from "CN=Max Mustermann/OU=Dev/O=Acme" \
    --to "CN=Jane Roe/OU=Sales/O=Acme,Erika Musterfrau/Dev/Acme" --cc "John Smith/Acme" \
    --subject "Lunch on Friday" --body "$body"
notice=$NOTICE

step "open the Quick view"
press "$notice" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
wait_dialog_gone "$notice" 5

step "the Quick view's fields"
expect_text "$view" "$VIEW_TO" "Jane Roe, Erika Musterfrau" "To"
expect_text "$view" "$VIEW_CC" "John Smith" "Cc"
expect_text "$view" "$VIEW_FROM" "Max Mustermann" "From"
expect_text "$view" "$VIEW_SUBJECT" "Lunch on Friday" "Subject"
expect_text "$view" "$VIEW_BODY" "$body" "Body"
screenshot_window "$QUICK_VIEW_TITLE" "$SCENARIO_DIR/quick-view.png"

step "Cancel closes the Quick view"
press "$view" "$VIEW_CANCEL"
wait_dialog_gone "$view" 5
expect_no_dialogs
expect_running
scenario_pass
