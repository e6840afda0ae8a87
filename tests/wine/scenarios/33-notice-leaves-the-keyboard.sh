#!/bin/bash
# A notice that comes while the user types in another program appears in
# front without taking the keyboard: the keys go on to that program, a space
# typed there never presses "Open mail", and the notice takes the keyboard
# only when the user clicks it.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
install_notes_stub
start_notifier
wait_notifier_up

start_user_typing_in_notepad
after_first_poll

announce --from "Erika Mustermann" --subject "While you type"
notice=$NOTICE
screenshot "$SCENARIO_DIR/notice-over-notepad.png"
front=$(wine_driver foreground)
log "foreground with the notice up: $front"
[ "$(echo "$front" | awk '{print $1}')" = "$editor" ] ||
    fail "the notice took the foreground from Notepad: $front"

step "a space and Return typed on go to Notepad, not to the notice"
keys space Return x
sleep 2
wine_driver wait-window '#32770' "$NOTICE_TITLE" 0 >/dev/null || fail "a key typed in Notepad closed the notice"
[ ! -s "$SETUP_DIR/notes-stub.log" ] || fail "a key typed in Notepad started the mail client"
front=$(wine_driver foreground)
[ "$(echo "$front" | awk '{print $1}')" = "$editor" ] || fail "Notepad lost the keyboard: $front"

step "a click on the notice gives it the keyboard"
click_into "$notice" 3 50
for i in $(seq 50); do
    front=$(wine_driver foreground)
    [ "$(echo "$front" | awk '{print $1}')" = "$notice" ] && break
    sleep 0.1
done
[ "$(echo "$front" | awk '{print $1}')" = "$notice" ] || fail "the clicked notice has not the keyboard: $front"
keys Escape
wait_dialog_gone "$notice" 10
expect_running
scenario_pass
