/*
 * boxes.cpp: the one "Error" box of the notifier, for a text, a text of
 * the string table and a failing Notes status, and the text of a status as
 * every box shows it; the box that refuses a field of a dialog; and the
 * warnings kept to be said together once nothing else is open.
 */
#include <cstdio>
#include <cstring>

#include "mail/mail.h"
#include "res/resource.h"
#include "ui/internal.h"

void ShowErrorBox(HWND owner, const char* text) {
    char caption[64];
    MessageBoxA(owner, text, LoadUiText(IDS_ERROR_CAPTION, caption, sizeof caption),
                MB_OK | MB_ICONERROR);
}

void ShowErrorTextBox(HWND owner, int textId) {
    char text[1024];
    ShowErrorBox(owner, LoadUiText(textId, text, sizeof text));
}

void RefuseField(HWND dialog, int textId, int controlId) {
    char text[512], caption[128];
    MessageBoxA(dialog, LoadUiText(textId, text, sizeof text),
                LoadUiText(IDS_SETTINGS_CAPTION, caption, sizeof caption),
                MB_OK | MB_ICONEXCLAMATION);
    HWND field = GetDlgItem(dialog, controlId);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

/* The warnings to say in one box; empty while there are none. */
static char pendingWarnings[4096];

void SayLater(const char* text) {
    size_t used = strlen(pendingWarnings);
    snprintf(pendingWarnings + used, sizeof pendingWarnings - used, "%s%s", used ? "\n\n" : "",
             text);
}

int WarningsPending(void) {
    return pendingWarnings[0] != '\0';
}

void SayPendingWarnings(void) {
    /* Those that come while the box is up wait for the next. */
    char text[sizeof pendingWarnings], caption[64];
    snprintf(text, sizeof text, "%s", pendingWarnings);
    pendingWarnings[0] = '\0';
    MessageBoxA(nullptr, text, LoadUiText(IDS_WARNING_CAPTION, caption, sizeof caption),
                MB_OK | MB_ICONWARNING);
}

/* The program's own text of each status that the Notes interface names, in
 * the user's language; another status keeps the library's text. */
static const struct {
    NotesStatus code;
    int text;
} statusTexts[] = {
    {NotesErrNotStarted, IDS_STATUS_NOT_STARTED},
    {NotesErrAlreadyStarted, IDS_STATUS_ALREADY_STARTED},
    {NotesErrIniMissing, IDS_STATUS_INI_MISSING},
    {NotesErrIniUnreadable, IDS_STATUS_INI_UNREADABLE},
    {NotesErrIniWrite, IDS_STATUS_INI_WRITE},
    {NotesErrBadHandle, IDS_STATUS_BAD_HANDLE},
    {NotesErrBadArgument, IDS_STATUS_BAD_ARGUMENT},
    {NotesErrNoMemory, IDS_STATUS_NO_MEMORY},
    {NotesErrTooLarge, IDS_STATUS_TOO_LARGE},
    {NotesErrBadPath, IDS_STATUS_BAD_PATH},
    {NotesErrBadServerName, IDS_STATUS_BAD_SERVER_NAME},
    {NotesErrPathTooLong, IDS_STATUS_PATH_TOO_LONG},
    {NotesErrNoSuchDatabase, IDS_STATUS_NO_SUCH_DATABASE},
    {NotesErrNotADatabase, IDS_STATUS_NOT_A_DATABASE},
    {NotesErrDatabaseBusy, IDS_STATUS_DATABASE_BUSY},
    {NotesErrDatabaseIo, IDS_STATUS_DATABASE_IO},
    {NotesErrDiskFull, IDS_STATUS_DISK_FULL},
    {NotesErrReadOnly, IDS_STATUS_READ_ONLY},
    {NotesErrCannotOpen, IDS_STATUS_CANNOT_OPEN},
    {NotesErrNoSuchView, IDS_STATUS_NO_SUCH_VIEW},
    {NotesErrNoteNotFound, IDS_STATUS_NOTE_NOT_FOUND},
    {NotesErrDatabaseReplaced, IDS_STATUS_DATABASE_REPLACED},
    {NotesErrNoUserName, IDS_STATUS_NO_USER_NAME},
    {NotesErrBadItemCode, IDS_STATUS_BAD_ITEM_CODE},
};

void WriteUiStatusText(NotesStatus status, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    if (status == MailErrUntranslatable) {
        LoadUiText(IDS_UNTRANSLATABLE, out, outSize);
        return;
    }
    NotesStatus code = (NotesStatus)(status & NotesStatusCodeMask);
    for (const auto& known : statusTexts) {
        if (known.code == code && LoadUiText(known.text, out, outSize)[0] != '\0') return;
    }
    WriteStatusText(status, out, (uint32_t)(outSize - 1));
}

void ShowStatusBox(HWND owner, NotesStatus status) {
    char errorText[ErrorTextCapacity + 1];
    WriteUiStatusText(status, errorText, sizeof errorText);
    ShowErrorBox(owner, errorText);
}
