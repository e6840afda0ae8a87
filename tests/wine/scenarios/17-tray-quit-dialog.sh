#!/bin/bash
# Quit while the new-mail dialog is open: the notifier keeps running until the
# dialog closes, then exits with status 1 within a second.
. "$(dirname "$0")/../lib.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
start_notifier
wait_notifier_up
wait_tray
after_first_poll
announce --from "Max Mustermann" --subject "Read me first"
notice=$NOTICE

step "Quit while the dialog is open"
open_tray_menu
keys Down Down Down Down Return
sleep 2
expect_running
wine_driver wait-window '#32770' "$NOTICE_TITLE" 0 >/dev/null || fail "the dialog closed by itself"

step "close the dialog: the notifier exits"
press "$notice" "$NOTICE_CANCEL"
# Within a second, and half a second more for a loaded machine; and two more
# because Wine, hiding a dialog, waits that long for a window manager to
# confirm it, and there is none on the bare Xvfb (every dialog that closes
# here costs the main thread those two seconds).
expect_exit 3.5 1
expect_no_dialogs
scenario_pass
