/*
 * connection.cpp: the Notes runtime and the three handles every later step
 * uses: the user's mail file, the server's mail.box and the collection of the
 * mail file's inbox view.
 *
 * The connection is opened once, before the main window exists, and closed
 * once at the end of the process. A failing open closes whatever it had
 * opened, so the connection is either whole or all zero.
 */
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "res/resource.h"

/* The "Preferences" bit that the notifier needs the Notes client to have. */
#define PreferencesNotifierBit 0x40000

/* Set while the runtime is started, so that it is ended once. */
static int runtimeStarted;

/* Capacity of the server and file names read from notes.ini. */
#define IniTextLimit 255

/* Copies `text` into errorText, cut to errorCapacity characters and
 * terminated. */
static void ConnectionErrorText(const char* text, char* errorText, uint32_t errorCapacity) {
    std::snprintf(errorText, (size_t)errorCapacity + 1, "%s", text);
}

/* Reads the notes.ini text `name` into `value` (IniTextLimit + 2 bytes).
 * Returns 1, or 0 with the reason in errorText: the variable is missing, or
 * longer than IniTextLimit (one byte more than the limit is read so that
 * this is told: cut, the value would name another server or file). */
static int ReadNameFromIni(const char* name, char* value, char* errorText, uint32_t errorCapacity) {
    char reason[512];
    if (!ReadIniText(name, value, IniTextLimit + 1)) {
        FormatUiText(reason, sizeof reason, IDS_INI_VARIABLE_MISSING, name);
    } else if (strlen(value) > IniTextLimit) {
        char limit[16];
        std::snprintf(limit, sizeof limit, "%d", IniTextLimit);
        FormatUiText(reason, sizeof reason, IDS_INI_VARIABLE_TOO_LONG, name, limit);
    } else {
        return 1;
    }
    ConnectionErrorText(reason, errorText, errorCapacity);
    return 0;
}

/* A step that failed with `status`: its text into errorText, the step's own
 * "Error" box (the text `stepBox`, or 0) into `notices`, then everything closed.
 * Returns 0 for the caller to pass on. */
static int FailOpenStep(NotesStatus status, int stepBox, OpenNotices* notices,
                        char* errorText, uint32_t errorCapacity) {
    WriteUiStatusText(status, errorText, (size_t)errorCapacity + 1);
    notices->stepBox = stepBox;
    CloseMailConnection();
    return 0;
}

void ShowOpenNotices(const OpenNotices* notices) {
    if (notices->restartWarning) {
        char text[512], caption[64];
        MessageBoxA(nullptr, LoadUiText(IDS_RESTART_CLIENT, text, sizeof text),
                    LoadUiText(IDS_WARNING_CAPTION, caption, sizeof caption), MB_OK);
    }
    if (notices->stepBox != 0) {
        ShowErrorTextBox(nullptr, notices->stepBox);
    }
}

/* Opens the database `file` of `server` into *db (left 0 when it fails).
 * A path that cannot be made has no box of its own (*failedStep 0); a
 * database that does not open has `openStep`'s. Returns the status. */
static NotesStatus OpenServerDatabase(const char* server, const char* file, DatabaseHandle* db,
                                      int* failedStep, int openStep) {
    char path[NotesMaxPath];
    *failedStep = 0;
    NotesStatus status = BuildNetPath(nullptr, server, file, path);
    if (status != NotesOk) return status;
    status = NSFDbOpen(path, db);
    if (status != NotesOk) {
        *db = 0; /* nothing was opened */
        *failedStep = openStep;
    }
    return status;
}

/* Starts the Notes runtime with the process's `argc` and `argv`, waits as
 * long as notes.ini asks, makes sure the "Preferences" bit is set, and opens
 * the mail file named by "MailServer" and "MailFile", that server's mail.box
 * and the collection of the inbox view. `errorText` (errorCapacity characters
 * and a terminator) receives the reason of a failure. Returns 1 when the
 * whole connection is open; 0 after a failure, with everything closed again
 * and the runtime ended once it had started. */
