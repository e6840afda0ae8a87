#!/bin/bash
# Where the UTF-8 code page is not in force (Windows before 10 1903 ignores
# the manifest), the runtime's translation into the ANSI code page keeps every
# letter that the code page holds and turns each one it lacks into one "?",
# never into a look-alike; see tests/wine/charset_check.cpp for the cases.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

step "translate in Windows-1252"
CHECK_EXE=$BUILD_WIN64/tests/wine/charset_check.exe
[ -f "$CHECK_EXE" ] || fail "missing $CHECK_EXE (build first: ./test.sh)"
out=$(wine "$CHECK_EXE" 2>>"$SCENARIO_DIR/wine.log" | tr -d '\r') && rc=0 || rc=$?
log "$out"
[ "$rc" = 0 ] || fail "charset_check.exe failed: $out"
scenario_pass
