#!/bin/bash
# A setup made by "mailctl init" opens without a box: the notifier starts,
# polls and stays up, showing nothing, until the test ends it.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_default_setup
start_notifier
wait_notifier_up

step "no box through the first two polls"
expect_no_dialog_within - $((2 * POLL_SECONDS + 4))
expect_no_dialogs
expect_running

scenario_pass
