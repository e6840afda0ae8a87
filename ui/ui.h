/*
 * ui.h: what the user sees, as the frame uses it. The tray thread (tray.cpp)
 * with its icon and menu; the mail dialogs of the main thread
 * (maildialogs.cpp); the compose dialog (compose.cpp); "Settings"
 * (settings.cpp); the texts of the user's language and the "Error" box.
 * What the files of ui/ share only among themselves and with their tests
 * is in ui/internal.h.
 *
 * The tray thread touches only its own state, the shared flags and
 * LaunchNotesMail. Everything else runs on the main thread.
 */
#ifndef UI_UI_H
#define UI_UI_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "mail/mail.h"
#include "notes/notes.h"
#include "platform.h"

/* ---- requests.cpp: shared with the frame, which sets them ----------------- */

/* A flag that both threads read or write. It only ever holds 0 or 1 and is
 * read and written whole; no ordering between flags, or with other data, is
 * relied on, so a plain atomic without fences is enough. A flag that one
 * thread alone uses is a plain int. */
typedef std::atomic<uint16_t> SharedFlag;

extern SharedFlag quitRequested;     /* the user chose Quit */
extern SharedFlag notifyActive;      /* notification is on */
extern SharedFlag composeRequested;  /* the tray asks for the compose dialog */
extern SharedFlag settingsRequested; /* the tray asks for "Settings" */
extern SharedFlag mailViewRequested; /* a click on the new-mail notification */
extern HWND mainWindow;              /* hidden owner of every dialog; null when none */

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

/* ---- settings.cpp: "Settings" ------------------------------------------------- */

/* The room of a rule's list of names or words, ";" between them. */
#define RuleListSize 512

/* What a mailbox's own rules keep quiet: mail that opens no notice and
 * plays no sound, though the envelope still counts it. */
struct MailboxRules {
    int onlyToMe;             /* announce only mail with the user's name in To */
    char never[RuleListSize]; /* senders, or words of the subject, never announced */
};

/* The room of a mailbox's label, terminator included. */
#define MailboxLabelSize 41

/* Another mail file watched beside the user's own; a slot whose `file` is
 * empty holds none. */
struct WatchedMailbox {
    char label[MailboxLabelSize];         /* the user's short name for it, "Help desk" */
    char server[ConnectionNameLimit + 1]; /* as notes.ini's MailServer; empty: this machine */
    char file[ConnectionNameLimit + 1];   /* as notes.ini's MailFile */
    MailboxRules rules;
    int unreadable; /* notes.ini's value for this slot cannot be read: left as it is, not free */
};

/* What the user chooses in "Settings"; kept in notes.ini by the frame. */
struct NotifierSettings {
    uint32_t pollSeconds; /* look for new mail every so many seconds */
    int playSound;        /* a notice plays Windows' new-mail sound */
    int announceMissed;   /* a start announces mail that came while not running */
    int tipTellsCount;    /* the envelope's tip says how many new mails wait */
    int quietFrom;        /* no notices from this minute of the day ... */
    int quietTo;          /* ... to this one (across midnight when earlier); NoQuietHours: none */
    int showAsBalloon;    /* new mail shown as a Windows notification, not a notice window */
    char important[RuleListSize]; /* senders always announced, also while notices are held */
    MailboxRules ownRules;        /* the rules of the user's own mail file */
    /* The other mail files, slot i being mailbox i + 1 (MailboxDatabase):
     * a mailbox keeps its number, and so its mark, while others come and
     * go. */
    WatchedMailbox others[OtherMailboxesMost];
};
#define NoQuietHours (-1)
#define MinutesOfADay (24 * 60)
#define PollSecondsDefault 10
#define PollSecondsLeast 5
#define PollSecondsMost 3600

/* The minute of the day that `text` names as "H:MM" or "HH:MM" (0:00 to
 * 23:59), or -1 when it names none. */
int ReadTimeOfDay(const char* text);

/* The settings as they are: every setting at its default. */
NotifierSettings DefaultSettings(void);

/* Whether a notice plays the sound (main thread; from the settings). */
extern int noticeSoundOn;

/* Runs "Settings" over `settings` on the main thread, owned by the main
 * window. Returns 1 with the user's choices in *settings when the user
 * chose OK, 0 when the dialog was cancelled (or could not be shown). A
 * number out of its range is refused in the dialog, which stays. Start
 * with Windows is no value: the dialog makes or removes the user's own
 * Startup shortcut itself. */
int EditSettings(NotifierSettings* settings);

/* ---- boxes.cpp: the "Error" box --------------------------------------------- */

/* Shows `text` in an "Error" box with only OK, owned by `owner` (or none). */
void ShowErrorBox(HWND owner, const char* text);

/* Shows the text `textId` (IDS_...) in an "Error" box owned by `owner`. */
void ShowErrorTextBox(HWND owner, int textId);

