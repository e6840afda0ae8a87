/*
 * app.h: the top of the program: the process frame and its polling loop,
 * new-mail detection, and what is kept for the next start. The words of
 * every failure the user is told at start-up are made here, from the
 * statuses the layers below return. What those layers share with it (the
 * request flags and windows in ui/ui.h, the connection and its open
 * databases in mail/mail.h) is declared and defined there, so that nothing
 * below includes or links the frame.
 */
#ifndef APP_APP_H
#define APP_APP_H

#include <cstddef>
#include <cstdint>

#include "mail/mail.h"
#include "notes/notes.h"
#include "platform.h"
#include "ui/ui.h"

/* ---- moment.cpp: whether a notice may come now ---------------------------- */

/* Why a notice would disturb the user now. */
enum NoticeHold {
    NoticeWelcome = 0,    /* it may come */
    NoticeHeldQuietHours, /* within the user's own "No notices from ... to ..." */
    NoticeHeldByWindows,  /* Windows says busy, full screen, presenting, quiet time or away */
};

/* Whether minute `minute` of the day (0 to 1439) lies within the quiet
 * hours from `from` to `to` (minutes of the day; from later than to: across
 * midnight; the end itself is no longer quiet). Never, when either is
 * NoQuietHours or both are the same. */
int WithinQuietHours(int from, int to, int minute);

/* Asks the user's own quiet hours in `settings`, at the local time, and
 * then Windows (SHQueryUserNotificationState): NoticeWelcome when a notice
 * and its sound may come now. A state that Windows cannot tell lets it
 * come. Main thread. */
NoticeHold NoticeHeldNow(const NotifierSettings* settings);

/* ---- rules.cpp: which new mail deserves a notice ---------------------------- */

enum MailVerdict {
    MailAnnounced = 0, /* a notice, when the moment is right (NoticeHeldNow) */
    MailImportant,     /* a notice, also in quiet hours and while Windows holds them */
    MailCountedOnly,   /* kept quiet by a rule: counted on the envelope, no notice, no sound */
};

/* What the user's rules in `settings` say of the new mail `summary`: its
 * sender among the important ones wins over every other rule; then its
 * mail file's rules (summary->mailbox): a sender or a word of its subject
 * never to be announced, or "only when addressed to me" and `userName`
 * (the user, in the workstation's code page; empty when not known) not in
 * To. */
MailVerdict JudgeMail(const NotifierSettings* settings, const MailSummary* summary,
                      const char* userName);

/* ---- frame.cpp: start, polling loop, stop -------------------------------- */

/* Runs the whole process: connection, window, tray thread, polling loop and
 * the orderly end. `instance` is the program's module; `argc` and `argv` are
 * the process arguments, handed unchanged to the Notes runtime. Whatever went
 * wrong at start-up is shown in one "Error" box at the end. A second notifier
 * of the same user and setup says so and ends before it touches anything.
 * Returns 1, the exit status of every path. */
int RunNotifier(HINSTANCE instance, int argc, char** argv);

/* Writes into `name` (nameSize bytes) the name of the mutex that one notifier
 * per user and setup holds: "Local\\" (the user's own session) and a hash of
 * the identity of the setup's notes.ini file (NotesIniIdentity: the same by
 * every path that reaches it), or of its full path while it is not there. */
void InstanceMutexName(char* name, size_t nameSize);

