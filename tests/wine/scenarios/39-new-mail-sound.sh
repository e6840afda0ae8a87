#!/bin/bash
# A mail announced plays Windows' own new-mail sound event ("New Mail
# Notification", MailBeep), chosen in the user's sound settings: Wine opens
# the event's file when it plays it (without an audio device too), which an
# inotify watch on that file sees. The notice comes as fast as without.
# Switched off in the settings, the next mail comes without it.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
sound="$SCENARIO_DIR/new-mail.wav"
python3 - "$sound" <<'PY'
import struct, sys
samples = b"\x80" * 800  # 0.1 s of silence, 8 kHz, 8 bit
header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack(
    "<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8) + b"data" + struct.pack("<I", len(samples))
open(sys.argv[1], "wb").write(header + samples)
PY
wine reg add 'HKCU\AppEvents\Schemes\Apps\.Default\MailBeep\.Current' /ve /d \
    "Z:$(printf '%s' "$sound" | tr '/' '\\')" /f >>"$SCENARIO_DIR/wine.log" 2>&1 ||
    fail "cannot choose the new-mail sound"
# Writes a line to $SCENARIO_DIR/sound-opened each time the sound's file is
# opened, for 90 s at most.
(python3 - "$sound" "$SCENARIO_DIR/sound-opened" <<'PY'
import ctypes, os, select, sys, time
libc = ctypes.CDLL("libc.so.6", use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
libc.inotify_add_watch(fd, sys.argv[1].encode(), 0x20)  # IN_OPEN
end = time.time() + 90
while time.time() < end:
    if select.select([fd], [], [], 1)[0]:
        os.read(fd, 4096)
        with open(sys.argv[2], "a") as out:
            out.write("%.3f\n" % time.time())
PY
) >/dev/null 2>&1 &
watcher=$!

start_notifier
wait_notifier_up
after_first_poll
rm -f "$SCENARIO_DIR/sound-opened"
announce --from "Max Mustermann" --subject "With a sound"
step "the sound was asked for"
for i in $(seq 50); do
    [ -s "$SCENARIO_DIR/sound-opened" ] && break
    sleep 0.1
done
[ -s "$SCENARIO_DIR/sound-opened" ] || fail "the new-mail sound was not played"
log "the sound's file was opened $(wc -l <"$SCENARIO_DIR/sound-opened") times"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 10

step "the sound switched off in the settings"
switch_setting "$SETTINGS_SOUND"
rm -f "$SCENARIO_DIR/sound-opened"
announce --from "Max Mustermann" --subject "Without a sound"
sleep 3
[ -s "$SCENARIO_DIR/sound-opened" ] && fail "the sound was played though it is off"
log "no sound with the sound off"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 10
kill "$watcher" 2>/dev/null || true
expect_running
scenario_pass