int OpenMailConnection(int argc, char** argv, char* errorText, uint32_t errorCapacity,
                       OpenNotices* notices) {
    OpenNotices unused;
    if (notices == nullptr) notices = &unused;
    notices->restartWarning = 0;
    notices->stepBox = 0;
    char serverName[IniTextLimit + 2];
    char fileName[IniTextLimit + 2];
    NoteId viewId = 0;
    NotesStatus status;

    mailConnection.mailFileDb = 0;
    mailConnection.mailBoxDb = 0;
    mailConnection.inboxCollection = 0;

    status = NotesStartup(argc, argv);
    runtimeStarted = status == NotesOk;
    if (status != NotesOk) {
        /* The library's reason after the words of the step, so that the
         * user learns what to mend. */
        char reason[ErrorTextCapacity + 1];
        WriteUiStatusText(status, reason, sizeof reason);
        char where[MAX_PATH * 4] = "";
        if ((status & NotesStatusCodeMask) == NotesErrIniMissing &&
            NotesIniFullPath(where, sizeof where)) {
            /* The command is the same in every language. */
            FormatUiText(errorText, (size_t)errorCapacity + 1, IDS_INIT_FAILED_AT, reason, where,
                         "\"mailctl init\"");
        } else {
            FormatUiText(errorText, (size_t)errorCapacity + 1, IDS_INIT_FAILED, reason);
        }
        return 0;
    }

    int32_t waitSeconds = ReadIniNumber("SecondsToWaitBeforeInitializing");
    if (waitSeconds > 0) {
        /* Beyond about 49 days the product would not fit a DWORD; nobody
         * means that, so the wait is simply capped there. */
        uint64_t milliseconds = (uint64_t)waitSeconds * 1000;
        Sleep(milliseconds > 0xFFFFFFFEu ? (DWORD)0xFFFFFFFEu : (DWORD)milliseconds);
    }

    int32_t preferences = ReadIniNumber("Preferences");
    WriteIniNumber("Preferences", (int32_t)((uint32_t)preferences | PreferencesNotifierBit));
    notices->restartWarning = ((uint32_t)preferences & PreferencesNotifierBit) == 0;

    if (!ReadNameFromIni("MailServer", serverName, errorText, errorCapacity) ||
        !ReadNameFromIni("MailFile", fileName, errorText, errorCapacity)) {
        CloseMailConnection();
        return 0;
    }

    int failedStep = 0;
    status = OpenServerDatabase(serverName, fileName, &mailConnection.mailFileDb, &failedStep,
                                IDS_OPEN_MAIL_FILE_FAILED);
    if (status == NotesOk)
        status = OpenServerDatabase(serverName, "mail.box", &mailConnection.mailBoxDb,
                                    &failedStep, IDS_OPEN_MAIL_BOX_FAILED);
    if (status != NotesOk) {
        return FailOpenStep(status, failedStep, notices, errorText, errorCapacity);
    }

    status = NIFFindView(mailConnection.mailFileDb, "($Inbox)", NotesDesignClassView, &viewId);
    if (status != NotesOk) {
        return FailOpenStep(status, IDS_FIND_INBOX_FAILED, notices, errorText,
                            errorCapacity);
    }
    status =
        OpenViewCollection(mailConnection.mailFileDb, mailConnection.mailFileDb, viewId, 0, 0,
                           &mailConnection.inboxCollection, nullptr, nullptr, nullptr, nullptr);
    if (status != NotesOk) {
        mailConnection.inboxCollection = 0;
        return FailOpenStep(status, IDS_OPEN_VIEW_FAILED, notices, errorText, errorCapacity);
    }
    return 1;
}

/* Closes what is open, the collection before the databases and mail.box
 * before the mail file, then ends the Notes runtime (once) and zeroes the
 * connection. Safe whatever is open, and again. */
void CloseMailConnection(void) {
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
}
