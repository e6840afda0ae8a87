#!/bin/bash
# The installer as an administrator uses it, in a fresh prefix: msiexec /i
# silently, with the data folder given (NOTESDATA); the programs land under
# Program Files, a Start-menu and a Startup shortcut start the notifier in
# that folder; the notifier started as the shortcut says announces a mail;
# a newer package, installed without NOTESDATA, replaces the installed one
# and keeps the data folder it was given; msiexec /x removes every file
# and shortcut it installed and leaves notes.ini and the mail files alone.
# Installed without NOTESDATA (pushed by an administrator for every user),
# the shortcuts name no folder of the installing profile, and another user's
# notifier finds that user's own data folder (%LOCALAPPDATA%\Notes\Data),
# which mailctl init makes.
# Needs the release files (./release.sh; test.sh makes them).
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

RELEASE_DIR=${RELEASE_DIR:-$REPO_DIR/build/release}
MSI=$(release_file win64.msi)
VERSION=$(basename "$MSI" -win64.msi)
VERSION=${VERSION#notes-mail-notifier-}
INSTALL_DIR="$WINEPREFIX/drive_c/Program Files/Notes mail notifier"

# Runs msiexec with the given arguments and fails unless it succeeds.
msiexec() {
    wine msiexec "$@" >>"$SCENARIO_DIR/msiexec.log" 2>&1 || fail "msiexec $* failed (see msiexec.log)"
}

# Prints the version that the Uninstall entry of the notifier names, or nothing.
installed_version() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | awk '/DisplayName/ && /Notes mail notifier/ {found = 1} found && /DisplayVersion/ {print $3; exit}'
}

make_setup
setup_windows=$(winepath -w "$SETUP_DIR")
ini_before=$(md5sum <"$SETUP_DIR/notes.ini")

step "install silently with the data folder"
msiexec /i "$(winepath -w "$MSI")" NOTESDATA="$setup_windows\\" /qn
for file in notifier.exe mailctl.exe README.txt; do
    [ -f "$INSTALL_DIR/$file" ] || fail "no $file in Program Files"
done
log "programs installed in $INSTALL_DIR"
[ "$(installed_version)" = "$VERSION" ] || fail "installed version is \"$(installed_version)\", expected $VERSION"

step "the shortcuts start the notifier in the data folder"
# Where Windows keeps the Start menu and the Startup folder (all users', or
# the user's, as Wine has it).
menu_link=$(find "$WINEPREFIX/drive_c" -ipath '*/Start Menu/Programs/Notes mail notifier.lnk' | head -n 1)
startup_link=$(find "$WINEPREFIX/drive_c" -ipath '*/Start Menu/Programs/Startup/Notes mail notifier.lnk' | head -n 1)
for link in "$menu_link" "$startup_link"; do
    [ -n "$link" ] && [ -f "$link" ] ||
        fail "a shortcut is missing; found: $(find "$WINEPREFIX/drive_c" -name '*.lnk' | tr '\n' ' ')"
    { read -r target; read -r working; read -r arguments; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$link")
    case $target in *'Program Files\Notes mail notifier\notifier.exe') ;; *) fail "$link starts \"$target\"" ;; esac
    [ "${working%\\}" = "$setup_windows" ] || fail "$link starts in \"$working\", expected \"$setup_windows\""
    log "$(basename "$(dirname "$link")")/$(basename "$link"): $target $arguments in $working"
