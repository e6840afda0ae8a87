/*
 * remembered.cpp: what the notifier keeps for the next start, in the
 * user's notes.ini under its own names: whether notices are on
 * (MailNotifierActive=1 or 0), and the newest mail seen in the mail file
 * (MailNotifierLastMail=<the file's identity>:<note ID in hex>), so that
 * mail that comes while the notifier is not running is announced at its
 * next start, and a mark never stands for another file's mails. A notifier runs per user and setup, and
 * notes.ini is the user's own, so the value is the user's. Main thread
 * only, as every Notes operation.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "ui/ui.h"

/* The notes.ini variable that keeps whether notices are on. */
#define NotifyActiveVariable "MailNotifierActive"

/* What notes.ini holds now (as read at the start or last written); -1 when
 * nothing is known. */
static int storedActive = -1;

int ReadRememberedNotify(int* damaged) {
    char value[16];
    *damaged = 0;
    if (!ReadIniText(NotifyActiveVariable, value, sizeof value - 1)) {
        storedActive = -1; /* the first start: on, and nothing to write yet */
        return 1;
    }
    if (strcmp(value, "0") == 0 || strcmp(value, "1") == 0) {
        storedActive = value[0] - '0';
        return storedActive;
    }
    *damaged = 1;
    storedActive = -1;
    return 1;
}

void KeepNotifySetting(void) {
    int active = notifyActive.load() != 0 ? 1 : 0;
    /* Nothing stored stands for on, the default: notes.ini is written only
     * once the user has switched. */
    int stored = storedActive == -1 ? 1 : storedActive;
    if (active == stored) return;
    if (WriteIniNumber(NotifyActiveVariable, active) == NotesOk) storedActive = active;
}

void MendNotifySetting(void) {
    if (WriteIniNumber(NotifyActiveVariable, 1) == NotesOk) storedActive = 1;
}

/* The notes.ini variable that keeps the mark of the mail file. */
#define MailMarkVariable "MailNotifierLastMail"

/* What notes.ini holds for the mark now, as read or last written. */
static char storedMark[NotesDatabaseIdSize + 16];

int ReadRememberedMark(const char* databaseId, NoteId* mark) {
    char value[sizeof storedMark];
    storedMark[0] = '\0';
    if (databaseId == nullptr || databaseId[0] == '\0') return 0;
    if (!ReadIniText(MailMarkVariable, value, sizeof value - 1)) return 0;
    snprintf(storedMark, sizeof storedMark, "%s", value);
    size_t idLength = strlen(databaseId);
    if (strncmp(value, databaseId, idLength) != 0 || value[idLength] != ':') return 0;
    const char* number = value + idLength + 1;
    char* end = nullptr;
    unsigned long long noteId = strtoull(number, &end, 16);
    if (end == number || *end != '\0' || noteId > 0xFFFFFFFFull || number[0] == '-') return 0;
    *mark = (NoteId)noteId;
    return 1;
}

void KeepMailMark(const char* databaseId, NoteId mark) {
    if (databaseId == nullptr || databaseId[0] == '\0') return;
    char value[sizeof storedMark];
    snprintf(value, sizeof value, "%s:%lx", databaseId, (unsigned long)mark);
    if (strcmp(value, storedMark) == 0) return;
    if (WriteIniText(MailMarkVariable, value) == NotesOk)
        snprintf(storedMark, sizeof storedMark, "%s", value);
}
