/*
 * connection.cpp: the Notes runtime and the three handles every later step
 * uses: the user's mail file, the server's mail.box and the collection of the
 * mail file's inbox view.
 *
 * The connection is opened once, before the main window exists, and closed
 * once at the end of the process. A failing open closes whatever it had
 * opened, so the connection is either whole or all zero, and says which step
 * failed with which status: the words for the user are the caller's.
 */
#include <cstdio>
#include <cstring>

#include "mail/mail.h"
#include "platform.h"

MailConnection mailConnection = {0, 0, 0};

/* The other watched mail files, by mailbox number (0, the user's own, is
 * mailConnection's). */
static struct {
    DatabaseHandle db;
    CollectionHandle inbox;
    uint32_t opening;
} otherMailboxes[MailboxesMost];

/* The server of the user's mail file, whose mail.box a send writes into. */
static char mailServerName[ConnectionNameLimit + 2];

/* The opening of the user's own mail file, and the last number given. */
static uint32_t ownOpening = 0;
static uint32_t openings = 0;

/* The "Preferences" bit that the notifier needs the Notes client to have. */
#define PreferencesNotifierBit 0x40000

/* Set while the runtime is started, so that it is ended once. */
static int runtimeStarted;

/* Reads the notes.ini text `name` into `value` (ConnectionNameLimit + 2
 * bytes). Returns NotesOk; MailErrIniVariableMissing when it is not there;
 * NotesErrTooLarge when it is longer than ConnectionNameLimit (one byte more
 * than the limit is read so that this is told: cut, the value would name
 * another server or file). */
static NotesStatus ReadNameFromIni(const char* name, char* value) {
    if (!ReadIniText(name, value, ConnectionNameLimit + 1)) return MailErrIniVariableMissing;
    if (strlen(value) > ConnectionNameLimit) return NotesErrTooLarge;
    return NotesOk;
}

/* The step that failed with `status` into *outcome, everything closed.
 * Returns the status for the caller to pass on. */
static NotesStatus FailOpenStep(ConnectionStep step, NotesStatus status,
                                ConnectionOutcome* outcome) {
    outcome->failedStep = step;
    outcome->status = status;
    CloseMailConnection();
    return status;
}

/* Opens the database `file` of `server` into *db (left 0 when it fails).
 * A path that cannot be made is the step ConnectionServerPath, a database
 * that does not open `openStep`; *step says which. Returns the status. */
static NotesStatus OpenServerDatabase(const char* server, const char* file, DatabaseHandle* db,
                                      ConnectionStep openStep, ConnectionStep* step,
                                      char* failedPath = nullptr) {
    char path[NotesMaxPath];
    *step = ConnectionServerPath;
    NotesStatus status = BuildNetPath(nullptr, server, file, path);
    if (status != NotesOk) return status;
    *step = openStep;
    status = NSFDbOpen(path, db);
    if (status != NotesOk) {
        *db = 0; /* nothing was opened */
        /* Told while the runtime still knows where its files are. */
        if (failedPath != nullptr &&
            !NotesDatabasePlace(path, failedPath, sizeof(ConnectionOutcome::place)))
            snprintf(failedPath, sizeof(ConnectionOutcome::place), "%s", path);
    }
    return status;
}

NotesStatus OpenMailConnection(int argc, char** argv, ConnectionOutcome* outcome) {
    ConnectionOutcome unused;
    if (outcome == nullptr) outcome = &unused;
    *outcome = ConnectionOutcome{};
    char fileName[ConnectionNameLimit + 2];
    NoteId viewId = 0;
    NotesStatus status;

    mailConnection.mailFileDb = 0;
    mailConnection.mailBoxDb = 0;
    mailConnection.inboxCollection = 0;

    status = NotesStartup(argc, argv);
    runtimeStarted = status == NotesOk;
    if (status != NotesOk) return FailOpenStep(ConnectionStartRuntime, status, outcome);

    int32_t waitSeconds = ReadIniNumber("SecondsToWaitBeforeInitializing");
    if (waitSeconds > 0) {
        /* Beyond about 49 days the product would not fit a DWORD; nobody
         * means that, so the wait is simply capped there. */
        uint64_t milliseconds = (uint64_t)waitSeconds * 1000;
        Sleep(milliseconds > 0xFFFFFFFEu ? (DWORD)0xFFFFFFFEu : (DWORD)milliseconds);
    }

    int32_t preferences = ReadIniNumber("Preferences");
    WriteIniNumber("Preferences", (int32_t)((uint32_t)preferences | PreferencesNotifierBit));
    outcome->restartWarning = ((uint32_t)preferences & PreferencesNotifierBit) == 0;

    status = ReadNameFromIni("MailServer", mailServerName);
    if (status != NotesOk) return FailOpenStep(ConnectionMailServerName, status, outcome);
    status = ReadNameFromIni("MailFile", fileName);
    if (status != NotesOk) return FailOpenStep(ConnectionMailFileName, status, outcome);

    ConnectionStep step;
    status = OpenServerDatabase(mailServerName, fileName, &mailConnection.mailFileDb,
                                ConnectionMailFile, &step, outcome->place);
    if (status == NotesOk)
        status = OpenServerDatabase(mailServerName, "mail.box", &mailConnection.mailBoxDb,
                                    ConnectionMailBox, &step, outcome->place);
    if (status != NotesOk) return FailOpenStep(step, status, outcome);

    status = NIFFindView(mailConnection.mailFileDb, "($Inbox)", NotesDesignClassView, &viewId);
    if (status != NotesOk) return FailOpenStep(ConnectionFindInbox, status, outcome);
    status =
        OpenViewCollection(mailConnection.mailFileDb, mailConnection.mailFileDb, viewId, 0, 0,
                           &mailConnection.inboxCollection, nullptr, nullptr, nullptr, nullptr);
    if (status != NotesOk) {
        mailConnection.inboxCollection = 0;
        return FailOpenStep(ConnectionInboxView, status, outcome);
    }
    ownOpening = ++openings;
    return NotesOk;
}

