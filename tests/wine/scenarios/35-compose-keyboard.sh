#!/bin/bash
# The compose form with the keyboard, as a user writes a mail: it opens in
# the middle of the screen with the keys in To; Tab runs top to bottom; Enter
# in a field sends nothing; a Send without recipient puts the keys back in
# To; Ctrl+Enter sends. Compose chosen again while the form is covered
# brings it to the front with its draft.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup

step "the form opens centred, with the keys in To"
choose_tray_item "$TRAY_COMPOSE"
compose=$(wait_dialog "$COMPOSE_TITLE" 5)
read -r x y w h < <(wine_driver rect "$compose") || fail "no rectangle of the form"
cx=$((x + w / 2)) cy=$((y + h / 2))
[ $((cx > 540 && cx < 740 && cy > 412 && cy < 612)) = 1 ] ||
    fail "the form is not centred: $x $y $w $h"
screenshot "$SCENARIO_DIR/compose-opened.png"
# Waits until the control with id $1 of the form has the keys ($2 says when).
expect_focus_on() {
    local got
    for i in $(seq 30); do
        got=$(wine_driver foreground)
        [ "$(echo "$got" | awk '{print $1 " " $5}')" = "$compose $1" ] && return 0
        sleep 0.1
    done
    fail "$2: the keys are not in control $1 of the form: $got"
}
expect_focus_on "$COMPOSE_TO" "at the start"

step "Tab runs To, Cc, Bcc, Subject, Body, Send, Cancel"
for id in "$COMPOSE_CC" "$COMPOSE_BCC" "$COMPOSE_SUBJECT" "$COMPOSE_BODY" "$COMPOSE_SEND" \
    "$COMPOSE_CANCEL" "$COMPOSE_TO"; do
    keys Tab
    expect_focus_on "$id" "after Tab"
done

step "Enter in Subject sends nothing"
keys shift+Tab shift+Tab shift+Tab shift+Tab
expect_focus_on "$COMPOSE_SUBJECT" "after shift+Tab"
xdotool type --delay 60 "Half a mail"
keys Return
sleep 2
wine_driver wait-window '#32770' "$COMPOSE_TITLE" 0 >/dev/null || fail "Enter closed the form"
[ "$(list_json outbox | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = 0 ] ||
    fail "Enter in Subject sent the mail"

step "Ctrl+Enter without a recipient: the error, then the keys in To"
keys ctrl+Return
answer_box "Error" "The mail has no recipient. Type at least one name in To, Cc or Bcc." "$BOX_OK" 10
expect_focus_on "$COMPOSE_TO" "after the error"

step "covered, the form comes back with Compose"
xdotool type --delay 60 "Erika Mustermann"
start_program notepad
for i in $(seq 100); do
    wine_driver foreground | grep -q " Notepad " && break
    sleep 0.2
done
wine_driver foreground | grep -q " Notepad " || fail "Notepad did not come up"
choose_tray_item "$TRAY_COMPOSE"
for i in $(seq 50); do
    [ "$(wine_driver foreground | awk '{print $1}')" = "$compose" ] && break
    sleep 0.1
done
[ "$(wine_driver foreground | awk '{print $1}')" = "$compose" ] ||
    fail "Compose did not bring the form to the front: $(wine_driver foreground)"
expect_text "$compose" "$COMPOSE_TO" "Erika Mustermann" "To after Compose again"
screenshot "$SCENARIO_DIR/compose-in-front.png"

step "Ctrl+Enter sends"
keys ctrl+Return
wait_dialog_gone "$compose" 10
wait_outbox 1 10
expect_running
scenario_pass
