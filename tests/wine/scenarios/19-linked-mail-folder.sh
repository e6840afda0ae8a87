#!/bin/bash
# A folder of the setup that is a link to another mail setup: the notifier must
# not read mail outside its data folder. It refuses the mail file with the box
# "Error in NSFDbOpen (user mail)" and then the runtime's text for a path that
# leaves the server's folder; status 1 after OK.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
step "make the mail folder a link to a setup outside"
outside="$SCENARIO_DIR/outside"
mailctl init "$outside" >/dev/null
mailctl deliver "$outside" --from "Eve Outsider" --subject "not yours" >/dev/null
rm -rf "$SETUP_DIR/mail01/mail"
ln -s "$outside/mail01/mail" "$SETUP_DIR/mail01/mail" || fail "could not link the mail folder"

start_notifier
step "first box: the refused mail file"
first=$(wait_dialog Error 30)
expect_text "$first" "$BOX_TEXT" "Error in NSFDbOpen (user mail)" "the first box's text"
press "$first" "$BOX_OK"

step "second box: the path leaves the server's folder"
second=$(wine_driver wait-window '#32770' Error 10 --not "$first") || fail "no second Error box"
text=$(control_text "$second" "$BOX_TEXT")
mail_file=$(printf '%s' "Z:$SETUP_DIR/mail01/mail/jroe.nsf" | tr '/' '\\')
case $text in
"The file name is absolute or leaves the server's folder: $mail_file"*"This is your mail file, as MailServer and MailFile in "*)
    log "the second box says the reason, the file and what to check" ;;
*) fail "the second box says \"$text\"" ;;
esac
press "$second" "$BOX_OK"

step "the notifier exits with status 1"
expect_exit 10 1
scenario_pass
