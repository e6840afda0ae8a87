#!/bin/bash
# run.sh: starts the notifier under Wine on a demo mail setup, for a first look.
#
# Installs what is missing (as root on Debian; otherwise it names the
# packages), builds mailctl (build/linux) and notifier.exe (build/win64), makes
# the demo setup once (user "Jane Roe/Sales/Acme", an inbox with a few mails;
# a later run reuses it), and runs notifier.exe in it: on your DISPLAY when
# there is one, else in Wine's own desktop with a taskbar on an Xvfb of its
# own (as the README's pictures are taken), where it saves screenshots,
# prints their paths and says how to look at and click that screen. A few
# seconds after the first poll it delivers a demo mail, so that "You have a
# new mail" appears; then it prints the commands to deliver more, to list
# mail.box, to route what you sent and to answer the notice from here.
# Ctrl-C ends the notifier and everything this script started, also when
# the output goes into a pipe (./run.sh | tee log); the setup stays.
#
# Environment: DEMO_DIR (default build/demo) holds the setup (DEMO_DIR/setup),
# the Wine prefix, the notifier's log and the screenshots; JOBS for the builds.
set -euo pipefail
cd "$(dirname "$0")"
REPO_DIR=$(pwd)
JOBS=${JOBS:-$(nproc)}
# The package list, install_packages, stage, build, the Wine prefix and the
# Xvfb (scripts/prepare.sh, scripts/wine.sh).
. "$REPO_DIR/scripts/prepare.sh"

