#!/bin/bash
# The notifier under a German Windows: every dialog, box and the menu in
# German (see ../language.sh).
NOTIFIER_LANG=de_DE.UTF-8
NOTICE_TITLE="Sie haben eine neue Nachricht" QUICK_VIEW_TITLE="Schnellansicht"
COMPOSE_TITLE="Neue Nachricht verfassen" SETTINGS_TITLE="Notes mail notifier – Einstellungen"
WARNING_TITLE="Warnung" MORE_TWO="und 2 weitere neue Nachrichten" NOTICE_FROM_TEXT="Von:"
. "$(dirname "$0")/../language.sh"
