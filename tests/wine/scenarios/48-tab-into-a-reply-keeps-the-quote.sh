#!/bin/bash
# Tabbing into the text of a reply keeps its quote: back from Subject with
# Tab, a key typed goes in above the quote instead of replacing the whole
# text, which the dialog manager would have selected.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
announce --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME" --subject "Lunch" \
    --body "Lunch at noon?"
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
press "$view" "$VIEW_REPLY"
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
sleep 1

step "a click into the text, Shift+Tab to Subject, Tab back into the text, a key"
click_into "$compose" 50 70
keys shift+Tab
keys Tab
sleep 0.5
xdotool type --delay 80 "Yes"
sleep 0.5
text=$(wine_driver text "$compose" "$COMPOSE_BODY") || fail "cannot read the text"
log "the text: ${text//$'\n'/|}"
case $text in *"> Lunch at noon?"*) ;; *) fail "the quote is gone: \"$text\"" ;; esac
case $text in *Yes*) ;; *) fail "the key did not go into the text: \"$text\"" ;; esac
press "$compose" "$COMPOSE_CANCEL"
answer_box "Warning" "Discard this mail?" "$BOX_YES" 10
expect_running
scenario_pass
