#!/bin/bash
# A notes.ini without MailServer: the one "Error" box names the variable, no
# icon is shown, and after OK the notifier exits with status 1.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
step "remove MailServer from notes.ini"
sed -i '/^[Mm][Aa][Ii][Ll][Ss][Ee][Rr][Vv][Ee][Rr][[:space:]]*=/d' "$SETUP_DIR/notes.ini"
if grep -qi '^mailserver' "$SETUP_DIR/notes.ini"; then fail "MailServer still in notes.ini"; fi

start_notifier
step "the Error box names MailServer"
box=$(wait_dialog Error 30)
expect_text "$box" "$BOX_TEXT" "Could not get variable MailServer in notes.ini" "the box text"
step "a start that failed shows no icon"
icons=$(wine_driver count-icons | tr -d '[:space:]')
[ "$icons" = 0 ] || fail "the notification area shows $icons icon(s)"
press "$box" "$BOX_OK"

step "the notifier exits with status 1 after OK"
expect_exit 10 1

scenario_pass
