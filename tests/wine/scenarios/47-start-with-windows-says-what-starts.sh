#!/bin/bash
# "Start with Windows" says what really starts. A notifier that runs on a
# notes.ini named by NOTES_INI (jane.ini, beside the setup's notes.ini)
# makes a Startup shortcut that starts it on that same notes.ini; a shortcut
# of the notifier's name that starts another program (notepad) is said for
# what it is, not taken for the user's own.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
step "a notes.ini of its own, named by NOTES_INI, beside the setup's"
cp "$SETUP_DIR/notes.ini" "$SETUP_DIR/jane.ini"
NOTES_INI=$(winepath -w "$SETUP_DIR/jane.ini") || fail "winepath failed"
export NOTES_INI
log "NOTES_INI=$NOTES_INI"
start_notifier
wait_notifier_up
after_first_poll

step "Start with Windows checked in the settings"
switch_setting "$SETTINGS_STARTUP"
link=$(find "$WINEPREFIX/drive_c/users" -ipath '*startup*' -name 'Notes mail notifier.lnk' | head -1)
[ -n "$link" ] || fail "no shortcut in the user's Startup folder"
{ read -r target; read -r working; read -r arguments; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$link")
log "shortcut: target $target, working folder $working, arguments $arguments"
case $arguments in *jane.ini*) ;; *) fail "the shortcut starts the notifier on another notes.ini: \"$arguments\"" ;; esac

step "a shortcut of that name to notepad is said for what it is"
wine_driver make-shortcut "$(winepath -w "$link")" 'C:\windows\notepad.exe' 'readme.txt' ||
    fail "cannot make the other shortcut"
open_tray_menu_and_wait
keys s
dialog=$(wait_dialog "$SETTINGS_TITLE" 10)
state=$(wine_driver checked "$dialog" "$SETTINGS_STARTUP")
[ "$state" = "0 on" ] || fail "Start with Windows is \"$state\" for a shortcut to notepad"
note=$(wine_driver text "$dialog" "$SETTINGS_STARTUP_NOTE") || fail "cannot read the note"
log "the note: $note"
case $note in *notepad.exe*"not this notifier"*) ;; *) fail "the note says \"$note\"" ;; esac
screenshot_window "$SETTINGS_TITLE" "$SCENARIO_DIR/settings-other-shortcut.png"
press "$dialog" 2
wait_dialog_gone "$dialog" 5
expect_running
scenario_pass
