#!/bin/bash
# The README's pictures, taken in Wine's desktop with a taskbar, so that they
# show title bars, captions and the envelope in the notification area: the
# envelope, the tray menu, "You have a new mail", the Quick view, a reply in
# "Compose new mail", a Quick view of a mail in several scripts, the
# envelope with new mail waiting and its tip, and the settings. They go
# to WINE_TEST_PICTURES (default build/wine-tests/pictures);
#   WINE_TEST_PICTURES=docs tests/wine/run.sh 29
# puts them into docs/, where the README shows them.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

PICTURES_DIR=${WINE_TEST_PICTURES:-$WINE_TEST_OUT/pictures}
case $PICTURES_DIR in /*) ;; *) PICTURES_DIR=$REPO_DIR/$PICTURES_DIR ;; esac
mkdir -p "$PICTURES_DIR"

# Saves the screen's part x y width height ($2..$5) into $PICTURES_DIR/$1,
# enlarged by $6 percent when given.
picture() {
    import -display "$DISPLAY" -window root -crop "${4}x${5}+${2}+${3}" +repage "$PICTURES_DIR/$1" \
        2>>"$SCENARIO_DIR/import.log" || fail "cannot take the picture $1"
    if [ -n "${6:-}" ]; then
        convert "$PICTURES_DIR/$1" -scale "$6%" "$PICTURES_DIR/$1" 2>>"$SCENARIO_DIR/import.log" ||
            fail "cannot enlarge the picture $1"
    fi
    log "picture $PICTURES_DIR/$1"
}

# Saves the window $2 (caption, @handle or class) with a margin of 8 pixels into $PICTURES_DIR/$1.
picture_of() {
    local x y w h
    sleep 0.5 # let it finish drawing
    read -r x y w h < <(wine_driver rect "$2") || fail "no window $2"
    x=$((x > 8 ? x - 8 : 0)) y=$((y > 8 ? y - 8 : 0))
    picture "$1" "$x" "$y" $((w + 16)) $((h + 16))
}

NOTIFIER_DESKTOP=1
start_on_new_setup

step "the envelope in the notification area"
sleep 1
read -r tx ty tw th < <(wine_driver rect Shell_TrayWnd) || fail "no taskbar"
picture envelope.png $((tx + tw - 120)) "$ty" 120 "$th" 300

step "the tray menu"
xdotool mousemove $((tx + tw - 20)) $((ty + th / 2)) || fail "xdotool mousemove failed"
click_tray "$MOUSE_RIGHT_DOWN"
wine_driver wait-window "#32768" - 5 >/dev/null || fail "the tray menu did not open"
read -r mx my mw mh < <(wine_driver rect "#32768")
picture tray-menu.png $((mx - 16)) $((my - 16)) $((tx + tw - mx + 16)) $((ty + th - my + 16))
xdotool mousemove 400 400 click 1 || fail "xdotool click failed"
wine_driver wait-no-window "#32768" 5 || fail "the menu stayed open"

after_first_poll
announce --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME,Erika Musterfrau" --cc "John Smith" \
    --subject "Lunch on Friday" --body $'Hello Jane,\nlunch at noon on Friday?\n\nMax'
step "You have a new mail"
picture_of new-mail.png "$NOTICE_TITLE"

step "the Quick view"
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
picture_of quick-view.png "$QUICK_VIEW_TITLE"

step "a reply"
press "$view" "$VIEW_REPLY"
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
set_text "$compose" "$COMPOSE_BODY" 'Friday at noon suits me.\nSee you there.'
picture_of compose.png "$COMPOSE_TITLE"
press "$compose" "$COMPOSE_CANCEL"
box=$(wait_dialog "Warning" 5)
press "$box" "$BOX_YES"
wait_dialog_gone "$compose" 10

step "a mail in several scripts"
announce --from "Νίκος Παπαδόπουλος/Acme" --to "$USER_NAME" --cc "Łukasz Żak/Acme" \
    --subject "Grüße · Συνάντηση · Встреча · 会議" \
    --body $'Grüße aus München, 5 €\nZażółć gęślą jaźń\nΑύριο στις δέκα.\nЗавтра в десять.\n明日十時に'
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
picture_of quick-view-scripts.png "$QUICK_VIEW_TITLE"
press "$view" "$VIEW_CANCEL"
wait_dialog_gone "$view" 10

step "new mail waiting: the envelope and its tip"
deliver --from "Erika Musterfrau" --subject "Minutes"
announce --from "Max Mustermann" --subject "Friday, again"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 10
xdotool mousemove 400 400 || fail "xdotool mousemove failed"
sleep 0.5
xdotool mousemove $((tx + tw - 20)) $((ty + th / 2)) || fail "xdotool mousemove failed"
sleep 0.3
xdotool mousemove $((tx + tw - 19)) $((ty + th / 2)) || fail "xdotool mousemove failed"
wine_driver wait-window tooltips_class32 - 10 >/dev/null || log "no tip seen (the picture shows the dot alone)"
sleep 0.5
picture envelope-waiting.png $((tx + tw - 460)) $((ty - 60)) 460 $((th + 60)) 150

step "the settings"
xdotool mousemove 400 400 || fail "xdotool mousemove failed"
open_tray_menu
wine_driver wait-window "#32768" - 5 >/dev/null || fail "the tray menu did not open"
keys s
wait_dialog "$SETTINGS_TITLE" 10 >/dev/null
picture_of settings.png "$SETTINGS_TITLE"
press "$SETTINGS_TITLE" 2
wait_dialog_gone "$SETTINGS_TITLE" 10

open_tray_menu
keys q
expect_gone 10
scenario_pass
