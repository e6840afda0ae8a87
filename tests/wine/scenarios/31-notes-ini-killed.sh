#!/bin/bash
# notes.ini written by a program that is killed at a random moment of the
# write, 30 times, on a large notes.ini (a few megabytes, so that a write
# takes a while): each kill leaves the old text or the new one, whole, with
# nobody else gaining access; never a file half old, half new, cut short or
# missing.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

WRITER_EXE=$BUILD_WIN64/tests/wine/ini_writer.exe
[ -f "$WRITER_EXE" ] || fail "missing $WRITER_EXE (build first: ./test.sh)"
make_setup
INI=$SETUP_DIR/notes.ini

step "make notes.ini large: a long value after the Preferences line"
python3 - "$INI" <<'PYTHON' || fail "could not enlarge notes.ini"
import sys
path = sys.argv[1]
text = open(path, "rb").read()
text += b"Keep=" + b"k" * (3 * 1024 * 1024) + b"\r\nLast=1\r\n"
open(path, "wb").write(text)
PYTHON
chmod 600 "$INI"

step "kill the writer 30 times at a random moment"
for round in $(seq 30); do
    cp "$INI" "$SCENARIO_DIR/before.ini"
    rm -f "$SCENARIO_DIR/writer.out" # the last round's "ready" is not this one's
    wine "$WRITER_EXE" "Z:$(printf '%s' "$INI" | tr '/' '\\')" >"$SCENARIO_DIR/writer.out" \
        2>>"$SCENARIO_DIR/wine.log" &
    launcher=$!
    for i in $(seq 300); do grep -q ready "$SCENARIO_DIR/writer.out" 2>/dev/null && break; sleep 0.1; done
    grep -q ready "$SCENARIO_DIR/writer.out" || fail "round $round: the writer did not start"
    sleep "0.$((RANDOM % 9 + 1))"
    pkill -9 -f 'ini_writer\.exe' || fail "round $round: no writer to kill"
    wait "$launcher" 2>/dev/null || true
    python3 - "$SCENARIO_DIR/before.ini" "$INI" "$round" <<'PYTHON' || fail "round $round: notes.ini is torn"
import re, sys
before, after, round_ = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), sys.argv[3]
# Whole: the same bytes but for the one Preferences value, which is a number.
pattern = re.escape(before).replace(
    re.escape(re.search(rb"Preferences=-?\d+", before).group(0)), rb"Preferences=-?\d+")
if not re.fullmatch(pattern, after, re.S):
    print("round %s: %d bytes before, %d after, not the old or a new text whole"
          % (round_, len(before), len(after)))
    sys.exit(1)
print("round %s: whole, %s" % (round_, re.search(rb"Preferences=-?\d+", after).group(0).decode()))
PYTHON
    mode=$(stat -c %a "$INI")
    case $mode in ?[0-7]0) ;; *) fail "round $round: notes.ini is mode $mode: others may read it" ;; esac
    log "round $round: whole ($(wc -l <"$SCENARIO_DIR/writer.out") lines from the writer)"
done
scenario_pass
