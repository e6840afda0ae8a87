/*
 * shared.cpp: what the user interface and the frame above it share: the
 * request flags and the two windows (the frame sets them, the tray and the
 * dialogs read and write them), readying the common controls of the
 * dialogs, and the one "Error" box of the notifier, for a text and for a
 * failing Notes status.
 */
#include "mail/mail.h"
#include "res/resource.h"
#include "ui/ui.h"

std::atomic<uint16_t> quitRequested{0};
std::atomic<uint16_t> notifyActive{0};
std::atomic<uint16_t> composeRequested{0};
HWND mainWindow = nullptr;
HINSTANCE appInstance = nullptr;
std::atomic<HANDLE> requestEvent{nullptr};
std::atomic<HWND> requestWindow{nullptr};

void RaiseRequest(std::atomic<uint16_t>& flag) {
    /* The flag first: the main thread looks at the flags when it wakes. */
    flag.store(1);
    HANDLE event = requestEvent.load();
    if (event != nullptr) {
        SetEvent(event);
    }
    /* Between polls the event wakes the main thread; in a dialog (or a box
     * over one) only a message reaches it, through the dialog's loop. */
    HWND window = requestWindow.load();
    if (window != nullptr) {
        PostMessageA(window, RequestMessage, 0, 0);
    }
}

int commonControlsReady = 0;

void ReadyCommonControls(void) {
    if (commonControlsReady) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    commonControlsReady = 1;
}

/* The moment `utc` in the user's time zone into *local; 0 when Windows
 * cannot convert it. */
static int LocalMailTime(const NotesTimeParts* utc, SYSTEMTIME* local) {
    SYSTEMTIME universal = {};
    universal.wYear = utc->year;
    universal.wMonth = utc->month;
    universal.wDay = utc->day;
    universal.wHour = utc->hour;
    universal.wMinute = utc->minute;
    universal.wSecond = utc->second;
    return SystemTimeToTzSpecificLocalTime(nullptr, &universal, local) ? 1 : 0;
}

/* The time of day of `local` as the user's locale writes it, into `out`
 * (outSize bytes); the length written with the NUL, 0 when it fails. */
static int WriteClockTime(const SYSTEMTIME* local, char* out, size_t outSize) {
    return GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, local, nullptr, out, (int)outSize);
}

void FormatMailTime(const NotesTimeParts* utc, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    out[0] = '\0';
    SYSTEMTIME local;
    if (!LocalMailTime(utc, &local)) return;
    /* Both parts from Windows, never put together by hand: the order, the
     * separators and the 12- or 24-hour clock are the user's choice. */
    int dateLength =
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, out, (int)outSize);
    if (dateLength <= 0 || (size_t)dateLength >= outSize) {
        out[0] = '\0';
        return;
    }
    out[dateLength - 1] = ' ';
    if (WriteClockTime(&local, out + dateLength, outSize - (size_t)dateLength) <= 0)
        out[dateLength - 1] = '\0'; /* the date alone */
}

void FormatMailTimeBrief(const NotesTimeParts* utc, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    out[0] = '\0';
    SYSTEMTIME local, today;
    if (!LocalMailTime(utc, &local)) return;
    GetLocalTime(&today);
    if (local.wYear != today.wYear || local.wMonth != today.wMonth || local.wDay != today.wDay) {
        FormatMailTime(utc, out, outSize);
        return;
    }
    if (WriteClockTime(&local, out, outSize) <= 0) out[0] = '\0';
}

void ShowErrorBox(HWND owner, const char* text) {
    char caption[64];
    MessageBoxA(owner, text, LoadUiText(IDS_ERROR_CAPTION, caption, sizeof caption), MB_OK);
}

void ShowErrorTextBox(HWND owner, int textId) {
    char text[1024];
    ShowErrorBox(owner, LoadUiText(textId, text, sizeof text));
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
