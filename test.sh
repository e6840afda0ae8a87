#!/bin/bash
# test.sh: all the tests. Installs what is missing (as root on Debian), builds
# the three targets (build/linux, build/win64, build/win32) with every core,
# runs the unit tests with ctest, the same tests again under the sanitizers
# and valgrind (tests/sanitize.sh), makes and checks the release files
# (release.sh), a short fuzz of every fuzz target (fuzz.sh --quick), then the
# Wine scenarios of tests/wine; and checks that bench/results.md and the
# README's figures stand for this code. Exits non-zero on any failure.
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
. "$REPO_DIR/scripts/prepare.sh"
START=$PREPARE_START

PACKAGES="$PACKAGES $TEST_PACKAGES"
install_packages
build build/linux "" -DNOTIFIER_TESTS=ON
build build/win64 "" -DNOTIFIER_TESTS=ON -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw64.cmake"
build build/win32 "" -DNOTIFIER_TESTS=ON -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw32.cmake"

# Every stage runs even when an earlier one failed, so that one run shows
# every failure; the exit status is non-zero when any failed. Each failed
# stage is named at the end.
failed_stages=()
# Runs the stage $1 (its heading), the command after it; notes it when it fails.
run_stage() {
    local name=$1
    shift
    stage "$name"
    "$@" || failed_stages+=("$name")
}

# The release files (zip, MSI) from these builds, so that they cannot rot;
# the Wine scenarios install the MSI.
release_and_check() {
    RELEASE_SKIP_BUILD=1 "$REPO_DIR/release.sh" &&
        /usr/bin/python3 "$REPO_DIR/tests/release/check_release.py" "$REPO_DIR/build/release" \
            "$(product_version)" \
            "$REPO_DIR/build/linux/tools/mailctl"
}
run_stage "release files (release.sh) and their check" release_and_check
run_stage "benchmark figures stand for this code (scripts/check_results.py)" \
    /usr/bin/python3 "$REPO_DIR/scripts/check_results.py" "$REPO_DIR"
run_stage "unit tests (ctest in build/linux)" \
    ctest --test-dir "$REPO_DIR/build/linux" --output-on-failure -j "$JOBS"
run_stage "sanitizers and valgrind (tests/sanitize.sh)" "$REPO_DIR/tests/sanitize.sh"
run_stage "fuzz targets, a few seconds each (fuzz.sh --quick)" "$REPO_DIR/fuzz.sh" --quick
run_stage "Wine scenarios" "$REPO_DIR/tests/wine/run.sh"

stage "done in $(($(date +%s) - START)) s"
for name in "${failed_stages[@]}"; do
    echo "FAILED: $name"
done
[ "${#failed_stages[@]}" = 0 ]
