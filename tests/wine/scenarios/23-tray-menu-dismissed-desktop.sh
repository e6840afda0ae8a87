#!/bin/bash
# The rounds of 22-tray-menu-dismissed in Wine's own desktop with a taskbar
# and notification area (explorer /desktop), where focus behaves more like
# Windows: five menus dismissed without a choice, each opening again, then
# Quit. A picture of the desktop with the envelope in its notification area
# goes to the scenario's folder.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

NOTIFIER_DESKTOP=1
start_on_new_setup
screenshot "$SCENARIO_DIR/desktop.png"
menu_dismiss_rounds
expect_gone 5
scenario_pass
