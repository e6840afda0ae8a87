#!/bin/bash
# The whole road with one notifier, without a break: the first poll only
# records; a new mail is announced; Quick view, Reply, Send; the router
# (mailctl route) brings the reply back and it is announced; Delete with Yes
# removes it; a left click stops notification (a delivery is not announced), a
# second click starts it again (the mail is announced); Compose from the tray
# menu and Cancel; Quit from the menu ends the process with status 1.
# Every step is logged with its time; a failure names its step.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
step "a mail that is in the inbox before the start"
deliver --from "Old Sender/Acme" --to "$USER_NAME" --subject "Already here"
start_notifier
wait_notifier_up
wait_tray

after_first_poll
step "the first poll recorded the inbox and announced nothing"
expect_no_dialogs

announce --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME" --cc "Erika Musterfrau/Acme" \
    --subject "Budget 2027" --body $'Hello Jane,\nthe budget needs your signature.'
notice=$NOTICE
expect_text "$notice" "$NOTICE_FROM" "Max Mustermann" "Mail from"
expect_text "$notice" "$NOTICE_SUBJECT" "Budget 2027" "Subject"

step "Quick view"
press "$notice" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
wait_dialog_gone "$notice" 5
expect_text "$view" "$VIEW_FROM" "Max Mustermann" "From"
expect_text "$view" "$VIEW_CC" "Erika Musterfrau" "Cc"
expect_text "$view" "$VIEW_BODY" $'Hello Jane,\nthe budget needs your signature.' "Body"

step "Reply"
press "$view" "$VIEW_REPLY"
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
wait_dialog_gone "$view" 5
expect_text "$compose" "$COMPOSE_TO" "Max Mustermann" "To"
expect_text "$compose" "$COMPOSE_FROM" "$USER_NAME" "From"
expect_text "$compose" "$COMPOSE_SUBJECT" "Re: Budget 2027" "Subject"

step "Send, with the user in Cc so that the router brings the reply back"
set_text "$compose" "$COMPOSE_CC" "$USER_NAME"
set_text "$compose" "$COMPOSE_BODY" 'Signed and sent back.'
press "$compose" "$COMPOSE_SEND"
wait_dialog_gone "$compose" 10
wait_outbox 1 10
expect_no_dialogs

step "mailctl route"
mailctl route "$SETUP_DIR" >/dev/null
list_json outbox | json_check 'if data: fail("mail.box still holds %d messages" % len(data))'

step "the reply is announced"
NOTICE=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
notice=$NOTICE
expect_text "$notice" "$NOTICE_FROM" "$USER_NAME" "Mail from"
expect_text "$notice" "$NOTICE_SUBJECT" "Re: Budget 2027" "Subject"
reply_id=$(list_json inbox | python3 -c '
import json, sys
print(max(m["noteId"] for m in json.load(sys.stdin)))') || fail "cannot read the inbox"
log "the reply is note $reply_id"

step "Delete with Yes"
press "$notice" "$NOTICE_DELETE"
box=$(wait_dialog Warning 10)
expect_text "$box" "$BOX_TEXT" "Do you want to delete this mail?" "the question"
press "$box" "$BOX_YES"
wait_dialog_gone "$notice" 5
expect_no_dialogs
expect_in_inbox "$reply_id" no

step "a left click stops notification: a delivery is not announced"
click_tray "$MOUSE_LEFT_DOWN"
deliver --from "Erika Musterfrau/Acme" --to "$USER_NAME" --subject "While you were away"
away_id=$DELIVERED_ID
expect_no_dialog_within "$NOTICE_TITLE" "$ANNOUNCE_SECONDS"

step "a second click starts it again: the mail is announced"
click_tray "$MOUSE_LEFT_DOWN"
NOTICE=$(wait_dialog "$NOTICE_TITLE" $((POLL_SECONDS + 5)))
expect_text "$NOTICE" "$NOTICE_SUBJECT" "While you were away" "Subject"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
expect_in_inbox "$away_id" yes

step "Compose from the tray menu"
open_tray_menu
keys Down Return
compose=$(wait_dialog "$COMPOSE_TITLE" 3)
expect_text "$compose" "$COMPOSE_FROM" "$USER_NAME" "From"
expect_text "$compose" "$COMPOSE_TO" "" "To"

step "Cancel sends nothing"
press "$compose" "$COMPOSE_CANCEL"
wait_dialog_gone "$compose" 5
list_json outbox | json_check 'if data: fail("Cancel sent %d messages" % len(data))'
expect_no_dialogs
expect_running

step "Quit from the tray menu: exit status 1"
open_tray_menu
keys Down Down Down Down Down Return
# Within a second, and half a second more for a loaded machine.
expect_quit 1.5
scenario_pass
