#!/bin/bash
# Three mails delivered between two polls give one dialog, for the last of
# them, which says that two more came. A notice put away with Cancel leaves
# them waiting: the next notice counts them too. Looking at a mail (the
# Quick view) clears the count. A burst is counted whole, and one past what
# the notice can name says "999+".
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
step "deliver three mails"
deliver --from "First Sender" --subject "One"
deliver --from "Second Sender" --subject "Two"
announce --from "Third Sender" --subject "Three"
notice=$NOTICE
expect_text "$notice" "$NOTICE_FROM" "Third Sender" "Mail from"
expect_text "$notice" "$NOTICE_SUBJECT" "Three" "Subject"
expect_text "$notice" "$NOTICE_MORE" "and 2 more new mails" "the count"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5

step "no further dialog for the other two"
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))
expect_running

step "a notice put away unread leaves its mails waiting"
announce --from "Fourth Sender" --subject "Four"
expect_text "$NOTICE" "$NOTICE_MORE" "and 3 more new mails" "the count"
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
press "$view" "$VIEW_CANCEL"
wait_dialog_gone "$view" 5

step "the Quick view was a look: the next mail comes alone"
announce --from "Fifth Sender" --subject "Five"
expect_text "$NOTICE" "$NOTICE_MORE" "" "the count"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5

# A poll in the middle of a burst announces part of it; the next one adds
# the rest to the same count.
step "a burst of 30 is counted whole, with the one left waiting"
announce --count 30 --from "Burst Sender" --subject "Burst"
wait_text "$NOTICE_TITLE" "$NOTICE_MORE" "and 30 more new mails" $((POLL_SECONDS + 5)) "the count"
press "$NOTICE_TITLE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
press "$view" "$VIEW_CANCEL"
wait_dialog_gone "$view" 5

step "a burst past what the notice can name says so"
announce --count 1200 --from "Burst Sender" --subject "Big burst"
wait_text "$NOTICE_TITLE" "$NOTICE_MORE" "and 999+ more new mails" $((POLL_SECONDS + 5)) "the count"
expect_text "$NOTICE_TITLE" "$NOTICE_SUBJECT" "Big burst" "Subject"
press "$NOTICE_TITLE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE_TITLE" 5
expect_running
scenario_pass
