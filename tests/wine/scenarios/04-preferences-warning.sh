#!/bin/bash
# "Preferences" without bit 0x40000: the "Warning" box asks for a restart of
# the workstation, notes.ini gets the bit, and start-up goes on without error.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup --preferences 0
mode_before=$(stat -c %a "$SETUP_DIR/notes.ini")
start_notifier
step "the Warning box"
box=$(wait_dialog Warning 30)
expect_text "$box" "$BOX_TEXT" \
    "In order to execute this program properly, you must close the notes Workstation and reopen it." "the box text"
press "$box" "$BOX_OK"

step "start-up goes on after the warning"
wait_notifier_up
expect_no_dialog_within - 3
expect_running

step "notes.ini holds Preferences with the bit set"
value=$(tr -d '\r' <"$SETUP_DIR/notes.ini" | sed -n 's/^[Pp][Rr][Ee][Ff][Ee][Rr][Ee][Nn][Cc][Ee][Ss][[:space:]]*=[[:space:]]*//p')
[ "$value" = 262144 ] || fail "Preferences is \"$value\", expected 262144"

step "notes.ini keeps its permission bits"
mode_after=$(stat -c %a "$SETUP_DIR/notes.ini")
# notes.ini is replaced by a file made with its security descriptor, which
# keeps its ACL on Windows; Wine turns that descriptor (the owner and SYSTEM,
# full access) into mode 750. What must hold is that nobody else gains access.
case $mode_before:$mode_after in
    600:600 | 600:700 | 600:750 | 600:740) log "notes.ini was $mode_before, is $mode_after: others have no access" ;;
    *) fail "notes.ini was $mode_before, is now $mode_after" ;;
esac

scenario_pass
