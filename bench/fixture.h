/*
 * fixture.h: the mail setups that the benchmarks run on, made on disk.
 *
 * A setup is a folder with a notes.ini, the user's mail file (with its inbox
 * view) and mail.box, made through the local runtime's own admin calls so
 * that the files are exactly what the notifier opens. Mails go into the mail
 * file directly with SQLite, in the runtime's tables, because building an
 * inbox of a million mails one delivery at a time would take minutes; a
 * bulk fill is one transaction. Built setups are kept in the data folder and
 * reused by later cases and later runs that are given the same folder.
 *
 * The deliverer is a child process that puts mails into a setup's inbox on
 * request, as a mail server would: the benchmark process itself then holds
 * only what the notifier holds.
 */
#ifndef BENCH_FIXTURE_H
#define BENCH_FIXTURE_H

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "notes/notes.h"

/* One mail as the runtime stores it. Lists may be empty (no item then);
 * the body's lines are joined by NUL bytes, as a stored body keeps them. */
/* The mail file of every setup, as the runtime names it. */
#define BenchMailFileNetPath "Mail01/Acme!!mail/bench.nsf"

struct BenchMail {
    std::string from;
    std::vector<std::string> sendTo;
    std::vector<std::string> copyTo;
    std::vector<std::string> blindCopyTo;
    std::vector<std::string> replyTo;
    std::string subject;
    std::string body;
};

/* A setup on disk. */
struct BenchSetup {
    std::string folder;        /* the setup's folder, where notes.ini is */
    std::string iniPath;       /* its notes.ini, for NOTES_INI */
    std::string mailFilePath;  /* the mail file on disk */
    std::string mailBoxPath;   /* mail.box on disk */
    sqlite3_int64 inboxViewId; /* the note ID of "($Inbox)" */
    NoteId newestNoteId;       /* the inbox's last entry when the setup was built */
    uint32_t mailCount;        /* the inbox's entries when it was built */
};

/* Statements of a writer connection that puts mails into an inbox. */
struct BenchWriter {
    sqlite3* connection;
    sqlite3_stmt* insertNote;
    sqlite3_stmt* insertItem;
    sqlite3_stmt* insertEntry;
    sqlite3_stmt* countUp;
    sqlite3_int64 inboxViewId;
};

/* ---- the data folder --------------------------------------------------- */

/* Uses `folder` as the data folder (made when missing), or a new temporary
 * folder when it is empty, which BenchRemoveDataFolder removes again.
 * Returns 0 with a reason in *error when it cannot be made. */
int BenchUseDataFolder(const std::string& folder, std::string* error);
const std::string& BenchDataFolder(void);
void BenchRemoveDataFolder(void);

/* ---- setups -------------------------------------------------------------- */

/* The setup `name` of the data folder with an inbox of `mailCount` small
 * mails, built when it is not there yet (or was left half built), then
 * `lastMail` delivered last through the runtime when it is not null. `fresh` nonzero builds it
 * anew whatever is there. Returns 0 with a reason in *error on failure. */
int BenchOpenSetup(const std::string& name, uint32_t mailCount, const BenchMail* lastMail,
                   int fresh, BenchSetup* setup, std::string* error);

/* Points NOTES_INI at the setup, so that NotesStartup (inside
 * OpenMailConnection) finds its notes.ini. */
void BenchSelectSetup(const BenchSetup& setup);

/* ---- writing mails with SQLite ---------------------------------------------- */

/* Opens a writer on the mail file at `path`; `bulk` nonzero trades safety
 * against a crash for speed (no journal, no syncing), for building only.
 * Returns 0 with a reason on failure. */
int BenchOpenWriter(const std::string& path, int bulk, BenchWriter* writer, std::string* error);
void BenchCloseWriter(BenchWriter* writer);

/* Inserts `mail` as a new document and appends it to the inbox, inside a
 * transaction that the caller holds. Its note ID goes to *noteId. */
int BenchInsertMail(BenchWriter* writer, const BenchMail& mail, NoteId* noteId);

/* Delivers `mail` into the open mail file `db` through the runtime, with
 * the items that BenchInsertMail stores: one note, one transaction. */
NotesStatus BenchDeliverWithRuntime(DatabaseHandle db, const BenchMail& mail);

/* Runs one SQL text on `connection`; 1 on success. */
int BenchExec(sqlite3* connection, const char* sql);

/* ---- mails -------------------------------------------------------------------- */

/* The small mail number `index` of a bulk-filled inbox. */
BenchMail BenchSmallMail(uint32_t index);

/* A mail with `sendTo` SendTo names, `copyTo` CopyTo names and a body of
 * about `bodyBytes` bytes, all hierarchical names with non-ASCII letters
 * here and there, as real mail has. `seed` varies the texts. */
BenchMail BenchLargeMail(uint32_t sendTo, uint32_t copyTo, uint32_t bodyBytes, uint32_t seed);

/* ---- the deliverer ------------------------------------------------------------ */

struct BenchDeliverer {
    pid_t pid;
    int requestFd; /* the benchmark writes a request here */
    int answerFd;  /* and reads the new note ID here */
};

/* Starts a child process that delivers mails into the setup's inbox on
 * request, the n-th with BenchLargeMail(sendTo, copyTo, a body between 1 and
 * `bodyBytes` bytes, n). Call it while this process has no SQLite
 * connection open. Returns 0 with a reason on failure. */
int BenchStartDeliverer(const BenchSetup& setup, uint32_t sendTo, uint32_t copyTo,
                        uint32_t bodyBytes, BenchDeliverer* deliverer, std::string* error);

/* Has the deliverer deliver one mail and waits for it; its note ID, 0 when
 * the delivery failed. */
NoteId BenchDeliver(BenchDeliverer* deliverer);

/* Ends the deliverer and waits for it. */
void BenchStopDeliverer(BenchDeliverer* deliverer);

/* ---- the process --------------------------------------------------------------- */

/* The resident memory of this process in kB (VmRSS of /proc/self/status),
 * or -1 when it cannot be read. */
long BenchResidentKilobytes(void);

#endif
