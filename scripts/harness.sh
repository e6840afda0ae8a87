# harness.sh: what every Wine scenario (tests/wine/scenarios) and Wine
# benchmark (bench/wine_*.sh) shares. A scenario sources this file, calls
# scenario_begin, then drives the real notifier.exe under Wine on its own
# Xvfb display, in its own Wine prefix and its own mail setup, and ends with
# scenario_pass. Any failing step ends the scenario with a line naming it;
# everything the scenario started is stopped on exit, whatever happened.
#
# Environment (all optional; tests/wine/run.sh sets them):
#   BUILD_LINUX, BUILD_WIN64   build folders (default build/linux, build/win64)
#   WINE_TEMPLATE_PREFIX       an initialised prefix to copy (else one is made)
#   WINE_TEST_OUT              where logs and screenshots go (default build/wine-tests)
#   WINE_TEST_KEEP=1           keep the scenario's work folder after a pass
#   WINE_TEST_PICTURES         where 29-readme-pictures puts the README's pictures
#                              (default build/wine-tests/pictures; "docs" refreshes docs/)

set -eu
set -o pipefail

REPO_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE_TESTS_DIR=$REPO_DIR/tests/wine
# The scripts' toolbox: product_version, the Wine prefix, the Xvfb.
. "$REPO_DIR/scripts/prepare.sh"
BUILD_LINUX=${BUILD_LINUX:-$REPO_DIR/build/linux}
BUILD_WIN64=${BUILD_WIN64:-$REPO_DIR/build/win64}
MAILCTL=${MAILCTL:-$BUILD_LINUX/tools/mailctl}
NOTIFIER_EXE=${NOTIFIER_EXE:-$BUILD_WIN64/notifier.exe}
WINTEST_EXE=${WINTEST_EXE:-$BUILD_WIN64/tests/wine/wintest.exe}
NOTES_STUB_EXE=${NOTES_STUB_EXE:-$BUILD_WIN64/tests/wine/notes.exe}
WINE_TEST_OUT=${WINE_TEST_OUT:-$REPO_DIR/build/wine-tests}

# The user of every setup, and the notifier's fixed texts.
USER_NAME="Jane Roe"
NOTICE_TITLE="You have a new mail"
QUICK_VIEW_TITLE="Quick view"
COMPOSE_TITLE="Compose new mail"
TRAY_CLASS="Corvane_UserInterface"
MAIN_CLASS="CorvaneEx"
# The value of the #define $1 in the header $2 (res/resource.h unless
# given): the scenarios take the program's ids from the program's own
# headers, so that the two cannot drift apart.
program_define() {
    local value
    value=$(sed -n "s/^#define $1 \([0-9A-Fa-fx]*\).*/\1/p" "$REPO_DIR/${2:-res/resource.h}")
    [ -n "$value" ] || { echo "harness.sh: no #define $1 in ${2:-res/resource.h}" >&2; exit 2; }
    printf '%s' "$value"
}
# Control ids: message boxes (Windows' own), then the dialogs.
BOX_TEXT=65535 BOX_OK=1 BOX_YES=6 BOX_NO=7
NOTICE_OPEN=1 NOTICE_CANCEL=2
NOTICE_QUICK_VIEW=$(program_define IDC_NOTICE_QUICK_VIEW) NOTICE_DELETE=$(program_define IDC_NOTICE_DELETE)
NOTICE_FROM=$(program_define IDC_NOTICE_FROM) NOTICE_SUBJECT=$(program_define IDC_NOTICE_SUBJECT)
NOTICE_MORE=$(program_define IDC_NOTICE_MORE) NOTICE_MAILBOX=$(program_define IDC_NOTICE_MAILBOX)
SETTINGS_TITLE="Notes mail notifier settings"
SETTINGS_SECONDS=$(program_define IDC_SETTINGS_SECONDS) SETTINGS_SOUND=$(program_define IDC_SETTINGS_SOUND)
SETTINGS_MISSED=$(program_define IDC_SETTINGS_MISSED) SETTINGS_TIP_COUNT=$(program_define IDC_SETTINGS_TIP_COUNT)
SETTINGS_STARTUP=$(program_define IDC_SETTINGS_STARTUP)
SETTINGS_STARTUP_NOTE=$(program_define IDC_SETTINGS_STARTUP_NOTE)
SETTINGS_QUIET_FROM=$(program_define IDC_SETTINGS_QUIET_FROM)
SETTINGS_QUIET_TO=$(program_define IDC_SETTINGS_QUIET_TO)
SETTINGS_MAILBOXES=$(program_define IDC_SETTINGS_MAILBOXES)
MAILBOXES_TITLE="Mail files and rules"
MAILBOXES_LABEL=$(program_define IDC_MAILBOXES_LABEL) MAILBOXES_SERVER=$(program_define IDC_MAILBOXES_SERVER)
MAILBOXES_FILE=$(program_define IDC_MAILBOXES_FILE) MAILBOXES_NEVER=$(program_define IDC_MAILBOXES_NEVER)
MAILBOXES_ADD=$(program_define IDC_MAILBOXES_ADD)
# The tray menu's items, top to bottom.
TRAY_COMPOSE=1 TRAY_OPEN=2 TRAY_TOGGLE=3 TRAY_SETTINGS=4 TRAY_QUIT=5 TRAY_ITEMS=5
VIEW_TO=$(program_define IDC_VIEW_TO) VIEW_CC=$(program_define IDC_VIEW_CC)
VIEW_FROM=$(program_define IDC_VIEW_FROM) VIEW_SUBJECT=$(program_define IDC_VIEW_SUBJECT)
VIEW_BODY=$(program_define IDC_VIEW_BODY) VIEW_CANCEL=$(program_define IDC_VIEW_CANCEL)
VIEW_REPLY=$(program_define IDC_VIEW_REPLY) VIEW_OPEN=$(program_define IDC_VIEW_OPEN_MAIL)
VIEW_DELETE=$(program_define IDC_VIEW_DELETE)
COMPOSE_SEND=$(program_define IDC_COMPOSE_SEND) COMPOSE_CANCEL=2
COMPOSE_TO=$(program_define IDC_COMPOSE_TO) COMPOSE_CC=$(program_define IDC_COMPOSE_CC)
COMPOSE_FROM=$(program_define IDC_COMPOSE_FROM) COMPOSE_BCC=$(program_define IDC_COMPOSE_BCC)
COMPOSE_SUBJECT=$(program_define IDC_COMPOSE_SUBJECT) COMPOSE_BODY=$(program_define IDC_COMPOSE_BODY)
# The tray icon's callback message and the mouse messages it carries.
TRAY_CALLBACK=$(program_define TrayCallbackMessage ui/internal.h) MOUSE_LEFT_DOWN=0x201 MOUSE_RIGHT_DOWN=0x204
TRAY_ICON_ID=$(program_define TrayIconId ui/internal.h) NIN_SELECT=0x400 NIN_BALLOONUSERCLICK=0x405 WM_CONTEXTMENU=0x7B
# The first poll comes 10 s after the loop starts, then one every 10 s.
POLL_SECONDS=10
ANNOUNCE_SECONDS=25

