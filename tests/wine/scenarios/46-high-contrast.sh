#!/bin/bash
# A high contrast theme (Windows' "High Contrast Black" colours, set in the
# registry as Windows keeps them) with the screen at 150 %: the notice and
# the settings take every colour from the system, so they show white text
# on black, and the envelope stays visible on the black taskbar. The
# pictures go to WINE_TEST_PICTURES (default build/wine-tests/pictures);
#   WINE_TEST_PICTURES=docs tests/wine/run.sh 46
# puts the notice's into docs/, where the README shows it.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

PICTURES_DIR=${WINE_TEST_PICTURES:-$WINE_TEST_OUT/pictures}
case $PICTURES_DIR in /*) ;; *) PICTURES_DIR=$REPO_DIR/$PICTURES_DIR ;; esac
mkdir -p "$PICTURES_DIR"

step "High Contrast Black and 150 % in the registry"
colours=(Background "0 0 0" Window "0 0 0" WindowText "255 255 255" ButtonFace "0 0 0"
    ButtonText "255 255 255" ButtonShadow "128 128 128" ButtonHilight "255 255 255"
    ButtonLight "255 255 255" ButtonDkShadow "128 128 128" Hilight "26 235 255"
    HilightText "0 0 0" GrayText "63 242 63" ActiveTitle "0 0 0" TitleText "255 255 255"
    InactiveTitle "0 0 0" InactiveTitleText "255 255 255" ActiveBorder "255 255 255"
    WindowFrame "255 255 255" Menu "0 0 0" MenuText "255 255 255" InfoWindow "0 0 0"
    InfoText "255 255 255" AppWorkSpace "0 0 0")
for ((i = 0; i < ${#colours[@]}; i += 2)); do
    wine reg add 'HKCU\Control Panel\Colors' /v "${colours[i]}" /t REG_SZ /d "${colours[i + 1]}" /f \
        >>"$SCENARIO_DIR/wine.log" 2>&1 || fail "cannot set the colour ${colours[i]}"
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
    >>"$SCENARIO_DIR/wine.log" 2>&1 || fail "cannot set the DPI"
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

NOTIFIER_DESKTOP=1
start_past_first_poll

step "the notice in high contrast"
announce --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME" --subject "Quarterly figures" \
    --body "The figures are in."
read -r x y w h < <(wine_driver rect "$NOTICE") || fail "no notice"
import -display "$DISPLAY" -window root -crop "$((w + 16))x$((h + 16))+$((x - 8))+$((y - 8))" +repage \
    "$PICTURES_DIR/new-mail-high-contrast.png" 2>>"$SCENARIO_DIR/import.log" || fail "no picture"
# The notice's face is the system's button face, black here: its middle is dark.
brightness=$(convert "$PICTURES_DIR/new-mail-high-contrast.png" -colorspace Gray -format '%[fx:mean]' info:)
log "mean brightness of the notice: $brightness"
awk -v b="$brightness" 'BEGIN { exit !(b < 0.35) }' || fail "the notice is light ($brightness): not the system's colours"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5

step "the whole screen: the envelope on the black taskbar"
screenshot "$SCENARIO_DIR/desktop-high-contrast.png"
expect_running
scenario_pass
