/*
 * remembered.cpp: what the notifier keeps for the next start, in the
 * user's notes.ini under its own name: whether notices are on
 * (MailNotifierActive=1 or 0). A notifier runs per user and setup, and
 * notes.ini is the user's own, so the value is the user's. Main thread
 * only, as every Notes operation.
 */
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