SCENARIO=""
SCENARIO_DIR=""
WORK_DIR=""
SETUP_DIR=""
CURRENT_STEP="start"
SCENARIO_START=0
SCENARIO_DONE=0
XVFB_PID=""
NOTIFIER_PID=""
DESKTOP_PID=""
NOTIFIER_STATUS=""
NOTIFIER_UP_AT=0

# Prints the milliseconds since the epoch.
now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

# Prints one log line (on stderr, so that functions whose output is captured
# still log) with the wall-clock time and the seconds since the start.
log() {
    local ms=$(($(now_ms) - SCENARIO_START))
    printf '[%s +%3d.%01ds] %s\n' "$(date +%H:%M:%S)" $((ms / 1000)) $((ms % 1000 / 100)) "$*" >&2
}

# Names the step that follows, so that a failure can say where it happened.
step() {
    CURRENT_STEP="$*"
    log "STEP $*"
}

# Ends the scenario as failed, naming the current step and the reason.
fail() {
    log "FAIL in step \"$CURRENT_STEP\": $*"
    exit 1
}

# Takes a screenshot of the whole screen into the given file.
screenshot() {
    local file=$1
    mkdir -p "$(dirname "$file")"
    if import -display "$DISPLAY" -window root "$file" 2>>"$SCENARIO_DIR/import.log"; then
        log "screenshot $file"
    else
        log "screenshot $file failed"
        return 1
    fi
}

# Stops everything the scenario started: the notifier, the Wine server of the
# scenario's own prefix (and with it every program of that prefix), the Xvfb.
scenario_cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    if [ "$SCENARIO_DONE" != 1 ] && [ -n "$SCENARIO_DIR" ]; then
        [ "$rc" = 0 ] && rc=1
        if [ -n "$NOTIFIER_PID" ]; then
            if notifier_running; then
                log "notifier.exe was still running"
            else
                log "notifier.exe had ended with status $NOTIFIER_STATUS"
            fi
        fi
        if [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ]; then
            screenshot "$SCENARIO_DIR/failure.png" || true
            wine_driver windows --all >"$SCENARIO_DIR/windows-at-failure.txt" 2>&1 || true
        fi
    fi
    if [ -n "$NOTIFIER_PID" ] && kill -0 "$NOTIFIER_PID" 2>/dev/null; then
        kill "$NOTIFIER_PID" 2>/dev/null || true
    fi
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    if [ -n "$WORK_DIR" ] && [ -d "$WORK_DIR" ]; then
        if [ "$rc" = 0 ] && [ "${WINE_TEST_KEEP:-0}" != 1 ]; then
            rm -rf "$WORK_DIR"
        else
            # Keep the setup for a look; the prefix copy is of no interest.
            rm -rf "$WORK_DIR/prefix"
            log "work folder kept: $WORK_DIR"
        fi
    fi
    exit "$rc"
}

