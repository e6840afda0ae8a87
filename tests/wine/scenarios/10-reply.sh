#!/bin/bash
# Reply from the Quick view: the compose dialog opens with To = the first
# ReplyTo entry (shown short, sent to its whole name), From = the user (never
# the ReplyTo), Subject "Re: ...", the
# mail quoted below the cursor (who wrote it and when, its lines after
# "> "); Send
# puts a complete message into mail.box; routed back, the reply is announced
# to the user, who is among its recipients.
. "$(dirname "$0")/../../../scripts/harness.sh"
scenario_begin "$(basename "$0" .sh)"

start_past_first_poll
announce --from "CN=Max Mustermann/OU=Dev/O=Acme" --to "$USER_NAME" \
    --reply-to "CN=Erika Musterfrau/O=Acme,Max Mustermann/Acme" --subject "Grüße aus München" --body "Lunch?"
notice=$NOTICE

step "Quick view, then Reply"
press "$notice" "$NOTICE_QUICK_VIEW"
view=$(wait_dialog "$QUICK_VIEW_TITLE" 10)
press "$view" "$VIEW_REPLY"
compose=$(wait_dialog "$COMPOSE_TITLE" 10)
wait_dialog_gone "$view" 5

step "the reply's presets"
expect_text "$compose" "$COMPOSE_TO" "Erika Musterfrau" "To"
expect_text "$compose" "$COMPOSE_FROM" "$USER_NAME" "From"
expect_text "$compose" "$COMPOSE_SUBJECT" "Re: Grüße aus München" "Subject"
expect_text "$compose" "$COMPOSE_CC" "" "Cc"
expect_text "$compose" "$COMPOSE_BCC" "" "Bcc"
quote=$(control_text "$compose" "$COMPOSE_BODY")
case $quote in
$'\n\nOn '*$', Max Mustermann wrote:\n> Lunch?'*) log "the body quotes the mail: ${quote//$'\n'/|}" ;;
*) fail "the reply does not quote the mail: ${quote//$'\n'/|}" ;;
esac

step "fill in Cc, Bcc and a body of two lines"
set_text "$compose" "$COMPOSE_CC" "$USER_NAME"
set_text "$compose" "$COMPOSE_BCC" "Secret Keeper"
set_text "$compose" "$COMPOSE_BODY" 'Friday at noon suits me.\nSee you there.'
screenshot_window "$COMPOSE_TITLE" "$SCENARIO_DIR/compose.png"

step "Send"
press "$compose" "$COMPOSE_SEND"
wait_dialog_gone "$compose" 10
wait_outbox 1 10
expect_no_dialogs

step "the message in mail.box"
list_json outbox | json_check '
if len(data) != 1:
    fail("mail.box holds %d messages, expected 1" % len(data))
items = data[0]["items"]
def as_list(name):
    value = items.get(name)
    if value is None:
        fail("no item %s; items: %s" % (name, sorted(items)))
    return value if isinstance(value, list) else [value]
def as_text(name):
    value = items.get(name)
    if not isinstance(value, str):
        fail("item %s is %r, expected a text" % (name, value))
    return value
want = {
    "SendTo": ["CN=Erika Musterfrau/O=Acme"],
    "Recipients": ["CN=Erika Musterfrau/O=Acme", "Jane Roe", "Secret Keeper"],
    "CopyTo": ["Jane Roe"],
    "BlindCopyTo": ["Secret Keeper"],
}
for name, entries in want.items():
    if as_list(name) != entries:
        fail("%s is %r, expected %r" % (name, as_list(name), entries))
for name, text in (("Subject", "Re: Grüße aus München"), ("From", "Jane Roe"), ("Form", "Memo")):
    if as_text(name) != text:
        fail("%s is %r, expected %r" % (name, as_text(name), text))
values = [v for v in items.values() if isinstance(v, str)]
for fixed in ("N", "B"):
    if fixed not in values:
        fail("no item holds the fixed value %r; items: %s" % (fixed, items))
lines = [l.strip() for l in as_text("Body").replace("\r", "").split("\n") if l.strip()]
if lines != ["Friday at noon suits me.", "See you there."]:
    fail("Body is %r" % as_text("Body"))
fonts = as_text("$Fonts").lower().replace(" ", "")
want_fonts = "8bff2800010005f1" + b"Terminal".hex() + "00" * 24
if fonts != want_fonts:
    fail("$Fonts is %s, expected %s" % (fonts, want_fonts))
print("mail.box holds the reply with all its items: %s" % sorted(items))
'

step "route mail.box"
mailctl route "$SETUP_DIR" >/dev/null
list_json outbox | json_check 'if data: fail("mail.box still holds %d messages" % len(data))'

step "the routed reply is announced"
NOTICE=$(wait_dialog "$NOTICE_TITLE" "$ANNOUNCE_SECONDS")
expect_text "$NOTICE" "$NOTICE_FROM" "$USER_NAME" "Mail from"
expect_text "$NOTICE" "$NOTICE_SUBJECT" "Re: Grüße aus München" "Subject"
press "$NOTICE" "$NOTICE_CANCEL"
wait_dialog_gone "$NOTICE" 5
expect_running
scenario_pass
