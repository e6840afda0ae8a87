/*
 * maildialogs.cpp: the dialogs that announce a new mail, on the main thread.
 *
 * ShowArrivalDialog runs "You have a new mail" (template 102) for the summary
 * the polling loop just read. From there the user starts the Notes client,
 * dismisses the notice, opens the "Quick view" of the whole mail (template
 * 103), or deletes the mail; the Quick view can also reply. The dialogs nest:
 * Quick view ends 102 and runs 103 from inside 102's command, and Reply ends
 * 103 and runs the compose dialog from inside 103's, so the summary stays
 * whole until ShowArrivalDialog returns and the loop frees it.
 *
 * The delete question is owned by the dialog it came from, which takes no
 * command while it is up. A delete that fails for a reason other than the
 * mail being gone already is shown in an "Error" box, and the dialog stays
 * open: the user must not be told a mail went when it is still there.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mail/mail.h"
#include "notes/notes.h"
#include "res/resource.h"
#include "ui/internal.h"

MailSummary* currentSummary = nullptr;
SharedFlag mailViewRequested{0};

/* "You have a new mail" while it is open (until its EndDialog), else null. */
static HWND noticeWindow = nullptr;

/* The accessibility service that annotates a window's accessible object,
 * and the two properties the notice sets (their values as oleacc.h gives
 * them, kept here so that no import library has to hold them). */
static const CLSID AccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
static const IID AccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
static const MSAAPROPID AccessibleRole = {
    0xcb905ff2, 0x7bd1, 0x4c05, {0xb3, 0xc8, 0xe6, 0xc2, 0x41, 0x36, 0x4d, 0x70}};
static const MSAAPROPID AccessibleName = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};

/* Gives the notice `dialog` what a screen reader announces for an alert
 * (its accessible object the alert role, and a name that says "You have a
 * new mail" with sender and subject), then raises the alert event: the
 * notice comes without the keyboard, so that nothing else would tell a
 * user who cannot see it. With `clear` it takes the annotations away again,
 * as the window goes. Nothing is said when the service is missing. */
static void AnnotateNotice(HWND dialog, int clear) {
    HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccPropServices* services = nullptr;
    if (SUCCEEDED(CoCreateInstance(AccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                   AccPropServicesInterface, (void**)&services))) {
        if (clear) {
            const MSAAPROPID props[] = {AccessibleRole, AccessibleName};
            services->ClearHwndProps(dialog, (DWORD)OBJID_CLIENT, CHILDID_SELF, props, 2);
        } else {
            VARIANT role = {};
            role.vt = VT_I4;
            role.lVal = ROLE_SYSTEM_ALERT;
            services->SetHwndProp(dialog, (DWORD)OBJID_CLIENT, CHILDID_SELF, AccessibleRole, role);
            char title[128], text[1024], said[1200];
            LoadUiText(IDS_BALLOON_TITLE, title, sizeof title);
            FormatUiText(text, sizeof text, IDS_BALLOON_TEXT,
                         currentSummary && currentSummary->from ? currentSummary->from : "",
                         currentSummary && currentSummary->subject ? currentSummary->subject : "",
                         "");
            snprintf(said, sizeof said, "%s\n%s", title, text);
            WCHAR wide[1200];
            if (MultiByteToWideChar(CP_ACP, 0, said, -1, wide, 1200) > 0)
                services->SetHwndPropStr(dialog, (DWORD)OBJID_CLIENT, CHILDID_SELF, AccessibleName,
                                         wide);
        }
        services->Release();
    }
    if (SUCCEEDED(started)) CoUninitialize();
    if (!clear) NotifyWinEvent(EVENT_SYSTEM_ALERT, dialog, OBJID_CLIENT, CHILDID_SELF);
}

/* Ends `dialog` with `result`; the notice is no longer open from then on,
 * although its procedure may still run what its command opened. */
