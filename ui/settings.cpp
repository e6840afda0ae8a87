/*
 * settings.cpp: "Notes mail notifier settings", on the main thread.
 *
 * The dialog shows the settings it is given and hands back what the user
 * chose on OK; the frame keeps them in notes.ini and puts them to work.
 * A number outside its range is refused with a message and the field at
 * fault gets the keys again, so that nothing wrong is ever kept. Start with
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
    NotifierSettings settings;
    settings.pollSeconds = PollSecondsDefault;
    settings.playSound = 1;
    settings.announceMissed = 1;
    settings.tipTellsCount = 1;
    settings.quietFrom = NoQuietHours;
    settings.quietTo = NoQuietHours;
    return settings;
}

/* The dialog while it is open, and the settings it edits. */
static HWND settingsDialog;
static NotifierSettings* editedSettings;
/* Which shortcut started the notifier when the dialog opened. */
static StartupShortcut startupFound;

/* Says under "Start with Windows" what starts the notifier, or what OK will
 * do when the box is not what was found. */
static void ShowStartupNote(HWND dialog) {
    int checked = IsDlgButtonChecked(dialog, IDC_SETTINGS_STARTUP) == BST_CHECKED;
    char note[512] = "";
    if (startupFound == StartupInstallers)
        LoadUiText(IDS_STARTUP_INSTALLERS, note, sizeof note);
    else if (startupFound == StartupOwn)
        LoadUiText(checked ? IDS_STARTUP_OWN : IDS_STARTUP_WILL_REMOVE, note, sizeof note);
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
    startupFound = FindStartupShortcut();
    CheckDlgButton(dialog, IDC_SETTINGS_STARTUP, startupFound != StartupNone ? BST_CHECKED : 0);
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

/* OK: refuses a number out of range (the field gets the keys, its text
 * selected), makes or removes the user's own shortcut when the box says
 * so, and ends the dialog with the choices. A shortcut that cannot be
 * made or removed has been told, and the dialog stays. */
static void AcceptSettings(HWND dialog) {
    uint32_t seconds = TypedSeconds(dialog);
    if (seconds == 0) {
        char text[512], caption[128];
        MessageBoxA(dialog, LoadUiText(IDS_SETTINGS_BAD_SECONDS, text, sizeof text),
                    LoadUiText(IDS_SETTINGS_CAPTION, caption, sizeof caption),
                    MB_OK | MB_ICONEXCLAMATION);
        HWND field = GetDlgItem(dialog, IDC_SETTINGS_SECONDS);
        SetFocus(field);
        SendMessageA(field, EM_SETSEL, 0, -1);
        return;
    }
    int startup = IsDlgButtonChecked(dialog, IDC_SETTINGS_STARTUP) == BST_CHECKED;
    if (startupFound != StartupInstallers && startup != (startupFound == StartupOwn)) {
        if (!SetOwnStartupShortcut(dialog, startup)) return;
    }
    editedSettings->pollSeconds = seconds;
    editedSettings->playSound = IsDlgButtonChecked(dialog, IDC_SETTINGS_SOUND) == BST_CHECKED;
    editedSettings->announceMissed = IsDlgButtonChecked(dialog, IDC_SETTINGS_MISSED) == BST_CHECKED;
    editedSettings->tipTellsCount =
        IsDlgButtonChecked(dialog, IDC_SETTINGS_TIP_COUNT) == BST_CHECKED;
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
