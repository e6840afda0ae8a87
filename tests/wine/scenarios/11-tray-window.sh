#!/bin/bash
# After start the tray thread's hidden window of class "Corvane_UserInterface"
# exists, named "Corvane_UserInterface_wnd", and its icon is in the tray.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
step "the tray window's name"
found=$(wine_driver exists-class "$TRAY_CLASS")
[ "${found#*$'\t'}" = "Corvane_UserInterface_wnd" ] || fail "the tray window is named \"${found#*$'\t'}\""
expect_no_dialogs
expect_running
scenario_pass
