/*
 * fixture.cpp: mail setups on disk for the benchmarks, written through the
 * runtime's admin calls (notes.ini, empty databases), filled with SQLite in
 * the runtime's own tables (the many small mails) and through the runtime
 * (the mail that a benchmark reads, stored as the runtime stores it); the
 * child process that delivers mail while a benchmark polls; the process's
 * resident memory.
 */
#include "bench/fixture.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "notes/local/local.h"

/* Where the setups live, and whether this process made the folder. */
static std::string benchDataFolder;
static int benchDataFolderIsOurs = 0;

/* The notes.ini of every setup: the "Preferences" bit is already set so
 * that no warning box comes up, and the native character set is the one
 * that Windows workstations here use. */
#define BenchIniText                                                                               \
    "[Notes]\nMailServer=Mail01/Acme\nMailFile=mail/bench.nsf\n"                                   \
    "UserName=Jane Roe/Sales/Acme\nPreferences=262144\nNativeCharset=CP1252\n"
#define BenchMailBoxNetPath "Mail01/Acme!!mail.box"

/* Item types as the runtime stores them (local.h). */
#define ItemText LocalItemTypeText
#define ItemTextList LocalItemTypeTextList
#define ItemBody LocalItemTypeBody

/* ---- the data folder --------------------------------------------------- */

int BenchUseDataFolder(const std::string& folder, std::string* error) {
    if (folder.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            *error = "cannot make a temporary folder: " + std::string(strerror(errno));
            return 0;
        }
        benchDataFolder = name.data();
        benchDataFolderIsOurs = 1;
        return 1;
    }
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        *error = "cannot make " + folder + ": " + failure.message();
        return 0;
    }
    benchDataFolder = std::filesystem::absolute(folder).string();
    benchDataFolderIsOurs = 0;
    return 1;
}

const std::string& BenchDataFolder(void) {
    return benchDataFolder;
}

