/*
 * mailboxes.cpp: "Mail files and rules", opened from "Settings": the senders
 * always announced, and the mail files watched (the user's own first, then
 * up to OtherMailboxesMost others), each with its label, server, file and its
 * own rules.
 *
 * The fields under the list are those of the mail file selected in it; what
 * is typed there is taken when another is selected, one is added or the
 * dialog is closed with OK, and a mail file without a label or a file, or
 * one watched already, is refused there, the field at fault given the keys.
 * The user's own mail file is the one notes.ini names: its label, server and
 * file are shown, not edited. Nothing is kept before "Settings" itself is
 * closed with OK.
 */
#include <cstdio>
#include <cstring>

#include "res/resource.h"
#include "ui/internal.h"

/* What the dialog edits while it is open (a copy of the settings of
 * "Settings", handed back on OK), the mailbox number of each row of its
 * list, and the row whose fields are on show (-1: none). */
static NotifierSettings mailboxesEdited;
static int rowMailbox[MailboxesMost];
static int rowCount;
static int shownRow = -1;

/* The text of field `controlId` of `dialog`, blanks at either end trimmed,
 * into `out` (size bytes). */
static void TypedText(HWND dialog, int controlId, char* out, size_t size) {
    GetDlgItemTextA(dialog, controlId, out, (int)size);
    size_t start = strspn(out, " "), length = strlen(out + start);
    memmove(out, out + start, length + 1);
    while (length > 0 && out[length - 1] == ' ') out[--length] = '\0';
}

/* The row text of mailbox `mailbox`: its label and where it is. */
static void RowText(int mailbox, char* out, size_t size) {
    if (mailbox == 0) {
        LoadUiText(IDS_OWN_MAILBOX, out, size);
        return;
    }
    const WatchedMailbox& box = mailboxesEdited.others[mailbox - 1];
    if (box.file[0] == '\0') {
        snprintf(out, size, "%s", box.label); /* a new one, its place still to type */
        return;
    }
    char where[2 * ConnectionNameLimit + 8];
    if (box.server[0] != '\0')
        snprintf(where, sizeof where, "%s!!%s", box.server, box.file);
    else
        snprintf(where, sizeof where, "%s", box.file);
    FormatUiText(out, size, IDS_MAILBOX_ENTRY, box.label, where);
}

/* Fills the list: the user's own, then every other in the order of its
 * number; selects row `select` and shows its fields. */
static void ListMailboxes(HWND dialog, int select);

/* Shows the fields of row `row`. */
static void ShowRow(HWND dialog, int row) {
    shownRow = row;
    int mailbox = rowMailbox[row];
    const MailboxRules* rules =
        mailbox == 0 ? &mailboxesEdited.ownRules : &mailboxesEdited.others[mailbox - 1].rules;
    char label[MailboxLabelSize] = "";
    if (mailbox == 0)
        LoadUiText(IDS_OWN_MAILBOX, label, sizeof label);
    else
        snprintf(label, sizeof label, "%s", mailboxesEdited.others[mailbox - 1].label);
    SetDlgItemTextA(dialog, IDC_MAILBOXES_LABEL, label);
    SetDlgItemTextA(dialog, IDC_MAILBOXES_SERVER,
                    mailbox == 0 ? "" : mailboxesEdited.others[mailbox - 1].server);
    SetDlgItemTextA(dialog, IDC_MAILBOXES_FILE,
                    mailbox == 0 ? "" : mailboxesEdited.others[mailbox - 1].file);
    /* The user's own is the one notes.ini names: not the dialog's to move,
     * nor to remove. */
    const int own[] = {IDC_MAILBOXES_LABEL, IDC_MAILBOXES_SERVER, IDC_MAILBOXES_FILE,
                       IDC_MAILBOXES_REMOVE};
    for (int controlId : own) EnableWindow(GetDlgItem(dialog, controlId), mailbox != 0);
    CheckDlgButton(dialog, IDC_MAILBOXES_ONLY_TO_ME, rules->onlyToMe ? BST_CHECKED : 0);
    SetDlgItemTextA(dialog, IDC_MAILBOXES_NEVER, rules->never);
}

