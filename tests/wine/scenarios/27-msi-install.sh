#!/bin/bash
# The installer as an administrator uses it, in a fresh prefix: msiexec /i
# silently, with the data folder given (NOTESDATA); the programs land under
# Program Files, a Start-menu and a Startup shortcut start the notifier in
# that folder; the notifier started as the shortcut says announces a mail;
# a newer package replaces the installed one; msiexec /x removes every file
# and shortcut it installed and leaves notes.ini and the mail files alone.
# Needs the release files (./release.sh; test.sh makes them).
. "$(dirname "$0")/../lib.sh"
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
    { read -r target; read -r working; } < <(python3 "$WINE_TESTS_DIR/lnk.py" "$link")
    case $target in *'Program Files\Notes mail notifier\notifier.exe') ;; *) fail "$link starts \"$target\"" ;; esac
    [ "${working%\\}" = "$setup_windows" ] || fail "$link starts in \"$working\", expected \"$setup_windows\""
    log "$(basename "$(dirname "$link")")/$(basename "$link"): $target in $working"
done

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
open_tray_menu
keys Down Down Down Down Return
expect_exit 10 1

step "a newer package replaces the installed one"
newer=$WORK_DIR/newer.msi
(cd "$RELEASE_DIR/stage-win64" && wixl -a x64 -D Version=99.0.0 -o "$newer" "$REPO_DIR/packaging/notifier.wxs") ||
    fail "cannot build the newer package"
msiexec /i "$(winepath -w "$newer")" NOTESDATA="$setup_windows\\" /qn
[ "$(installed_version)" = "99.0.0" ] || fail "after the upgrade the installed version is \"$(installed_version)\""
entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c 'DisplayName.*Notes mail notifier' || true)
[ "$entries" = 1 ] || fail "$entries installed copies after the upgrade, expected 1"
[ -f "$INSTALL_DIR/notifier.exe" ] || fail "no notifier.exe after the upgrade"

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
scenario_pass
