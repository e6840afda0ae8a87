#!/bin/bash
# The README's steps for Windows, as written: the win64 zip unpacked into a
# folder, the command block of "Trying it from the zip" run line by line in
# one command prompt there (cmd under Wine), then the mail delivered after the
# first poll is announced. Needs the release files (./release.sh).
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

ZIP=$(release_file win64.zip)

step "unpack the zip"
APP_DIR=$WORK_DIR/app
mkdir -p "$APP_DIR"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$ZIP" "$APP_DIR" ||
    fail "cannot unpack $ZIP"

step "the README's command block"
block=$(awk '/^### Trying it from the zip/ {on = 1} on && /^```bat/ {inside = 1; next}
    inside && /^```/ {exit} inside {print}' "$REPO_DIR/README.md")
[ -n "$block" ] || fail "no command block under \"Trying it from the zip\" in README.md"
log "$(printf 'the block:\n%s' "$block")"
# Typed into one command prompt, line after line.
printf '%s\r\nexit\r\n' "$(printf '%s' "$block" | sed 's/$/\r/')" >"$WORK_DIR/typed.txt"
(cd "$APP_DIR" && wine cmd <"$WORK_DIR/typed.txt") >>"$SCENARIO_DIR/cmd.log" 2>&1 || fail "the commands failed (see cmd.log)"
grep -q "not expected\|not recognized" "$SCENARIO_DIR/cmd.log" && fail "a command of the block failed (see cmd.log)"

step "the notifier runs on the setup the block made"
SETUP_DIR=$WINEPREFIX/drive_c/demo
[ -f "$SETUP_DIR/notes.ini" ] || fail "no C:\\demo\\notes.ini"
for _ in $(seq 100); do NOTIFIER_PID=$(find_windows_process notifier.exe) && break; sleep 0.1; done
[ -n "$NOTIFIER_PID" ] || fail "notifier.exe did not start"
wait_notifier_up
wait_tray
after_first_poll

step "the README's second mail is announced"
second='mailctl.exe deliver C:\demo --from "Erika Musterfrau/Acme" --subject'
grep -qF "$second" "$REPO_DIR/README.md" || fail "the README no longer says: $second"
printf '%s "Lunch?"\r\nexit\r\n' "$second" >"$WORK_DIR/typed.txt"
(cd "$APP_DIR" && wine cmd <"$WORK_DIR/typed.txt") >>"$SCENARIO_DIR/cmd.log" 2>&1 ||
    fail "the second deliver failed (see cmd.log)"
notice=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$notice" "$NOTICE_SUBJECT" "Lunch?" "Subject"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5
choose_tray_item "$TRAY_QUIT"
expect_gone 10
scenario_pass
