#!/bin/bash
# The notifier under an Italian Windows, a language it does not speak:
# English, as Windows falls back (see ../language.sh).
NOTIFIER_LANG=it_IT.UTF-8
NOTICE_TITLE="You have a new mail" QUICK_VIEW_TITLE="Quick view"
COMPOSE_TITLE="Compose new mail" SETTINGS_TITLE="Notes mail notifier settings"
WARNING_TITLE="Warning" MORE_TWO="and 2 more new mails" NOTICE_FROM_TEXT="Mail from: "
. "$(dirname "$0")/../language.sh"
