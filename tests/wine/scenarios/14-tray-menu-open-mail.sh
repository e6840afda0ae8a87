#!/bin/bash
# The menu's second item, Open mail, starts notes.exe with "mail" from the tray
# thread, without waiting.
#
# A menu opened while a dialog of the main thread is still closing loses its
# command under Wine on a bare Xvfb; wait_dialog_gone waits that out (see
# docs/wine.md). 18-whole-road drives the menu after dialogs have closed.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
install_notes_stub
start_notifier
wait_notifier_up
wait_tray

step "Open mail"
open_tray_menu
keys Down Down Return
calls=$(wait_stub_calls 1 10)
case "$calls" in
    "args=mail|"*) ;;
    *) fail "notes.exe was not started with \"mail\": $calls" ;;
esac
expect_no_dialogs
expect_running
scenario_pass
