/*
 * ui.h: what the user sees. The tray thread (tray.cpp) with its icon and
 * menu; the mail dialogs of the main thread (maildialogs.cpp); the compose
 * dialog (compose.cpp); starting the Notes client (launch.cpp).
 *
 * The tray thread touches only its own state below, the request flags and
 * LaunchNotesMail. Everything else here runs on the main thread.
 */
#ifndef UI_UI_H
#define UI_UI_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "notes/notes.h"
#include "platform.h"

struct MailSummary;

/* ---- requests.cpp: shared with the frame, which sets them ----------------- */

/* The three request flags are written by the tray thread and the main
 * thread. Each only ever holds 0 or 1 and is read and written whole; no
 * ordering between flags, or with other data, is relied on, so plain atomics
 * without fences are enough. */
extern std::atomic<uint16_t> quitRequested;    /* the user chose Quit */
extern std::atomic<uint16_t> notifyActive;     /* notification is on */
extern std::atomic<uint16_t> composeRequested; /* the tray asks for the compose dialog */
/* settingsRequested (settings.cpp below): the tray asks for "Settings" */
extern HWND mainWindow;                        /* hidden owner of every dialog; null when none */

/* The main thread sleeps until its next poll is due unless this auto-reset
 * event wakes it; made by the frame before the tray thread starts, null
 * when it could not be made (the main thread then looks at the flags every
 * half second). */
extern std::atomic<HANDLE> requestEvent;

/* The main window once it can take requests while a dialog is up (the
 * frame sets it when the window is made and clears it before the window
 * goes); null otherwise. */
extern std::atomic<HWND> requestWindow;

/* Posted to requestWindow with every request: a dialog's own loop hands it
 * to the main window, so that a request is served while a dialog is up. */
#define RequestMessage 0x807A /* WM_APP + 0x7A */

/* Sets `flag` (quitRequested, composeRequested or settingsRequested) and wakes the main
 * thread, also inside a dialog, so that the request is served at once.
 * Any thread. */
void RaiseRequest(std::atomic<uint16_t>& flag);
extern HINSTANCE appInstance; /* the program's module, set before the tray thread starts */

/* The class of the hidden main window. */
#define MainWindowClass "CorvaneEx"

/* ---- texts.cpp: the program's texts in the user's language --------------------- */

/* Text `id` (IDS_...) of the string table in the language Windows chose,
 * in the workstation's code page, into `out` (outSize bytes; empty when
 * there is no such text). Returns `out`. Any thread. */
const char* LoadUiText(int id, char* out, size_t outSize);

/* Text `id` with %1, %2 and %3 replaced by the arguments (FormatText). */
const char* FormatUiText(char* out, size_t outSize, int id, const char* first,
                         const char* second = nullptr, const char* third = nullptr);

/* The plural forms of a count. A counted text has three ids in a row, one,
 * few and many (the same text where a language has fewer forms). */
#define PluralOne 0
#define PluralFew 1
#define PluralMany 2

/* The form `count` takes in the language of the texts. */
int PluralForm(uint32_t count);

/* The counted text whose first id is `oneId`, in the form `count` takes,
 * with %1 the count and %2, %3 the arguments. */
const char* FormatCountText(char* out, size_t outSize, int oneId, uint32_t count,
                            const char* second = nullptr, const char* third = nullptr);

/* ---- settings.cpp: "Settings" ------------------------------------------------- */

/* What the user chooses in "Settings"; kept in notes.ini by the frame. */
struct NotifierSettings {
    uint32_t pollSeconds; /* look for new mail every so many seconds */
    int playSound;        /* a notice plays Windows' new-mail sound */
    int announceMissed;   /* a start announces mail that came while not running */
    int tipTellsCount;    /* the envelope's tip says how many new mails wait */
};
#define PollSecondsDefault 10
#define PollSecondsLeast 5
#define PollSecondsMost 3600

/* The settings as they are: every setting at its default. */
NotifierSettings DefaultSettings(void);

/* Set by the tray when the user chose "Settings...". */
extern std::atomic<uint16_t> settingsRequested;

/* Whether a notice plays the sound (main thread; from the settings). */
extern int noticeSoundOn;

/* Runs "Settings" over `settings` on the main thread, owned by the main
 * window. Returns 1 with the user's choices in *settings when the user
 * chose OK, 0 when the dialog was cancelled (or could not be shown). A
 * number out of its range is refused in the dialog, which stays. Start
 * with Windows is no value: the dialog makes or removes the user's own
 * Startup shortcut itself. */
int EditSettings(NotifierSettings* settings);

/* Brings an open "Settings" to the front; 0 when none is open. */
int BringSettingsToFront(void);

