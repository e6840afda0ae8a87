#!/bin/bash
# "Show new mail as: a Windows notification", in Wine's own desktop, whose
# notification area shows the icon's balloons as Windows' shell does: a new
# mail opens no notice window but a notification that says "You have a new
# mail", the sender and the subject; a click on it opens the mail's Quick
# view. Wine's shell says nothing to the icon's program when its balloon is
# clicked (a real click on it opens nothing here), so the click comes as the
# message Windows' shell sends then (NIN_BALLOONUSERCLICK), as the other
# scenarios' clicks on the icon do.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

NOTIFIER_DESKTOP=1
make_setup
printf 'MailNotifierShowAs=1\n' >>"$SETUP_DIR/notes.ini"
start_notifier
wait_notifier_up
after_first_poll

step "a new mail: a notification, no notice window"
deliver --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME" --subject "Quarterly figures"
balloon=$(wine_driver wait-window tooltips_class32 - "$ANNOUNCE_SECONDS") ||
    fail "no notification within $ANNOUNCE_SECONDS s; $(open_dialogs)"
log "notification: $balloon"
wine_driver wait-window '#32770' "$NOTICE_TITLE" 2 >/dev/null && fail "a notice window opened as well"
screenshot "$SCENARIO_DIR/notification.png"

step "a click on the notification opens the Quick view"
wine_driver post-class "$TRAY_CLASS" "$TRAY_CALLBACK" 0 $(((TRAY_ICON_ID << 16) | NIN_BALLOONUSERCLICK)) ||
    fail "cannot post to the tray window"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
expect_text "$view" "$VIEW_SUBJECT" "Quarterly figures" "Subject"
screenshot "$SCENARIO_DIR/quick-view-from-the-notification.png"
press "$view" "$VIEW_CANCEL"
wait_dialog_gone "$view" 5
expect_running
scenario_pass
