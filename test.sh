#!/bin/bash
# test.sh: all the tests. Installs what is missing (as root on Debian), builds
# the three targets (build/linux, build/win64, build/win32) with every core,
# runs the unit tests with ctest, the same tests again under the sanitizers
# and valgrind (tests/sanitize.sh), makes and checks the release files
# (release.sh), a short fuzz of every fuzz target (fuzz.sh --quick), then the
# Wine scenarios of tests/wine. Exits non-zero on any failure.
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

PACKAGES="$PACKAGES $TEST_PACKAGES"
install_packages
build build/linux "" -DNOTIFIER_TESTS=ON
build build/win64 "" -DNOTIFIER_TESTS=ON -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw64.cmake"
build build/win32 "" -DNOTIFIER_TESTS=ON -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw32.cmake"

# The release files (zip, MSI) from these builds, so that they cannot rot;
# the Wine scenarios install the MSI.
stage "release files (release.sh) and their check"
release_rc=0
RELEASE_SKIP_BUILD=1 "$REPO_DIR/release.sh" || release_rc=$?
if [ "$release_rc" = 0 ]; then
    /usr/bin/python3 "$REPO_DIR/tests/release/check_release.py" "$REPO_DIR/build/release" \
        "$(sed -n 's/^#define ProductVersionText "\(.*\)"$/\1/p' "$REPO_DIR/build/win64/version/version.h")" \
        "$REPO_DIR/build/linux/tools/mailctl" || release_rc=$?
fi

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
if [ "$release_rc" != 0 ]; then
    echo "release files FAILED"
fi
if [ "$fuzz_rc" != 0 ]; then
    echo "fuzz run FAILED"
fi
if [ "$wine_rc" != 0 ]; then
    echo "Wine scenarios FAILED"
fi
[ "$unit_rc" = 0 ] && [ "$sanitize_rc" = 0 ] && [ "$release_rc" = 0 ] && [ "$fuzz_rc" = 0 ] &&
    [ "$wine_rc" = 0 ]
