/*
 * compose.cpp: "Compose new mail" (template 104), for a new mail from the
 * tray's request or a reply from the Quick view, on the main thread.
 *
 * ComposeMail presets the form, runs the dialog, and on Send hands the fields
 * to SendComposedMail, which builds the message in mail.box. Every failure is
 * shown in an "Error" box once the dialog has closed.
 *
 * The sender is always the current user: the From field shows the name the
 * runtime gives, read-only, for a new mail and a reply alike, so that no mail
 * goes out in another person's name. A reply goes to the first ReplyTo entry
 * of the mail when it has one, else to its sender.
 */
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "mail/mail.h"
#include "notes/notes.h"
#include "res/resource.h"
#include "ui/ui.h"

ComposeForm composeForm;

/* Limits of GetDlgItemTextA at Send, terminator included. */
#define ComposeFieldLimit 2047
#define ComposeBodyLimit 0xFFFF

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
}

/* Runs one compose: presets (a reply to `summary`, or a new mail when null),
 * the dialog, the send on Send, and at most one "Error" box afterwards. */
void ComposeMail(const MailSummary* summary) {
    composeForm.errorText[0] = '\0';
    if (summary) {
        PresetReply(summary);
    } else {
        composeForm.to[0] = '\0';
        composeForm.subject[0] = '\0';
    }

    INT_PTR result = DialogBoxParamA(appInstance, MAKEINTRESOURCEA(IDD_COMPOSE), mainWindow,
                                     ComposeDialogProc, 0);
    if (result == IDOK) {
        NotesStatus status = SendComposedMail(composeForm.to, composeForm.cc, composeForm.bcc,
                                              composeForm.from, composeForm.subject,
                                              composeForm.body);
        if (status == NotesOk) return;
        WriteStatusText(status, composeForm.errorText, ErrorTextCapacity);
        MessageBoxA(nullptr, composeForm.errorText, "Error", MB_OK);
        return;
    }
    /* Cancelled, or ended at start because the user's name could not be read. */
    if (composeForm.errorText[0] != '\0') MessageBoxA(nullptr, composeForm.errorText, "Error", MB_OK);
}

/* Reads control `controlId` of `dialog` into `buffer`, at most limit - 1
 * characters, and terminates it at the length read. */
static void ReadField(HWND dialog, int controlId, char* buffer, int limit) {
    UINT length = GetDlgItemTextA(dialog, controlId, buffer, limit);
    if (length >= static_cast<UINT>(limit)) length = static_cast<UINT>(limit - 1);
    buffer[length] = '\0';
}

/* The procedure of "Compose new mail": at start puts the user's name in From
 * (or, when it cannot be read, keeps the reason and ends at once) and the
 * presets in To and Subject; Send reads the fields back within their buffers,
 * Cancel and Escape end without reading. `dialog` is its window. */
INT_PTR CALLBACK ComposeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) {
        /* The runtime gives the name in its own character set; the form holds
         * workstation text like every other field, and the send translates
         * it back, so the From of the mail is the name exactly. */
        char notesName[NotesMaxUserName];
        NotesStatus status = CurrentUserName(notesName);
        if (status != NotesOk) {
            composeForm.from[0] = '\0';
            WriteStatusText(status, composeForm.errorText, ErrorTextCapacity);
            EndDialog(dialog, 0);
            return TRUE;
        }
        notesName[sizeof notesName - 1] = '\0';
        uint16_t fromLength = TranslateCharset(NotesTranslateToNative, notesName,
                                               (uint16_t)strlen(notesName), composeForm.from,
                                               (uint16_t)sizeof composeForm.from);
        if (fromLength > sizeof composeForm.from - 1) fromLength = sizeof composeForm.from - 1;
        composeForm.from[fromLength] = '\0';
        SetDlgItemTextA(dialog, IDC_COMPOSE_FROM, composeForm.from);
        if (composeForm.to[0] != '\0') SetDlgItemTextA(dialog, IDC_COMPOSE_TO, composeForm.to);
        if (composeForm.subject[0] != '\0')
            SetDlgItemTextA(dialog, IDC_COMPOSE_SUBJECT, composeForm.subject);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;

    if (wParam == IDOK) {
        /* From is not read back: it stays the name set at start. */
        ReadField(dialog, IDC_COMPOSE_TO, composeForm.to, ComposeFieldLimit);
        ReadField(dialog, IDC_COMPOSE_CC, composeForm.cc, ComposeFieldLimit);
        ReadField(dialog, IDC_COMPOSE_BCC, composeForm.bcc, ComposeFieldLimit);
        ReadField(dialog, IDC_COMPOSE_SUBJECT, composeForm.subject, ComposeFieldLimit);
        ReadField(dialog, IDC_COMPOSE_BODY, composeForm.body, ComposeBodyLimit);
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
