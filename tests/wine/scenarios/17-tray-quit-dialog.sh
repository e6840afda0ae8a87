#!/bin/bash
# Quit with dialogs open ends the program at once: an open notice closes and
# the notifier exits within a second (and Wine's two seconds for a window
# that goes without a window manager). A compose form with a written draft
# asks "Discard this mail?" first: No keeps the program, the form and the
# draft; Yes ends everything.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
after_first_poll
announce --from "Max Mustermann" --subject "Read me first"
press "$NOTICE" "$NOTICE_QUICK_VIEW"
wait_dialog "$QUICK_VIEW_TITLE" 10 >/dev/null

step "Quit while the Quick view is open: it closes and the notifier exits"
choose_tray_item "$TRAY_QUIT"
expect_quit 3.5
# Wine's desktop goes with the last program in it: nothing is left to look at.
[ "${NOTIFIER_DESKTOP:-0}" = 1 ] || expect_no_dialogs

start_notifier
wait_notifier_up
wait_tray

step "a written form, then Quit: the question comes over the form"
choose_tray_item "$TRAY_COMPOSE"
compose=$(wait_dialog "$COMPOSE_TITLE" 5)
set_text "$compose" "$COMPOSE_BODY" "Half a thought"
choose_tray_item "$TRAY_QUIT"
box=$(wait_dialog Warning 10)
expect_text "$box" "$BOX_TEXT" "Discard this mail? What you have written will be lost." "the question"
press "$box" "$BOX_NO"
wait_dialog_gone "$box" 10
expect_running
expect_text "$compose" "$COMPOSE_BODY" "Half a thought" "the draft after No"
if [ "${NOTIFIER_DESKTOP:-0}" != 1 ]; then
    [ "$(wine_driver count-icons)" = 1 ] || fail "the icon went although the program stays"
fi

step "Quit again, Yes: the form goes and the notifier ends"
choose_tray_item "$TRAY_QUIT"
answer_box "Warning" "Discard this mail?" "$BOX_YES" 10
expect_quit 3.5
# Wine's desktop goes with the last program in it: nothing is left to look at.
[ "${NOTIFIER_DESKTOP:-0}" = 1 ] || expect_no_dialogs
scenario_pass