/* The window procedure of the hidden main window.
 *
 * A request of the tray (RequestMessage) that comes while a dialog is up is
 * served at once; between polls the loop serves it.
 * Asked whether the session may end (a logoff, a shutdown, or an installer
 * that must replace the program: ENDSESSION_CLOSEAPP), it says no while a
 * compose form holds a written draft, with a reason that Windows shows, so
 * that the user decides. When the session ends, the process may be ended as
 * soon as this returns, also in the middle of a dialog: the icon is taken
 * away (no ghost is left in the notification area), the databases are
 * closed once, so that nothing is left half-written, and the loop and every
 * open dialog are told to end (a dialog's loop ends on WM_QUIT and passes
 * it on), so that an installer's close finds the program gone. Everything
 * else is the default handling. */
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* Registers the class MainWindowClass and creates the hidden, never shown
 * window that owns the dialogs; MainWindowProc is its procedure (the tray's
 * requests while a dialog is up, the polls within a dialog, Windows'
 * setting changes, the end of the session). It leaves the request flags alone: the icon may
 * be there already, and a click on it before the window exists counts.
 * `instance` is the program's module; `errorText` (errorCapacity characters
 * and a terminator) receives "windows error N" when the window cannot be
 * created. Returns 1 when the window exists, else 0. */
int CreateMainWindow(HINSTANCE instance, char* errorText, uint32_t errorCapacity);
void DestroyMainWindow(void);

/* Starts TrayThreadMain on a thread of its own with the default stack,
 * handing it the event it sets once its window and icons are ready (or it
 * has told why they are not). Returns that event, or null when there is
 * nothing to wait for. The thread is never joined, so its handle is closed
 * at once; a thread that does not start only means that no icon appears. */
HANDLE StartTrayThread(void);
/* Waits until the tray thread has set `ready` (from StartTrayThread; null:
 * nothing to wait for), at most TrayReadyWaitMilliseconds, and then closes
 * it. An event not set in time stays open, because the tray thread may
 * still set it. */
void WaitForTrayReady(HANDLE ready);

/* Puts `chosen` to work: the polls' pace, the notice's sound, the tip's
 * count, and whether a start announces what came while not running.
 * Main thread. */
void UseSettings(const NotifierSettings* chosen);

/* Until quitRequested is set: one poll of the inbox every poll cycle of the
 * settings while notification is on, its new mail, if any, shown when the
 * moment welcomes a notice (NoticeHeldNow) and then released; a Compose or
 * Settings request from the tray served the moment it comes. The main
 * thread wakes for nothing else but messages. The polls go on at their
 * pace while a dialog is open, from within its loop: they count new mail
 * on the envelope and in an open notice, and hold the newest for a notice
 * once the dialogs have closed; new settings count from their dialog's end.
 * The next poll is due a whole cycle after the end of a notice, so that one
 * that stayed open a while is not followed at once by the next. */
void RunPollLoop(void);

/* The longest the main thread waits for the tray thread to have readied its
 * window and icons before it makes a window or shows a box of its own. */
#define TrayReadyWaitMilliseconds 30000

/* The time from the end of one poll to the next, unless the settings say
 * otherwise (PollSecondsDefault seconds). */
#define PollCycleMilliseconds 10000
/* How often the flags are looked at when the tray's event could not be made. */
#define RequestFallbackMilliseconds 500

/* ---- remembered.cpp: what the notifier keeps for the next start ---------- */

/* Whether notices are to be on at this start, as the user left them (on
 * when nothing is kept yet); *damaged is set when the kept value cannot be
 * read (then on). Main thread, with the runtime started. */
int ReadRememberedNotify(int* damaged);

/* Keeps whether notices are on now for the next start, when it changed
 * since it was last read or kept. A failure is said (once in the run, as
 * for the mark) unless `quiet`: at the end of the session no box may hold
 * it back. Main thread. */
void KeepNotifySetting(int quiet);

/* Writes over a damaged kept value with on, the default. Main thread. */
void MendNotifySetting(void);

/* Reads the settings kept in notes.ini into *settings, each at its default
 * while nothing is kept (no rules, no other mail file). A mailbox whose
 * value cannot be read is marked unreadable and left out. A value that cannot be read stands at its default
 * too, and a sentence per such value, naming it and what stands now, goes
 * into `damaged` (damagedSize bytes; empty when every value is sound).
 * Main thread, with the runtime started. */
void ReadSettings(NotifierSettings* settings, char* damaged, size_t damagedSize);

