#!/bin/bash
# A MailFile that does not exist: first the box "Error in NSFDbOpen (user mail)",
# then the "Error" box with the runtime's own text; status 1 after OK.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
step "point MailFile at a file that does not exist"
sed -i 's/^\([Mm][Aa][Ii][Ll][Ff][Ii][Ll][Ee][[:space:]]*=\).*/\1nothere.nsf/' "$SETUP_DIR/notes.ini"
grep -q '=nothere.nsf' "$SETUP_DIR/notes.ini" || fail "could not change MailFile in notes.ini"

start_notifier
step "first box: the failed step"
first=$(wait_dialog Error 30)
expect_text "$first" "$BOX_TEXT" "Error in NSFDbOpen (user mail)" "the first box's text"
press "$first" "$BOX_OK"

step "second box: the runtime's text"
second=$(wine_driver wait-window '#32770' Error 10 --not "$first") || fail "no second Error box"
reason=$(control_text "$second" "$BOX_TEXT")
log "second box says: $reason"
[ -n "$reason" ] || fail "the second box is empty"
[ "$reason" != "Error in NSFDbOpen (user mail)" ] || fail "the second box repeats the first"
press "$second" "$BOX_OK"

step "the notifier exits with status 1"
expect_exit 10 1
scenario_pass