# Makes a Wine prefix: a copy of the template when there is one, else a fresh one.
make_prefix() {
    local dst=$1
    local src=${WINE_TEMPLATE_PREFIX:-}
    if [ -n "$src" ] && [ -f "$src/.ready" ]; then
        wine_copy_prefix "$src" "$dst" || fail "cannot copy prefix $src"
    else
        log "no template prefix: initialising a fresh one"
        WINEPREFIX=$dst WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >>"$SCENARIO_DIR/wine.log" 2>&1 ||
            fail "wineboot -i failed"
        WINEPREFIX=$dst wineserver -w
    fi
}

# Starts an Xvfb of the scenario's own (xvfb_start).
start_xvfb() {
    xvfb_start "$SCENARIO_DIR/xvfb.log" || fail "Xvfb would not start (see xvfb.log)"
    log "Xvfb on $DISPLAY (pid $XVFB_PID)"
}

# Begins a scenario: its log folder, work folder, Xvfb, prefix and Wine server.
# $1 is the scenario's name.
scenario_begin() {
    SCENARIO=$1
    SCENARIO_START=$(now_ms)
    SCENARIO_DIR=$WINE_TEST_OUT/$SCENARIO
    rm -rf "$SCENARIO_DIR"
    mkdir -p "$SCENARIO_DIR" "$WINE_TEST_OUT/work"
    WORK_DIR=$(mktemp -d "$WINE_TEST_OUT/work/$SCENARIO.XXXXXX")
    SETUP_DIR=$WORK_DIR/setup
    trap scenario_cleanup EXIT
    trap 'fail "interrupted"' INT TERM
    log "scenario $SCENARIO, work folder $WORK_DIR"

    step "check the programs"
    local f
    for f in "$MAILCTL" "$NOTIFIER_EXE" "$WINTEST_EXE" "$NOTES_STUB_EXE"; do
        [ -f "$f" ] || fail "missing $f (build first: ./test.sh)"
    done

    step "start Xvfb"
    start_xvfb
    step "make the Wine prefix"
    export WINEPREFIX=$WORK_DIR/prefix
    export WINEDEBUG=${SCENARIO_WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Texts cross the command line in UTF-8; Wine's ANSI code page stays 1252.
    # NOTIFIER_LANG (such as de_DE.UTF-8) makes it a Windows of that language.
    export LC_ALL=${NOTIFIER_LANG:-C.UTF-8}
    make_prefix "$WINEPREFIX"
    # One Wine server for the whole scenario, so each program starts quickly.
    wineserver -p >>"$SCENARIO_DIR/wine.log" 2>&1 || fail "wineserver -p failed"
}

# Ends a scenario as passed.
scenario_pass() {
    log "PASS $SCENARIO"
    SCENARIO_DONE=1
    exit 0
}

# Runs the test driver with the given arguments; its stdout is the result,
# and its status 0 (done), 1 (not so: it says why in driver.log) or 2 (wrong
# use). The driver itself ends with 0, 10 or 11, so that a status of Wine's
# own stands out: under load Wine's launcher now and then ends at once, before
# the driver has run. Such a run is noted in driver.log and tried again, twice
# at most; not the moment-* commands, whose moment a second run would miss. A
# run that takes DRIVER_LIMIT seconds (longer than any of the driver's waits)
# is ended and fails.
DRIVER_LIMIT=120
wine_driver() {
    local attempt out rc started
    for attempt in 1 2 3; do
        started=$(now_ms)
        out=$(timeout -k 5 "$DRIVER_LIMIT" wine "$WINTEST_EXE" "$@" 2>>"$SCENARIO_DIR/driver.log") &&
            rc=0 || rc=$?
        case $rc in
        0) break ;;
        10) rc=1 && break ;;
        11) rc=2 && break ;;
        esac
        echo "wintest $* ended with status $rc after $(($(now_ms) - started)) ms (run $attempt)" \
            >>"$SCENARIO_DIR/driver.log"
        case $rc in 124 | 137) break ;; esac
        case $1 in moment-*) break ;; esac
    done
    [ -z "$out" ] || printf '%s\n' "$out"
    return "$rc"
}

