#!/bin/bash
# The icon in Wine's notification area as a user uses it: the real icon
# clicked (a right click opens the menu, a left click switches notification
# on again, an item clicked is chosen), and the menu with the keyboard: it
# answers the arrows, Escape and the items' letters (C compose, D
# deactivate, Q quit); and a Deactivate that outlives a restart. Under Wine
# a menu opened by a real click on the taskbar gets no keys (Wine's desktop
# keeps them), so the keys are tried on a menu opened as the shell does it,
# by the icon's event.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

NOTIFIER_DESKTOP=1
start_on_new_setup
sleep 1
read -r tx ty tw th < <(wine_driver rect Shell_TrayWnd) || fail "no taskbar"
icon_x=$((tx + tw - 10)) icon_y=$((ty + th / 2))
# Clicks the real icon with mouse button $1 (1 left, 3 right).
click_icon() {
    xdotool mousemove "$icon_x" "$icon_y" click "$1" || fail "cannot click the icon"
    log "clicked the icon with button $1"
}
# Opens the menu as the shell does for the icon's event, the pointer well
# away from where it opens.
open_menu_by_event() {
    xdotool mousemove 640 300 || fail "xdotool mousemove failed"
    open_tray_menu_and_wait
}

step "a right click on the icon opens the menu; a click elsewhere closes it"
click_icon 3
wine_driver wait-window "#32768" - 5 >/dev/null || fail "the menu did not open"
xdotool mousemove 300 300 click 1 || fail "cannot click elsewhere"
wine_driver wait-no-window "#32768" 5 || fail "the menu stayed open"

step "Escape closes the menu"
open_menu_by_event
keys Escape
wine_driver wait-no-window "#32768" 5 || fail "Escape left the menu open"

step "the arrows move, C opens the compose form"
open_menu_by_event
keys Down Down Up c
compose=$(wait_dialog "$COMPOSE_TITLE" 5)
press "$compose" "$COMPOSE_CANCEL"
wait_dialog_gone "$compose" 10

after_first_poll
step "D deactivates: a mail that comes is not announced"
open_menu_by_event
keys d
wine_driver wait-no-window "#32768" 5 || fail "the menu stayed open"
deliver --from "Max Mustermann" --subject "While off"
expect_no_dialog_within "$NOTICE_TITLE" 14

step "a left click on the icon activates again: the mail is announced"
click_icon 1
wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS" >/dev/null
press "$NOTICE_TITLE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE_TITLE" 10

step "Deactivate is remembered: quit while off, start again, and no mail is announced"
open_menu_by_event
keys d
wine_driver wait-no-window "#32768" 5 || fail "the menu stayed open"
open_menu_by_event
keys q
expect_quit 2.5
grep -q '^MailNotifierActive=0' "$SETUP_DIR/notes.ini" || fail "notes.ini does not keep the switch"
start_notifier
wait_notifier_up
wait_tray
sleep 1
read -r tx ty tw th < <(wine_driver rect Shell_TrayWnd) || fail "no taskbar"
icon_x=$((tx + tw - 10)) icon_y=$((ty + th / 2))
after_first_poll
deliver --from "Max Mustermann" --subject "While off again"
expect_no_dialog_within "$NOTICE_TITLE" 12
step "switched on again, the mail that came while off is announced: the mark outlived the restart"
click_icon 1
NOTICE=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$NOTICE" "$NOTICE_SUBJECT" "While off again" "Subject"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 10

step "Quit clicked in the menu of the icon"
click_icon 3
wine_driver wait-window "#32768" - 5 >/dev/null || fail "the menu did not open"
read -r mx my mw mh < <(wine_driver rect "#32768") || fail "no menu"
xdotool mousemove $((mx + mw / 2)) $((my + mh * 9 / 10)) click 1 || fail "cannot click Quit"
log "clicked Quit"
# Within a second, and half a second more for a loaded machine; a menu
# closed by a click takes Wine about half a second more than one closed by
# a key (scenario 16: 0.9 s from the key to the end).
expect_quit 2.5
scenario_pass
