/*
 * settings.cpp: "Notes mail notifier settings", on the main thread.
 *
 * The dialog shows the settings it is given and hands back what the user
 * chose on OK; the frame keeps them in notes.ini and puts them to work.
 * A number outside its range, or quiet hours that are not two times of
 * day, are refused with a message and the field at fault gets the keys
 * again, so that nothing wrong is ever kept. Start with
 * Windows is the Startup shortcut itself (startup.cpp): the installer's one
 * for every user, which only an administrator removes, or the user's own,
 * which the dialog makes or removes on OK.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "res/resource.h"
#include "ui/internal.h"

SharedFlag settingsRequested{0};
int noticeSoundOn = 1;

NotifierSettings DefaultSettings(void) {
    NotifierSettings settings = {};
    settings.pollSeconds = PollSecondsDefault;
    settings.playSound = 1;
    settings.announceMissed = 1;
    settings.tipTellsCount = 1;
    settings.quietFrom = NoQuietHours;
    settings.quietTo = NoQuietHours;
    settings.showAsBalloon = 0;
    return settings;
}

int ReadTimeOfDay(const char* text) {
    /* "H:MM" or "HH:MM", 0:00 to 23:59. */
    size_t length = strlen(text);
    if (length < 4 || length > 5 || text[length - 3] != ':') return -1;
    for (size_t i = 0; i < length; i++)
        if (i != length - 3 && (text[i] < '0' || text[i] > '9')) return -1;
    int hours = atoi(text), minutes = atoi(text + length - 2);
    if (hours > 23 || minutes > 59) return -1;
    return hours * 60 + minutes;
}

/* The dialog while it is open, and the settings it edits. */
static HWND settingsDialog;
static NotifierSettings* editedSettings;
/* Which shortcut started the notifier when the dialog opened, and what the
 * user's own starts when it is another program. */
static StartupShortcut startupFound;
static char startupOther[MAX_PATH * 2];

/* Says under "Start with Windows" what starts the notifier, or what OK will
 * do when the box is not what was found. */
static void ShowStartupNote(HWND dialog) {
    int checked = IsDlgButtonChecked(dialog, IDC_SETTINGS_STARTUP) == BST_CHECKED;
    char note[MAX_PATH * 2 + 512] = "";
    if (startupFound == StartupInstallers)
        LoadUiText(IDS_STARTUP_INSTALLERS, note, sizeof note);
    else if (startupFound == StartupBoth)
        LoadUiText(checked ? IDS_STARTUP_BOTH : IDS_STARTUP_WILL_REMOVE, note, sizeof note);
    else if (startupFound == StartupOwn)
        LoadUiText(checked ? IDS_STARTUP_OWN : IDS_STARTUP_WILL_REMOVE, note, sizeof note);
    else if (startupFound == StartupOwnOther && !checked)
        FormatUiText(note, sizeof note, IDS_STARTUP_OTHER, startupOther);
    else if (startupFound == StartupOwnOther)
        LoadUiText(IDS_STARTUP_WILL_REPLACE, note, sizeof note);
    else if (checked)
        LoadUiText(IDS_STARTUP_WILL_MAKE, note, sizeof note);
    SetDlgItemTextA(dialog, IDC_SETTINGS_STARTUP_NOTE, note);
}

/* Fills the dialog from the settings it edits. */
static void FillSettings(HWND dialog) {
    char seconds[16];
    snprintf(seconds, sizeof seconds, "%u", (unsigned)editedSettings->pollSeconds);
    SetDlgItemTextA(dialog, IDC_SETTINGS_SECONDS, seconds);
    SendMessageA(GetDlgItem(dialog, IDC_SETTINGS_SECONDS), EM_LIMITTEXT, 4, 0);
    CheckDlgButton(dialog, IDC_SETTINGS_SOUND, editedSettings->playSound ? BST_CHECKED : 0);
    CheckDlgButton(dialog, IDC_SETTINGS_MISSED, editedSettings->announceMissed ? BST_CHECKED : 0);
    CheckDlgButton(dialog, IDC_SETTINGS_TIP_COUNT, editedSettings->tipTellsCount ? BST_CHECKED : 0);
    char time[16];
    const struct {
        int controlId, minutes;
    } quiet[] = {{IDC_SETTINGS_QUIET_FROM, editedSettings->quietFrom},
                 {IDC_SETTINGS_QUIET_TO, editedSettings->quietTo}};
    for (const auto& field : quiet) {
        time[0] = '\0';
        if (field.minutes != NoQuietHours)
            snprintf(time, sizeof time, "%02d:%02d", field.minutes / 60, field.minutes % 60);
        SetDlgItemTextA(dialog, field.controlId, time);
        SendMessageA(GetDlgItem(dialog, field.controlId), EM_LIMITTEXT, 5, 0);
    }
    CheckDlgButton(dialog, IDC_SETTINGS_SHOW_WINDOW,
                   editedSettings->showAsBalloon ? 0 : BST_CHECKED);
    CheckDlgButton(dialog, IDC_SETTINGS_SHOW_BALLOON,
                   editedSettings->showAsBalloon ? BST_CHECKED : 0);
    startupFound = FindStartupShortcut(startupOther, sizeof startupOther);
    CheckDlgButton(dialog, IDC_SETTINGS_STARTUP,
                   startupFound != StartupNone && startupFound != StartupOwnOther ? BST_CHECKED
                                                                                  : 0);
    /* The installer's shortcut is every user's: not the user's to remove. */
    if (startupFound == StartupInstallers)
        EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_STARTUP), FALSE);
    ShowStartupNote(dialog);
}

