#!/bin/bash
# A team's mail file beside the user's own, on the bare screen (see
# ../two_mailboxes.sh).
SCENARIO_NAME=$(basename "$0" .sh)
. "$(dirname "$0")/../two_mailboxes.sh"
