/*
 * compose.cpp: "Compose new mail" (template 104), for a new mail from the
 * tray's request or a reply from the Quick view, on the main thread.
 *
 * ComposeMail presets the form and runs the dialog. Send hands the fields to
 * SendComposedMail, which builds the message in mail.box, from inside the
 * dialog: a mail without a recipient, or one that cannot be sent, is said so
 * in a box over the dialog, which stays open with everything typed, so that
 * nothing written is lost. Cancel and Escape ask before they throw typed text
 * away.
 *
 * The sender is always the current user: the From field shows the name the
 * runtime gives, read-only, for a new mail and a reply alike, so that no mail
 * goes out in another person's name. A reply goes to the first ReplyTo entry
 * of the mail when it has one, else to its sender: To shows the short name,
 * and the mail goes to the whole name the mail carries.
 */
#include <cstdio>
#include <cstring>

#include "mail/mail.h"
#include "notes/notes.h"
#include "res/resource.h"
#include "ui/internal.h"

ComposeForm composeForm;

/* Limits of GetDlgItemTextA at Send, terminator included. */
#define ComposeFieldLimit ComposeFieldBytes
#define ComposeBodyLimit ComposeBodyBytes

/* Sets To and Subject for a reply to `summary`: To is the first ReplyTo entry
 * when there is one, else the sender; Subject is "Re: " and the subject, cut
 * to the buffer. */
static void PresetReply(const MailSummary* summary) {
    const char* address = summary->from;
    if (summary->replyTo.entries && summary->replyTo.count > 0 && summary->replyTo.entries[0] &&
        summary->replyTo.entries[0][0] != '\0')
        address = summary->replyTo.entries[0];
    snprintf(composeForm.to, sizeof composeForm.to, "%s", address ? address : "");
    snprintf(composeForm.subject, sizeof composeForm.subject, "Re: %s",
             summary->subject ? summary->subject : "");
    /* Below the answer, the mail quoted as mail programs quote it: who
     * wrote it and when, then its lines marked. */
    char intro[NotesMaxUserName + 160];
    char when[128] = "";
    if (summary->hasPosted) FormatMailTime(&summary->posted, when, sizeof when);
    const char* sender = summary->from ? summary->from : "";
    if (when[0] != '\0')
        FormatUiText(intro, sizeof intro, IDS_REPLY_INTRO, when, sender);
    else
        FormatUiText(intro, sizeof intro, IDS_REPLY_INTRO_UNDATED, sender);
    char cutLine[256];
    LoadUiText(IDS_REPLY_QUOTE_CUT, cutLine, sizeof cutLine);
    int readable = summary->body && !summary->bodyUnreadable;
    WriteReplyQuote(intro, readable ? summary->body : "", readable && summary->bodyUnread > 0,
                    cutLine, composeForm.body, ComposeQuoteBytes);
}

/* What the dialog opened with in To, Subject and the body, so that Cancel
 * can tell a form the user has written in from an untouched one. */
static char presetTo[sizeof composeForm.to];
/* The whole name a reply goes to, which To shows as presetTo; empty for a
 * new mail. */
static char replyAddress[sizeof composeForm.to];
static char presetSubject[sizeof composeForm.subject];
static char presetBody[sizeof composeForm.body];

/* The compose form on show, null when none. */
static HWND openComposeDialog;

/* The form whose written draft holds the end of the session back, with
 * its reason; null when none. */
static HWND sessionBlockedFor;

/* The filter of this thread's dialog loops that makes Ctrl+Enter send, set
 * while the form is open; null when none. */
static HHOOK sendKeyFilter;

/* Ctrl+Enter anywhere in the open form sends it, as in mail programs:
 * the key is taken before the dialog manager sees it (where Enter in a
 * field would be IDOK, and in the body a new line) and the form is told to
 * send, as its Send button would. Every other message goes on. */
