#!/bin/bash
# test.sh: all the tests. Installs what is missing (as root on Debian), builds
# the three targets (build/linux, build/win64, build/win32) with every core,
# runs the unit tests with ctest, the same tests again under the sanitizers
# and valgrind (tests/sanitize.sh), a short fuzz of every fuzz target
# (fuzz.sh --quick), then the Wine scenarios of tests/wine. Exits non-zero on
# any failure.
#
# Environment: JOBS (default: the number of cores) for the builds and ctest;
# WINE_TEST_JOBS for the Wine scenarios run side by side (default: JOBS).
set -euo pipefail
cd "$(dirname "$0")"
REPO_DIR=$(pwd)
JOBS=${JOBS:-$(nproc)}
export WINE_TEST_JOBS=${WINE_TEST_JOBS:-$JOBS}

PREPARE_START=$(date +%s)
# The package list, install_packages, stage and build.
. "$REPO_DIR/prepare.sh"
START=$PREPARE_START

install_packages
build build/linux ""
build build/win64 "" -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw64.cmake"
build build/win32 "" -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw32.cmake"

# Every stage runs even when an earlier one failed, so that one run shows
# every failure; the exit status is non-zero when any failed.
stage "unit tests (ctest in build/linux)"
unit_rc=0
ctest --test-dir "$REPO_DIR/build/linux" --output-on-failure -j "$JOBS" || unit_rc=$?

stage "sanitizers and valgrind (tests/sanitize.sh)"
sanitize_rc=0
"$REPO_DIR/tests/sanitize.sh" || sanitize_rc=$?

stage "fuzz targets, a few seconds each (fuzz.sh --quick)"
fuzz_rc=0
"$REPO_DIR/fuzz.sh" --quick || fuzz_rc=$?

stage "Wine scenarios"
wine_rc=0
"$REPO_DIR/tests/wine/run.sh" || wine_rc=$?

stage "done in $(($(date +%s) - START)) s"
if [ "$unit_rc" != 0 ]; then
    echo "unit tests FAILED (ctest exit status $unit_rc)"
fi
if [ "$sanitize_rc" != 0 ]; then
    echo "sanitizer or valgrind run FAILED"
fi
if [ "$fuzz_rc" != 0 ]; then
    echo "fuzz run FAILED"
fi
if [ "$wine_rc" != 0 ]; then
    echo "Wine scenarios FAILED"
fi
[ "$unit_rc" = 0 ] && [ "$sanitize_rc" = 0 ] && [ "$fuzz_rc" = 0 ] && [ "$wine_rc" = 0 ]
