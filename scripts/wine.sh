# wine.sh: the Wine prefix and the X screen that run.sh, the scenarios and
# the Wine benchmarks share: the prefix made once (wineboot and the font
# links of Chinese and Japanese), its copies, and an Xvfb on a display of
# its own. Sourced by scripts/prepare.sh.

# The fonts that Windows links behind its dialog fonts for Chinese, Japanese
# and Korean, pointed at the one such font installed, in the Wine prefix
# WINEPREFIX (which must exist; its server is left to end by itself).
wine_link_cjk_fonts() {
    local face
    for face in "MS UI Gothic" "SimSun" "PMingLiU" "Gulim" "Microsoft YaHei" "Meiryo UI" "Malgun Gothic" "Yu Gothic UI"; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1 ||
            return 1
    done
}

# Makes the Wine prefix $1 (wineboot, and the font links above), unless one
# made by this Wine with these links is there: the demo's of run.sh, and the
# template that scenarios and benchmarks copy. wineboot's output goes to $2.
# Prints nothing when the prefix is there already.
wine_make_prefix() {
    local prefix=$1 log=$2 version
    # The stamp names what the prefix holds beyond wineboot's, so that an
    # older template is made again.
    version="$(wine --version 2>/dev/null) cjk-fonts"
    if [ -f "$prefix/.ready" ] && [ "$(cat "$prefix/.ready")" = "$version" ]; then
        return 0
    fi
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    echo "making the Wine prefix $prefix (once, about 10 s)"
    # No display: wineboot needs none. Mono and Gecko are not wanted.
    if ! env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wineboot -i >"$log" 2>&1; then
        echo "wineboot -i failed; see $log" >&2
        return 1
    fi
    if ! (unset DISPLAY; export WINEPREFIX="$prefix" WINEDEBUG=-all; wine_link_cjk_fonts); then
        echo "cannot set the font links of $prefix" >&2
        return 1
    fi
    # Let the server write the registry and end before the prefix is copied.
    WINEPREFIX="$prefix" wineserver -w
    echo "$version" >"$prefix/.ready"
}

# Copies the prefix $1 to $2. The copy shares the large read-only system
# files with $1 by hard links and copies every other file (registry, ini
# files), so that nothing written in the copy reaches $1 or another copy.
wine_copy_prefix() {
    local src=$1 dst=$2
    cp -al "$src" "$dst" || return 1
    (cd "$src" && find . -type f ! -path './drive_c/windows/system32/*' \
        ! -path './drive_c/windows/syswow64/*' ! -path './drive_c/windows/winsxs/*' -print0 |
        xargs -0 cp -p --parents --remove-destination -t "$dst")
}

# Starts an Xvfb (1280x1024) on a free display, which Xvfb picks, and waits
# until it answers; exports DISPLAY and sets XVFB_PID. Its output and what
# went wrong go to the log $1. Xvfbs that start together may pick the same
# display, and the one that loses may end, or report it all the same: one
# that does not answer is ended and another started, three times at most.
# Returns 1 when none would start.
xvfb_start() {
    local log=$1 attempt
    for attempt in 1 2 3; do
        xvfb_try "$log" && return 0
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        echo "Xvfb${DISPLAY:+ on $DISPLAY} did not come up (start $attempt)" >>"$log"
    done
    return 1
}

# One start of xvfb_start: succeeds once the new Xvfb answers.
xvfb_try() {
    local log=$1 fdfile i
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >>"$log" 2>&1 &
    XVFB_PID=$!
    for i in $(seq 100); do
        [ -s "$fdfile" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$fdfile" ]; then
        rm -f "$fdfile"
        return 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$fdfile")"
    rm -f "$fdfile"
    for i in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
