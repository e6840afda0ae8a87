/*
 * internal.h: what the files of ui/ share among themselves, and what their
 * tests look at: the dialog procedures, the tray's state, the compose
 * form, the helpers of the texts, dates and boxes. The frame uses only
 * ui/ui.h.
 */
#ifndef UI_INTERNAL_H
#define UI_INTERNAL_H

#include "ui/ui.h"

/* ---- requests.cpp: raising a request, the common controls ---------------- */

/* Sets `flag` (quitRequested, composeRequested or settingsRequested) and wakes the main
 * thread, also inside a dialog, so that the request is served at once.
 * Any thread. */
void RaiseRequest(SharedFlag& flag);

/* Set once the common controls of the dialogs are ready (main thread). */
extern int commonControlsReady;

/* Readies the common controls that the manifest asks for (version 6, whose
 * buttons and fields the dialogs use) before the first dialog; later calls
 * do nothing. Not done at start: a notifier that shows no dialog never pays
 * for them. */
void ReadyCommonControls(void);

/* Says in a box captioned as "Settings" what is wrong (the text `textId`)
 * and gives the keys to the field `controlId` of `dialog`, its text
 * selected (boxes.cpp). */
void RefuseField(HWND dialog, int textId, int controlId);

/* Runs "Mail files and rules" (mailboxes.cpp) over *settings, owned by
 * `owner` ("Settings"). Returns 1 with the user's choices in *settings on
 * OK, else 0 with *settings as it was. */
int EditMailboxes(HWND owner, NotifierSettings* settings);

/* Runs the dialog `templateId` of the program, owned by the hidden main
 * window, with `proc` and `param`; returns DialogBoxParamA's result. When
 * it ends, the keyboard goes back to the program the user was in before
 * it, unless the user has gone to another one meanwhile: Windows would
 * give it to the hidden owner, where every key is lost. */
INT_PTR RunOwnedDialog(int templateId, DLGPROC proc, LPARAM param);

/* Notes the window of another program that has the keyboard now, where it
 * goes back when a notifier window closes: called as the user turns to the
 * notifier (a click on the icon) and as a dialog opens. Any thread. */
void NoteKeyboardHome(void);

/* ---- texts.cpp: counted texts --------------------------------------------- */

/* The plural forms of a count. A counted text has three ids in a row, one,
 * few and many (the same text where a language has fewer forms). */
#define PluralOne 0
#define PluralFew 1
#define PluralMany 2

/* The counted text whose first id is `oneId`, in the form `count` takes,
 * with %1 the count and %2, %3 the arguments; a count above
 * MailCountShownMost says "999+", in the form of 999. */
const char* FormatCountText(char* out, size_t outSize, int oneId, uint32_t count,
                            const char* second = nullptr, const char* third = nullptr);

/* ---- startup.cpp: starting with Windows ----------------------------------- */

/* What starts the notifier when the user logs on. */
enum StartupShortcut {
    StartupNone,       /* nothing */
    StartupInstallers, /* the shortcut the installer made for every user */
    StartupOwn,        /* the user's own shortcut in the user's Startup folder */
    StartupOwnOther,   /* a shortcut of that name in the user's folder to another program */
    StartupBoth,       /* the installer's, and the user's own beside it */
};

/* Which Startup shortcuts are there and what they start: the user's own is
 * read, and when it starts another program than this notifier, what it
 * starts (its target and arguments) goes into `starts` (startsSize bytes;
 * may be null). */
StartupShortcut FindStartupShortcut(char* starts = nullptr, size_t startsSize = 0);

/* Makes (`on`) or removes the user's own Startup shortcut: the notifier,
 * started in the folder of the notes.ini it reads now. Returns 1 when it is
 * done, else 0 with the reason shown in an "Error" box owned by `owner`. */
int SetOwnStartupShortcut(HWND owner, int on);

/* ---- dates.cpp: dates as the user reads them ------------------------------ */

/* Writes the moment `utc` into `out` (outSize bytes, terminated) as the user
 * reads dates and times: in the user's time zone, the short date and the
 * time without seconds of the user's locale. An empty text when Windows
 * cannot give it. */
void FormatMailTime(const NotesTimeParts* utc, char* out, size_t outSize);

/* As FormatMailTime, but the time of day alone when the moment is today in
 * the user's time zone. */
void FormatMailTimeBrief(const NotesTimeParts* utc, char* out, size_t outSize);

/* ---- boxes.cpp: the box of a status --------------------------------------- */

/* Shows the library's text for the failing `status` in an "Error" box owned
 * by `owner` (or none). */
void ShowStatusBox(HWND owner, NotesStatus status);

/* ---- maildialogs.cpp: the notice and the Quick view ----------------------- */

/* The summary on show; valid only while ShowArrivalDialog runs. */
extern MailSummary* currentSummary;

/* Size of the Quick view's display buffer, terminator included. */
#define QuickViewBufferSize 2048

