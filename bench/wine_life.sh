#!/bin/bash
# wine_life.sh: notifier.exe over a long life under Wine. BENCH_LIFE_MAILS
# (default 500) mails arrive: the first five one by one, the rest in bursts
# of BENCH_LIFE_BURST (default 11) between two polls, so that a poll comes
# for every fifth to eleventh mail; the newest of each is announced, opened in
# the Quick view and closed. After mail 5 and after the last, the notifier's
# resident memory (VmRSS of /proc/PID/status, and its two parts: anonymous
# memory and the pages of files, the mapped mail file's among them), its GDI
# and USER objects and its windows, counted by the test driver (wintest.exe
# gui-objects: Wine does not implement GetGuiResources), and its open files
# (/proc/PID/fd: under Wine each file, event or thread handle in use holds
# one) are written to BENCH_RESULT_FILE as KEY=VALUE lines. A poll comes
# every 10 s, so 500 mails (50 notices) take about nine minutes.
. "$(dirname "$0")/../scripts/harness.sh"

MAILS=${BENCH_LIFE_MAILS:-500}
BURST=${BENCH_LIFE_BURST:-11}
RESULT_FILE=${BENCH_RESULT_FILE:?BENCH_RESULT_FILE names the result file}

# Writes the notifier's VmRSS and GUI objects under the prefix $1.
# The files are counted before the driver's count, whose thread inside the
# notifier holds some while it runs; the memory after it, both times, so that
# what the count itself leaves is in both figures.
record() {
    local objects gdi user windows files rss
    files=$(ls "/proc/$NOTIFIER_PID/fd" | wc -l)
    objects=$(wine_driver gui-objects "$TRAY_CLASS") || fail "cannot count the notifier's objects"
    read -r _ gdi _ user _ windows <<<"$objects"
    rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$NOTIFIER_PID/status")
    anon=$(awk '$1 == "RssAnon:" { print $2 }' "/proc/$NOTIFIER_PID/status")
    mapped=$(awk '$1 == "RssFile:" { print $2 }' "/proc/$NOTIFIER_PID/status")
    log "$1: VmRSS $rss kB (anonymous $anon, of files $mapped); GDI objects $gdi, USER objects $user, windows $windows, open files $files"
    {
        echo "${1}_rss_kb=$rss"
        echo "${1}_anon_kb=$anon"
        echo "${1}_file_kb=$mapped"
        echo "${1}_gdi=$gdi"
        echo "${1}_user=$user"
        echo "${1}_windows=$windows"
        echo "${1}_files=$files"
    } >>"$RESULT_FILE"
}

scenario_begin "bench-life"
make_setup --preferences 262144
start_notifier
wait_notifier_up
after_first_poll

: >"$RESULT_FILE"
i=0
while [ "$i" -lt "$MAILS" ]; do
    step "mail $((i + 1)) of $MAILS"
    burst=1
    [ "$i" -ge 5 ] && burst=$BURST
    [ $((i + burst)) -gt "$MAILS" ] && burst=$((MAILS - i))
    i=$((i + burst))
    # One process for the burst, each mail alike, so that whichever of them
    # a poll finds, the notice is for "Mail $i".
    announce --from "CN=Sender $i/OU=Dev/O=Acme" --to "$USER_NAME" --cc "John Smith/Acme" \
        --subject "Mail $i of a long day" --body "Line one of mail $i.
Line two, a little longer than the first one, of mail $i." --count "$burst"
    press "$NOTICE" "$NOTICE_QUICK_VIEW"
    view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
    wait_dialog_gone "$NOTICE" 5
    expect_text "$view" "$VIEW_SUBJECT" "Mail $i of a long day" "Subject"
    press "$view" "$VIEW_CANCEL"
    wait_dialog_gone "$view" 5
    [ "$i" = 5 ] && record early
done
record late
echo "mails=$MAILS" >>"$RESULT_FILE"
expect_running
scenario_pass
