#!/bin/bash
# The notifier under a Polish Windows (see ../language.sh): two more mails
# take Polish's "few" form.
NOTIFIER_LANG=pl_PL.UTF-8
NOTICE_TITLE="Masz nową wiadomość" QUICK_VIEW_TITLE="Podgląd"
COMPOSE_TITLE="Nowa wiadomość" SETTINGS_TITLE="Notes mail notifier – Ustawienia"
WARNING_TITLE="Ostrzeżenie" MORE_TWO="i jeszcze 2 nowe wiadomości" NOTICE_FROM_TEXT="Od:"
. "$(dirname "$0")/../language.sh"
