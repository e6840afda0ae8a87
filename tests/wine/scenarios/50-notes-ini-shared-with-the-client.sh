#!/bin/bash
# notes.ini is the mail client's file too: while another program writes a
# line of its own into it every few milliseconds for a minute, with
# Windows' own WritePrivateProfileString, mails arrive and the notifier keeps
# its mark. None of the other program's writes is refused, every line it
# wrote is there at the end, and so is the mark of the last mail.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

WRITER_EXE=$BUILD_WIN64/tests/wine/profile_writer.exe
[ -f "$WRITER_EXE" ] || fail "missing $WRITER_EXE (build first: ./test.sh)"
make_setup
INI=$SETUP_DIR/notes.ini
printf 'MailNotifierInterval=5\r\n' >>"$INI"
POLL_SECONDS=5
start_notifier
wait_notifier_up
sleep_until_up_plus 8

# Delivers one mail as deliver does; Windows' profile functions write the
# whole file over itself (not through a new file), so mailctl, which reads
# notes.ini for the mail file's name, may find it half written for a
# moment: then it tries again.
deliver_beside_the_writer() {
    local try
    for try in 1 2 3 4 5; do
        if DELIVERED_ID=$("$MAILCTL" deliver "$SETUP_DIR" "$@" 2>>"$SCENARIO_DIR/mailctl.log" |
            tr -d '[:space:]') && [[ "$DELIVERED_ID" =~ ^[0-9]+$ ]]; then
            log "delivered note $DELIVERED_ID"
            return 0
        fi
        sleep 0.2
    done
    fail "mailctl deliver failed 5 times (see mailctl.log)"
}

step "another program writes notes.ini every few ms for 60 s while mails arrive"
wine "$WRITER_EXE" "Z:$(printf '%s' "$INI" | tr '/' '\\')" 60 >"$SCENARIO_DIR/writer.out" \
    2>"$SCENARIO_DIR/writer.err" &
writer=$!
for n in $(seq 25); do
    deliver_beside_the_writer --from "CN=Ann Lee/O=Acme" --to "$USER_NAME" \
        --subject "Mail $n while the client writes"
    sleep 2
done
last=$DELIVERED_ID
wait "$writer" && writer_rc=0 || writer_rc=$?
[ "$writer_rc" = 0 ] || fail "the other program's writes were refused: $(head -c 400 "$SCENARIO_DIR/writer.err")"
sleep $((POLL_SECONDS + 3)) # the poll that keeps the last mail's mark

step "every line of both is there"
written=$(tr -d '\r' <"$SCENARIO_DIR/writer.out" | grep -c '^[0-9]*$')
[ "$written" -gt 1000 ] || fail "the other program wrote only $written times"
python3 - "$INI" "$SCENARIO_DIR/writer.out" "$last" <<'PYTHON' || fail "a write of one of them is lost"
import re, sys
text = open(sys.argv[1], "rb").read().decode("latin-1").replace("\r", "")
lines = set(text.split("\n"))
ids = [l.strip() for l in open(sys.argv[2]) if l.strip().isdigit()]
lost = [n for n in ids if "ClientWrite%s=%s" % (n, n) not in lines]
if lost:
    sys.exit("%d of the other program's %d lines lost, e.g. %s" % (len(lost), len(ids), lost[:5]))
mark = re.search(r"^MailNotifierLastMail=[0-9a-f]{16}:([0-9a-f]{8})", text, re.M)
if not mark or int(mark.group(1), 16) != int(sys.argv[3]):
    sys.exit("the mark is %s, not the last mail %s" % (mark.group(0) if mark else "missing", sys.argv[3]))
for line in ("MailServer=", "MailFile=", "MailNotifierInterval=5"):
    if not any(l.startswith(line) for l in lines):
        sys.exit("the line %s is gone" % line)
print("%d lines of the other program and the mark of mail %s" % (len(ids), sys.argv[3]))
PYTHON
[ ! -e "$INI.tmp" ] || fail "a temporary file is left beside notes.ini"
expect_running
scenario_pass