/* Its cache, its log's index and its mapping cost memory for as long as it
 * is open. */
void LetMailBoxGo(void) {
    if (mailConnection.mailBoxDb != 0) CloseDatabase(mailConnection.mailBoxDb);
    mailConnection.mailBoxDb = 0;
}

NotesStatus OpenedMailBox(DatabaseHandle* mailBox) {
    *mailBox = 0;
    if (mailConnection.mailBoxDb == 0) {
        if (mailConnection.mailFileDb == 0) return NotesErrNotStarted;
        ConnectionStep step;
        NotesStatus status = OpenServerDatabase(
            mailServerName, "mail.box", &mailConnection.mailBoxDb, ConnectionMailBox, &step);
        if (status != NotesOk) return status;
    }
    *mailBox = mailConnection.mailBoxDb;
    return NotesOk;
}

/* Whether `mailbox` names another watched mail file. */
static int IsOtherMailbox(int mailbox) {
    return mailbox >= 1 && mailbox <= OtherMailboxesMost;
}

NotesStatus OpenOtherMailbox(int mailbox, const char* server, const char* file,
                             ConnectionStep* step) {
    ConnectionStep unused;
    if (step == nullptr) step = &unused;
    *step = ConnectionMailFile;
    if (!IsOtherMailbox(mailbox)) return NotesErrBadArgument;
    CloseOtherMailbox(mailbox);
    DatabaseHandle db = 0;
    NotesStatus status = OpenServerDatabase(server, file, &db, ConnectionMailFile, step);
    if (status != NotesOk) return status;
    NoteId viewId = 0;
    CollectionHandle inbox = 0;
    *step = ConnectionFindInbox;
    status = NIFFindView(db, "($Inbox)", NotesDesignClassView, &viewId);
    if (status == NotesOk) {
        *step = ConnectionInboxView;
        status =
            OpenViewCollection(db, db, viewId, 0, 0, &inbox, nullptr, nullptr, nullptr, nullptr);
    }
    if (status != NotesOk) {
        CloseDatabase(db);
        return status;
    }
    otherMailboxes[mailbox].db = db;
    otherMailboxes[mailbox].inbox = inbox;
    otherMailboxes[mailbox].opening = ++openings;
    return NotesOk;
}

void CloseOtherMailbox(int mailbox) {
    if (!IsOtherMailbox(mailbox)) return;
    if (otherMailboxes[mailbox].inbox != 0) CloseViewCollection(otherMailboxes[mailbox].inbox);
    if (otherMailboxes[mailbox].db != 0) CloseDatabase(otherMailboxes[mailbox].db);
    otherMailboxes[mailbox].db = 0;
    otherMailboxes[mailbox].inbox = 0;
    otherMailboxes[mailbox].opening = 0;
}

DatabaseHandle MailboxDatabase(int mailbox) {
    if (mailbox == 0) return mailConnection.mailFileDb;
    return IsOtherMailbox(mailbox) ? otherMailboxes[mailbox].db : 0;
}

CollectionHandle MailboxInbox(int mailbox) {
    if (mailbox == 0) return mailConnection.inboxCollection;
    return IsOtherMailbox(mailbox) ? otherMailboxes[mailbox].inbox : 0;
}

uint32_t MailboxOpening(int mailbox) {
    if (mailbox == 0) return mailConnection.mailFileDb != 0 ? ownOpening : 0;
    return IsOtherMailbox(mailbox) ? otherMailboxes[mailbox].opening : 0;
}

void CloseMailConnection(void) {
    for (int mailbox = 1; mailbox <= OtherMailboxesMost; mailbox++) CloseOtherMailbox(mailbox);
    if (mailConnection.inboxCollection != 0) {
        CloseViewCollection(mailConnection.inboxCollection);
    }
    if (mailConnection.mailBoxDb != 0) {
        CloseDatabase(mailConnection.mailBoxDb);
    }
    if (mailConnection.mailFileDb != 0) {
        CloseDatabase(mailConnection.mailFileDb);
    }
    if (runtimeStarted) {
        NotesShutdown();
        runtimeStarted = 0;
    }
    mailConnection.mailFileDb = 0;
    mailConnection.mailBoxDb = 0;
    mailConnection.inboxCollection = 0;
    mailServerName[0] = '\0';
    ownOpening = 0;
}
