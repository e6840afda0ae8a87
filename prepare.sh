#!/bin/bash
# prepare.sh: the one shell toolbox of the scripts (test.sh, run.sh,
# release.sh, bench.sh, fuzz.sh, tests/sanitize.sh, tests/wine/run.sh and
# the scenarios' tests/wine/lib.sh): the lists of Debian packages (what
# running needs, what testing adds), their installation (as root), `stage`,
# the configure-and-build step of one build folder, the product's version
# and the Wine prefix that scenarios and benchmarks copy. Sourced, not
# run: the sourcing script sets REPO_DIR and JOBS first.

# What building and running the notifier needs (run.sh, release.sh). The
# fonts draw the scripts that the dialogs must show under Wine: Greek,
# Cyrillic and the Latin letters come with Wine, Chinese and Japanese with
# WenQuanYi Micro Hei, symbols with Symbola. wixl and msitools build the MSI.
# npm fetches the SQLite source for the Windows builds (cmake/FetchSqlite.cmake).
PACKAGES="cmake g++ make pkg-config libsqlite3-dev libcli11-dev nlohmann-json3-dev
g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
binutils-mingw-w64-i686 mingw-w64-tools wine wine64 xvfb xdotool imagemagick x11-utils npm python3
fonts-wqy-microhei fonts-symbola wixl msitools"

# What the tests add (test.sh puts them into PACKAGES before installing):
# GoogleTest and Google Benchmark, valgrind, clang for the sanitizers and the
# fuzzers, pefile for reading the programs' version resources, and the
# locales under which Wine speaks German, French, Polish and Japanese.
TEST_PACKAGES="googletest libgtest-dev libbenchmark-dev valgrind clang libclang-rt-dev
python3-pefile locales-all"

PREPARE_START=${PREPARE_START:-$(date +%s)}

# Prints the elapsed time and a heading for the next stage.
stage() {
    echo
    echo "== [$(($(date +%s) - PREPARE_START)) s] $*"
}

# Prints the packages of PACKAGES that dpkg does not report as installed.
# npm also counts as there when the npm command is (some nodejs packages carry
# their own npm and conflict with Debian's).
missing_packages() {
    local p
    for p in $PACKAGES; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            continue
        fi
        if [ "$p" = npm ] && command -v npm >/dev/null; then
            continue
        fi
        echo "$p"
    done
}

# Installs the missing packages when root, else names them and fails.
# $1 names the script to run as root in that message.
install_packages() {
    local script=${1:-./test.sh}
    stage "packages"
    if ! command -v dpkg-query >/dev/null; then
        echo "no dpkg-query: not a Debian system; install by hand: $PACKAGES" >&2
        exit 1
    fi
    local missing
    missing=$(missing_packages | tr '\n' ' ')
    if [ -z "${missing// /}" ]; then
        echo "all packages installed"
        return
    fi
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages: $missing" >&2
        echo "install them with: sudo apt-get install $missing (or run $script as root)" >&2
        exit 1
    fi
    echo "installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $missing
    missing=$(missing_packages | tr '\n' ' ')
    if [ -n "${missing// /}" ]; then
        echo "still missing after apt-get: $missing" >&2
        exit 1
    fi
}

# Configures (when needed) and builds one build folder: $1 the folder below
# the repository, $2 the targets to build (blank-separated; empty: all), the
# further arguments go to cmake's configure step.
build() {
    local dir=$1 targets=$2
    shift 2
    stage "build $dir${targets:+ ($targets)}"
    cmake -S "$REPO_DIR" -B "$REPO_DIR/$dir" "$@"
    local target_args=() t
    for t in $targets; do target_args+=(--target "$t"); done
    cmake --build "$REPO_DIR/$dir" -j "$JOBS" "${target_args[@]}"
}

# The product's version, as the Windows build in $1 (default build/win64)
# generated it from the project's version.
product_version() {
    sed -n 's/^#define ProductVersionText "\(.*\)"$/\1/p' "${1:-$REPO_DIR/build/win64}/version/version.h"
}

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

# Makes the Wine prefix $1 that scenarios and benchmarks copy (wineboot, and
# the font links above), unless one made by this Wine with these links is
# there; wineboot's output goes to $2. Prints nothing on success.
wine_template_prefix() {
    local prefix=$1 log=$2 version
    # The stamp names what the prefix holds beyond wineboot's, so that an
    # older template is made again.
    version="$(wine --version 2>/dev/null) cjk-fonts"
    if [ -f "$prefix/.ready" ] && [ "$(cat "$prefix/.ready")" = "$version" ]; then
        return 0
    fi
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    echo "making the Wine prefix that scenarios and benchmarks copy ($prefix)"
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