/* Warnings said together in one "Warning" box once nothing else is open:
 * SayLater keeps `text` for it, WarningsPending tells whether any is kept,
 * and SayPendingWarnings shows the box (the frame runs it with the polls
 * going on under it). Main thread. */
void SayLater(const char* text);
int WarningsPending(void);
void SayPendingWarnings(void);

/* The text for the failing `status` into `out` (outSize bytes), as every
 * box shows it: the program's own for the statuses the mail operations
 * make, else the library's. */
void WriteUiStatusText(NotesStatus status, char* out, size_t outSize);

/* ---- maildialogs.cpp: "You have a new mail" and "Quick view" ------------- */

/* Runs "You have a new mail" for `summary`, owned by the hidden main window,
 * and returns when it and everything opened from it have closed. */
void ShowArrivalDialog(MailSummary* summary);

/* Runs the "Quick view" of `summary` (the mail of a notification that was
 * clicked), owned by the hidden main window: the mail counts as looked at.
 * Returns when it and everything opened from it have closed. */
void ShowMailQuickView(MailSummary* summary);

/* When "You have a new mail" is open: its "and N more" line says again how
 * many came since the user last looked, and 1 is returned; else 0. Main
 * thread. */
int FollowNewMailCount(void);

/* ---- compose.cpp: "Compose new mail" -------------------------------------- */

/* Runs the compose dialog: a reply to `summary`, or a new mail when null.
 * Sends on Send and shows any failure in an "Error" box, as it does a user
 * name that could not be read for the form. While it runs, a
 * form with something written in it blocks the end of the session with a
 * reason that Windows shows. When a form is open
 * already, it is brought to the front instead, with what is written in
 * it. */
void ComposeMail(const MailSummary* summary);

/* Before the program quits with a compose form open: 1 when nothing written
 * would be lost (no form, an untouched one, or the user said Yes to
 * "Discard this mail?", asked over the form); 0 when the user keeps the
 * draft, or is answering that question already. Main thread. */
int AgreeToQuitWithDraft(void);

/* ---- tray.cpp: the notification-area icon and its menu -------------------- */

/* The frame's word, from the main thread: the icon is added now if the tray
 * window is ready, else as soon as it is. */
void ShowTrayIcon(void);

/* Takes the word back (at the end of the program, or when the main window
 * could not be made after all): the icon goes if it came and never comes if
 * not, gone when this returns; a shell that refuses is told in an "Error"
 * box. Any thread. */
void HideTrayIcon(void);
/* The same at the end of the session, when the shell may be gone with its
 * icons: a refusal is not told, since a box would hold the session's end
 * before the mail files are closed. Main thread. */
void HideTrayIconAtSessionEnd(void);

/* Whether the tip says how many new mails wait (from the settings). */
extern SharedFlag tipTellsCount;

/* The most new mails that the notice and the tip count: more are "999+".
 * A poll reads no more than it takes to tell that: the newest mail, the 999
 * the notice could name beside it, and one more. */
#define MailCountShownMost 999
#define MailCountRead (MailCountShownMost + 2)

/* Main thread: `count` new mails came into mailbox `mailbox` (0 the user's
 * own mail file), the newest sent by `sender` (null: unknown) at `posted`
 * (null: unknown); the icon and tip follow. */
void CountNewMails(uint32_t count, const char* sender, const NotesTimeParts* posted,
                   int mailbox = 0);

/* Main thread: shows the new mail from `sender` about `subject` as the
 * icon's Windows notification ("You have a new mail"), with how many more
 * of the `waiting` came; with `withSound` Windows plays its sound. Windows
 * holds it back in the user's quiet time unless it is `important`. A click
 * on it raises mailViewRequested. */
void ShowMailBalloon(const char* sender, const char* subject, uint32_t waiting, int withSound,
                     int important = 0);

/* How many new mails came since the user last looked at them: in all, and
 * in mailbox `mailbox`. */
uint32_t WaitingNewMails(void);
uint32_t WaitingNewMailsIn(int mailbox);

/* Main thread: the mailboxes watched now are those of `settings` (the
 * user's own and every other with a file); the notice, the Quick view and
 * the tip name each by its label once there is more than one. */
void NameMailboxes(const NotifierSettings* settings);

/* The label of mailbox `mailbox` as shown ("My mail" for the user's own),
 * or empty while only the user's own mail file is watched. Main thread. */
const char* MailboxLabel(int mailbox);

/* Any thread: the icon and tip are to say again how things are (after a
 * change of the settings). */
void RefreshTrayState(void);

/* The tray thread's whole life: registers the class, creates the hidden
 * window, loads the three icons, says on `readyEvent` (the event the frame
 * waits for; null: none) that this is done, adds the tray icon once the
 * frame has given its word (at once when it already has) and runs the
 * message loop. A failure to
 * register, create or load shows its own box and ends the thread, leaving in
 * place what was already done; an icon that the shell refuses is told in a
 * box, and the thread goes on, so that the icon comes when the shell starts. */
DWORD WINAPI TrayThreadMain(LPVOID readyEvent);

#endif
