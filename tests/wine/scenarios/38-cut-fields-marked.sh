#!/bin/bash
# A subject and a list of 41 recipients wider than their fields end in "…"
# where the field cuts them, at a whole letter; a click into the field shows
# the whole text, which scrolls, and the mark comes back when it is left.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
subject="Bericht über die Grüße aus München und die Pläne für das nächste Quartal, mit allen Zahlen"
to=$(python3 -c 'print(",".join("Empfänger Nummer %d/Acme" % i for i in range(41)))')
announce --from "Max Mustermann" --to "$to" --subject "$subject"

step "the notice marks the cut subject"
shown=$(control_text "$NOTICE" "$NOTICE_SUBJECT")
log "the subject shows: $shown"
case $shown in *"…") ;; *) fail "the cut subject has no mark: $shown" ;; esac
case $subject in "${shown%…}"*) ;; *) fail "the shown subject is not the subject's start: $shown" ;; esac
screenshot_window "$NOTICE_TITLE" "$SCENARIO_DIR/notice.png"

step "the Quick view marks the cut To; a click in it shows it whole"
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
shown=$(control_text "$view" "$VIEW_TO")
case $shown in "Empfänger Nummer 0, Empfänger"*"…") ;; *) fail "the cut To has no mark: $shown" ;; esac
screenshot_window "$QUICK_VIEW_TITLE" "$SCENARIO_DIR/quick-view.png"
read -r x y w h < <(wine_driver rect "$view")
# The To field's row, in its left half.
xdotool mousemove $((x + w * 40 / 100)) $((y + h * 10 / 100)) click 1 || fail "cannot click into To"
for i in $(seq 30); do
    whole=$(control_text "$view" "$VIEW_TO")
    [ "${#whole}" -gt "${#shown}" ] && break
    sleep 0.1
done
case $whole in *"Empfänger Nummer 40") ;; *) fail "To with the keys is not whole: ...${whole: -60}" ;; esac
press "$view" "$VIEW_CANCEL"
wait_dialog_gone "$view" 10
expect_running
scenario_pass
