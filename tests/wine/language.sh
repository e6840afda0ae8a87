# language.sh: the body of the scenarios 42-language-*: the notifier under a
# Windows of another language (NOTIFIER_LANG), in Wine's desktop, as a user
# goes through it: three mails in one poll (the count, in the language's
# plural), the Quick view, the delete question, a reply, the tray menu, the
# settings and the envelope's tip, in the language's own texts, with a
# picture of each in
# the scenario's folder. The scenario sets the language's texts it expects:
# NOTICE_TITLE, QUICK_VIEW_TITLE, COMPOSE_TITLE, SETTINGS_TITLE,
# WARNING_TITLE, MORE_TWO (the count of two more mails) and NOTICE_FROM_TEXT
# (the notice's first label). With WINE_TEST_PICTURES the notice also goes
# there, named after the language (new-mail-LL.png).
# The harness names the English texts: the language's are kept across it.
language_texts=("$NOTICE_TITLE" "$QUICK_VIEW_TITLE" "$COMPOSE_TITLE" "$SETTINGS_TITLE")
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/harness.sh"
NOTICE_TITLE=${language_texts[0]} QUICK_VIEW_TITLE=${language_texts[1]}
COMPOSE_TITLE=${language_texts[2]} SETTINGS_TITLE=${language_texts[3]}
scenario_begin "$(basename "$0" .sh)"
NOTIFIER_DESKTOP=1
language=${NOTIFIER_LANG%%_*}

# Saves the window $2 (caption or @handle) with a margin into $SCENARIO_DIR/$1.
picture_of() {
    local x y w h
    sleep 0.5 # let it finish drawing
    read -r x y w h < <(wine_driver rect "$2") || fail "no window $2"
    x=$((x > 8 ? x - 8 : 0)) y=$((y > 8 ? y - 8 : 0))
    import -display "$DISPLAY" -window root -crop "$((w + 16))x$((h + 16))+$x+$y" +repage \
        "$SCENARIO_DIR/$1" 2>>"$SCENARIO_DIR/import.log" || fail "cannot take the picture $1"
    log "picture $SCENARIO_DIR/$1"
}

start_past_first_poll
wait_tray
step "three mails in one poll: the notice counts the two more in the language's plural"
deliver --from "Erika Musterfrau" --subject "Eins"
deliver --from "John Smith" --subject "Zwei"
announce --from "CN=Max Mustermann/O=Acme" --to "$USER_NAME" --subject "Grüße aus München" \
    --body $'Hallo Jane,\nbis Freitag.\n\nMax'
expect_text "$NOTICE" "$NOTICE_MORE" "$MORE_TWO" "the count"
wine_driver controls "$NOTICE" | grep -q "	Static	$NOTICE_FROM_TEXT" ||
    fail "the notice's label is not \"$NOTICE_FROM_TEXT\""
picture_of notice.png "$NOTICE"

step "the Quick view and the delete question"
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
picture_of quick-view.png "$view"
press "$view" "$VIEW_DELETE"
box=$(wait_dialog "$WARNING_TITLE" 10)
picture_of delete-question.png "$box"
press "$box" "$BOX_NO"
wait_dialog_gone "$box" 5

step "a reply"
press "$view" "$VIEW_REPLY"
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
picture_of compose.png "$compose"
press "$compose" "$COMPOSE_CANCEL"
wait_dialog_gone "$compose" 10

step "the tray menu and the settings"
open_tray_menu_and_wait
sleep 0.5
read -r mx my mw mh < <(wine_driver rect "#32768") || fail "no menu"
import -display "$DISPLAY" -window root -crop "$((mw + 16))x$((mh + 16))+$((mx - 8))+$((my - 8))" \
    +repage "$SCENARIO_DIR/menu.png" 2>>"$SCENARIO_DIR/import.log" || fail "no picture of the menu"
keys Escape
wine_driver wait-no-window "#32768" 5 || fail "the menu stayed open"
choose_tray_item "$TRAY_SETTINGS"
settings=$(wait_dialog "$SETTINGS_TITLE" 10)
picture_of settings.png "$settings"
press "$settings" 2
wait_dialog_gone "$settings" 10

step "the envelope's tip with a mail waiting"
announce --from "Erika Musterfrau" --subject "Drei"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 10
read -r tx ty tw th < <(wine_driver rect Shell_TrayWnd) || fail "no taskbar"
xdotool mousemove 400 400 && sleep 0.5 &&
    xdotool mousemove $((tx + tw - 20)) $((ty + th / 2)) && sleep 0.3 &&
    xdotool mousemove $((tx + tw - 19)) $((ty + th / 2)) || fail "xdotool mousemove failed"
wine_driver wait-window tooltips_class32 - 10 >/dev/null || log "no tip seen"
sleep 0.5
import -display "$DISPLAY" -window root -crop "560x$((th + 60))+$((tx + tw - 560))+$((ty - 60))" \
    +repage "$SCENARIO_DIR/tip.png" 2>>"$SCENARIO_DIR/import.log" || fail "no picture of the tip"

if [ -n "${WINE_TEST_PICTURES:-}" ]; then
    dir=$WINE_TEST_PICTURES
    case $dir in /*) ;; *) dir=$REPO_DIR/$dir ;; esac
    mkdir -p "$dir"
    cp "$SCENARIO_DIR/notice.png" "$dir/new-mail-$language.png"
fi
# The pointer off the icon, so that the menu opens under no item.
xdotool mousemove 400 400 || fail "xdotool mousemove failed"
open_tray_menu_and_wait
keys Down Down Down Down Down Return
expect_gone 10
scenario_pass
