#!/bin/bash
# The Quick view of a long mail opens at once and says what it leaves out: a
# mail of 1 MB in one paragraph without a line break, and one of 1 MB in
# short lines, each open within a second of the click on Quick view, show
# their first 32 KB and end with a line that says how much more there is.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll

python3 -c 'import sys; sys.stdout.write(" ".join("word%d" % i for i in range(150000))[:1048576])' \
    >"$SCENARIO_DIR/one-paragraph.txt"
python3 -c 'import sys; sys.stdout.write("".join("line %06d of a long mail\n" % i for i in range(42000))[:1048576])' \
    >"$SCENARIO_DIR/short-lines.txt"
printf 'Hello,\nsee you.\n' >"$SCENARIO_DIR/short.txt"
baseline=0
for kind in short one-paragraph short-lines; do
    announce --from "Max Mustermann" --subject "Long mail, $kind" --body-file "$SCENARIO_DIR/$kind.txt"
    step "Quick view of 1 MB in $kind"
    started=$(now_ms)
    press "$NOTICE" "$NOTICE_QUICK_VIEW"
    view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
    took=$(($(now_ms) - started))
    body=$(control_text "$view" "$VIEW_BODY")
    log "the Quick view of $kind was up after $took ms with ${#body} characters"
    screenshot_window "$QUICK_VIEW_TITLE" "$SCENARIO_DIR/quick-view-$kind.png"
    if [ "$kind" = short ]; then
        # What a short mail takes, the driver's own calls included (each is a
        # program of its own under Wine): the long ones may take a second more.
        baseline=$took
        press "$view" "$VIEW_CANCEL"
        wait_dialog_gone "$view" 10
        continue
    fi
    [ "$took" -le $((baseline + 1000)) ] || fail "the Quick view took $took ms, a short mail's $baseline ms"
    case $body in
    *"[About "*" KB more of this mail is not shown here. Choose Open mail to read it all in Notes.]") ;;
    *) fail "the Quick view does not say what it leaves out: ...${body: -160}" ;;
    esac
    [ "${#body}" -ge 30000 ] || fail "the Quick view shows only ${#body} characters"
    press "$view" "$VIEW_CANCEL"
    wait_dialog_gone "$view" 10
done
expect_running
scenario_pass
