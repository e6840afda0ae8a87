#!/bin/bash
# tests/sanitize.sh: the native unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the scripted whole sessions under
# valgrind's memcheck.
#
#   build/linux-asan      g++ -fsanitize=address,undefined, Debug; every
#                         native unit test, run by ctest with leak detection
#   build/linux-memcheck  a plain Debug build of the reliability tests, whose
#                         sessions (through the doubles and on the real
#                         runtime) and broken setups run under valgrind (no
#                         definite leak, no invalid read or write)
#
# Any sanitizer report aborts its test (nothing recovers), so ctest fails;
# valgrind's findings give its own non-zero exit. Both stages always run; the
# script exits non-zero when either failed (a build error stops it at once).
# It needs the packages of the native build and valgrind; run as root on
# Debian it installs what is missing.
#
# Environment: JOBS (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
REPO_DIR=$(pwd)
JOBS=${JOBS:-$(nproc)}

# The packages and the installer (scripts/prepare.sh): the native build's, with the
# tests' (valgrind among them).
. "$REPO_DIR/scripts/prepare.sh"
PACKAGES="$PACKAGES $TEST_PACKAGES"
install_packages tests/sanitize.sh

SANITIZE_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== sanitizers: configure and build build/linux-asan"
cmake -S "$REPO_DIR" -B "$REPO_DIR/build/linux-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_C_FLAGS="$SANITIZE_FLAGS" -DCMAKE_CXX_FLAGS="$SANITIZE_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$REPO_DIR/build/linux-asan" -j "$JOBS"

echo "== sanitizers: ctest in build/linux-asan"
ctest_rc=0
ctest --test-dir "$REPO_DIR/build/linux-asan" --output-on-failure -j "$JOBS" || ctest_rc=$?

echo "== memcheck: the whole sessions and the broken setups under valgrind"
MEMCHECK_DIR=$REPO_DIR/build/linux-memcheck
cmake -S "$REPO_DIR" -B "$MEMCHECK_DIR" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$MEMCHECK_DIR" -j "$JOBS" --target reliability_session_test reliability_runtime_test
memcheck_rc=0
# Runs the test program $1 (with its further arguments) under memcheck.
memcheck() {
    valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
        --show-leak-kinds=definite --track-origins=yes --quiet "$@" || memcheck_rc=1
}
memcheck "$MEMCHECK_DIR/tests/unit/reliability/reliability_session_test"
memcheck "$MEMCHECK_DIR/tests/unit/reliability/reliability_runtime_test" --gtest_filter='SetupTest.*:RealSessionTest.*'

if [ "$ctest_rc" != 0 ] || [ "$memcheck_rc" != 0 ]; then
    echo "== sanitize.sh: FAILED (ctest under the sanitizers: exit $ctest_rc; memcheck: exit $memcheck_rc)" >&2
    exit 1
fi
echo "== sanitize.sh: no report"
