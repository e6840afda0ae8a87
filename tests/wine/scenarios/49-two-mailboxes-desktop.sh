#!/bin/bash
# A team's mail file beside the user's own, in Wine's desktop with a
# taskbar, whose pictures have title bars (see ../two_mailboxes.sh);
#   WINE_TEST_PICTURES=docs tests/wine/run.sh 49-two-mailboxes-desktop
# puts the notice's picture into docs/ for the README.
SCENARIO_NAME=$(basename "$0" .sh)
ON_DESKTOP=1
. "$(dirname "$0")/../two_mailboxes.sh"