static void EndMailDialog(HWND dialog, INT_PTR result) {
    if (dialog == noticeWindow) noticeWindow = nullptr;
    EndDialog(dialog, result);
}

/* The Quick view's display buffer, in which the To and the Cc list are joined
 * one after the other. */
static char quickViewText[QuickViewBufferSize];

/* The Cc list's display buffer: the two lists are shown at the same time,
 * each marked on its own when it does not fit. */
static char quickViewCopyText[QuickViewBufferSize];

/* A field that shows its text marked "…" while it does not fit and whole
 * while it has the keys: its dialog, its id, and its whole text, which
 * lives as long as the dialog. */
struct FittedField {
    HWND dialog;
    int controlId;
    const char* text;
};
static FittedField fittedFields[8];
static int fittedFieldCount;

/* The width in pixels of the `length` bytes of workstation text at `text`
 * in the font selected into `dc`; 0 when it cannot be measured. Measured
 * in UTF-16: GDI's narrow functions read text in the code page of the
 * font's character set, not the workstation's. */
static LONG MeasuredWidth(HDC dc, const char* text, size_t length) {
    static WCHAR wide[SummaryTextBufferSize + 8];
    if (length == 0) return 0;
    int units = MultiByteToWideChar(CP_ACP, 0, text, (int)length, wide,
                                    (int)(sizeof wide / sizeof wide[0]));
    SIZE size = {0, 0};
    if (units <= 0 || !GetTextExtentPoint32W(dc, wide, units, &size)) return 0;
    return size.cx;
}

/* Shows `text` in control `controlId` of `dialog` as far as it fits the
 * field's width in the field's font, cut at a whole letter and ended by the
 * cut mark; whole when it fits, or when it cannot be measured. */
static void ShowFitted(HWND dialog, int controlId, const char* text) {
    HWND field = GetDlgItem(dialog, controlId);
    RECT client;
    if (field == nullptr || !GetClientRect(field, &client)) {
        SetDlgItemTextA(dialog, controlId, text);
        return;
    }
    LRESULT margins = SendMessageA(field, EM_GETMARGINS, 0, 0);
    LONG width = client.right - client.left - LOWORD(margins) - HIWORD(margins);
    HDC dc = GetDC(field);
    if (dc == nullptr) {
        SetDlgItemTextA(dialog, controlId, text);
        return;
    }
    HGDIOBJ oldFont = SelectObject(dc, (HGDIOBJ)SendMessageA(field, WM_GETFONT, 0, 0));
    size_t length = strlen(text);
    if (length > SummaryTextBufferSize - 1) length = SummaryTextBufferSize - 1;
    const char* shown = text;
    static char fitted[SummaryTextBufferSize + 8];
    if (MeasuredWidth(dc, text, length) > width) {
        char mark[8];
        CutMark(mark);
        size_t markLength = strlen(mark);
        UINT codePage = GetACP();
        /* The longest start, at a whole letter, that fits with the mark. */
        size_t low = 0, high = length;
        while (low < high) {
            size_t middle = (low + high + 1) / 2;
            size_t start = WholeLettersWithin(codePage, text, length, middle);
            memcpy(fitted, text, start);
            memcpy(fitted + start, mark, markLength);
            if (MeasuredWidth(dc, fitted, start + markLength) <= width)
                low = middle;
            else
                high = middle - 1;
        }
        size_t start = WholeLettersWithin(codePage, text, length, low);
        memcpy(fitted, text, start);
        memcpy(fitted + start, mark, markLength + 1);
        shown = fitted;
    }
    SelectObject(dc, oldFont);
    ReleaseDC(field, dc);
    SetDlgItemTextA(dialog, controlId, shown);
}

/* Puts `text` into control `controlId` of `dialog`, marked while it does
 * not fit (ShowFitted), and remembers it for when the field takes the keys. */