# Runs mailctl with the given arguments, logging the command and its output.
# Its stdout is passed on.
mailctl() {
    local out rc
    out=$("$MAILCTL" "$@" 2>>"$SCENARIO_DIR/mailctl.log") && rc=0 || rc=$?
    printf '$ mailctl %s\n%s\n(exit %s)\n' "$*" "$out" "$rc" >>"$SCENARIO_DIR/mailctl.log"
    [ "$rc" = 0 ] || fail "mailctl $1 failed with status $rc (see mailctl.log)"
    printf '%s' "$out"
}

# Makes the scenario's mail setup with mailctl init; extra arguments go to init.
make_setup() {
    step "make the mail setup"
    mailctl init "$SETUP_DIR" --user "$USER_NAME" "$@" >/dev/null
    [ -f "$SETUP_DIR/notes.ini" ] || fail "mailctl init wrote no notes.ini"
}

# Makes the mail setup with nothing but "mailctl init DIR": its defaults alone.
make_default_setup() {
    step "make the mail setup with init's defaults"
    mailctl init "$SETUP_DIR" >/dev/null
    [ -f "$SETUP_DIR/notes.ini" ] || fail "mailctl init wrote no notes.ini"
}

# Delivers one mail into the setup's inbox; arguments as for mailctl deliver
# (without DIR). Sets DELIVERED_ID to the note ID that mailctl printed.
deliver() {
    DELIVERED_ID=$(mailctl deliver "$SETUP_DIR" "$@" | tr -d '[:space:]')
    [[ "$DELIVERED_ID" =~ ^[0-9]+$ ]] || fail "mailctl deliver printed \"$DELIVERED_ID\", not a note ID"
    log "delivered note $DELIVERED_ID"
}

# Prints the JSON list of the inbox or outbox ($1).
list_json() {
    mailctl list "$SETUP_DIR" "$1" --json
}

# Starts notifier.exe in the setup folder (its current directory, where the
# runtime finds notes.ini), in the background. With NOTIFIER_DESKTOP=1 it runs
# in Wine's own desktop with a taskbar (explorer /desktop=...), which behaves
# more like Windows; NOTIFIER_PID is then the notifier's own process, found
# once it runs, and its exit status is not known (expect_gone, not expect_exit).
start_notifier() {
    step "start notifier.exe${NOTIFIER_DESKTOP:+ in the Wine desktop}"
    if [ "${NOTIFIER_DESKTOP:-0}" = 1 ]; then
        # The driver joins that desktop to find the notifier's windows.
        export WINTEST_DESKTOP=shell
        (cd "$SETUP_DIR" && exec wine explorer /desktop=shell,1280x1024 "$NOTIFIER_EXE" \
            >>"$SCENARIO_DIR/notifier.log" 2>&1) &
        DESKTOP_PID=$!
        local i
        NOTIFIER_PID=""
        for i in $(seq 200); do
            NOTIFIER_PID=$(find_windows_process notifier.exe) && break
            sleep 0.1
        done
        [ -n "$NOTIFIER_PID" ] || fail "notifier.exe did not start in the desktop"
    else
        (cd "$SETUP_DIR" && exec wine "$NOTIFIER_EXE" >>"$SCENARIO_DIR/notifier.log" 2>&1) &
        NOTIFIER_PID=$!
    fi
    NOTIFIER_STATUS=""
    log "notifier.exe started (pid $NOTIFIER_PID)"
}

# Starts another Windows program ($@) of the same prefix in the background, on
# the notifier's screen: in Wine's desktop when the notifier runs there.
start_program() {
    if [ "${NOTIFIER_DESKTOP:-0}" = 1 ]; then
        (cd "$SETUP_DIR" && exec wine explorer /desktop=shell,1280x1024 "$@" \
            >>"$SCENARIO_DIR/programs.log" 2>&1) &
    else
        (cd "$SETUP_DIR" && exec wine "$@" >>"$SCENARIO_DIR/programs.log" 2>&1) &
    fi
    log "started $*"
}

# Prints the pid of the Windows program $1 (the end of its command line) of
# this scenario's prefix, not its launcher; fails when there is none.
find_windows_process() {
    local dir pid cmdline
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        # Wine pads the command line with NULs: they go, with the blanks they become.
        cmdline=$(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null | sed 's/ *$//') || continue
        case $cmdline in *explorer*|"") continue ;; esac
        case $cmdline in *"$1") ;; *) continue ;; esac
        tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
        echo "$pid"
        return 0
    done
    return 1
}

# Waits up to $1 seconds until the notifier's process is gone (for a notifier
# whose exit status cannot be had, as in Wine's desktop).
expect_gone() {
    local start limit
    start=$(now_ms)
    limit=$(seconds_to_ms "$1")
    while kill -0 "$NOTIFIER_PID" 2>/dev/null; do
        [ $(($(now_ms) - start)) -ge "$limit" ] && fail "notifier.exe still running after $1 s"
        sleep 0.1
    done
    log "notifier.exe has ended"
    NOTIFIER_PID=""
}