INT_PTR CALLBACK MailNoticeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK QuickViewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* Joins the `count` texts of `entries` with ", " into `out` (outSize bytes).
 * When not all fit, as many whole entries as fit are followed by ", ...";
 * when not even the first fits so, its beginning is followed by "...". */
void JoinNameList(char* const* entries, uint32_t count, char* out, size_t outSize);

/* ---- launch.cpp: starting the mail client --------------------------------- */

/* Starts "notes.exe" "mail", found in the notifier's own folder, the folder
 * of notes.ini or on the PATH (never just because it is in the current
 * folder), with the command line "notes.exe mail", closes the handles it is
 * given back and returns at once: 1 when it started. When it cannot be
 * started an "Error" box, which the calling thread waits for, says where it
 * was looked for, and 0 is returned. Any thread may call it. */
int LaunchNotesMail(void);

/* Gives the next place to look for `program`: in each folder of `folderList`
 * (folders split at ';', blank ones and those that are no full path skipped,
 * quotes and blanks around them removed). `*position` carries the search
 * from call to call and starts at 0; the path goes into `out` (outSize
 * bytes). Returns 1 with a path, 0 when no folder is left. A path that
 * would not fit `out` is passed over. */
int NextProgramCandidate(const char* program, const char* folderList, size_t* position, char* out,
                         size_t outSize);

/* ---- compose.cpp: the form ------------------------------------------------ */

/* The compose and reply fields; main thread only, kept for the process. */
/* The letters (UTF-16 units, as an edit control counts them) that the user
 * may type into a field and into the body, and the bytes that hold them in
 * the program's code page, where one unit takes at most three bytes. */
#define ComposeFieldLetters 2047
#define ComposeBodyLetters 98304
#define ComposeFieldBytes (ComposeFieldLetters * 3 + 1)
#define ComposeBodyBytes (ComposeBodyLetters * 3 + 1)
/* The quote of a reply: at most this many bytes of the body, so that an
 * answer of its length still fits above it. */
#define ComposeQuoteBytes 65536

struct ComposeForm {
    char to[ComposeFieldBytes];
    char cc[ComposeFieldBytes];
    char bcc[ComposeFieldBytes];
    char subject[ComposeFieldBytes];
    char from[512]; /* always the current user: nobody sends in another's name */
    char body[ComposeBodyBytes];
    char errorText[2048];
};
extern ComposeForm composeForm;

/* Brings the open compose form to the front; 0 when none is open. */
int BringComposeToFront(void);

INT_PTR CALLBACK ComposeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* ---- tray.cpp: the icon's state and its window ---------------------------- */

/* The icon's id and the message the shell sends its window for it. */
#define TrayIconId 513
#define TrayCallbackMessage 0x8077 /* WM_APP + 0x77 */
/* Sent by the frame to the tray window: the icon is to be shown. */
#define TrayShowIconMessage 0x8078 /* WM_APP + 0x78 */

/* The tray thread's state. The window, the icons and menuOpen are the tray
 * thread's alone; the other three the main thread shares. */
struct TrayState {
    HWND window;
    HICON activeIcon;
    HICON inactiveIcon;
    HICON waitingIcon; /* notification on, new mail waiting */
    HICON
    balloonIcon;  /* the envelope at the large size, for the notification; loaded at its first */
    int menuOpen; /* set while the context menu is up */
    /* The frame's word that the Notes connection is open, and whether the
     * icon is in the notification area. The tray thread readies its window
     * and icons while the main thread opens the connection, and adds the
     * icon only once it has the word: a start that fails shows no icon. */
    SharedFlag iconWanted;
    std::atomic<HWND> windowReady; /* window, once it can take the word */
    SharedFlag iconShown;          /* whether the icon was added */
};
extern TrayState trayState;

/* The new mails announced since the user last looked at them (opened the
 * mail client, the Quick view, or deleted the mail from its notice): the
 * main thread adds, either thread clears. While there are any, the icon
 * shows new mail waiting and the tip says how many (when tipTellsCount is
 * set) and who sent the newest, and when. */
extern std::atomic<uint32_t> newMailCount;
/* The same for each mailbox (0 the user's own mail file). */
extern std::atomic<uint32_t> mailboxNewMails[MailboxesMost];

/* Any thread: the user has looked at the new mails; the count goes, and the
 * icon and tip follow. */
void NewMailsLookedAt(void);

/* The window procedure of trayState.window: clears menuOpen when the window
 * loses the focus, runs a command that arrives as WM_COMMAND only while the
 * menu is flagged open (a late or stray one does nothing), turns a left
 * click on the icon into a toggle and a right click into the menu, and puts
 * the icon back when the shell restarts. Every message, handled or not,
 * then goes to DefWindowProcA, whose result is returned. */
LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* Quit from the menu of the icon of `window`: asks the main thread to end
 * the program. The main thread closes what is open (asking first when a
 * written mail would be lost, and going on when the user keeps it) and
 * then takes the icon away; the tray thread goes on in its message loop
 * until the process ends. */
void RequestQuit(HWND window);

#endif