static void SetFittedText(HWND dialog, int controlId, const char* text) {
    if (fittedFieldCount < (int)(sizeof fittedFields / sizeof fittedFields[0]))
        fittedFields[fittedFieldCount++] = FittedField{dialog, controlId, text};
    ShowFitted(dialog, controlId, text);
}

/* A field of `dialog` took the keys (EN_SETFOCUS: its whole text, which
 * scrolls) or lost them (EN_KILLFOCUS: marked again). Returns 1 when
 * `wParam` was such a notice of a fitted field. */
static int FollowFieldFocus(HWND dialog, WPARAM wParam) {
    UINT notice = HIWORD(wParam);
    if (notice != EN_SETFOCUS && notice != EN_KILLFOCUS) return 0;
    for (int i = 0; i < fittedFieldCount; i++) {
        const FittedField& field = fittedFields[i];
        if (field.dialog != dialog || field.controlId != (int)LOWORD(wParam)) continue;
        if (notice == EN_SETFOCUS)
            SetDlgItemTextA(dialog, field.controlId, field.text);
        else
            ShowFitted(dialog, field.controlId, field.text);
        return 1;
    }
    return 0;
}

/* What JoinNameList puts between entries. */
static const char joinSeparator[] = ", ";

void ShowArrivalDialog(MailSummary* summary) {
    ReadyCommonControls();
    currentSummary = summary;
    /* Windows' own "New Mail Notification" sound, which the user chooses or
     * silences in Windows' sound settings as for every mail program: played
     * without waiting, and nothing (not the default beep) when none is
     * chosen; none at all when the user switched it off in "Settings". */
    if (noticeSoundOn) PlaySoundA("MailBeep", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
    RunOwnedDialog(IDD_MAIL_NOTICE, MailNoticeDialogProc, 0);
    noticeWindow = nullptr; /* also when the session's end took it down */
    /* Every dialog of this mail has ended: their texts go with the summary. */
    fittedFieldCount = 0;
}

/* The length of `entry`, an absent entry counting as empty. */
static size_t EntryLength(const char* entry) {
    return entry ? strlen(entry) : 0;
}

/* Appends `length` bytes of `text` at out[*used], which the caller has made
 * sure fit, and advances *used. */
static void AppendBytes(char* out, size_t* used, const char* text, size_t length) {
    if (length > 0) memcpy(out + *used, text, length);
    *used += length;
}

void JoinNameList(char* const* entries, uint32_t count, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    out[0] = '\0';
    if (entries == nullptr || count == 0) return;

    /* Left out is marked as every cut is: ", …" after the last whole entry,
     * "…" after the whole letters of a first entry too long alone. */
    char cutMark[8];
    CutMark(cutMark);
    char moreMark[sizeof joinSeparator + sizeof cutMark];
    snprintf(moreMark, sizeof moreMark, "%s%s", joinSeparator, cutMark);
    size_t room = outSize - 1; /* characters that fit before the NUL */
    size_t separatorLength = sizeof joinSeparator - 1;
    size_t moreLength = strlen(moreMark);

    /* The length of the whole joined text, and how many whole entries fit
     * when the mark has to follow them. */
    size_t fullLength = 0;
    uint32_t wholeWithMark = 0;
    for (uint32_t i = 0; i < count; ++i) {
        fullLength += (i > 0 ? separatorLength : 0) + EntryLength(entries[i]);
        if (fullLength + moreLength <= room) {
            wholeWithMark = i + 1;
        }
    }

    size_t used = 0;
    if (fullLength <= room) {
        for (uint32_t i = 0; i < count; ++i) {
            if (i > 0) AppendBytes(out, &used, joinSeparator, separatorLength);
            AppendBytes(out, &used, entries[i], EntryLength(entries[i]));
        }
    } else if (wholeWithMark > 0) {
        for (uint32_t i = 0; i < wholeWithMark; ++i) {
            if (i > 0) AppendBytes(out, &used, joinSeparator, separatorLength);
            AppendBytes(out, &used, entries[i], EntryLength(entries[i]));
        }
        AppendBytes(out, &used, moreMark, moreLength);
    } else {
        /* Not even the first entry fits with the mark: its beginning, cut
         * between two letters, and the mark when there is room for it. */
        size_t cutLength = strlen(cutMark);
        size_t markLength = room >= cutLength ? cutLength : 0;
        size_t keep = WholeLettersWithin(GetACP(), entries[0] ? entries[0] : "",
                                         EntryLength(entries[0]), room - markLength);
        AppendBytes(out, &used, entries[0], keep);
        AppendBytes(out, &used, cutMark, markLength);
    }
    out[used] = '\0';
}

/* Set while the delete question is up. The dialog under it is its owner and
 * takes no command meanwhile (a click that still reaches it, or a command
 * posted to it, is swallowed), so Delete cannot be asked twice and the
 * dialog cannot be closed under the question. */
static int deleteQuestionOpen = 0;

/* Asks whether to delete the mail on show and, on Yes, deletes it by its note
 * ID. The dialog ends when the mail is gone (deleted now, or already before);
 * any other failure is shown and the dialog stays open. `dialog` is the
 * dialog the command came from, and owns the question. */
static void ConfirmAndDelete(HWND dialog) {
    deleteQuestionOpen = 1;
    /* No is the default: an Enter or a space meant for something else
     * never deletes a mail. */
    char question[256], caption[64];
    int answer = MessageBoxA(dialog, LoadUiText(IDS_DELETE_QUESTION, question, sizeof question),
                             LoadUiText(IDS_WARNING_CAPTION, caption, sizeof caption),
                             MB_TOPMOST | MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    deleteQuestionOpen = 0;
    /* A Yes deletes only the mail of a dialog that is still there. */
    if (answer != IDYES || !IsWindow(dialog)) return;
    /* The session ended under the question: the mail file is closed, and
     * the dialog only waits to be taken down with the program. */
    if (mailConnection.mailFileDb == 0) {
        EndMailDialog(dialog, 0);
        return;
    }

    NotesStatus status = DeleteMail(currentSummary);
    if (status == NotesOk || (status & NotesStatusCodeMask) == NotesErrNoteNotFound) {
        NewMailsLookedAt();
        EndMailDialog(dialog, 1);
        return;
    }
    if ((status & NotesStatusCodeMask) == NotesErrDatabaseReplaced) {
        /* Another file is at the mail file's path now: the mail shown is not
         * in it, and the same number there is another mail. */
        ShowErrorTextBox(dialog, IDS_MAIL_GONE);
        EndMailDialog(dialog, 1);
        return;
    }
    ShowStatusBox(dialog, status);
}

/* Puts when the mail on show was sent into control `controlId` of `dialog`;
 * a mail without that date leaves the field empty. */
static void ShowPostedDate(HWND dialog, int controlId) {
    if (currentSummary == nullptr || !currentSummary->hasPosted) return;
    char when[128];
    FormatMailTime(&currentSummary->posted, when, sizeof when);
    if (when[0] != '\0') SetDlgItemTextA(dialog, controlId, when);
}

/* Says in control `controlId` of `dialog` which mail file the mail on show
 * is in, while more than one is watched (else the line stays empty). */
static void ShowMailbox(HWND dialog, int controlId) {
    if (currentSummary == nullptr) return;
    const char* label = MailboxLabel(currentSummary->mailbox);
    if (label[0] == '\0') return;
    char text[128];
    SetDlgItemTextA(dialog, controlId, FormatUiText(text, sizeof text, IDS_NOTICE_MAILBOX, label));
}

/* How many more came in each mailbox, when that is not only the mailbox
 * of the mail on show: "and 2 more here, 3 in Help desk", into `out`
 * (outSize bytes). Returns 0, leaving `out` alone, when all came here. */
static int WriteMoreByMailbox(char* out, size_t outSize) {
    int here = currentSummary != nullptr ? currentSummary->mailbox : 0;
    if (MailboxLabel(here)[0] == '\0') return 0;
    uint32_t hereCount = WaitingNewMailsIn(here);
    char text[256] = "";
    if (hereCount > 1) FormatCountText(text, sizeof text, IDS_MORE_HERE_ONE, hereCount - 1);
    int elsewhere = 0;
    for (int mailbox = 0; mailbox < MailboxesMost; mailbox++) {
        uint32_t waiting = WaitingNewMailsIn(mailbox);
        if (mailbox == here || waiting == 0 || MailboxLabel(mailbox)[0] == '\0') continue;
        char number[16], piece[128];
        if (waiting > MailCountShownMost)
            snprintf(number, sizeof number, "%u+", (unsigned)MailCountShownMost);
        else
            snprintf(number, sizeof number, "%u", (unsigned)waiting);
        FormatUiText(piece, sizeof piece, text[0] ? IDS_MORE_IN : IDS_MORE_IN_FIRST, number,
                     MailboxLabel(mailbox));
        size_t used = strlen(text);
        snprintf(text + used, sizeof text - used, "%s", piece);
        elsewhere = 1;
    }
    if (!elsewhere) return 0;
    snprintf(out, outSize, "%s", text);
    return 1;
}

/* Says under the mail on show how many more came since the user last
 * looked (the label stays empty when it is the only one), per mailbox
 * when they came in more than one. */
static void ShowMoreMails(HWND dialog) {
    uint32_t count = newMailCount.load();
    if (count < 2) return;
    char text[256];
    if (!WriteMoreByMailbox(text, sizeof text))
        FormatCountText(text, sizeof text, IDS_MORE_ONE, count - 1);
    SetDlgItemTextA(dialog, IDC_NOTICE_MORE, text);
}

void ShowMailQuickView(MailSummary* summary) {
    ReadyCommonControls();
    currentSummary = summary;
    NewMailsLookedAt();
    RunOwnedDialog(IDD_QUICK_VIEW, QuickViewDialogProc, 0);
    fittedFieldCount = 0;
}

int FollowNewMailCount(void) {
    if (noticeWindow == nullptr) return 0;
    ShowMoreMails(noticeWindow);
    return 1;
}

/* The procedure of "You have a new mail": fills sender and subject at start
 * and carries out its four buttons. `dialog` is its window; `wParam` of a
 * command is compared whole, so only clicks count. */
INT_PTR CALLBACK MailNoticeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) {
        noticeWindow = dialog;
        if (currentSummary && currentSummary->from)
            SetFittedText(dialog, IDC_NOTICE_FROM, currentSummary->from);
        if (currentSummary && currentSummary->subject)
            SetFittedText(dialog, IDC_NOTICE_SUBJECT, currentSummary->subject);
        ShowPostedDate(dialog, IDC_NOTICE_DATE);
        ShowMailbox(dialog, IDC_NOTICE_MAILBOX);
        ShowMoreMails(dialog);
        /* The mail comes while the user works in another program: the notice
         * shows itself in front of every window but leaves the keyboard
         * there, so that a key typed for that program never presses one of
         * its buttons (a space would start the mail client). Shown here, it
         * is visible before the dialog's loop would show it and activate
         * it; answering FALSE gives none of its controls the focus, which
         * would activate it too. A click on it gives it the keyboard, as on
         * any window. */
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        AnnotateNotice(dialog, 0);
        return FALSE;
    }
    if (message == WM_DESTROY) {
        AnnotateNotice(dialog, 1);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (FollowFieldFocus(dialog, wParam)) return TRUE;
    if (deleteQuestionOpen) return TRUE;

    /* Cancel puts the notice away unread: the envelope still shows the
     * mail waiting. Opening it, or deleting it, is looking at it. */
    switch (wParam) {
    case IDOK:
        /* A client that does not start has been said: the notice stays, and
         * the mail waits, unseen. */
        if (!LaunchNotesMail()) return TRUE;
        NewMailsLookedAt();
        EndMailDialog(dialog, 1);
        return TRUE;
    case IDCANCEL: EndMailDialog(dialog, 0); return TRUE;
    case IDC_NOTICE_QUICK_VIEW:
        NewMailsLookedAt();
        EndMailDialog(dialog, 1);
        RunOwnedDialog(IDD_QUICK_VIEW, QuickViewDialogProc, 0);
        return FALSE;
    case IDC_NOTICE_DELETE: ConfirmAndDelete(dialog); return FALSE;
    default: return FALSE;
    }
}

/* Fills the Quick view's fields from the summary on show. `dialog` is the
 * Quick view. */
static void FillQuickView(HWND dialog) {
    const MailSummary* summary = currentSummary;
    if (summary == nullptr) return;
    if (summary->from) SetFittedText(dialog, IDC_VIEW_FROM, summary->from);
    if (summary->sendTo.entries) {
        JoinNameList(summary->sendTo.entries, summary->sendTo.count, quickViewText,
                     sizeof quickViewText);
        SetFittedText(dialog, IDC_VIEW_TO, quickViewText);
    }
    if (summary->copyTo.entries) {
        JoinNameList(summary->copyTo.entries, summary->copyTo.count, quickViewCopyText,
                     sizeof quickViewCopyText);
        SetFittedText(dialog, IDC_VIEW_CC, quickViewCopyText);
    }
    if (summary->subject) SetFittedText(dialog, IDC_VIEW_SUBJECT, summary->subject);
    ShowPostedDate(dialog, IDC_VIEW_DATE);
    ShowMailbox(dialog, IDC_VIEW_MAILBOX);
    if (summary->bodyUnreadable) {
        char text[256];
        SetDlgItemTextA(dialog, IDC_VIEW_BODY, LoadUiText(IDS_BODY_DAMAGED, text, sizeof text));
    } else if (summary->body) {
        /* Laid out for the field, with a last line for what was not read;
         * without the memory for that, the text as read. */
        char kilobytes[256], megabytes[256];
        LoadUiText(IDS_BODY_MORE_KB, kilobytes, sizeof kilobytes);
        LoadUiText(IDS_BODY_MORE_MB, megabytes, sizeof megabytes);
        char* shown = QuickViewBodyText(summary->body, summary->bodyUnread, kilobytes, megabytes);
        SetDlgItemTextA(dialog, IDC_VIEW_BODY, shown ? shown : summary->body);
        free(shown);
    }
}

/* The procedure of "Quick view": fills the fields at start and carries out
 * its four buttons; `wParam` of a command is compared whole. */
INT_PTR CALLBACK QuickViewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) {
        FillQuickView(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (FollowFieldFocus(dialog, wParam)) return TRUE;
    if (deleteQuestionOpen) return TRUE;

    /* Escape (IDCANCEL) closes it as its Cancel button does, as Escape
     * closes every other dialog; Enter (IDOK) does nothing. */
    switch (wParam) {
    case IDC_VIEW_OPEN_MAIL:
        if (!LaunchNotesMail()) return TRUE; /* said; the view stays, the mail waits */
        NewMailsLookedAt();
        EndMailDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
    case IDC_VIEW_CANCEL: EndMailDialog(dialog, 0); return TRUE;
    case IDC_VIEW_REPLY:
        /* A form open already (Compose chosen from the icon meanwhile) comes
         * to the front with its draft, and the Quick view stays. */
        if (BringComposeToFront()) return TRUE;
        EndMailDialog(dialog, 1);
        ComposeMail(currentSummary);
        return FALSE;
    case IDC_VIEW_DELETE: ConfirmAndDelete(dialog); return FALSE;
    default: return FALSE;
    }
}