void BenchRemoveDataFolder(void) {
    if (!benchDataFolderIsOurs || benchDataFolder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(benchDataFolder, ignored);
    benchDataFolder.clear();
    benchDataFolderIsOurs = 0;
}

/* ---- writing mails with SQLite ---------------------------------------------- */

int BenchExec(sqlite3* connection, const char* sql) {
    return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/* Prepares `sql` on the writer's connection into *statement. */
static int Prepare(sqlite3* connection, const char* sql, sqlite3_stmt** statement,
                   std::string* error) {
    if (sqlite3_prepare_v2(connection, sql, -1, statement, nullptr) != SQLITE_OK) {
        *error = std::string("cannot prepare \"") + sql + "\": " + sqlite3_errmsg(connection);
        return 0;
    }
    return 1;
}

int BenchOpenWriter(const std::string& path, int bulk, BenchWriter* writer, std::string* error) {
    *writer = BenchWriter{};
    if (sqlite3_open_v2(path.c_str(), &writer->connection, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        *error = "cannot open " + path + ": " + sqlite3_errmsg(writer->connection);
        BenchCloseWriter(writer);
        return 0;
    }
    sqlite3_busy_timeout(writer->connection, 5000);
    /* A bulk fill leaves WAL mode for the time of the fill and comes back to
     * it afterwards (BenchOpenSetup); a delivery stays in WAL mode as the
     * runtime's own writers do, without waiting for the disk. */
    const char* pragmas = bulk ? "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                                 "PRAGMA cache_size=-262144;"
                               : "PRAGMA synchronous=OFF;";
    sqlite3_stmt* view = nullptr;
    int ok =
        BenchExec(writer->connection, pragmas) &&
        Prepare(writer->connection, "INSERT INTO notes(class) VALUES(1)", &writer->insertNote,
                error) &&
        Prepare(writer->connection,
                "INSERT INTO items(note_id, seq, name, type, value) VALUES(?1, ?2, ?3, ?4, ?5)",
                &writer->insertItem, error) &&
        Prepare(writer->connection, "INSERT INTO view_entries(view_id, note_id) VALUES(?1, ?2)",
                &writer->insertEntry, error) &&
        Prepare(writer->connection,
                "UPDATE views SET entry_count = entry_count + 1 WHERE note_id = ?1",
                &writer->countUp, error) &&
        Prepare(writer->connection,
                "SELECT note_id FROM views WHERE name = '($Inbox)' AND design_class = 8", &view,
                error);
    if (ok && sqlite3_step(view) == SQLITE_ROW) {
        writer->inboxViewId = sqlite3_column_int64(view, 0);
    } else if (ok) {
        *error = path + " has no view ($Inbox)";
        ok = 0;
    }
    sqlite3_finalize(view);
    if (!ok) {
        if (error->empty()) *error = "cannot set up the writer on " + path;
        BenchCloseWriter(writer);
    }
    return ok;
}

void BenchCloseWriter(BenchWriter* writer) {
    sqlite3_finalize(writer->insertNote);
    sqlite3_finalize(writer->insertItem);
    sqlite3_finalize(writer->insertEntry);
    sqlite3_finalize(writer->countUp);
    sqlite3_close(writer->connection);
    *writer = BenchWriter{};
}

/* Runs a statement that returns no rows, then resets it; 1 on success. */
static int StepOnce(sqlite3_stmt* statement) {
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

/* A list item of a mail: its name and its entries. */
struct BenchNamedList {
    const char* name;
    const std::vector<std::string>* texts;
};

/* The list items of `mail`, in the order in which a mail holds them. */
static std::array<BenchNamedList, 4> BenchMailLists(const BenchMail& mail) {
    return {{{"SendTo", &mail.sendTo},
             {"CopyTo", &mail.copyTo},
             {"BlindCopyTo", &mail.blindCopyTo},
             {"ReplyTo", &mail.replyTo}}};
}

/* Inserts one item of note `noteId`. */
static int InsertItem(BenchWriter* writer, sqlite3_int64 noteId, int seq, const char* name,
                      int type, const void* value, size_t length) {
    sqlite3_stmt* statement = writer->insertItem;
    sqlite3_bind_int64(statement, 1, noteId);
    sqlite3_bind_int(statement, 2, seq);
    sqlite3_bind_text(statement, 3, name, -1, SQLITE_STATIC);
    sqlite3_bind_int(statement, 4, type);
    sqlite3_bind_blob(statement, 5, length ? value : "", (int)length, SQLITE_STATIC);
    return StepOnce(statement);
}

/* The stored form of a text list: a 16-bit count, one 16-bit length per
 * entry, then the entries' bytes (words little-endian). Returns 0 when the
 * list is too large for the form. */
static int EncodeTextList(const std::vector<std::string>& texts, std::string* value) {
    size_t total = 2 + 2 * texts.size();
    for (const std::string& text : texts) total += text.size();
    if (texts.size() > 0xFFFF || total > 0xFFFF) return 0;
    value->clear();
    value->push_back((char)(texts.size() & 0xFF));
    value->push_back((char)(texts.size() >> 8));
    for (const std::string& text : texts) {
        value->push_back((char)(text.size() & 0xFF));
        value->push_back((char)(text.size() >> 8));
    }
    for (const std::string& text : texts) value->append(text);
    return 1;
}

int BenchInsertMail(BenchWriter* writer, const BenchMail& mail, NoteId* noteId) {
    if (!StepOnce(writer->insertNote)) return 0;
    sqlite3_int64 id = sqlite3_last_insert_rowid(writer->connection);
    int seq = 0;
    int ok = InsertItem(writer, id, seq++, "From", ItemText, mail.from.data(), mail.from.size());
    std::string value;
    for (const BenchNamedList& list : BenchMailLists(mail)) {
        if (!ok || list.texts->empty()) continue;
        ok = EncodeTextList(*list.texts, &value) &&
             InsertItem(writer, id, seq++, list.name, ItemTextList, value.data(), value.size());
    }
    ok = ok &&
         InsertItem(writer, id, seq++, "Subject", ItemText, mail.subject.data(),
                    mail.subject.size()) &&
         InsertItem(writer, id, seq++, "Form", ItemText, "Memo", 4) &&
         InsertItem(writer, id, seq++, "Body", ItemBody, mail.body.data(), mail.body.size());
    if (!ok) return 0;
    sqlite3_bind_int64(writer->insertEntry, 1, writer->inboxViewId);
    sqlite3_bind_int64(writer->insertEntry, 2, id);
    sqlite3_bind_int64(writer->countUp, 1, writer->inboxViewId);
    if (!StepOnce(writer->insertEntry) || !StepOnce(writer->countUp)) return 0;
    *noteId = (NoteId)id;
    return 1;
}

/* ---- mails -------------------------------------------------------------------- */

BenchMail BenchSmallMail(uint32_t index) {
    BenchMail mail;
    char text[96];
    snprintf(text, sizeof text, "CN=Sender %u/OU=Sales/O=Acme", (unsigned)(index % 5000));
    mail.from = text;
    mail.sendTo.push_back("CN=Jane Roe/OU=Sales/O=Acme");
    snprintf(text, sizeof text, "Weekly report %u", (unsigned)index);
    mail.subject = text;
    snprintf(text, sizeof text, "Short note number %u.", (unsigned)index);
    mail.body = text;
    return mail;
}

BenchMail BenchLargeMail(uint32_t sendTo, uint32_t copyTo, uint32_t bodyBytes, uint32_t seed) {
    BenchMail mail;
    char text[160];
    snprintf(text, sizeof text, "CN=J\xC3\xB6rg M\xC3\xBCller %u/OU=Development/O=Acme",
             (unsigned)(seed % 100));
    mail.from = text;
    for (uint32_t i = 0; i < sendTo; i++) {
        snprintf(text, sizeof text, "CN=Recipient %s %u/OU=Sales/O=Acme",
                 i % 7 == 0 ? "\xC3\x85kesson" : "Smith", (unsigned)i);
        mail.sendTo.push_back(text);
    }
    for (uint32_t i = 0; i < copyTo; i++) {
        snprintf(text, sizeof text, "CN=Copy Reader %u/OU=Marketing/O=Acme", (unsigned)i);
        mail.copyTo.push_back(text);
    }
    mail.replyTo.push_back(mail.from);
    snprintf(text, sizeof text, "Quartalszahlen f\xC3\xBCr Q%u", (unsigned)(seed % 4 + 1));
    mail.subject = text;
    uint32_t line = 0;
    while (mail.body.size() < bodyBytes) {
        snprintf(text, sizeof text,
                 "Line %u of the report: figures, remarks and Gr\xC3\xBC\xC3\x9F"
                 "e from the team.",
                 (unsigned)line++);
        if (!mail.body.empty()) mail.body.push_back('\0'); /* a NUL ends each stored line */
        mail.body.append(text);
    }
    if (mail.body.size() > bodyBytes) mail.body.resize(bodyBytes);
    /* No letter cut in half at the end. */
    while (!mail.body.empty() && (unsigned char)mail.body.back() >= 0x80) mail.body.pop_back();
    return mail;
}

/* ---- setups -------------------------------------------------------------- */

/* What a built setup's marker file says: its shape, so that a setup made
 * for other sizes is built again. */
static std::string SetupShape(uint32_t mailCount, const BenchMail* lastMail) {
    return "mails " + std::to_string(mailCount) + " last " +
           (lastMail ? std::to_string(lastMail->sendTo.size()) + "/" +
                           std::to_string(lastMail->copyTo.size()) + "/" +
                           std::to_string(lastMail->body.size()) + " delivered by the runtime"
                     : std::string("none"));
}

/* Reads the inbox view, its last entry and its count from the built mail
 * file into `setup`. */
static int ReadInboxFacts(BenchSetup* setup, std::string* error) {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    int ok = sqlite3_open_v2(setup->mailFilePath.c_str(), &connection, SQLITE_OPEN_READWRITE,
                             nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(connection,
                                "SELECT v.note_id, v.entry_count, (SELECT max(e.note_id) FROM "
                                "view_entries e WHERE e.view_id = v.note_id) FROM views v "
                                "WHERE v.name = '($Inbox)'",
                                -1, &statement, nullptr) == SQLITE_OK &&
             sqlite3_step(statement) == SQLITE_ROW;
    if (ok) {
        setup->inboxViewId = sqlite3_column_int64(statement, 0);
        setup->mailCount = (uint32_t)sqlite3_column_int64(statement, 1);
        setup->newestNoteId = (NoteId)sqlite3_column_int64(statement, 2);
    } else {
        *error = "cannot read the inbox of " + setup->mailFilePath + ": " +
                 (connection ? sqlite3_errmsg(connection) : "no connection");
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return ok;
}

/* Makes the empty setup: notes.ini, the mail file with its inbox, mail.box,
 * through the runtime's admin calls. */
static int MakeEmptySetup(BenchSetup* setup, std::string* error) {
    std::error_code ignored;
    std::filesystem::remove_all(setup->folder, ignored);
    NotesStatus status = LocalCreateSetup(setup->folder.c_str(), BenchIniText);
    if (!status) status = LocalStartup(setup->iniPath.c_str());
    if (status) {
        *error =
            "cannot make the setup " + setup->folder + " (status " + std::to_string(status) + ")";
        return 0;
    }
    char path[4096];
    status = LocalCreateDatabase(BenchMailFileNetPath, 1);
    if (!status) status = LocalResolveNetPath(BenchMailFileNetPath, path, sizeof path);
    if (!status) setup->mailFilePath = path;
    if (!status) status = LocalCreateDatabase(BenchMailBoxNetPath, 0);
    if (!status) status = LocalResolveNetPath(BenchMailBoxNetPath, path, sizeof path);
    if (!status) setup->mailBoxPath = path;
    NotesShutdown();
    if (status) {
        *error = "cannot create the databases of " + setup->folder + " (status " +
                 std::to_string(status) + ")";
        return 0;
    }
    return 1;
}

NotesStatus BenchDeliverWithRuntime(DatabaseHandle db, const BenchMail& mail) {
    NoteHandle note = 0;
    NotesStatus status = CreateMessage(db, &note);
    if (!status)
        status = LocalSetTextItem(note, "From", mail.from.data(), (uint32_t)mail.from.size());
    for (const BenchNamedList& list : BenchMailLists(mail)) {
        if (status || list.texts->empty()) continue;
        std::vector<const char*> texts;
        for (const std::string& text : *list.texts) texts.push_back(text.c_str());
        status = LocalSetTextListItem(note, list.name, texts.data(), (uint32_t)texts.size());
    }
    if (!status)
        status =
            LocalSetTextItem(note, "Subject", mail.subject.data(), (uint32_t)mail.subject.size());
    if (!status) status = LocalSetTextItem(note, "Form", "Memo", 4);
    if (!status)
        status = AppendNoteItem(note, 0, "Body", 4, ItemBody, mail.body.data(),
                                (uint32_t)mail.body.size());
    NoteId noteId = 0;
    if (!status) status = LocalDeliverNote(note, &noteId);
    if (note) CloseNote(note);
    return status;
}

/* Delivers `mail` into the setup's inbox through the runtime, so that it is
 * stored as the runtime stores what it is given (a long body apart). */
static int DeliverThroughRuntime(BenchSetup* setup, const BenchMail& mail, std::string* error) {
    NotesStatus status = LocalStartup(setup->iniPath.c_str());
    DatabaseHandle db = 0;
    if (!status) status = NSFDbOpen(BenchMailFileNetPath, &db);
    if (!status) status = BenchDeliverWithRuntime(db, mail);
    NotesShutdown();
    if (status) *error = "cannot deliver the last mail (status " + std::to_string(status) + ")";
    return status == NotesOk;
}

/* Fills the empty mail file with `mailCount` small mails, in one
 * transaction, brings the file back into WAL mode, and delivers `lastMail`. */
static int FillInbox(BenchSetup* setup, uint32_t mailCount, const BenchMail* lastMail,
                     std::string* error) {
    BenchWriter writer;
    if (!BenchOpenWriter(setup->mailFilePath, 1, &writer, error)) return 0;
    int ok = BenchExec(writer.connection, "BEGIN");
    NoteId noteId = 0;
    for (uint32_t i = 1; ok && i <= mailCount; i++)
        ok = BenchInsertMail(&writer, BenchSmallMail(i), &noteId);
    ok = ok && BenchExec(writer.connection, "COMMIT") &&
         BenchExec(writer.connection, "PRAGMA journal_mode=WAL");
    if (!ok) *error = "filling " + setup->mailFilePath + ": " + sqlite3_errmsg(writer.connection);
    BenchCloseWriter(&writer);
    return ok && (!lastMail || DeliverThroughRuntime(setup, *lastMail, error));
}

int BenchOpenSetup(const std::string& name, uint32_t mailCount, const BenchMail* lastMail,
                   int fresh, BenchSetup* setup, std::string* error) {
    *setup = BenchSetup{};
    setup->folder = benchDataFolder + "/" + name;
    setup->iniPath = setup->folder + "/notes.ini";
    setup->mailFilePath = setup->folder + "/mail01/mail/bench.nsf";
    setup->mailBoxPath = setup->folder + "/mail01/mail.box";
    std::string marker = setup->folder + "/built";
    std::string shape = SetupShape(mailCount, lastMail);

    if (!fresh) {
        std::ifstream in(marker);
        std::string found;
        std::getline(in, found);
        if (found == shape && ReadInboxFacts(setup, error)) return 1;
    }
    if (!MakeEmptySetup(setup, error) || !FillInbox(setup, mailCount, lastMail, error) ||
        !ReadInboxFacts(setup, error))
        return 0;
    std::ofstream out(marker);
    out << shape << "\n";
    return out.good() ? 1 : (*error = "cannot write " + marker, 0);
}

void BenchSelectSetup(const BenchSetup& setup) {
    setenv("NOTES_INI", setup.iniPath.c_str(), 1);
}

/* ---- the deliverer ------------------------------------------------------------ */

/* The child's life: one mail per request byte, its note ID back (0 when the
 * delivery failed), until the request pipe closes. */
static void RunDeliverer(const BenchSetup& setup, uint32_t sendTo, uint32_t copyTo,
                         uint32_t bodyBytes, int requestFd, int answerFd) {
    BenchWriter writer;
    std::string error;
    int ok = BenchOpenWriter(setup.mailFilePath, 0, &writer, &error);
    uint32_t count = 0;
    char request;
    while (read(requestFd, &request, 1) == 1) {
        NoteId noteId = 0;
        count++;
        uint32_t body = 1 + (count * 2654435761u) % bodyBytes; /* sizes spread over the range */
        BenchMail mail = BenchLargeMail(sendTo, copyTo, body, count);
        if (ok && BenchExec(writer.connection, "BEGIN IMMEDIATE")) {
            if (BenchInsertMail(&writer, mail, &noteId) && BenchExec(writer.connection, "COMMIT")) {
                /* delivered */
            } else {
                noteId = 0;
                BenchExec(writer.connection, "ROLLBACK");
            }
        }
        if (write(answerFd, &noteId, sizeof noteId) != (ssize_t)sizeof noteId) break;
    }
    if (ok) BenchCloseWriter(&writer);
}

int BenchStartDeliverer(const BenchSetup& setup, uint32_t sendTo, uint32_t copyTo,
                        uint32_t bodyBytes, BenchDeliverer* deliverer, std::string* error) {
    int requests[2], answers[2];
    if (pipe(requests) != 0) {
        *error = "pipe: " + std::string(strerror(errno));
        return 0;
    }
    if (pipe(answers) != 0) {
        *error = "pipe: " + std::string(strerror(errno));
        close(requests[0]);
        close(requests[1]);
        return 0;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        *error = "fork: " + std::string(strerror(errno));
        close(requests[0]);
        close(requests[1]);
        close(answers[0]);
        close(answers[1]);
        return 0;
    }
    if (pid == 0) {
        close(requests[1]);
        close(answers[0]);
        RunDeliverer(setup, sendTo, copyTo, bodyBytes < 1 ? 1 : bodyBytes, requests[0], answers[1]);
        _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    deliverer->pid = pid;
    deliverer->requestFd = requests[1];
    deliverer->answerFd = answers[0];
    return 1;
}

NoteId BenchDeliver(BenchDeliverer* deliverer) {
    char request = 'd';
    NoteId noteId = 0;
    if (write(deliverer->requestFd, &request, 1) != 1) return 0;
    if (read(deliverer->answerFd, &noteId, sizeof noteId) != (ssize_t)sizeof noteId) return 0;
    return noteId;
}

void BenchStopDeliverer(BenchDeliverer* deliverer) {
    if (deliverer->pid <= 0) return;
    close(deliverer->requestFd);
    close(deliverer->answerFd);
    int status = 0;
    waitpid(deliverer->pid, &status, 0);
    deliverer->pid = 0;
}

/* ---- the process --------------------------------------------------------------- */

long BenchResidentKilobytes(void) {
    FILE* file = fopen("/proc/self/status", "r");
    if (!file) return -1;
    char line[256];
    long kilobytes = -1;
    while (fgets(line, sizeof line, file)) {
        if (strncmp(line, "VmRSS:", 6) == 0) {
            kilobytes = strtol(line + 6, nullptr, 10);
            break;
        }
    }
    fclose(file);
    return kilobytes;
}
