#!/bin/bash
# After start the tray thread's hidden window of class "Corvane_UserInterface"
# exists, named "Corvane_UserInterface_wnd", and its icon is in the tray.
. "$(dirname "$0")/../lib.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
start_notifier
wait_notifier_up
wait_tray
step "the tray window's name"
found=$(wine_driver exists-class "$TRAY_CLASS")
[ "${found#*$'\t'}" = "Corvane_UserInterface_wnd" ] || fail "the tray window is named \"${found#*$'\t'}\""
expect_no_dialogs
expect_running
scenario_pass