DEMO_DIR=${DEMO_DIR:-$REPO_DIR/build/demo}
case $DEMO_DIR in /*) ;; *) DEMO_DIR=$REPO_DIR/$DEMO_DIR ;; esac
SETUP_DIR=$DEMO_DIR/setup
SHOTS_DIR=$DEMO_DIR/screenshots
NOTIFIER_LOG=$DEMO_DIR/notifier.log
export WINEPREFIX=$DEMO_DIR/wine-prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
MAILCTL=$REPO_DIR/build/linux/tools/mailctl
NOTIFIER=$REPO_DIR/build/win64/notifier.exe
DRIVER=$REPO_DIR/build/win64/tests/wine/wintest.exe
USER_NAME="Jane Roe/Sales/Acme"
NOTICE_TITLE="You have a new mail"
# The first poll comes 10 s after the notifier's loop starts.
FIRST_POLL_SECONDS=10

install_packages ./run.sh
# A new build folder leaves the tests out, so that only what running needs is
# installed; one that test.sh made keeps them.
if [ -f "$REPO_DIR/build/linux/CMakeCache.txt" ]; then
    build build/linux "mailctl"
else
    build build/linux "mailctl" -DNOTIFIER_TESTS=OFF
fi
# mailctl.exe too, for the steps of the README's "On Windows"; the driver that
# finds the notifier's windows is the one test program run.sh needs.
build build/win64 "notifier mailctl wintest" -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw64.cmake"

XVFB_PID=""
NOTIFIER_PID=""
SHOOTER_PID=""
# Ends what this script started: the screenshot loop, the notifier, every
# Wine program of the demo's own prefix (its Wine server) and our Xvfb.
cleanup() {
    trap - EXIT INT TERM
    # Ctrl-C in "./run.sh | tee log" ends tee too: what is written below then
    # goes nowhere, and neither that nor a failing step may stop the cleanup.
    set +e
    trap '' PIPE
    echo
    stage "stopping"
    [ -n "$SHOOTER_PID" ] && kill "$SHOOTER_PID" 2>/dev/null || true
    [ -n "$NOTIFIER_PID" ] && kill "$NOTIFIER_PID" 2>/dev/null || true
    # Every program of the demo's prefix: the notifier, Wine's desktop and
    # services, the server.
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    echo "the demo setup stays in $SETUP_DIR for the next run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs mailctl on the demo setup with the given command and arguments.
demo_mailctl() {
    local command=$1
    shift
    "$MAILCTL" "$command" "$SETUP_DIR" "$@"
}

# Runs the Wine test driver (finds and reads the notifier's windows).
driver() {
    wine "$DRIVER" "$@" 2>>"$DEMO_DIR/driver.log"
}

# Takes a screenshot of the whole display into $1 and prints its path.
screenshot() {
    if import -display "$DISPLAY" -window root "$1" 2>>"$DEMO_DIR/import.log"; then
        echo "   screenshot: $1"
    else
        echo "   (screenshot $1 failed, see $DEMO_DIR/import.log)"
    fi
}

mkdir -p "$DEMO_DIR"
if [ -f "$SETUP_DIR/notes.ini" ]; then
    stage "demo setup (reused): $SETUP_DIR"
else
    stage "demo setup (new): $SETUP_DIR"
    demo_mailctl init --user "$USER_NAME" --mail-in mail/helpdesk.nsf --label "Help desk"
    demo_mailctl deliver --from "Max Mustermann/Sales/Acme" --to "$USER_NAME" \
        --subject "Quarterly figures" --body "The figures are on the shared drive." >/dev/null
    demo_mailctl deliver --from "Erika Musterfrau/Support/Acme" --to "$USER_NAME" --cc "Max Mustermann/Sales/Acme" \
        --subject "Ticket 4711 closed" --body "The customer confirmed the fix." >/dev/null
    demo_mailctl deliver --from "Facilities/Acme" --to "$USER_NAME" \
        --subject "Fire drill on Thursday" --body "Please leave by the east stairs." >/dev/null
    demo_mailctl deliver --mail-file mail/helpdesk.nsf --from "Erika Musterfrau/Support/Acme" \
        --to "Help Desk/Acme" --subject "Printer on floor 3" --body "It jams again." >/dev/null
    echo "an inbox with three mails for $USER_NAME, and the help desk's mail file beside it"
fi

stage "the Wine prefix $WINEPREFIX"
# The scenarios' own recipe: wineboot and the fonts behind Chinese and
# Japanese dialogs; made once, and again after Wine was updated.
wine_make_prefix "$WINEPREFIX" "$DEMO_DIR/wineboot.log" || exit 1

ON_XVFB=0
if [ -z "${DISPLAY:-}" ]; then
    : >"$DEMO_DIR/xvfb.log"
    xvfb_start "$DEMO_DIR/xvfb.log" || { echo "Xvfb did not start; see $DEMO_DIR/xvfb.log" >&2; exit 1; }
    ON_XVFB=1
    mkdir -p "$SHOTS_DIR"
    stage "no DISPLAY: Wine's desktop on an Xvfb of its own, $DISPLAY; screenshots go to $SHOTS_DIR"
    if command -v x11vnc >/dev/null; then
        echo "   to look and click: x11vnc -display $DISPLAY -localhost -forever &  then a VNC viewer on localhost:5900"
    else
        echo "   to look and click: install a VNC server (apt-get install x11vnc), run"
        echo "   x11vnc -display $DISPLAY -localhost -forever &  and point a VNC viewer at localhost:5900"
    fi
else
    stage "on your display $DISPLAY"
fi

stage "starting notifier.exe in $SETUP_DIR (log: $NOTIFIER_LOG)"
# A server that stays up between programs, so the driver starts quickly.
wineserver -p
if [ "$ON_XVFB" = 1 ]; then
    # Title bars, a taskbar and a notification area, as on Windows: on a bare
    # X screen without a window manager the notice has no title, the tray is
    # a white strip and nothing can be clicked away. The driver joins that
    # desktop to find the notifier's windows.
    export WINTEST_DESKTOP=demo
    (cd "$SETUP_DIR" && exec wine explorer /desktop=demo,1280x1024 "$NOTIFIER" >"$NOTIFIER_LOG" 2>&1) &
else
    (cd "$SETUP_DIR" && exec wine "$NOTIFIER" >"$NOTIFIER_LOG" 2>&1) &
fi
NOTIFIER_PID=$!
# Wine's desktop comes up first: until it is there, the driver cannot join it.
came_up=0
for _ in $(seq 60); do
    if driver exists-class CorvaneEx 1 >/dev/null; then
        came_up=1
        break
    fi
    kill -0 "$NOTIFIER_PID" 2>/dev/null || break
    sleep 1
done
[ "$came_up" = 1 ] || {
    echo "notifier.exe did not come up within 60 s; see $NOTIFIER_LOG" >&2
    exit 1
}
up_at=$(date +%s)
echo "notifier.exe runs (pid $NOTIFIER_PID); its envelope is in the notification area"
[ "$ON_XVFB" = 1 ] && screenshot "$SHOTS_DIR/started.png"

stage "the first poll records the inbox; a demo mail follows a few seconds later"
left=$((FIRST_POLL_SECONDS + 3 - ($(date +%s) - up_at)))
[ "$left" -gt 0 ] && sleep "$left"
id=$(demo_mailctl deliver --from "Max Mustermann/Sales/Acme" --to "$USER_NAME" \
    --subject "Welcome to the notifier" --body $'This mail was delivered by run.sh.\nTry Quick view and Reply.')
echo "delivered the demo mail (note $id); it is announced at the next poll, within 10 s"
if [ "$ON_XVFB" = 1 ]; then
    if driver wait-window '#32770' "$NOTICE_TITLE" 25 >/dev/null; then
        sleep 0.5
        screenshot "$SHOTS_DIR/new-mail.png"
    else
        echo "   no \"$NOTICE_TITLE\" within 25 s; see $NOTIFIER_LOG"
    fi
    # From now on the screen is saved every 5 seconds.
    # ImageMagick picks the format by the name's last extension: the file
    # being written ends in .png too, and takes the place of the last one whole.
    (while sleep 5; do
        if import -display "$DISPLAY" -window root "$SHOTS_DIR/screen.part.png" 2>>"$DEMO_DIR/import.log"; then
            mv -f "$SHOTS_DIR/screen.part.png" "$SHOTS_DIR/screen.png"
        fi
    done) &
    SHOOTER_PID=$!
    echo "   the whole screen, saved every 5 s: $SHOTS_DIR/screen.png"
fi

stage "try it (in another terminal)"
cat <<EOF
   deliver another mail:
     $MAILCTL deliver $SETUP_DIR --from "Max Mustermann/Sales/Acme" --subject "Lunch?" --body "At noon?"
   deliver one into the help desk's mail file, watched beside the user's:
     $MAILCTL deliver $SETUP_DIR --mail-file mail/helpdesk.nsf --from "Erika Musterfrau/Support/Acme" --subject "Ticket 4712"
   list the inbox, and mail.box (what you sent with Send):
     $MAILCTL list $SETUP_DIR inbox
     $MAILCTL list $SETUP_DIR outbox
   route mail.box (the server's router): what is for $USER_NAME lands in the inbox
     $MAILCTL route $SETUP_DIR
   answer the notice from here (2 Cancel, 1002 Quick view), as a click would:
     WINEPREFIX=$WINEPREFIX${WINTEST_DESKTOP:+ WINTEST_DESKTOP=$WINTEST_DESKTOP} wine $DRIVER press "$NOTICE_TITLE" 2
   Ctrl-C ends the notifier; the setup stays for the next run.
EOF

rc=0
wait "$NOTIFIER_PID" || rc=$?
NOTIFIER_PID=""
stage "notifier.exe ended (status $rc)"
