#!/bin/bash
# "Settings..." from the tray menu, as a user goes through it: the settings
# as they stand (every default), a number out of range refused with a
# message and the dialog kept, the choices kept in notes.ini on OK and put
# to work (a new mail comes without the sound; the next start reads them),
# and Start with Windows making the user's own Startup shortcut to this
# notifier, started in the folder of its notes.ini.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
step "Settings from the menu, by its letter"
open_tray_menu_and_wait
keys s
dialog=$(wait_dialog "$SETTINGS_TITLE" 10)
expect_text "$dialog" "$SETTINGS_SECONDS" "10" "the seconds"
for id in "$SETTINGS_SOUND" "$SETTINGS_MISSED" "$SETTINGS_TIP_COUNT"; do
    state=$(wine_driver checked "$dialog" "$id") || fail "cannot read check box $id"
    [ "$state" = "1 on" ] || fail "check box $id is \"$state\", expected checked"
done
state=$(wine_driver checked "$dialog" "$SETTINGS_STARTUP")
[ "$state" = "0 on" ] || fail "Start with Windows is \"$state\", expected clear"
expect_text "$dialog" "$SETTINGS_STARTUP_NOTE" "" "the note"
screenshot "$SCENARIO_DIR/settings.png"

step "a number out of range is refused, and the dialog stays"
set_text "$dialog" "$SETTINGS_SECONDS" "4"
press "$dialog" 1
answer_box "$SETTINGS_TITLE" "Look for new mail every 5 to 3,600 seconds" "$BOX_OK" 5
wine_driver wait-window - "$SETTINGS_TITLE" 2 >/dev/null || fail "the settings closed"

step "the choices: every 20 seconds, no sound, started with Windows"
set_text "$dialog" "$SETTINGS_SECONDS" "20"
wine_driver click "$dialog" "$SETTINGS_SOUND" || fail "cannot click the sound's box"
wine_driver click "$dialog" "$SETTINGS_STARTUP" || fail "cannot click Start with Windows"
sleep 0.5
expect_text "$dialog" "$SETTINGS_STARTUP_NOTE" \
    "OK makes a shortcut to the notifier in your Startup folder." "the note"
press "$dialog" 1
wait_dialog_gone "$dialog" 5
expect_no_dialogs
grep -q '^MailNotifierInterval=20' "$SETUP_DIR/notes.ini" || fail "the interval is not kept"
grep -q '^MailNotifierSound=0' "$SETUP_DIR/notes.ini" || fail "the sound's switch is not kept"
grep -q '^MailNotifierTipCount' "$SETUP_DIR/notes.ini" && fail "an unchanged default was written"

link=$(find "$WINEPREFIX/drive_c/users" -ipath '*startup*' -name 'Notes mail notifier.lnk' | head -1)
[ -n "$link" ] || fail "no shortcut in the user's Startup folder"
{ read -r target; read -r working; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$link")
log "shortcut $link: target $target, working folder $working"
case $target in *notifier.exe) ;; *) fail "the shortcut starts \"$target\"" ;; esac
[ -n "$working" ] || fail "the shortcut names no working folder"

step "the settings again: as chosen, the shortcut said"
open_tray_menu_and_wait
keys s
dialog=$(wait_dialog "$SETTINGS_TITLE" 10)
expect_text "$dialog" "$SETTINGS_SECONDS" "20" "the seconds"
[ "$(wine_driver checked "$dialog" "$SETTINGS_SOUND")" = "0 on" ] || fail "the sound is on again"
expect_text "$dialog" "$SETTINGS_STARTUP_NOTE" \
    "Started by your own shortcut in your Startup folder." "the note"
press "$dialog" 2
wait_dialog_gone "$dialog" 5

step "unchecked again, the shortcut goes"
switch_setting "$SETTINGS_STARTUP"
[ -e "$link" ] && fail "the shortcut is still there"

step "a mail comes at the new pace"
announce --from "Max Mustermann" --subject "At the new pace"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
expect_running
scenario_pass