# Waits until the notifier's hidden main window exists: from then on the
# polling loop runs, so the first poll comes about 10 s later. Records the time
# in NOTIFIER_UP_AT.
wait_notifier_up() {
    step "wait for the notifier's main window"
    wine_driver exists-class "$MAIN_CLASS" 40 >/dev/null || {
        notifier_running || fail "notifier.exe ended (status $NOTIFIER_STATUS) before its main window showed"
        fail "no window of class $MAIN_CLASS within 40 s; $(open_dialogs)"
    }
    NOTIFIER_UP_AT=$(now_ms)
    log "notifier is polling"
}

# Sleeps until the given number of seconds after the notifier came up.
sleep_until_up_plus() {
    local left=$((NOTIFIER_UP_AT + $1 * 1000 - $(now_ms)))
    [ "$left" -gt 0 ] && log "waiting $((left / 1000)) s (until $1 s after the notifier came up)"
    sleep_until_ms $((NOTIFIER_UP_AT + $1 * 1000))
}

# Sleeps until the wall-clock moment $1 (ms, as now_ms gives it), if it is
# still to come.
sleep_until_ms() {
    local left=$(($1 - $(now_ms)))
    [ "$left" -gt 0 ] && sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"
    return 0
}

# Succeeds while the notifier runs; once it has ended, sets NOTIFIER_STATUS.
notifier_running() {
    if kill -0 "$NOTIFIER_PID" 2>/dev/null && ! [ -n "$NOTIFIER_STATUS" ]; then
        # A zombie still answers kill -0: ask ps whether it really runs.
        local state
        state=$(ps -o stat= -p "$NOTIFIER_PID" 2>/dev/null | tr -d ' ')
        if [ -n "$state" ] && [ "${state#Z}" = "$state" ]; then
            return 0
        fi
    fi
    if [ -z "$NOTIFIER_STATUS" ]; then
        wait "$NOTIFIER_PID" 2>/dev/null && NOTIFIER_STATUS=0 || NOTIFIER_STATUS=$?
    fi
    return 1
}

# Waits up to $1 seconds for the notifier to end after Quit: with exit
# status 1 on the bare screen; in Wine's desktop, where the status cannot be
# had, only gone. On the bare screen Wine's stand-alone notification area
# hides itself when its last icon goes, and Wine waits two seconds for a
# window manager to confirm that (there is none): the removal of the icon,
# which the notifier waits for so that no dead icon is left, takes that long
# there and $2 seconds are added.
expect_quit() {
    if [ "${NOTIFIER_DESKTOP:-0}" = 1 ]; then
        expect_gone "$1"
    else
        expect_exit "$(python3 -c "print($1 + ${2:-2})")" 1
    fi
}