/* Takes what is typed into the fields of the row on show. Returns 0, the
 * user told and the field at fault given the keys, when another mail file
 * would be without a label or a file, would hold a "|" where notes.ini
 * keeps it apart from the next field, or is watched already. */
static int TakeShownRow(HWND dialog) {
    if (shownRow < 0) return 1;
    int mailbox = rowMailbox[shownRow];
    MailboxRules rules = {};
    rules.onlyToMe = IsDlgButtonChecked(dialog, IDC_MAILBOXES_ONLY_TO_ME) == BST_CHECKED;
    TypedText(dialog, IDC_MAILBOXES_NEVER, rules.never, sizeof rules.never);
    if (mailbox == 0) {
        mailboxesEdited.ownRules = rules;
        return 1;
    }
    WatchedMailbox box = {};
    TypedText(dialog, IDC_MAILBOXES_LABEL, box.label, sizeof box.label);
    TypedText(dialog, IDC_MAILBOXES_SERVER, box.server, sizeof box.server);
    TypedText(dialog, IDC_MAILBOXES_FILE, box.file, sizeof box.file);
    const struct {
        const char* text;
        int controlId;
    } fields[] = {{box.label, IDC_MAILBOXES_LABEL},
                  {box.server, IDC_MAILBOXES_SERVER},
                  {box.file, IDC_MAILBOXES_FILE}};
    for (const auto& field : fields) {
        int needed = field.controlId != IDC_MAILBOXES_SERVER;
        if ((needed && field.text[0] == '\0') || strchr(field.text, '|') != nullptr) {
            RefuseField(dialog, IDS_SETTINGS_BAD_MAILBOX, field.controlId);
            return 0;
        }
    }
    for (int other = 1; other <= OtherMailboxesMost; other++) {
        const WatchedMailbox& was = mailboxesEdited.others[other - 1];
        if (other != mailbox && strcmp(was.server, box.server) == 0 &&
            strcmp(was.file, box.file) == 0) {
            RefuseField(dialog, IDS_SETTINGS_SAME_MAILBOX, IDC_MAILBOXES_FILE);
            return 0;
        }
    }
    box.rules = rules;
    mailboxesEdited.others[mailbox - 1] = box;
    /* Its row says the new label and place. */
    char text[MailboxLabelSize + 2 * ConnectionNameLimit + 16];
    RowText(mailbox, text, sizeof text);
    HWND list = GetDlgItem(dialog, IDC_MAILBOXES_LIST);
    SendMessageA(list, LB_DELETESTRING, (WPARAM)shownRow, 0);
    SendMessageA(list, LB_INSERTSTRING, (WPARAM)shownRow, (LPARAM)text);
    SendMessageA(list, LB_SETCURSEL, (WPARAM)shownRow, 0);
    return 1;
}

/* The first number free for another mail file (none there, and none that
 * notes.ini holds unreadable, which is the user's to mend); 0 when all
 * are taken. */
static int FreeMailbox(void) {
    for (int mailbox = 1; mailbox <= OtherMailboxesMost; mailbox++) {
        const WatchedMailbox& box = mailboxesEdited.others[mailbox - 1];
        if (box.file[0] == '\0' && box.label[0] == '\0' && !box.unreadable) return mailbox;
    }
    return 0;
}

static void ListMailboxes(HWND dialog, int select) {
    HWND list = GetDlgItem(dialog, IDC_MAILBOXES_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    rowCount = 0;
    for (int mailbox = 0; mailbox <= OtherMailboxesMost; mailbox++) {
        if (mailbox > 0) {
            const WatchedMailbox& box = mailboxesEdited.others[mailbox - 1];
            if (box.file[0] == '\0' && box.label[0] == '\0') continue;
        }
        char text[MailboxLabelSize + 2 * ConnectionNameLimit + 16];
        RowText(mailbox, text, sizeof text);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text);
        rowMailbox[rowCount++] = mailbox;
    }
    if (select >= rowCount) select = rowCount - 1;
    SendMessageA(list, LB_SETCURSEL, (WPARAM)select, 0);
    ShowRow(dialog, select);
    EnableWindow(GetDlgItem(dialog, IDC_MAILBOXES_ADD), FreeMailbox() != 0);
}