/* The number of seconds typed, or 0 when it is no whole number from
 * PollSecondsLeast to PollSecondsMost. */
static uint32_t TypedSeconds(HWND dialog) {
    char text[16];
    GetDlgItemTextA(dialog, IDC_SETTINGS_SECONDS, text, sizeof text);
    size_t length = strlen(text);
    if (length == 0 || length > 4 || strspn(text, "0123456789") != length) return 0;
    unsigned long seconds = strtoul(text, nullptr, 10);
    if (seconds < PollSecondsLeast || seconds > PollSecondsMost) return 0;
    return (uint32_t)seconds;
}

/* The time of day typed into `controlId` (blanks around it aside): its
 * minute, NoQuietHours when the field is empty, -2 when it names none. */
static int TypedTime(HWND dialog, int controlId) {
    char text[16];
    GetDlgItemTextA(dialog, controlId, text, sizeof text);
    char* start = text;
    while (*start == ' ') start++;
    size_t length = strlen(start);
    while (length > 0 && start[length - 1] == ' ') start[--length] = '\0';
    if (length == 0) return NoQuietHours;
    int minutes = ReadTimeOfDay(start);
    return minutes < 0 ? -2 : minutes;
}

/* OK: refuses a number out of range, and quiet hours that are not two
 * different times of day or none (the field gets the keys, its text
 * selected), makes or removes the user's own shortcut when the box says
 * so, and ends the dialog with the choices. A shortcut that cannot be
 * made or removed has been told, and the dialog stays. */
static void AcceptSettings(HWND dialog) {
    uint32_t seconds = TypedSeconds(dialog);
    if (seconds == 0) {
        RefuseField(dialog, IDS_SETTINGS_BAD_SECONDS, IDC_SETTINGS_SECONDS);
        return;
    }
    int quietFrom = TypedTime(dialog, IDC_SETTINGS_QUIET_FROM);
    int quietTo = TypedTime(dialog, IDC_SETTINGS_QUIET_TO);
    /* Both, different, or neither: one alone, or the same twice, would
     * look set and hold nothing. */
    int fromBad = quietFrom == -2 || (quietFrom == NoQuietHours && quietTo != NoQuietHours) ||
                  (quietFrom != NoQuietHours && quietFrom == quietTo);
    int toBad = quietTo == -2 || (quietTo == NoQuietHours && quietFrom != NoQuietHours);
    if (fromBad || toBad) {
        RefuseField(dialog, IDS_SETTINGS_BAD_QUIET,
                    fromBad && quietFrom != NoQuietHours ? IDC_SETTINGS_QUIET_FROM
                    : toBad                              ? IDC_SETTINGS_QUIET_TO
                                                         : IDC_SETTINGS_QUIET_FROM);
        return;
    }
    /* Only the user's own shortcut is made or removed: made (over one of
     * its name that starts another program) when the box is checked and
     * none of this notifier's is there, removed when unchecked. */
    int startup = IsDlgButtonChecked(dialog, IDC_SETTINGS_STARTUP) == BST_CHECKED;
    int ownThere = startupFound == StartupOwn || startupFound == StartupBoth;
    if (startupFound != StartupInstallers && startup != ownThere) {
        if (!SetOwnStartupShortcut(dialog, startup)) return;
    }
    editedSettings->pollSeconds = seconds;
    editedSettings->playSound = IsDlgButtonChecked(dialog, IDC_SETTINGS_SOUND) == BST_CHECKED;
    editedSettings->announceMissed = IsDlgButtonChecked(dialog, IDC_SETTINGS_MISSED) == BST_CHECKED;
    editedSettings->tipTellsCount =
        IsDlgButtonChecked(dialog, IDC_SETTINGS_TIP_COUNT) == BST_CHECKED;
    editedSettings->quietFrom = quietFrom;
    editedSettings->quietTo = quietTo;
    editedSettings->showAsBalloon =
        IsDlgButtonChecked(dialog, IDC_SETTINGS_SHOW_BALLOON) == BST_CHECKED;
    EndDialog(dialog, 1);
}

/* The procedure of "Notes mail notifier settings". */
static INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) {
        settingsDialog = dialog;
        FillSettings(dialog);
        return TRUE; /* the keys to the first field, the seconds */
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: AcceptSettings(dialog); return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
    case IDC_SETTINGS_STARTUP:
        if (HIWORD(wParam) == BN_CLICKED) ShowStartupNote(dialog);
        return TRUE;
    case IDC_SETTINGS_MAILBOXES:
        /* Its choices stand with the others: kept only on OK here. */
        if (HIWORD(wParam) == BN_CLICKED) EditMailboxes(dialog, editedSettings);
        return TRUE;
    default: return FALSE;
    }
}

/* Brings an open "Settings" to the front; 0 when none is open. */
static int BringSettingsToFront(void) {
    if (settingsDialog == nullptr) return 0;
    SetWindowPos(settingsDialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(settingsDialog);
    return 1;
}

int EditSettings(NotifierSettings* settings) {
    if (BringSettingsToFront()) return 0;
    ReadyCommonControls();
    NotifierSettings edited = *settings;
    editedSettings = &edited;
    INT_PTR result = RunOwnedDialog(IDD_SETTINGS, SettingsDialogProc, 0);
    settingsDialog = nullptr;
    editedSettings = nullptr;
    if (result != 1) return 0;
    *settings = edited;
    return 1;
}
