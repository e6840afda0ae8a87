#!/bin/bash
# Every letter arrives: a user whose name has an umlaut writes to people with
# Polish and German names, in a subject and body of Latin, Greek, Cyrillic,
# Japanese and an emoji. mail.box holds exactly those texts in UTF-8; routed
# back, the copy to oneself is announced with the same texts in the notice and
# the Quick view, and a reply presets the subject whole. A mail delivered in
# Greek, Cyrillic and Japanese shows them in both dialogs too.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

USER_NAME="Jürgen Roe/Sales/Acme"
TO_TEXT="Zoë Ärger/Acme"
CC_TEXT="$USER_NAME"
BCC_TEXT="Łukasz Żak/Acme"
SUBJECT_TEXT="Grüße ąęłśż Ελληνικά Русский 日本語 🎉"
BODY_TEXT='Grüße aus München, 5 €\nZażółć gęślą jaźń\nΚαλημέρα σας\nДобрый день\n今日は良い天気です 🎉'
BODY_LINES=$(printf '%b' "$BODY_TEXT")

start_on_new_setup

step "compose from the tray menu"
open_tray_menu
keys Down Return
compose=$(wait_dialog "$COMPOSE_TITLE" 5)
expect_text "$compose" "$COMPOSE_FROM" "$USER_NAME" "From"
set_text "$compose" "$COMPOSE_TO" "$TO_TEXT"
set_text "$compose" "$COMPOSE_CC" "$CC_TEXT"
set_text "$compose" "$COMPOSE_BCC" "$BCC_TEXT"
set_text "$compose" "$COMPOSE_SUBJECT" "$SUBJECT_TEXT"
set_text "$compose" "$COMPOSE_BODY" "$BODY_TEXT"
expect_text "$compose" "$COMPOSE_SUBJECT" "$SUBJECT_TEXT" "Subject as typed"
screenshot_window "$COMPOSE_TITLE" "$SCENARIO_DIR/compose-scripts.png"

step "Send"
press "$compose" "$COMPOSE_SEND"
wait_dialog_gone "$compose" 10
wait_outbox 1 10

step "mail.box holds every text as typed, in UTF-8"
list_json outbox | json_check '
to, cc, bcc, user, subject, body = args
items = data[0]["items"]
def as_list(name):
    value = items.get(name)
    return value if isinstance(value, list) else [value]
want = {"SendTo": [to], "CopyTo": [cc], "BlindCopyTo": [bcc], "Recipients": [to, cc, bcc]}
for name, entries in want.items():
    if as_list(name) != entries:
        fail("%s is %r, expected %r" % (name, as_list(name), entries))
for name, text in (("Subject", subject), ("From", user)):
    if items.get(name) != text:
        fail("%s is %r, expected %r" % (name, items.get(name), text))
lines = [l.rstrip() for l in items["Body"].replace("\r", "").split("\n")]
while lines and not lines[-1]:
    lines.pop()
if lines != body.split("\n"):
    fail("Body is %r, expected %r" % (items["Body"], body))
print("mail.box holds every text whole")
' "$TO_TEXT" "$CC_TEXT" "$BCC_TEXT" "$USER_NAME" "$SUBJECT_TEXT" "$BODY_LINES"

after_first_poll
step "route: the copy to oneself comes back"
routed=$(mailctl route "$SETUP_DIR")
case $routed in
*"1 delivered"*) log "$routed" ;;
*) fail "route did not deliver the copy to $USER_NAME: $routed" ;;
esac

step "the notice shows the sender and the subject whole"
notice=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$notice" "$NOTICE_FROM" "Jürgen Roe" "Mail from"
expect_text "$notice" "$NOTICE_SUBJECT" "$SUBJECT_TEXT" "Subject"

step "the Quick view shows every text whole"
press "$notice" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
expect_text "$view" "$VIEW_TO" "Zoë Ärger" "To"
expect_text "$view" "$VIEW_CC" "Jürgen Roe" "Cc"
expect_text "$view" "$VIEW_FROM" "Jürgen Roe" "From"
expect_text "$view" "$VIEW_SUBJECT" "$SUBJECT_TEXT" "Subject"
got=$(control_text "$view" "$VIEW_BODY" | sed 's/ *$//')
[ "$got" = "$BODY_LINES" ] || fail "the Quick view's body is \"$got\", expected \"$BODY_LINES\""
screenshot_window "$QUICK_VIEW_TITLE" "$SCENARIO_DIR/quick-view-scripts.png"

step "a reply presets the subject whole"
press "$view" "$VIEW_REPLY"
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
expect_text "$compose" "$COMPOSE_SUBJECT" "Re: $SUBJECT_TEXT" "Subject"
expect_text "$compose" "$COMPOSE_TO" "Jürgen Roe" "To"
press "$compose" "$COMPOSE_CANCEL"
wait_dialog_gone "$compose" 10

step "a mail delivered in Greek, Cyrillic and Japanese"
announce --from "Νίκος Παπαδόπουλος/Acme" --to "$USER_NAME" \
    --subject "Συνάντηση · Встреча · 会議" --body $'Αύριο στις δέκα.\nЗавтра в десять.\n明日十時に。'
expect_text "$NOTICE" "$NOTICE_FROM" "Νίκος Παπαδόπουλος" "Mail from"
expect_text "$NOTICE" "$NOTICE_SUBJECT" "Συνάντηση · Встреча · 会議" "Subject"
press "$NOTICE" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
expect_text "$view" "$VIEW_SUBJECT" "Συνάντηση · Встреча · 会議" "Subject"
got=$(control_text "$view" "$VIEW_BODY" | sed 's/ *$//')
[ "$got" = $'Αύριο στις δέκα.\nЗавтра в десять.\n明日十時に。' ] || fail "the Quick view's body is \"$got\""
screenshot_window "$QUICK_VIEW_TITLE" "$SCENARIO_DIR/quick-view-greek.png"
press "$view" "$VIEW_REPLY"
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
expect_text "$compose" "$COMPOSE_SUBJECT" "Re: Συνάντηση · Встреча · 会議" "Subject"
press "$compose" "$COMPOSE_CANCEL"
wait_dialog_gone "$compose" 10
expect_no_dialogs

step "mailctl.exe stores what is typed and prints it back"
MAILCTL_EXE=$BUILD_WIN64/tools/mailctl.exe
setup_windows=$(winepath -w "$SETUP_DIR" 2>/dev/null)
wine "$MAILCTL_EXE" deliver "$setup_windows" --from "Zoë Ärger/Acme" --subject "Łódź, 東京, Αθήνα" \
    --body "Grüße" >>"$SCENARIO_DIR/mailctl.log" 2>&1 || fail "mailctl.exe deliver failed (see mailctl.log)"
list_json inbox | json_check '
subjects = [m["items"].get("Subject") for m in data]
froms = [m["items"].get("From") for m in data]
if "Łódź, 東京, Αθήνα" not in subjects or "Zoë Ärger/Acme" not in froms:
    fail("the inbox holds %r from %r" % (subjects, froms))
print("mailctl.exe stored the subject and the sender whole")
'
printed=$(wine "$MAILCTL_EXE" list "$setup_windows" inbox 2>>"$SCENARIO_DIR/mailctl.log" | tr -d '\r')
case $printed in
*"Subject: Łódź, 東京, Αθήνα"*) log "mailctl.exe list prints the subject whole" ;;
*) fail "mailctl.exe list printed: $printed" ;;
esac
expect_running
scenario_pass