# Prints a number of seconds such as "1.5" in milliseconds.
seconds_to_ms() {
    local whole=${1%%.*} fraction=000
    [ "$whole" != "$1" ] && fraction=${1#*.}000
    echo $((10#${whole:-0} * 1000 + 10#${fraction:0:3}))
}

# Waits up to $1 seconds (may be fractional) for the notifier to end and checks
# its exit status ($2).
expect_exit() {
    local seconds=$1 want=$2 start limit
    start=$(now_ms)
    limit=$(seconds_to_ms "$seconds")
    while notifier_running; do
        if [ $(($(now_ms) - start)) -ge "$limit" ]; then
            fail "notifier.exe still running after $seconds s"
        fi
        sleep 0.05
    done
    local took=$(($(now_ms) - start))
    [ "$NOTIFIER_STATUS" = "$want" ] || fail "notifier.exe exited with status $NOTIFIER_STATUS, expected $want"
    log "notifier.exe exited with status $NOTIFIER_STATUS, $took ms after the wait began"
    NOTIFIER_PID=""
}

# Fails unless the notifier still runs.
expect_running() {
    notifier_running || fail "notifier.exe ended unexpectedly (status $NOTIFIER_STATUS)"
}

# Waits up to $2 seconds for a dialog or message box captioned $1 and prints its handle.
wait_dialog() {
    local handle
    handle=$(wine_driver wait-window '#32770' "$1" "$2") || {
        notifier_running || fail "notifier.exe ended (status $NOTIFIER_STATUS) while waiting for \"$1\""
        fail "no \"$1\" within $2 s"
    }
    log "\"$1\" is open ($handle)"
    printf '%s' "$handle"
}

# Fails if a dialog captioned $1 opens within $2 seconds.
expect_no_dialog_within() {
    local handle
    if handle=$(wine_driver wait-window '#32770' "$1" "$2"); then
        fail "\"$1\" opened ($handle) when it should not"
    fi
    log "no \"$1\" within $2 s, as expected"
}

# Prints which dialogs and message boxes are open, with their texts, on one
# line. Its driver runs under the same time limit as wine_driver's, since it
# runs when a scenario fails, which may be because Wine hangs.
open_dialogs() {
    local found
    found=$(timeout -k 5 "$DRIVER_LIMIT" wine "$WINTEST_EXE" no-dialogs 2>&1 >/dev/null | sed 's/^wintest: //' | tr '\n' ' ') || true
    printf '%s' "${found:-no dialog open}"
}

# Fails when any dialog or message box is open (the driver names them in driver.log).
expect_no_dialogs() {
    wine_driver no-dialogs || fail "$(open_dialogs)"
}

# Waits up to $2 seconds until the dialog $1 (caption or @handle) has closed:
# destroyed, or hidden and no longer the foreground window, so that the main
# thread has finished closing it (a tray menu opened before would lose its
# command; see docs/wine.md).
wait_dialog_gone() {
    wine_driver wait-gone "$1" "$2" || fail "\"$1\" did not close within $2 s"
}

# Prints the text of control $2 of dialog $1, line ends as LF.
control_text() {
    local text
    text=$(wine_driver text "$1" "$2") || fail "cannot read control $2 of \"$1\""
    printf '%s' "$text" | tr -d '\r'
}

# Checks that control $2 of dialog $1 shows exactly $3; $4 names the field.
expect_text() {
    local got
    got=$(control_text "$1" "$2")
    [ "$got" = "$3" ] || fail "${4:-control $2} of \"$1\" shows \"$got\", expected \"$3\""
    log "${4:-control $2} of \"$1\" is \"$got\""
}

# Waits up to $4 seconds until control $2 of dialog $1 (caption or @handle)
# shows exactly $3: a count that the next poll may still add to, when a
# burst of mail was being delivered at the moment of a poll; $5 names the
# field.
wait_text() {
    local got deadline=$(($(now_ms) + $4 * 1000))
    while :; do
        got=$(wine_driver text "$1" "$2" 2>/dev/null | tr -d '\r') || got=""
        if [ "$got" = "$3" ]; then
            log "${5:-control $2} of \"$1\" is \"$got\""
            return 0
        fi
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "${5:-control $2} of \"$1\" shows \"$got\", expected \"$3\" within $4 s"
        sleep 0.5
    done
}

# Presses button $2 of dialog $1.
press() {
    wine_driver press "$1" "$2" || fail "cannot press button $2 of \"$1\""
    log "pressed $2 in \"$1\""
}

# Sets the text of control $2 of dialog $1 to $3 ("\n" gives a line break).
set_text() {
    wine_driver set-text "$1" "$2" "$3" || fail "cannot set control $2 of \"$1\""
}

# Posts to the tray window what the shell sends for a click on the icon ($1:
# MOUSE_LEFT_DOWN or MOUSE_RIGHT_DOWN). The icon asks for version 4, where a
# click ends in the icon's own event: NIN_SELECT for the left button,
# WM_CONTEXTMENU for the right one at the pointer's place, the icon's id in
# the high word. Scenario 37 clicks the real icon.
click_tray() {
    local event place x y
    case $1 in
    "$MOUSE_LEFT_DOWN") event=$NIN_SELECT ;;
    "$MOUSE_RIGHT_DOWN") event=$WM_CONTEXTMENU ;;
    *) fail "click_tray: no event for $1" ;;
    esac
    eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')"
    x=${X:-640} y=${Y:-512}
    place=$(((y << 16) | x))
    wine_driver post-class "$TRAY_CLASS" "$TRAY_CALLBACK" "$place" $(((TRAY_ICON_ID << 16) | event)) ||
        fail "cannot post to the tray window"
    log "tray callback with event $event for mouse message $1"
}

# Sends real keys to the Xvfb display (the tray menu reads only those).
keys() {
    xdotool key --delay 150 "$@" || fail "xdotool key $* failed"
    log "keys: $*"
}

# Clicks into the window $1 (caption, @handle or class) at $2 % of its width
# and $3 % of its height (a place without a button), so that it has the
# keyboard, as a user's click would give it. Its place comes from Windows,
# so that this holds on the bare screen and in Wine's desktop alike.
click_into() {
    local x y w h
    read -r x y w h < <(wine_driver rect "$1") || fail "no window $1"
    xdotool mousemove $((x + w * $2 / 100)) $((y + h * $3 / 100)) click 1 ||
        fail "cannot click into $1"
}

