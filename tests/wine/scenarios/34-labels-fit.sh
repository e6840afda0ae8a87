#!/bin/bash
# No label or button of any dialog is cut: every dialog of the program is
# made from its resources and each text measured in its control's own font,
# at 96 DPI and again at 144 and 216 DPI (the screen scaled to 150 % and
# 225 %).
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

exe_path="Z:$(printf '%s' "$NOTIFIER_EXE" | tr '/' '\\')"
for dpi in 96 144 216; do
    step "every text fits at $dpi DPI"
    if [ "$dpi" != 96 ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
            >>"$SCENARIO_DIR/wine.log" 2>&1 || fail "cannot set the DPI"
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    out=$(wine_driver fit "$exe_path" 2>&1) || {
        echo "$out" >"$SCENARIO_DIR/fit-$dpi.txt"
        fail "texts are cut at $dpi DPI: $(echo "$out" | grep -E '^CUT|wintest' | tr '\n' ';')"
    }
    echo "$out" >"$SCENARIO_DIR/fit-$dpi.txt"
    echo "$out" | grep -q "^dpi $dpi\$" || fail "the screen is not at $dpi DPI: $(echo "$out" | head -n 1)"
    log "$(echo "$out" | grep -c '^fits') texts fit at $dpi DPI"
done
scenario_pass