/* Keeps every setting of *settings that differs from what notes.ini holds
 * (a default is not written while nothing is kept), and writes over every
 * value that could not be read, but for a mailbox's, which is the user's to
 * mend while its slot stays empty. Returns NotesOk, or the status of the first
 * write that failed (the others are still tried). Main thread. */
NotesStatus KeepSettings(const NotifierSettings* settings);

/* Says in a "Warning" box that notes.ini could not be written with
 * `status`, in the text `textId` (%1 the status's words). Main thread. */
void SayNotKept(NotesStatus status, int textId);

/* Says, once in the run, that notes.ini could not be written with `status`
 * and what is then forgotten at the next start (SayLater). Main thread. */
void SayNotKeptOnce(NotesStatus status);

/* The mark (the newest mail's note ID seen) kept for mailbox `mailbox`
 * (0 the user's own mail file) when it is the mail file of identity
 * `databaseId`: 1 with *mark set, and *posted with *hasPosted 1
 * when the time of that mail was kept too; 0 when none is kept for that
 * file (none at all, another file's, or one that cannot be read). */
int ReadRememberedMark(int mailbox, const char* databaseId, NoteId* mark, NotesTimeParts* posted,
                       int* hasPosted);

/* Keeps `mark` for mailbox `mailbox`, the mail file `databaseId`, for the next start, with the
 * time its mail was sent (`posted`; null: not known), when it is not what is
 * kept already; a failure is said once in the run. Main thread. */
void KeepMailMark(int mailbox, const char* databaseId, NoteId mark, const NotesTimeParts* posted);

/* Writes every mark kept (KeepMailMark) again that notes.ini no longer
 * holds as it was kept, when another program changed the file since it
 * was last read or written (one look at its stamp otherwise). Main thread,
 * once a poll. */
void KeepMarksAgainstOthers(void);

/* ---- detection.cpp: new-mail detection ----------------------------------- */

struct PollState {
    NoteId lastSeenNoteId; /* the last entry's ID at the most recent good poll */
    uint32_t firstPoll;    /* set until the first good poll has recorded */
    uint32_t arrived = 0;  /* mails above the mark at the last poll that had one due */
    /* The identity of the mail file the mark belongs to; empty when unknown
     * (the mark is then not kept for the next start). */
    char databaseId[NotesDatabaseIdSize] = "";
    /* The first poll after a start that took up a mark with the time of its
     * mail: that mail is looked at, to tell a file restored from a backup. */
    int checkRestore = 0;
    NotesTimeParts markPosted = {}; /* when the mark's mail was sent, if markHasPosted */
    int markHasPosted = 0;
    int mailbox = 0; /* whose inbox: 0 the user's own mail file (MailboxDatabase) */
};

/* The start values of a polling loop: nothing seen yet, and the first good
 * poll only records. */
PollState NewPollState(void);

/* Takes up, for the mail file open now, the mark that the last run kept
 * (when `announceMissed` is set and one is kept for this file), so that
 * the first poll announces what came while the notifier was not running;
 * else the first poll records, as at a first start. Main thread. */
void ResumePollState(PollState* state, int announceMissed);

/* One poll of the inbox of mailbox state->mailbox, `state` its
 * mark. Sets *arrived to an owned summary of a mail newer than the mark
 * (release it with FreeMailSummary), or null; with a mail due,
 * state->arrived says how many came since the mark. Returns the status of
 * the step that failed (the refresh, the read of the newest entry, the read
 * of the mail), else NotesOk. */
NotesStatus CheckInbox(PollState* state, MailSummary** arrived);

/* The note ID of the collection's last entry into *noteId (0 for an empty
 * view). Returns NotesOk; the read's failing status; or NotesErrBadHandle
 * for an entry counted but not handed back, or a block that cannot be
 * locked. Any block is freed before it returns. */
NotesStatus ReadNewestNoteId(CollectionHandle collection, NoteId* noteId);

#endif
