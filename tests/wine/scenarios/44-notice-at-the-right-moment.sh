#!/bin/bash
# A notice at the right moment: during the user's own quiet hours (an hour
# before to an hour after now, in notes.ini) two mails open no notice and
# play no sound, while the polls go on; a mail that comes while Settings is
# open is counted too, and no notice opens over the settings. OK on the
# settings with the quiet hours emptied brings one notice, for the newest
# mail, with the count of all three. (Wine's shell always says that the
# user accepts notices: Windows' own states are tested in the double.)
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

make_setup
minutes=$((10#$(date +%H) * 60 + 10#$(date +%M)))
at() { printf '%02d:%02d' $(((($1 + 1440) % 1440) / 60)) $(((($1 + 1440) % 1440) % 60)); }
quiet_from=$(at $((minutes - 60))) quiet_to=$(at $((minutes + 60)))
printf 'MailNotifierQuietFrom=%s\nMailNotifierQuietTo=%s\n' "$quiet_from" "$quiet_to" \
    >>"$SETUP_DIR/notes.ini"
log "quiet hours $quiet_from to $quiet_to"
start_notifier
wait_notifier_up
after_first_poll

step "two mails in the quiet hours: no notice"
deliver --from "CN=Ann Lee/O=Acme" --to "$USER_NAME" --subject "First in the quiet hours"
deliver --from "CN=Ann Lee/O=Acme" --to "$USER_NAME" --subject "Second in the quiet hours"
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS * 2 + 3))

step "Settings open: the quiet hours as kept, and a mail meanwhile opens no notice"
open_tray_menu_and_wait
keys s
dialog=$(wait_dialog "$SETTINGS_TITLE" 10)
expect_text "$dialog" "$SETTINGS_QUIET_FROM" "$quiet_from" "no notices from"
expect_text "$dialog" "$SETTINGS_QUIET_TO" "$quiet_to" "to"
deliver --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME" --subject "While the settings are open"
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))

step "the quiet hours emptied: one notice, for the newest, with the count of all"
set_text "$dialog" "$SETTINGS_QUIET_FROM" ""
set_text "$dialog" "$SETTINGS_QUIET_TO" ""
press "$dialog" 1
wait_dialog_gone "$dialog" 5
notice=$(wait_dialog "$NOTICE_TITLE" 10)
expect_text "$notice" "$NOTICE_SUBJECT" "While the settings are open" "Subject"
expect_text "$notice" "$NOTICE_MORE" "and 2 more new mails" "the count"
grep -q '^MailNotifierQuietFrom=$' "$SETUP_DIR/notes.ini" || fail "the emptied quiet hours are not kept"
screenshot_window "$NOTICE_TITLE" "$SCENARIO_DIR/notice-after-quiet-hours.png"
press "$notice" "$NOTICE_CANCEL"
wait_dialog_gone "$notice" 5

step "no second notice for the same mails"
expect_no_dialog_within "$NOTICE_TITLE" $((POLL_SECONDS + 3))
expect_running
scenario_pass
