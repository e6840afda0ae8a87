#!/bin/bash
# A mail file replaced while the notifier runs (a backup restored, a copy
# moved in): a mail delivered right after goes into the new file, the new
# file's own mails stay, the notifier's next poll starts anew on the new
# file (none of its mails, old or just delivered, is announced: their IDs
# mean nothing against the old file's), the mail after that is announced,
# and neither file is malformed.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_on_new_setup
deliver --from "Max Mustermann" --subject "Before the start"
after_first_poll

step "a copy of the mail file with mails of its own, made aside"
COPY_DIR=$WORK_DIR/copy
mailctl init "$COPY_DIR" --user "$USER_NAME" >/dev/null
for subject in "Restored one" "Restored two" "Restored three"; do
    mailctl deliver "$COPY_DIR" --from "Erika Musterfrau" --subject "$subject" >/dev/null
done
MAIL_FILE=$SETUP_DIR/mail01/mail/jroe.nsf

step "move it over the mail file while the notifier runs, and deliver at once"
mv -f "$COPY_DIR/mail01/mail/jroe.nsf" "$MAIL_FILE.part"
mv -f "$MAIL_FILE.part" "$MAIL_FILE"
deliver --from "Max Mustermann" --to "$USER_NAME" --subject "After the restore"

step "the new file holds its own mails and the new one, and is sound"
list_json inbox | json_check '
subjects = [m["items"].get("Subject") for m in data]
want = ["Restored one", "Restored two", "Restored three", "After the restore"]
if subjects != want:
    fail("the inbox holds %r, expected %r" % (subjects, want))
print("the inbox holds %s" % subjects)
'

step "the next poll records the new file and announces nothing of it"
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))

step "a mail delivered after that poll is announced"
deliver --from "Max Mustermann" --to "$USER_NAME" --subject "After the new start"
notice=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$notice" "$NOTICE_SUBJECT" "After the new start" "Subject"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5

step "a burst of deliveries, then every file is sound"
for i in $(seq 20); do deliver --from "Burst" --subject "Burst $i"; done
python3 - "$SETUP_DIR" <<'PYTHON' || fail "a database is malformed"
import glob, sqlite3, sys
for path in glob.glob(sys.argv[1] + "/**/*.nsf", recursive=True) + glob.glob(sys.argv[1] + "/**/mail.box", recursive=True):
    result = sqlite3.connect(path).execute("PRAGMA integrity_check").fetchone()[0]
    print(path, result)
    if result != "ok":
        sys.exit(1)
PYTHON
list_json inbox | json_check 'if len(data) != 25: fail("the inbox holds %d mails, expected 25" % len(data))'
expect_running
scenario_pass