/* ---- startup.cpp: starting with Windows --------------------------------------- */

/* What starts the notifier when the user logs on. */
enum StartupShortcut {
    StartupNone,       /* nothing */
    StartupInstallers, /* the shortcut the installer made for every user */
    StartupOwn,        /* the user's own shortcut in the user's Startup folder */
};

/* The name of the shortcut in a Startup folder, the installer's as well. */
#define StartupShortcutName "Notes mail notifier.lnk"

/* Which Startup shortcut starts the notifier (the installer's first). */
StartupShortcut FindStartupShortcut(void);

/* Makes (`on`) or removes the user's own Startup shortcut: the notifier,
 * started in the folder of the notes.ini it reads now. Returns 1 when it is
 * done, else 0 with the reason shown in an "Error" box owned by `owner`. */
int SetOwnStartupShortcut(HWND owner, int on);

/* ---- requests.cpp: the common controls -------------------------------------- */

/* Set once the common controls of the dialogs are ready (main thread). */
extern int commonControlsReady;

/* Readies the common controls that the manifest asks for (version 6, whose
 * buttons and fields the dialogs use) before the first dialog; later calls
 * do nothing. Not done at start: a notifier that shows no dialog never pays
 * for them. */
void ReadyCommonControls(void);

/* ---- dates.cpp: dates ------------------------------------------------------- */

/* Writes the moment `utc` into `out` (outSize bytes, terminated) as the user
 * reads dates and times: in the user's time zone, the short date and the
 * time without seconds of the user's locale. An empty text when Windows
 * cannot give it. */
void FormatMailTime(const NotesTimeParts* utc, char* out, size_t outSize);

/* As FormatMailTime, but the time of day alone when the moment is today in
 * the user's time zone. */
void FormatMailTimeBrief(const NotesTimeParts* utc, char* out, size_t outSize);

/* ---- boxes.cpp: the "Error" box --------------------------------------------- */

/* Shows `text` in an "Error" box with only OK, owned by `owner` (or none). */
void ShowErrorBox(HWND owner, const char* text);

/* Shows the text `textId` (IDS_...) in an "Error" box owned by `owner`. */
void ShowErrorTextBox(HWND owner, int textId);

/* The text for the failing `status` into `out` (outSize bytes), as every
 * box shows it: the program's own for the statuses the mail operations
 * make, else the library's. */
void WriteUiStatusText(NotesStatus status, char* out, size_t outSize);

/* Shows the library's text for the failing `status` in an "Error" box owned
 * by `owner` (or none). */
void ShowStatusBox(HWND owner, NotesStatus status);

/* ---- maildialogs.cpp: "You have a new mail" and "Quick view" ------------- */

/* The summary on show; valid only while ShowArrivalDialog runs. */
extern MailSummary* currentSummary;

/* Size of the Quick view's display buffer, terminator included. */
#define QuickViewBufferSize 2048

/* Runs the new-mail dialog for `summary` on the calling thread and returns
 * when it and every dialog opened from it have closed. */
void ShowArrivalDialog(MailSummary* summary);

INT_PTR CALLBACK MailNoticeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK QuickViewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* Joins `count` entries with ", " into `out`, which holds outSize bytes. What
 * does not fit is left out at a whole entry and marked by a trailing ", ...";
 * the text and its NUL never exceed outSize. */
void JoinNameList(char* const* entries, uint32_t count, char* out, size_t outSize);

/* ---- launch.cpp ----------------------------------------------------------- */

/* Starts "notes.exe" "mail", found in the notifier's own folder, the folder
 * of notes.ini or on the PATH (never just because it is in the current
 * folder), and returns at once. When it cannot be started an "Error" box says
 * where it was looked for. Any thread may call it. */
void LaunchNotesMail(void);

/* The folders LaunchNotesMail looks in, in order, joined by ';': an owned
 * text (malloc), null when memory runs out. */
char* NotesSearchFolders(void);

/* The places to look for `program`, one per call: `program` in each folder
 * of `folderList` (folders split at ';', blank ones skipped, quotes removed).
 * With *position 0 the search starts. Writes the path into `out` (outSize
 * bytes) and returns 1; returns 0 when no folder is left. A path that would
 * not fit `out` is passed over. */
int NextProgramCandidate(const char* program, const char* folderList, size_t* position, char* out,
                         size_t outSize);

/* ---- compose.cpp: "Compose new mail" -------------------------------------- */

/* The compose and reply fields; main thread only, kept for the process. */
struct ComposeForm {
    char to[2048];
    char cc[2048];
    char bcc[2048];
    char subject[2048];
    char from[512]; /* always the current user: nobody sends in another's name */
    char body[65536];
    char errorText[2048];
};
extern ComposeForm composeForm;

