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

/* ---- frame.cpp: start, polling loop, stop -------------------------------- */

/* The whole life of the process: open, window, tray, loop, close, the one
 * start-up "Error" box. WinMain passes its instance and the process
 * arguments; the result, always 1, is the exit status. */
int RunNotifier(HINSTANCE instance, int argc, char** argv);

/* The name of the mutex that the one notifier of this user and setup holds,
 * into `name` (nameSize bytes, 64 are enough). */
void InstanceMutexName(char* name, size_t nameSize);

/* The hidden main window's procedure: closes the connection when the
 * session ends; the rest is DefWindowProcA's. */
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* Creates the hidden main window. Returns 1, or 0 with "windows error %d" in
 * errorText. */
int CreateMainWindow(HINSTANCE instance, char* errorText, uint32_t errorCapacity);
void DestroyMainWindow(void);

/* Starts TrayThreadMain on a thread that is never joined. Returns the event
 * it sets once its setup is over, or null. */
HANDLE StartTrayThread(void);
/* Waits, for a while at most, for that event, and closes it once set. */
void WaitForTrayReady(HANDLE ready);

/* Puts `chosen` to work: the polls' pace, the notice's sound, the tip's
 * count, and whether a start announces what came while not running.
 * Main thread. */
void UseSettings(const NotifierSettings* chosen);

/* Polls every cycle and serves compose requests until quitRequested is
 * set, sleeping in between. */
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
 * since it was last read or kept. Main thread. */
void KeepNotifySetting(void);

/* Writes over a damaged kept value with on, the default. Main thread. */
void MendNotifySetting(void);

/* Reads the settings kept in notes.ini into *settings, each at its default
 * while nothing is kept. A value that cannot be read stands at its default
 * too, and a sentence per such value, naming it and what stands now, goes
 * into `damaged` (damagedSize bytes; empty when every value is sound).
 * Main thread, with the runtime started. */
void ReadSettings(NotifierSettings* settings, char* damaged, size_t damagedSize);

/* Keeps every setting of *settings that differs from what notes.ini holds
 * (a default is not written while nothing is kept), and writes over every
 * value that could not be read. Main thread. */
void KeepSettings(const NotifierSettings* settings);

/* The mark (the newest mail's note ID seen) kept for the mail file of
 * identity `databaseId`: 1 with *mark set, 0 when none is kept for that
 * file (none at all, another file's, or one that cannot be read). */
int ReadRememberedMark(const char* databaseId, NoteId* mark);

/* Keeps `mark` for the mail file `databaseId` for the next start, when it
 * is not what is kept already. Main thread. */
void KeepMailMark(const char* databaseId, NoteId mark);

/* ---- detection.cpp: new-mail detection ----------------------------------- */

struct PollState {
    NoteId lastSeenNoteId; /* the last entry's ID at the most recent good poll */
    uint32_t firstPoll;    /* set until the first good poll has recorded */
    uint32_t arrived = 0;  /* mails above the mark at the last poll that had one due */
    /* The identity of the mail file the mark belongs to; empty when unknown
     * (the mark is then not kept for the next start). */
    char databaseId[NotesDatabaseIdSize] = "";
};

/* The start values: nothing seen, first poll to come. */
PollState NewPollState(void);

/* Takes up, for the mail file open now, the mark that the last run kept
 * (when `announceMissed` is set and one is kept for this file), so that
 * the first poll announces what came while the notifier was not running;
 * else the first poll records, as at a first start. Main thread. */
void ResumePollState(PollState* state, int announceMissed);

/* One poll of the inbox collection of mailConnection, `state` the loop's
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
