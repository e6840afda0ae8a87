#!/bin/bash
# The right-click menu, driven with real keys: its first item, Compose, opens
# "Compose new mail" at once, for a new mail from the user; Cancel
# sends nothing.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup

step "right click opens the menu"
open_tray_menu
screenshot_menu "$SCENARIO_DIR/tray-menu.png"

step "Compose new mail..."
keys Down Return
compose=$(wait_dialog "$COMPOSE_TITLE" 3)
expect_text "$compose" "$COMPOSE_FROM" "$USER_NAME" "From"
expect_text "$compose" "$COMPOSE_TO" "" "To"
expect_text "$compose" "$COMPOSE_SUBJECT" "" "Subject"
expect_text "$compose" "$COMPOSE_BODY" "" "Body"

step "Cancel sends nothing"
press "$compose" "$COMPOSE_CANCEL"
wait_dialog_gone "$compose" 5
sleep 1
list_json outbox | json_check 'if data: fail("Cancel sent %d messages" % len(data))'
expect_no_dialogs
expect_running
scenario_pass
