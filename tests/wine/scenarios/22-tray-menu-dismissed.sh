#!/bin/bash
# A tray menu dismissed without a choice (Escape, a click elsewhere, a right
# click elsewhere) never blocks the next one: five rounds of open and dismiss,
# each opening the menu again, then Quit from it ends the notifier. On the
# bare X screen; 23-tray-menu-dismissed-desktop does the same in Wine's
# desktop with a taskbar.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
menu_dismiss_rounds
expect_exit 5 1
scenario_pass
