# two_mailboxes.sh: the body of the scenarios 49-two-mailboxes*, on the bare
# screen and in Wine's desktop. A team's mail file watched beside the
# user's own: its notice names it, Delete deletes from it, a rule keeps its
# newsletter quiet (counted only, and said in the next notice's count), a
# third mail file added in "Mail files and rules" is watched at once, and
# each file's mark outlives a restart.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/harness.sh"
scenario_begin "$SCENARIO_NAME"
NOTIFIER_DESKTOP=${ON_DESKTOP:-0}

PICTURES_DIR=${WINE_TEST_PICTURES:-$SCENARIO_DIR}
case $PICTURES_DIR in /*) ;; *) PICTURES_DIR=$REPO_DIR/$PICTURES_DIR ;; esac
mkdir -p "$PICTURES_DIR"

# Fails unless the inbox of mail file $1 holds ($3 = yes) or lacks ($3 = no) note $2.
expect_in_file() {
    mailctl list "$SETUP_DIR" inbox --mail-file "$1" --json | json_check '
ids = [m["noteId"] for m in data]
if (int(args[0]) in ids) != (args[1] == "yes"):
    fail("note %s %s %s; it holds %s" % (args[0], "missing from" if args[1] == "yes" else "still in", args[2], ids))
' "$2" "$3" "$1"
}

make_setup --mail-in mail/helpdesk.nsf --label "Help desk"
# A third mail file, there but not watched yet: the user adds it in Settings.
mailctl init "$SETUP_DIR" --mail-in mail/sales.nsf >/dev/null
sed -i -e '/^MailNotifierMailbox2=/d' \
    -e 's/^\(MailNotifierMailbox1=.*|0|\)$/\1newsletter/' "$SETUP_DIR/notes.ini"
grep -q '^MailNotifierMailbox1=Help desk|.*|0|newsletter$' "$SETUP_DIR/notes.ini" ||
    fail "the help desk's rule is not in notes.ini"
start_notifier
wait_notifier_up
after_first_poll

step "a mail in the help desk: its notice names the mail file"
deliver --mail-file mail/helpdesk.nsf --from "CN=Ann Lee/O=Acme" --to "Help Desk/Acme" \
    --subject "The printer on floor 3 is broken"
ticket=$DELIVERED_ID
notice=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$notice" "$NOTICE_FROM" "Ann Lee" "From"
expect_text "$notice" "$NOTICE_MAILBOX" "Mail file: Help desk" "the mail file"
screenshot_window "$NOTICE_TITLE" "$PICTURES_DIR/new-mail-other-mail-file.png"

step "Delete deletes it from the help desk"
press "$notice" "$NOTICE_DELETE"
box=$(wait_dialog Warning 10)
press "$box" "$BOX_YES"
wait_dialog_gone "$notice" 5
expect_in_file mail/helpdesk.nsf "$ticket" no

step "a newsletter in the help desk: kept quiet by its rule"
deliver --mail-file mail/helpdesk.nsf --from "CN=Shop/O=Other" --to "Help Desk/Acme" \
    --subject "Our Newsletter for May"
newsletter=$DELIVERED_ID
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS * 2 + 3))
expect_in_file mail/helpdesk.nsf "$newsletter" yes

step "a mail of the user's own: its notice counts the newsletter there"
deliver --from "CN=Bob Smith/O=Acme" --to "$USER_NAME" --subject "Lunch?"
notice=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$notice" "$NOTICE_MAILBOX" "Mail file: My mail" "the mail file"
expect_text "$notice" "$NOTICE_MORE" "and 1 in Help desk" "the count"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5

step "Settings: the list of mail files, and a third one added"
open_tray_menu_and_wait
keys s
settings=$(wait_dialog "$SETTINGS_TITLE" 10)
press "$settings" "$SETTINGS_MAILBOXES"
boxes=$(wait_dialog "$MAILBOXES_TITLE" 10)
expect_text "$boxes" "$MAILBOXES_LABEL" "My mail" "the selected mail file"
click_into "$boxes" 50 3
keys alt+w Down
expect_text "$boxes" "$MAILBOXES_LABEL" "Help desk" "the next one, chosen with the keys"
expect_text "$boxes" "$MAILBOXES_NEVER" "newsletter" "its rule"
press "$boxes" "$MAILBOXES_ADD"
expect_text "$boxes" "$MAILBOXES_LABEL" "New mail file" "the new one"
set_text "$boxes" "$MAILBOXES_LABEL" "Sales"
set_text "$boxes" "$MAILBOXES_SERVER" "Mail01/Acme"
set_text "$boxes" "$MAILBOXES_FILE" "mail/sales.nsf"
screenshot_window "$MAILBOXES_TITLE" "$PICTURES_DIR/mail-files-and-rules.png"
press "$boxes" 1
wait_dialog_gone "$boxes" 5
press "$settings" 1
wait_dialog_gone "$settings" 5
grep -q '^MailNotifierMailbox2=Sales|Mail01/Acme|mail/sales.nsf|0|$' "$SETUP_DIR/notes.ini" ||
    fail "the new mail file is not kept: $(grep MailNotifierMailbox "$SETUP_DIR/notes.ini" | tr '\n' ' ')"

step "a mail into the new one is announced"
sleep "$POLL_SECONDS" # its first poll records what is there
deliver --mail-file mail/sales.nsf --from "CN=Carl Jung/O=Acme" --to "Sales/Acme" --subject "Order 4711"
notice=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$notice" "$NOTICE_MAILBOX" "Mail file: Sales" "the mail file"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5
open_tray_menu_and_wait
keys q
expect_quit 2.5

step "a mail in the help desk while away is announced at the next start"
deliver --mail-file mail/helpdesk.nsf --from "CN=Dee Dee/O=Acme" --to "Help Desk/Acme" \
    --subject "While you were out"
start_notifier
wait_notifier_up
notice=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$notice" "$NOTICE_SUBJECT" "While you were out" "Subject"
expect_text "$notice" "$NOTICE_MAILBOX" "Mail file: Help desk" "the mail file"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5
expect_running
scenario_pass