/* Add: a new row, its fields empty for the user to fill in. */
static void AddMailbox(HWND dialog) {
    if (!TakeShownRow(dialog)) return;
    int mailbox = FreeMailbox();
    if (mailbox == 0) return;
    /* A label for now, so that the row is listed; the user types its own. */
    WatchedMailbox& box = mailboxesEdited.others[mailbox - 1];
    box = WatchedMailbox{};
    LoadUiText(IDS_NEW_MAILBOX, box.label, sizeof box.label);
    ListMailboxes(dialog, 0);
    for (int row = 0; row < rowCount; row++)
        if (rowMailbox[row] == mailbox) {
            SendMessageA(GetDlgItem(dialog, IDC_MAILBOXES_LIST), LB_SETCURSEL, (WPARAM)row, 0);
            ShowRow(dialog, row);
        }
    HWND field = GetDlgItem(dialog, IDC_MAILBOXES_LABEL);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

/* Remove: the selected mail file is no longer watched. */
static void RemoveMailbox(HWND dialog) {
    if (shownRow <= 0) return; /* the user's own stays */
    mailboxesEdited.others[rowMailbox[shownRow] - 1] = WatchedMailbox{};
    int row = shownRow;
    shownRow = -1;
    ListMailboxes(dialog, row);
}

static INT_PTR CALLBACK MailboxesDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, IDC_MAILBOXES_IMPORTANT, mailboxesEdited.important);
        const struct {
            int controlId;
            size_t limit;
        } limits[] = {{IDC_MAILBOXES_IMPORTANT, RuleListSize - 1},
                      {IDC_MAILBOXES_NEVER, RuleListSize - 1},
                      {IDC_MAILBOXES_LABEL, MailboxLabelSize - 1},
                      {IDC_MAILBOXES_SERVER, ConnectionNameLimit},
                      {IDC_MAILBOXES_FILE, ConnectionNameLimit}};
        for (const auto& field : limits)
            SendMessageA(GetDlgItem(dialog, field.controlId), EM_LIMITTEXT, field.limit, 0);
        shownRow = -1;
        ListMailboxes(dialog, 0);
        return TRUE; /* the keys to the first field, the important senders */
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_MAILBOXES_LIST:
        if (HIWORD(wParam) == LBN_SELCHANGE) {
            LRESULT row = SendMessageA(GetDlgItem(dialog, IDC_MAILBOXES_LIST), LB_GETCURSEL, 0, 0);
            if (row == shownRow || row < 0 || row >= rowCount) return TRUE;
            int wanted = (int)row;
            /* What is typed is taken first; refused, the row stays. */
            SendMessageA(GetDlgItem(dialog, IDC_MAILBOXES_LIST), LB_SETCURSEL, (WPARAM)shownRow, 0);
            if (TakeShownRow(dialog)) {
                SendMessageA(GetDlgItem(dialog, IDC_MAILBOXES_LIST), LB_SETCURSEL, (WPARAM)wanted,
                             0);
                ShowRow(dialog, wanted);
            }
        }
        return TRUE;
    case IDC_MAILBOXES_ADD: AddMailbox(dialog); return TRUE;
    case IDC_MAILBOXES_REMOVE: RemoveMailbox(dialog); return TRUE;
    case IDOK:
        if (!TakeShownRow(dialog)) return TRUE;
        TypedText(dialog, IDC_MAILBOXES_IMPORTANT, mailboxesEdited.important,
                  sizeof mailboxesEdited.important);
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
    default: return FALSE;
    }
}

int EditMailboxes(HWND owner, NotifierSettings* settings) {
    mailboxesEdited = *settings;
    shownRow = -1;
    INT_PTR result = DialogBoxParamA(appInstance, MAKEINTRESOURCEA(IDD_MAILBOXES), owner,
                                     MailboxesDialogProc, 0);
    shownRow = -1;
    if (result != 1) return 0;
    *settings = mailboxesEdited;
    return 1;
}