# Runs a small Python check on JSON given on stdin; $1 is the Python code,
# which sees the parsed value as "data" and the further arguments as "args".
# It raises or calls fail(text) to fail the step.
json_check() {
    local code=$1
    shift
    local out
    out=$(python3 -c '
import json, sys
data = json.load(sys.stdin)
args = sys.argv[1:]
def fail(text):
    print(text)
    sys.exit(1)
'"$code" "$@" 2>&1) || fail "check of mailctl output failed: $out"
    [ -n "$out" ] && log "$out"
    return 0
}

# Fails unless the setup's inbox holds ($2 = yes) or lacks ($2 = no) note ID $1.
expect_in_inbox() {
    list_json inbox | json_check '
ids = [m["noteId"] for m in data]
want = args[1] == "yes"
if (int(args[0]) in ids) != want:
    fail("note %s %s the inbox; inbox holds %s" % (args[0], "missing from" if want else "still in", ids))
' "$1" "$2"
}

# Copies the stub notes.exe into the setup folder, the folder of notes.ini,
# and names that notes.ini in NOTES_INI: "Open mail" looks in notes.ini's
# folder only when NOTES_INI names it, never in the current folder as such.
# The stub logs to notes-stub.log beside itself.
install_notes_stub() {
    cp "$NOTES_STUB_EXE" "$SETUP_DIR/notes.exe" || fail "cannot copy the notes.exe stub"
    rm -f "$SETUP_DIR/notes-stub.log"
    export NOTES_INI="Z:$(printf '%s' "$SETUP_DIR/notes.ini" | tr '/' '\\')"
}

# Waits up to $2 seconds until the stub's log has $1 lines; prints the log.
wait_stub_calls() {
    local want=$1 seconds=$2 i=0 count=0
    while [ "$i" -lt $((seconds * 10)) ]; do
        count=0
        if [ -f "$SETUP_DIR/notes-stub.log" ]; then
            count=$(tr -d '\r' <"$SETUP_DIR/notes-stub.log" | wc -l)
        fi
        [ "$count" -ge "$want" ] && break
        sleep 0.1
        i=$((i + 1))
    done
    [ "$count" -ge "$want" ] || fail "notes.exe was started $count times within $seconds s, expected $want"
    tr -d '\r' <"$SETUP_DIR/notes-stub.log"
}

# Sleeps until the first poll (10 s after the loop began) has surely passed and
# the next (20 s) has not: a mail delivered now is announced at the second poll.
after_first_poll() {
    step "let the first poll record the inbox"
    sleep_until_up_plus $((POLL_SECONDS + 4))
}

# Takes a screenshot of the one window captioned $1 (the dialog alone), or of
# the whole screen when that window cannot be told apart, into file $2.
screenshot_window() {
    local ids id
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    id=$(echo "$ids" | head -n 1)
    if [ -n "$id" ] && [ "$(echo "$ids" | wc -l)" = 1 ] &&
        import -display "$DISPLAY" -window "$id" "$2" 2>>"$SCENARIO_DIR/import.log"; then
        log "screenshot of \"$1\": $2"
    else
        screenshot "$2" || fail "cannot take a screenshot"
    fi
}

# Delivers a mail after the first poll and waits for its announcement; the
# arguments are those of mailctl deliver. Sets NOTICE to the new-mail dialog's
# handle and DELIVERED_ID to the mail's note ID.
announce() {
    deliver "$@"
    step "the new-mail dialog opens within $ANNOUNCE_SECONDS s"
    NOTICE=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
}

# Waits until the tray window exists (the tray thread has started).
wait_tray() {
    step "wait for the tray window"
    local found
    found=$(wine_driver exists-class "$TRAY_CLASS" 20) || fail "no window of class $TRAY_CLASS"
    log "tray window: $found"
}

# Opens the tray menu with a right-click callback and waits until the menu is
# drawn (it cannot be read from another process, only seen and keyed).
open_tray_menu() {
    click_tray "$MOUSE_RIGHT_DOWN"
    sleep 1.5
}

# Takes a screenshot of the screen around the mouse pointer, where the tray
# menu opens, into file $1.
screenshot_menu() {
    local x y
    eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')"
    x=${X:-640} y=${Y:-512}
    x=$((x > 20 ? x - 20 : 0)) y=$((y > 20 ? y - 20 : 0))
    mkdir -p "$(dirname "$1")"
    import -display "$DISPLAY" -window root -crop "240x150+$x+$y" +repage "$1" 2>>"$SCENARIO_DIR/import.log" ||
        fail "cannot take a screenshot of the menu"
    log "screenshot of the menu: $1"
}

# Waits up to $2 seconds until mail.box holds $1 messages (the notifier saves
# a sent mail after its dialog has closed).
wait_outbox() {
    local want=$1 seconds=$2 start count
    start=$(now_ms)
    while :; do
        count=$(list_json outbox | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))') ||
            fail "cannot read mail.box"
        [ "$count" = "$want" ] && break
        [ $(($(now_ms) - start)) -ge $((seconds * 1000)) ] &&
            fail "mail.box holds $count messages after $seconds s, expected $want"
        sleep 0.2
    done
    log "mail.box holds $count messages"
}

