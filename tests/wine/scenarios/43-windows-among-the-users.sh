#!/bin/bash
# The notifier's windows among the user's own, as Windows treats them: only
# the notice stays above the other programs (the Quick view and a reply do
# not); when a dialog closes, the keys go back to the program the user was
# in (Notepad here), not to the notifier's hidden window; a reply to a long
# mail takes every key the user types, and the mail sent holds them; a
# notes.exe lying beside a notifier unpacked outside the program folders (a
# download folder) is never started by "Open mail".
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
# The notifier unpacked into a download folder, a notes.exe planted beside
# it; none where the notifier may look for the client.
downloads=$WORK_DIR/Downloads/notifier
mkdir -p "$downloads"
cp "$NOTIFIER_EXE" "$downloads/notifier.exe" || fail "cannot copy notifier.exe"
cp "$NOTES_STUB_EXE" "$downloads/notes.exe" || fail "cannot copy the notes.exe stub"
NOTIFIER_EXE=$downloads/notifier.exe
start_notifier
wait_notifier_up

start_user_typing_in_notepad
after_first_poll

# Waits until Notepad has the keys again ($1 says after what).
expect_keys_in_notepad() {
    local front
    for i in $(seq 50); do
        front=$(wine_driver foreground)
        [ "$(echo "$front" | awk '{print $1}')" = "$editor" ] && return 0
        sleep 0.1
    done
    fail "$1: the keys are not back in Notepad: $front"
}

step "a long mail comes; only the notice stays on top"
body=$WORK_DIR/long-body.txt
python3 -c '
import sys
with open(sys.argv[1], "w", newline="") as out:
    for i in range(1000):
        out.write("Line %04d of the long report, with enough words to fill it.\r\n" % i)
' "$body"
announce --from "Erika Mustermann" --to "$USER_NAME" --subject "Long report" --body-file "$body"
[ "$(wine_driver topmost "$NOTICE")" = 1 ] || fail "the notice is not above the other programs"
click_into "$NOTICE" 3 50
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
[ "$(wine_driver topmost "$view")" = 0 ] || fail "the Quick view stays above every program"

step "Escape in the Quick view gives the keys back to Notepad"
click_into "$view" 50 8
log "foreground in the Quick view: $(wine_driver foreground)"
keys Escape
wait_dialog_gone "$view" 10
expect_keys_in_notepad "after Escape in the Quick view"

step "a reply to the long mail takes what the user types"
announce --from "Erika Mustermann" --to "$USER_NAME" --subject "Long report, again" --body-file "$body"
click_into "$NOTICE" 3 50
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
click_into "$view" 50 8
keys alt+r
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
[ "$(wine_driver topmost "$compose")" = 0 ] || fail "the reply stays above every program"
# A click beside the fields, where the form keeps the keys in the body.
click_into "$compose" 2 50
front=""
for i in $(seq 30); do
    front=$(wine_driver foreground)
    [ "$(echo "$front" | awk '{print $1 " " $5}')" = "$compose $COMPOSE_BODY" ] && break
    sleep 0.1
done
[ "$(echo "$front" | awk '{print $1 " " $5}')" = "$compose $COMPOSE_BODY" ] ||
    fail "the reply does not open with the keys in its body: $front"
xdotool type --delay 40 "I agree with every line." || fail "cannot type"
screenshot "$SCENARIO_DIR/reply-beside-notepad.png"
keys ctrl+Return
wait_dialog_gone "$compose" 10
wait_outbox 1 10
list_json outbox | json_check '
body = data[0]["items"].get("Body", "")
if not body.startswith("I agree with every line."):
    fail("the reply sent does not begin with what was typed: %r" % body[:80])
if "Line 0999" not in body and "Line 0500" not in body:
    fail("the quote is not in the reply sent")
'
expect_keys_in_notepad "after the reply was sent"

step "Open mail does not start the notes.exe beside a notifier in Downloads"
announce --from "Erika Mustermann" --to "$USER_NAME" --subject "Open it"
press "$NOTICE" "$NOTICE_OPEN"
box=$(wait_dialog "Error" 10)
text=$(control_text "$box" "$BOX_TEXT")
case $text in "notes.exe could not be started: it was not found."*) ;; *) fail "the box says: $text" ;; esac
case $text in *Downloads*) fail "the box names the download folder as a place looked in: $text" ;; esac
[ ! -e "$downloads/notes-stub.log" ] || fail "the planted notes.exe was started"
press "$box" "$BOX_OK"
wait_dialog_gone "$box" 10
expect_running
scenario_pass
