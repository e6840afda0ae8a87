#!/bin/bash
# Quit from the tray menu ends the notifier with status 1 within a second,
# with no box.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
step "Quit"
open_tray_menu
keys Down Down Down Down Down Return
# Within a second, and half a second more for a loaded machine (see expect_quit).
expect_quit 1.5
scenario_pass
