#!/bin/bash
# The notifier under a Japanese Windows (see ../language.sh).
NOTIFIER_LANG=ja_JP.UTF-8
NOTICE_TITLE="新着メールがあります" QUICK_VIEW_TITLE="クイック ビュー"
COMPOSE_TITLE="新規メールの作成" SETTINGS_TITLE="Notes mail notifier の設定"
WARNING_TITLE="警告" MORE_TWO="ほかに新着メールが 2 件あります" NOTICE_FROM_TEXT="差出人:"
. "$(dirname "$0")/../language.sh"
