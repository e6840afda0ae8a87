#!/bin/bash
# notes.ini is the mail client's file too: while another program writes a
# line of its own into it every few milliseconds for a minute, with
# Windows' own WritePrivateProfileString, mails arrive and the notifier keeps
# its mark. The notifier holds nothing of the file between its reads and
# writes and shares it every way, so the other program's writes are refused
# only when one starts at the very moment the notifier has the file open
# (Wine's profile functions let nobody else in while they write): at most
# one in a thousand, each done at its next try. Every line it wrote is there
# at the end, and so is the mark of the last mail (which the other program's
# writes from an older read put back now and then: the notifier writes it
# again).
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
[ "$writer_rc" = 0 ] || fail "a write of the other program failed four times: $(tail -c 400 "$SCENARIO_DIR/writer.err")"
retried=$(tr -d '\r' <"$SCENARIO_DIR/writer.err" | sed -n 's/^retried //p')
log "the other program tried $retried of its writes again"
sleep $((POLL_SECONDS + 3)) # the poll that keeps the last mail's mark

step "every line of both is there"
written=$(tr -d '\r' <"$SCENARIO_DIR/writer.out" | grep -c '^[0-9]*$')
[ "$written" -gt 1000 ] || fail "the other program wrote only $written times"
[ "$((retried * 1000))" -le "$written" ] ||
    fail "$retried of the other program's $written writes were refused at first"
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
