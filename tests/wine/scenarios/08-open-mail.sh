#!/bin/bash
# "Open mail" starts notes.exe from the folder of the notes.ini that
# NOTES_INI names (here the notifier's current directory too) with the one
# argument "mail", without waiting, and closes the dialog; the Quick view's
# "Open mail" does the same.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
install_notes_stub
start_notifier
wait_notifier_up
after_first_poll

step "Open mail in the notice"
announce --from "Max Mustermann" --subject "Open me"
notice=$NOTICE
press "$notice" "$NOTICE_OPEN"
wait_dialog_gone "$notice" 5
calls=$(wait_stub_calls 1 10)
log "notes.exe: $calls"
case "$(echo "$calls" | head -n 1)" in
    "args=mail|cwd="*) ;;
    *) fail "notes.exe was not started with the one argument \"mail\": $calls" ;;
esac
setup_win=$(echo "$calls" | head -n 1 | sed 's/.*|cwd=\([^|]*\)|.*/\1/')
[ "$(echo "$setup_win" | tr '\\' '/' | sed 's#^[A-Za-z]:##; s#/$##')" = "$SETUP_DIR" ] ||
    fail "notes.exe ran in $setup_win, not in the notifier's directory"

step "Open mail in the Quick view"
announce --from "Max Mustermann" --subject "Open me too"
notice=$NOTICE
press "$notice" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
press "$view" "$VIEW_OPEN"
wait_dialog_gone "$view" 5
calls=$(wait_stub_calls 2 10)
case "$(echo "$calls" | sed -n 2p)" in
    "args=mail|"*) ;;
    *) fail "the second start of notes.exe had other arguments: $calls" ;;
esac
expect_no_dialogs
expect_running
scenario_pass
