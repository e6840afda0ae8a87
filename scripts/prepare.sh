#!/bin/bash
# prepare.sh: the one shell toolbox of the scripts (test.sh, run.sh,
# release.sh, bench.sh, fuzz.sh, tests/sanitize.sh, tests/wine/run.sh and
# the harness of the scenarios and Wine benchmarks, scripts/harness.sh): the
# lists of Debian packages (what running needs, what testing adds), their
# installation (as root), `stage`, the configure-and-build step of one build
# folder, the product's version, and with scripts/wine.sh the Wine prefix
# and the Xvfb. Sourced, not run: the sourcing script sets REPO_DIR (and
# JOBS, for builds) first.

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

# The Wine prefix, its fonts and an Xvfb of its own (scripts/wine.sh).
. "$REPO_DIR/scripts/wine.sh"