/* Runs the compose dialog: a reply to `summary`, or a new mail when null.
 * Sends on Send and shows any failure in an "Error" box. While it runs, a
 * form with something written in it blocks the end of the session with a
 * reason that Windows shows (see ComposeDraftWritten). When a form is open
 * already, it is brought to the front instead, with what is written in
 * it. */
void ComposeMail(const MailSummary* summary);

/* Brings the open compose form to the front; 0 when none is open. */
int BringComposeToFront(void);

/* Whether a compose form is open with something written in it, that the
 * end of the session would throw away (main thread). */
int ComposeDraftWritten(void);

/* Before the program quits with a compose form open: 1 when nothing written
 * would be lost (no form, an untouched one, or the user said Yes to
 * "Discard this mail?", asked over the form); 0 when the user keeps the
 * draft, or is answering that question already. Main thread. */
int AgreeToQuitWithDraft(void);

/* When a compose form holds a written draft, blocks the end of the session
 * with the reason "A mail is being written", which Windows shows the user
 * beside `window` (the main window), and returns 1; the block goes when the
 * form closes. Returns 0 and blocks nothing otherwise. */
int BlockSessionEndForDraft(HWND window);

INT_PTR CALLBACK ComposeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* ---- tray.cpp: the notification-area icon and its menu -------------------- */

#define TrayIconId 513
#define TrayCallbackMessage 0x8077 /* WM_APP + 0x77 */
#define TrayTipBufferSize 128 /* the shell's tip field, terminator included */
#define TrayWindowClass "Corvane_UserInterface"
#define TrayWindowName "Corvane_UserInterface_wnd"

/* Posted to the tray window when the new mails' count changed; lParam is
 * an owned record of the newest mail, or 0. */
#define TrayNewsMessage 0x807C /* WM_APP + 0x7C */

/* Sent by the frame to the tray window: the icon is to be shown. */
#define TrayShowIconMessage 0x8078 /* WM_APP + 0x78 */

/* Posted by the tray window to itself for a right click or the menu key:
 * the menu, at the place in wParam when lParam is 1, else at the pointer. */
#define TrayOpenMenuMessage 0x807B /* WM_APP + 0x7B */

extern HWND trayWindow;
extern HICON activeIcon;
extern HICON inactiveIcon;
extern HICON waitingIcon; /* notification on, new mail waiting */
extern uint32_t menuOpen; /* set while the context menu is up */

/* The frame's word that the Notes connection is open, and whether the icon
 * is in the notification area. The tray thread readies its window and icons
 * while the main thread opens the connection, and adds the icon only once
 * it has the word: a start that fails shows no icon. */
extern std::atomic<uint16_t> trayIconWanted;
extern std::atomic<HWND> trayWindowReady; /* trayWindow, once it can take the word */
extern std::atomic<uint16_t> trayIconShown; /* whether the icon was added */

/* The frame's word, from the main thread: the icon is added now if the tray
 * window is ready, else as soon as it is. */
void ShowTrayIcon(void);

/* Takes the word back (at the end of the program, or when the main window
 * could not be made after all): the icon goes if it came and never comes if
 * not, gone when this returns; a shell that refuses is told in an "Error"
 * box. Any thread. */
void HideTrayIcon(void);

/* The new mails announced since the user last looked at them (opened the
 * mail client, the Quick view, or deleted the mail from its notice): the
 * main thread adds, either thread clears. While there are any, the icon
 * shows new mail waiting and the tip says how many (when tipTellsCount is
 * set) and who sent the newest, and when. */
extern std::atomic<uint32_t> newMailCount;
extern std::atomic<uint16_t> tipTellsCount;

/* Main thread: `count` new mails came, the newest sent by `sender` (null:
 * unknown) at `posted` (null: unknown); the icon and tip follow. */
void CountNewMails(uint32_t count, const char* sender, const NotesTimeParts* posted);

/* Any thread: the user has looked at the new mails; the count goes, and the
 * icon and tip follow. */
void NewMailsLookedAt(void);

/* Any thread: the icon and tip are to say again how things are (after a
 * change of the settings). */
void RefreshTrayState(void);

/* The tip that says how things are now into `out` (outSize bytes): the
 * program's name, and whether notices are off or how many new mails are
 * waiting, the last from whom and when. */
void WriteTrayTip(char* out, size_t outSize);

/* The tray thread; its argument is the event it sets once its window and
 * icons are ready or it has told why not (null: none). */
DWORD WINAPI TrayThreadMain(LPVOID readyEvent);
LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ShowTrayMenu(HWND window);
void ToggleActive(HWND window);
void RequestQuit(HWND window);

#endif