static LRESULT CALLBACK FilterSendKey(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    HWND form = openComposeDialog;
    if (code == MSGF_DIALOGBOX && message != nullptr && form != nullptr &&
        message->message == WM_KEYDOWN && message->wParam == VK_RETURN &&
        (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
        (message->hwnd == form || IsChild(form, message->hwnd))) {
        PostMessageA(form, WM_COMMAND, MAKEWPARAM(IDC_COMPOSE_SEND, BN_CLICKED), 0);
        return 1;
    }
    return CallNextHookEx(sendKeyFilter, code, wParam, lParam);
}

void ComposeMail(const MailSummary* summary) {
    if (BringComposeToFront()) return;
    composeForm.errorText[0] = '\0';
    replyAddress[0] = '\0';
    if (summary) {
        PresetReply(summary);
        if (summary->replyAddress)
            snprintf(replyAddress, sizeof replyAddress, "%s", summary->replyAddress);
    } else {
        composeForm.to[0] = '\0';
        composeForm.subject[0] = '\0';
        composeForm.body[0] = '\0';
    }
    memcpy(presetTo, composeForm.to, sizeof presetTo);
    memcpy(presetSubject, composeForm.subject, sizeof presetSubject);
    memcpy(presetBody, composeForm.body, strlen(composeForm.body) + 1);

    ReadyCommonControls();
    /* Without the filter the form still sends by its button and Alt+S. */
    sendKeyFilter = SetWindowsHookExA(WH_MSGFILTER, FilterSendKey, nullptr, GetCurrentThreadId());
    INT_PTR result =
        RunOwnedDialog(IDD_COMPOSE, ComposeDialogProc, reinterpret_cast<LPARAM>(summary));
    if (sendKeyFilter != nullptr) {
        UnhookWindowsHookEx(sendKeyFilter);
        sendKeyFilter = nullptr;
    }
    openComposeDialog = nullptr;
    if (sessionBlockedFor != nullptr) {
        ShutdownBlockReasonDestroy(sessionBlockedFor);
        sessionBlockedFor = nullptr;
    }
    /* IDOK: sent. Otherwise cancelled, or ended at start because the user's
     * name could not be read. */
    if (result != IDOK && composeForm.errorText[0] != '\0')
        ShowErrorBox(nullptr, composeForm.errorText);
}

/* Writes into composeForm.errorText why a send with `status` failed: the
 * library's text, after words that say the mail was not sent. Returns the
 * field at fault, where the user mends it; 0 when no field is. */
static int WriteSendFailure(NotesStatus status) {
    if (status == SendTooManyRecipients) {
        LoadUiText(IDS_TOO_MANY_RECIPIENTS, composeForm.errorText, sizeof composeForm.errorText);
        return IDC_COMPOSE_TO;
    }
    if ((status & NotesStatusCodeMask) == NotesErrTooLarge) {
        LoadUiText(IDS_TOO_LARGE, composeForm.errorText, sizeof composeForm.errorText);
        return IDC_COMPOSE_BODY;
    }
    char statusText[sizeof composeForm.errorText];
    WriteUiStatusText(status, statusText, sizeof statusText);
    FormatUiText(composeForm.errorText, sizeof composeForm.errorText, IDS_NOT_SENT, statusText);
    return 0;
}

/* Puts the caret of the edit field `controlId` of `dialog` before its
 * first letter. */
static void SendDlgItemCaretToStart(HWND dialog, int controlId) {
    HWND field = GetDlgItem(dialog, controlId);
    if (field != nullptr) SendMessageA(field, EM_SETSEL, 0, 0);
}

/* Lets the user type at most `letters` UTF-16 units into the edit field
 * `controlId` of `dialog`. */
static void SendDlgItemMessageLimit(HWND dialog, int controlId, int letters) {
    HWND field = GetDlgItem(dialog, controlId);
    if (field != nullptr) SendMessageA(field, EM_SETLIMITTEXT, (WPARAM)letters, 0);
}

/* Gives the keyboard to control `controlId` of `dialog`. */
static void FocusField(HWND dialog, int controlId) {
    HWND field = GetDlgItem(dialog, controlId);
    if (field != nullptr) SetFocus(field);
}

/* Reads control `controlId` of `dialog` into `buffer`, at most limit - 1
 * characters, and terminates it at the length read. */
static void ReadField(HWND dialog, int controlId, char* buffer, int limit) {
    UINT length = GetDlgItemTextA(dialog, controlId, buffer, limit);
    if (length >= static_cast<UINT>(limit)) length = static_cast<UINT>(limit - 1);
    buffer[length] = '\0';
}

/* Nonzero when control `controlId` of `dialog` holds other text than
 * `preset`. */
static int FieldDiffers(HWND dialog, int controlId, const char* preset) {
    static char text[sizeof composeForm.body];
    ReadField(dialog, controlId, text, (int)sizeof text);
    return strcmp(text, preset) != 0;
}

/* Nonzero when the user has written anything: To or Subject changed from
 * what the dialog opened with, or text in Cc, Bcc or the body. */
static int FormIsWritten(HWND dialog) {
    return FieldDiffers(dialog, IDC_COMPOSE_TO, presetTo) ||
           FieldDiffers(dialog, IDC_COMPOSE_SUBJECT, presetSubject) ||
           FieldDiffers(dialog, IDC_COMPOSE_CC, "") || FieldDiffers(dialog, IDC_COMPOSE_BCC, "") ||
           FieldDiffers(dialog, IDC_COMPOSE_BODY, presetBody);
}

/* Send: reads the fields back within their buffers and, when they name a
 * recipient, sends the mail and ends `dialog`. A mail without a recipient, or
 * one that fails, is said so in an "Error" box over the dialog, which stays
 * open with every field as typed for another try. */
static void SendFromDialog(HWND dialog) {
    /* From is not read back: it stays the name set at start. */
    ReadField(dialog, IDC_COMPOSE_TO, composeForm.to, ComposeFieldLimit);
    ReadField(dialog, IDC_COMPOSE_CC, composeForm.cc, ComposeFieldLimit);
    ReadField(dialog, IDC_COMPOSE_BCC, composeForm.bcc, ComposeFieldLimit);
    ReadField(dialog, IDC_COMPOSE_SUBJECT, composeForm.subject, ComposeFieldLimit);
    ReadField(dialog, IDC_COMPOSE_BODY, composeForm.body, ComposeBodyLimit);
    if (!ListTextHasName(composeForm.to) && !ListTextHasName(composeForm.cc) &&
        !ListTextHasName(composeForm.bcc)) {
        ShowErrorTextBox(dialog, IDS_NO_RECIPIENT);
        FocusField(dialog, IDC_COMPOSE_TO);
        return;
    }
    /* To still begins with the short name the reply showed: that entry is
     * the whole name the mail carries, one recipient even with a comma in
     * it, and what the user added follows it. */
    const char* whole = nullptr;
    char* to = composeForm.to;
    size_t shownLength = strlen(presetTo);
    const char* typed = composeForm.to + strspn(composeForm.to, " ");
    if (replyAddress[0] != '\0' && shownLength > 0 && strncmp(typed, presetTo, shownLength) == 0) {
        const char* after = typed + shownLength + strspn(typed + shownLength, " ");
        if (*after == '\0' || *after == ',') {
            whole = replyAddress;
            to = const_cast<char*>(after);
        }
    }
    NotesStatus status = SendComposedMail(to, composeForm.cc, composeForm.bcc, composeForm.from,
                                          composeForm.subject, composeForm.body, whole);
    if (status == NotesOk) {
        EndDialog(dialog, IDOK);
        return;
    }
    /* The dialog's controls still hold what was typed: the send changed
     * only the form's copies. */
    int atFault = WriteSendFailure(status);
    ShowErrorBox(dialog, composeForm.errorText);
    composeForm.errorText[0] = '\0';
    if (atFault != 0) FocusField(dialog, atFault);
}

/* The procedure of "Compose new mail": at start puts the user's name in From
 * (or, when it cannot be read, keeps the reason and ends at once) and the
 * presets in To and Subject; Send sends (SendFromDialog); Cancel and Escape
 * end at once on an untouched form and after a Yes to "Discard this mail?"
 * on a written one. `dialog` is its window. */

/* Set while "Discard this mail?" is up over the form. */
static int discardQuestionOpen = 0;

/* Asks over `dialog` whether what is written in it may go; 1 for Yes. */
static int AskToDiscard(HWND dialog) {
    discardQuestionOpen = 1;
    char question[256], caption[64];
    int answer = MessageBoxA(dialog, LoadUiText(IDS_DISCARD_QUESTION, question, sizeof question),
                             LoadUiText(IDS_WARNING_CAPTION, caption, sizeof caption),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    discardQuestionOpen = 0;
    return answer == IDYES;
}

/* Whether a compose form is open with something written in it, that the
 * end of the session would throw away (main thread). */
static int ComposeDraftWritten(void) {
    return openComposeDialog != nullptr && FormIsWritten(openComposeDialog);
}

int BringComposeToFront(void) {
    if (openComposeDialog == nullptr) return 0;
    /* On top of the other windows first: the foreground alone does not
     * raise it where a window manager is missing. */
    SetWindowPos(openComposeDialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(openComposeDialog);
    return 1;
}

int AgreeToQuitWithDraft(void) {
    if (!ComposeDraftWritten()) return 1;
    /* The user is answering that question for Cancel already: the answer is
     * theirs to give there, and Quit asks no second time. */
    if (discardQuestionOpen) return 0;
    SetForegroundWindow(openComposeDialog);
    return AskToDiscard(openComposeDialog);
}

/* Holds the end of the session back with the reason "A mail is being
 * written", shown with the caption of the form `dialog`, while the form
 * holds a written draft; lets it go when not. */
static void FollowDraft(HWND dialog) {
    int written = FormIsWritten(dialog);
    if (written && sessionBlockedFor == nullptr) {
        WCHAR reason[128];
        char text[256];
        if (MultiByteToWideChar(CP_ACP, 0, LoadUiText(IDS_DRAFT_BLOCKS_END, text, sizeof text), -1,
                                reason, 128) > 0 &&
            ShutdownBlockReasonCreate(dialog, reason))
            sessionBlockedFor = dialog;
    } else if (!written && sessionBlockedFor != nullptr) {
        ShutdownBlockReasonDestroy(sessionBlockedFor);
        sessionBlockedFor = nullptr;
    }
}

/* The identifier of the body's subclass (KeepBodySelection). */
#define BodySubclassId 1

/* The body's own answer to the dialog manager: it keeps its caret when the
 * keys come to it by Tab. The manager would select the whole text, a
 * reply's quote with it, and the first key typed would replace it all. */
static LRESULT CALLBACK KeepBodySelection(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR data) {
    (void)data;
    LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) result &= ~(LRESULT)DLGC_HASSETSEL;
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, KeepBodySelection, id);
    return result;
}

INT_PTR CALLBACK ComposeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        openComposeDialog = dialog;
        NotesStatus status = ReadUserName(composeForm.from, sizeof composeForm.from);
        if (status != NotesOk) {
            WriteUiStatusText(status, composeForm.errorText, sizeof composeForm.errorText);
            EndDialog(dialog, 0);
            return TRUE;
        }
        SetDlgItemTextA(dialog, IDC_COMPOSE_FROM, composeForm.from);
        /* An edit control takes 32,767 letters of typing unless told: a
         * reply to a long mail would take no key at all. Each field takes
         * what its buffer holds. */
        for (int field : {IDC_COMPOSE_TO, IDC_COMPOSE_CC, IDC_COMPOSE_BCC, IDC_COMPOSE_SUBJECT})
            SendDlgItemMessageLimit(dialog, field, ComposeFieldLetters);
        SendDlgItemMessageLimit(dialog, IDC_COMPOSE_BODY, ComposeBodyLetters);
        HWND body = GetDlgItem(dialog, IDC_COMPOSE_BODY);
        if (body != nullptr) SetWindowSubclass(body, KeepBodySelection, BodySubclassId, 0);
        if (composeForm.to[0] != '\0') SetDlgItemTextA(dialog, IDC_COMPOSE_TO, composeForm.to);
        if (composeForm.subject[0] != '\0')
            SetDlgItemTextA(dialog, IDC_COMPOSE_SUBJECT, composeForm.subject);
        if (composeForm.body[0] != '\0')
            SetDlgItemTextA(dialog, IDC_COMPOSE_BODY, composeForm.body);
        /* Where the user writes first: the recipients of a new mail, the
         * text of a reply (whose recipient and subject are set), above the
         * quote. */
        FocusField(dialog, lParam != 0 ? IDC_COMPOSE_BODY : IDC_COMPOSE_TO);
        if (lParam != 0) SendDlgItemCaretToStart(dialog, IDC_COMPOSE_BODY);
        return FALSE;
    }
    if (message == WM_QUERYENDSESSION) {
        /* A written draft is not lost to a logoff: the session waits. */
        if (!FormIsWritten(dialog)) return FALSE;
        FollowDraft(dialog);
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FALSE);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (HIWORD(wParam) == EN_CHANGE) {
        FollowDraft(dialog);
        return FALSE;
    }

    if (wParam == IDC_COMPOSE_SEND) {
        SendFromDialog(dialog);
        return TRUE;
    }
    if (wParam == IDOK) {
        /* Enter in a field: the mail is sent by its button, Alt+S or
         * Ctrl+Enter only, never half-written. */
        return TRUE;
    }
    if (wParam == IDCANCEL) {
        if (discardQuestionOpen || (FormIsWritten(dialog) && !AskToDiscard(dialog))) return TRUE;
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