done
# Started by Windows at logon: quiet beside a notifier that runs already.
{ read -r _; read -r _; read -r arguments; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$startup_link")
[ "$arguments" = "/auto" ] || fail "the Startup shortcut passes \"$arguments\", expected /auto"
{ read -r menu_target; read -r _; read -r arguments; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$menu_link")
[ -z "$arguments" ] || fail "the Start menu shortcut passes \"$arguments\": a start by the user"

step "the installed notifier, started as its shortcut says, announces a mail"
NOTIFIER_EXE=$(winepath -u "$target")
SETUP_DIR=$(winepath -u "$working")
start_notifier
wait_notifier_up
wait_tray
after_first_poll
announce --from "Max Mustermann" --to "$USER_NAME" --subject "Installed"
expect_text "$NOTICE" "$NOTICE_SUBJECT" "Installed" "Subject"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
choose_tray_item "$TRAY_QUIT"
expect_exit 10 1

step "a newer package replaces the installed one"
newer=$WORK_DIR/newer.msi
(cd "$RELEASE_DIR/stage-win64" && wixl -a x64 -D Version=99.0.0 -o "$newer" "$REPO_DIR/packaging/notifier.wxs" &&
    "$REPO_DIR/packaging/finish-msi.sh" "$newer") || fail "cannot build the newer package"
# Without NOTESDATA this time: the package remembers the folder it was given.
msiexec /i "$(winepath -w "$newer")" /qn
[ "$(installed_version)" = "99.0.0" ] || fail "after the upgrade the installed version is \"$(installed_version)\""
entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c 'DisplayName.*Notes mail notifier' || true)
[ "$entries" = 1 ] || fail "$entries installed copies after the upgrade, expected 1"
[ -f "$INSTALL_DIR/notifier.exe" ] || fail "no notifier.exe after the upgrade"
startup_link=$(find "$WINEPREFIX/drive_c" -ipath '*/Start Menu/Programs/Startup/Notes mail notifier.lnk' | head -n 1)
[ -n "$startup_link" ] || fail "no Startup shortcut after the upgrade"
{ read -r _; read -r working; read -r _; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$startup_link")
[ "${working%\\}" = "$setup_windows" ] ||
    fail "after an upgrade without NOTESDATA the shortcut starts in \"$working\", expected \"$setup_windows\""

step "uninstall removes what it installed, and nothing of the user's"
msiexec /x "$(winepath -w "$newer")" /qn
[ ! -e "$INSTALL_DIR" ] || fail "left in Program Files: $(ls "$INSTALL_DIR")"
left=$(find "$WINEPREFIX/drive_c" -name 'Notes mail notifier.lnk')
[ -z "$left" ] || fail "shortcuts left: $left"
[ -z "$(installed_version)" ] || fail "still listed as installed"
[ -f "$SETUP_DIR/notes.ini" ] && [ -f "$SETUP_DIR/mail01/mail/jroe.nsf" ] && [ -f "$SETUP_DIR/mail01/mail.box" ] ||
    fail "the user's setup lost files: $(find "$SETUP_DIR" -type f | tr '\n' ' ')"
list_json inbox | json_check 'if len(data) != 1: fail("the inbox holds %d mails" % len(data))'
log "notes.ini before $ini_before, after $(md5sum <"$SETUP_DIR/notes.ini") (the Preferences bit)"

step "installed for every user without NOTESDATA, the shortcuts hold no profile's path"
msiexec /i "$(winepath -w "$MSI")" /qn
for link in $(find "$WINEPREFIX/drive_c" -name 'Notes mail notifier.lnk' | tr ' ' '?'); do
    link=$(find "$WINEPREFIX/drive_c" -path "$link" | head -n 1)
    { read -r target; read -r working; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$link")
    [ -z "$working" ] || fail "$link starts in \"$working\", the installing user's folder"
    log "$(basename "$(dirname "$link")")/$(basename "$link"): $target, no working folder"
done

step "another user's notifier finds that user's own data folder"
OTHER_LOCAL=$WORK_DIR/other-user/AppData/Local
SETUP_DIR=$OTHER_LOCAL/Notes/Data
mailctl init "$SETUP_DIR" --user "$USER_NAME" >/dev/null || fail "mailctl init did not make the user's data folder"
NOTIFIER_EXE=$INSTALL_DIR/notifier.exe
step "start the installed notifier as a shortcut without a folder would, as that user"
# Wine takes the user's folders from the registry, not from the environment
# it is started with: the other user's local application data goes there,
# for as long as this wineserver runs (a new one writes the prefix's own).
wineserver -p 120 >>"$SCENARIO_DIR/wine.log" 2>&1 || true
wine reg add 'HKCU\Volatile Environment' /v LOCALAPPDATA /d "$(winepath -w "$OTHER_LOCAL")" /f \
    >>"$SCENARIO_DIR/wine.log" 2>&1 || fail "cannot set the other user's LOCALAPPDATA"
log "the other user's LOCALAPPDATA: $(cd "$WINEPREFIX/drive_c/windows" && env -u NOTES_INI -u LOCALAPPDATA wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')"
(cd "$WINEPREFIX/drive_c/windows" && exec env -u NOTES_INI -u LOCALAPPDATA \
    wine "$NOTIFIER_EXE" >>"$SCENARIO_DIR/notifier.log" 2>&1) &
NOTIFIER_PID=$!
NOTIFIER_STATUS=""
wait_notifier_up
wait_tray
after_first_poll
announce --from "Max Mustermann" --to "$USER_NAME" --subject "For the other user"
expect_text "$NOTICE" "$NOTICE_SUBJECT" "For the other user" "Subject"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
choose_tray_item "$TRAY_QUIT"
expect_exit 10 1
msiexec /x "$(winepath -w "$MSI")" /qn
scenario_pass
