#!/bin/bash
# The notifier under a French Windows (see ../language.sh).
NOTIFIER_LANG=fr_FR.UTF-8
NOTICE_TITLE="Vous avez un nouveau message" QUICK_VIEW_TITLE="Aperçu"
COMPOSE_TITLE="Nouveau message" SETTINGS_TITLE="Notes mail notifier – Paramètres"
WARNING_TITLE="Avertissement" MORE_TWO="et 2 autres nouveaux messages" NOTICE_FROM_TEXT="De :"
. "$(dirname "$0")/../language.sh"