# Opens the tray menu with a right click on the icon and waits until it is on
# screen (a popup menu is a window of class #32768).
open_tray_menu_and_wait() {
    click_tray "$MOUSE_RIGHT_DOWN"
    wine_driver wait-window "#32768" - 5 >/dev/null || fail "the tray menu did not open"
    log "the tray menu is open"
}

# Starts Notepad, as the program the user works in, waits until it has the
# foreground, clicks into it and types a few letters; leaves its window's
# handle in "editor".
start_user_typing_in_notepad() {
    step "the user types in Notepad"
    start_program notepad
    editor=""
    local i
    for i in $(seq 100); do
        editor=$(wine_driver foreground 2>/dev/null | awk '$2 == "Notepad" {print $1}') && [ -n "$editor" ] && break
        sleep 0.2
    done
    [ -n "$editor" ] || fail "Notepad did not come to the foreground: $(wine_driver foreground)"
    click_into "$editor" 50 50
    keys a b c
}

# Opens the tray menu and clicks its item $1 (one of TRAY_COMPOSE ...
# TRAY_QUIT) with the mouse, as a user would with another window of the
# notifier active (the keys then may stay with that window).
choose_tray_item() {
    local x y w h
    open_tray_menu_and_wait
    read -r x y w h < <(wine_driver rect "#32768") || fail "no tray menu"
    xdotool mousemove $((x + w / 2)) $((y + h * (2 * $1 - 1) / (2 * TRAY_ITEMS))) click 1 ||
        fail "cannot click item $1 of the tray menu"
    log "chose item $1 of the tray menu"
}

# Five rounds of: open the tray menu, dismiss it without a choice (Escape, a
# click elsewhere, a right click elsewhere), and see it gone; then open it
# once more and choose Quit. Each round must find the menu opening again.
menu_dismiss_rounds() {
    local round how
    for round in 1 2 3 4 5; do
        step "round $round: open the tray menu"
        # The menu opens at the pointer; the clicks below land well away from it.
        xdotool mousemove 640 300 || fail "xdotool mousemove failed"
        open_tray_menu_and_wait
        case $round in
        1 | 4) how="Escape"; keys Escape ;;
        2 | 5) how="a click elsewhere"; xdotool mousemove 200 900 click 1 || fail "xdotool click failed" ;;
        3) how="a right click elsewhere"; xdotool mousemove 200 900 click 3 || fail "xdotool click failed" ;;
        esac
        step "round $round: dismissed with $how"
        wine_driver wait-no-window "#32768" 5 || fail "the menu stayed open after $how"
    done
    step "open the menu once more and choose Quit"
    open_tray_menu_and_wait
    keys Down Down Down Down Down Return
}

# Opens the settings from the tray menu (by its letter), clicks the check
# box $1 as the mouse would, and chooses OK.
switch_setting() {
    local dialog
    open_tray_menu_and_wait
    keys s
    dialog=$(wait_dialog "$SETTINGS_TITLE" 10)
    wine_driver click "$dialog" "$1" || fail "cannot click check box $1 of the settings"
    sleep 0.5
    press "$dialog" 1
    wait_dialog_gone "$dialog" 5
}

# Makes the mail setup (extra arguments go to mailctl init), starts the
# notifier on it and waits until its first poll has recorded the inbox: a
# mail delivered then is announced at the second poll.
start_past_first_poll() {
    make_setup "$@"
    start_notifier
    wait_notifier_up
    after_first_poll
}

# Makes the mail setup (extra arguments go to mailctl init), starts the
# notifier on it and waits until its loop and its tray icon are up.
start_on_new_setup() {
    make_setup "$@"
    start_notifier
    wait_notifier_up
    wait_tray
}

# Waits up to $4 seconds for a message box captioned $1 whose text begins
# with $2, presses its button $3 and waits until it has gone.
answer_box() {
    local box text
    box=$(wait_dialog "$1" "$4")
    text=$(control_text "$box" "$BOX_TEXT")
    case $text in "$2"*) log "\"$1\" box: $text" ;; *) fail "the \"$1\" box says \"$text\", expected \"$2...\"" ;; esac
    press "$box" "$3"
    wait_dialog_gone "$box" 5
}

# Prints the path of the release file of this version whose name ends in $1
# ("win64.msi", "win64.zip"), failing when release.sh has not made it.
release_file() {
    local version file
    version=$(product_version "$BUILD_WIN64")
    file=${RELEASE_DIR:-$REPO_DIR/build/release}/notes-mail-notifier-$version-$1
    [ -f "$file" ] || fail "missing $file (run ./release.sh first)"
    printf '%s' "$file"
}
