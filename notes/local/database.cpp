/*
 * database.cpp: mail databases on disk: their SQL and prepared statements,
 * opening, creating and closing them, transactions, and their views.
 * Where they live is paths.cpp's; their notes are notes.cpp's.
 *
 * One database is one SQLite file in WAL mode, so that a delivering process
 * and a reading one never block each other for long; every write is one
 * transaction, and a busy database is waited for up to LocalBusyMilliseconds.
 * Tables: corvane_mail (the format marker), notes (IDs from AUTOINCREMENT,
 * so never reused), items (name, type, value per note), long_values (the
 * values too long for a read of a text to use, out of the items), views and
 * view_entries (the entries of each view, in note-ID order, which is their
 * delivery order because a mail gets its ID when it is delivered). A view
 * keeps its entry count so that a poll never counts rows.
 *
 * Everything read back is checked: an item with a wrong type, a value that
 * is not what its type says, or one too large is skipped, never trusted.
 */
#include <cstdlib>
#include <cstring>

#include "notes/local/internal.h"

/* The format of the files this runtime makes. It reads format 1 as well,
 * which has no long_values and keeps every value in the items; writing into
 * such a file keeps that form, so that the file stays format 1. */
#define LocalFormatVersion 2

/* How much of a database file is read through mapped memory at most: 1 GiB
 * of address space, which 64-bit processes have plenty of. */
#define LocalMappedBytesText "1073741824"

/* The SQL of each prepared statement, by LocalStatementId. */
static const char* const statementSql[StmtCount] = {
    /* StmtRefreshView */
    "SELECT v.entry_count, (SELECT e.note_id FROM view_entries e WHERE e.view_id = v.note_id "
    "ORDER BY e.note_id DESC LIMIT 1) FROM views v WHERE v.note_id = ?1",
    /* StmtViewRange */
    "SELECT note_id FROM view_entries WHERE view_id = ?1 ORDER BY note_id LIMIT ?2 OFFSET ?3",
    /* StmtViewRangeBack */
    "SELECT note_id FROM view_entries WHERE view_id = ?1 ORDER BY note_id DESC LIMIT ?2 OFFSET ?3",
    /* StmtFindView */
    "SELECT note_id FROM views WHERE name = ?1 COLLATE NOCASE AND design_class = ?2 "
    "ORDER BY note_id LIMIT 1",
    /* StmtViewExists */
    "SELECT 1 FROM views WHERE note_id = ?1",
    /* StmtLoadItems */
    "SELECT n.class, i.name, i.type, CASE WHEN typeof(i.value) = 'blob' AND length(i.value) <= ?2 "
    "THEN i.value END, i.note_id, i.seq FROM notes n LEFT JOIN items i ON i.note_id = n.id "
    "WHERE n.id = ?1 ORDER BY i.seq",
    /* StmtNoteClass */
    "SELECT class FROM notes WHERE id = ?1",
    /* StmtInsertNote */
    "INSERT INTO notes(class) VALUES(?1)",
    /* StmtInsertItem */
    "INSERT INTO items(note_id, seq, name, type, value) VALUES(?1, ?2, ?3, ?4, ?5)",
    /* StmtDeleteItems */
    "DELETE FROM items WHERE note_id = ?1",
    /* StmtInsertLongValue */
    "INSERT INTO long_values(id, value) VALUES(?1, ?2)",
    /* StmtLongValueShape (typeof and length read the record's header, not the value) */
    "SELECT typeof(value), length(value) FROM long_values WHERE id = ?1",
    /* StmtDeleteLongValues */
    "DELETE FROM long_values WHERE id >= ?1 * 65536 AND id < (?1 + 1) * 65536",
    /* StmtDeleteNote */
    "DELETE FROM notes WHERE id = ?1",
    /* StmtCountDown */
    "UPDATE views SET entry_count = entry_count - 1 WHERE entry_count > 0 AND note_id IN "
    "(SELECT view_id FROM view_entries WHERE note_id = ?1)",
    /* StmtDeleteEntries */
    "DELETE FROM view_entries WHERE note_id = ?1",
    /* StmtInboxView */
    "SELECT note_id FROM views WHERE name = '($Inbox)' AND design_class = 8 "
    "ORDER BY note_id LIMIT 1",
    /* StmtInsertEntry */
    "INSERT INTO view_entries(view_id, note_id) VALUES(?1, ?2)",
    /* StmtCountUp */
    "UPDATE views SET entry_count = entry_count + 1 WHERE note_id = ?1",
    /* StmtListDocuments */
    "SELECT id FROM notes WHERE class = 1 ORDER BY id",
    /* StmtListInbox */
    "SELECT note_id FROM view_entries WHERE view_id = ?1 ORDER BY note_id",
    /* StmtDatabaseId */
    "SELECT value FROM corvane_mail WHERE key = 'id'",
    /* StmtMakeDatabaseId: 64 random bits, written once */
    "INSERT OR IGNORE INTO corvane_mail VALUES('id', lower(hex(randomblob(8))))",
    /* StmtBegin */
    "BEGIN IMMEDIATE",
    /* StmtCommit */
    "COMMIT",
    /* StmtRollback */
    "ROLLBACK",
};

/* The tables of a new database. */
static const char* const schemaSql =
    "CREATE TABLE corvane_mail(key TEXT PRIMARY KEY, value);"
    "INSERT INTO corvane_mail VALUES('format', 2);"
    "INSERT INTO corvane_mail VALUES('id', lower(hex(randomblob(8))));"
    "CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, class INTEGER NOT NULL);"
    "CREATE TABLE items(note_id INTEGER NOT NULL, seq INTEGER NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, value BLOB NOT NULL, PRIMARY KEY(note_id, seq)) WITHOUT ROWID;"
    /* A rowid table: finding a row compares numbers, never a value, and a
     * value can be read in part. */
    "CREATE TABLE long_values(id INTEGER PRIMARY KEY, value BLOB NOT NULL);"
    "CREATE TABLE views(note_id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " design_class INTEGER NOT NULL, entry_count INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE view_entries(view_id INTEGER NOT NULL, note_id INTEGER NOT NULL,"
    " PRIMARY KEY(view_id, note_id)) WITHOUT ROWID;"
    "CREATE INDEX view_entries_by_note ON view_entries(note_id);";

sqlite3_stmt* LocalStatement(LocalDatabase* database, LocalStatementId id) {
    if (!database->connection) return nullptr; /* its file went, and no other came */
    sqlite3_stmt*& statement = database->statements[id];
    if (!statement) {
        int rc = sqlite3_prepare_v3(database->connection, statementSql[id], -1,
                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            database->prepareRc = rc;
            statement = nullptr;
            return nullptr;
        }
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
}

NotesStatus LocalSqliteStatus(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return NotesOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return NotesErrDatabaseBusy;
    case SQLITE_NOMEM: return NotesErrNoMemory;
    case SQLITE_TOOBIG: return NotesErrTooLarge;
    case SQLITE_FULL: return NotesErrDiskFull;
    case SQLITE_READONLY: return NotesErrReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return NotesErrCannotOpen;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT: return NotesErrNotADatabase;
    default: return NotesErrDatabaseIo;
    }
}

NotesStatus LocalPrepareFailure(LocalDatabase* database) {
    if (!database->connection) return NotesErrNoSuchDatabase;
    return LocalSqliteStatus(database->prepareRc);
}

void LocalNoteIdsHandedOut(LocalDatabase* database) {
    database->idsGeneration = database->generation;
}

NotesStatus LocalNoteIdsStillMean(LocalDatabase* database) {
    return database->idsGeneration == database->generation ? (NotesStatus)NotesOk
                                                           : (NotesStatus)NotesErrDatabaseReplaced;
}

NotesStatus LocalRunToEnd(sqlite3_stmt* statement) {
    if (!statement) return NotesErrNotADatabase;
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return LocalSqliteStatus(rc);
}

static NotesStatus OpenChecked(const std::string& openPath, LocalDatabase** result);
static NotesStatus OpenConnection(const std::string& filePath, LocalDatabase** result);
static void CloseConnection(LocalDatabase* database);

static void EmptyOwedLog(LocalDatabase* database);

void LocalCloseConnection(LocalDatabase* database) {
    EmptyOwedLog(database);
    for (sqlite3_stmt*& statement : database->statements) {
        if (statement) sqlite3_finalize(statement);
        statement = nullptr;
    }
    sqlite3_close(database->connection);
    database->connection = nullptr;
}

/* Whether two file identities name the same file. */
static int SameFile(LocalFileId a, LocalFileId b) {
    return a.volume == b.volume && a.file == b.file;
}

static int TakeWriteMark(LocalDatabase* database, LocalWriteMark* mark);
static int SameMark(const LocalWriteMark& a, const LocalWriteMark& b);

/* LocalEnsureSameFile with the write mark `mark` just taken (`marked` 0:
 * none could be), so that a refresh that has taken one takes no second. */
static NotesStatus EnsureSameFileAt(LocalDatabase* database, const LocalWriteMark& mark,
                                    int marked) {
    /* Opening the file to ask which it is costs three round trips to the
     * server under Wine; a file moved in over the path has another stamp. */
    if (marked && database->identityMarked && SameMark(mark, database->identityMark))
        return NotesOk;
    database->identityMarked = 0;
    LocalFileId now = FsFileIdOf(database->openPath.c_str());
    if (SameFile(now, database->fileId) && (now.volume != 0 || now.file != 0)) {
        database->identityMark = mark;
        database->identityMarked = marked;
        return NotesOk;
    }
    /* Another file, or none: let go of the old one first, so that its log is
     * never read for the file now at the path. */
    if (database->connection) {
        LocalCloseConnection(database);
        database->generation++;
    }
    database->fileId = LocalFileId{0, 0};
    /* The file now at the path is opened as the first one was: it must stay
     * inside the data directory, and it is opened at its own resolved path,
     * never through a link that was swapped in. */
    LocalDatabase* reopened = nullptr;
    NotesStatus status = OpenChecked(database->openPath, &reopened);
    if (status) return status;
    database->connection = reopened->connection;
    database->format = reopened->format;
    database->filePath = reopened->filePath;
    database->fileId = reopened->fileId;
    reopened->connection = nullptr;
    delete reopened;
    return NotesOk;
}

/* Where asking which file is at the path is one look (POSIX), that look is
 * the whole check. A look at the log as well would cost a writer more than
 * it saves: a system that keeps fine-grained times for files whose times
 * were asked (Linux since 6.13) then gives the log a new time at each
 * commit, and its sync writes the log's entry too, some 40 us a delivery. */
NotesStatus LocalEnsureSameFile(LocalDatabase* database) {
    LocalWriteMark mark = {};
    int marked = FsFileIdTakesAnOpen() ? TakeWriteMark(database, &mark) : 0;
    return EnsureSameFileAt(database, mark, marked);
}

NotesStatus LocalBegin(LocalDatabase* database) {
    NotesStatus status = LocalEnsureSameFile(database);
    if (status) return status;
    return LocalRunToEnd(LocalStatement(database, StmtBegin));
}

/* A commit leaves its pages in the log, as SQLite does (its own automatic
 * checkpoint copies them into the file once the log holds about 4 MB), so
 * that deliveries and deletes go at SQLite's pace. */
NotesStatus LocalCommit(LocalDatabase* database) {
    NotesStatus status = LocalRunToEnd(LocalStatement(database, StmtCommit));
    if (status == NotesOk) database->logOwed = 1;
    return status;
}

/* Copies the log of `database` into its file and empties it, if a commit
 * of this process left pages there. A log left beside the path would hold
 * pages that could be read into another file put in its place (a backup
 * restored, a copy), so it is emptied as soon as this process is done
 * writing: when the database is closed, and at the next refresh of a view
 * (a notifier's next poll). The checkpoint never waits: a reader of an
 * older snapshot that is in the way (another program, another poll) only
 * leaves the rest for the next time, which is what SQLite does when the
 * busy handler gives up at once. */
static void EmptyOwedLog(LocalDatabase* database) {
    if (!database->logOwed || !database->connection) return;
    database->logOwed = 0;
    sqlite3_busy_timeout(database->connection, 0);
    int rc = sqlite3_wal_checkpoint_v2(database->connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                       nullptr, nullptr);
    sqlite3_busy_timeout(database->connection, LocalBusyMilliseconds);
    if (rc != SQLITE_OK) database->logOwed = 1;
}

void LocalEmptyOwedLogs(void) {
    for (auto& entry : localState.databases) EmptyOwedLog(entry.second);
}

void LocalRollback(LocalDatabase* database) {
    if (database->connection && !sqlite3_get_autocommit(database->connection))
        LocalRunToEnd(LocalStatement(database, StmtRollback));
}

/* ---- Opening and creating ------------------------------------------------------ */

/* Opens the SQLite file `filePath` and checks that it is one of ours.
 * Without SQLite's lock of the connection at every call: only one thread
 * calls the runtime, and the lock and unlock around every step and every
 * column read cost 7 % of a count of a thousand entries. */
static NotesStatus OpenConnection(const std::string& filePath, LocalDatabase** result) {
    sqlite3* connection = nullptr;
    int rc = sqlite3_open_v2(FsSqlitePath(filePath.c_str()).c_str(), &connection,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(connection);
        return LocalSqliteStatus(rc);
    }
    sqlite3_busy_timeout(connection, LocalBusyMilliseconds);
    /* Pages come from memory mapped from the file rather than one read of
     * it each (under Wine each read is a round trip to its server), where
     * that is safe: a local disk, and an address space that holds the view
     * (64-bit). SQLite maps only what the file holds and reads the log with
     * plain reads, and Windows refuses to cut a file that is mapped, so
     * another program's writes stay what they are. */
    if (sizeof(void*) >= 8 && FsMapsSafely(filePath.c_str()))
        sqlite3_exec(connection, "PRAGMA mmap_size=" LocalMappedBytesText, nullptr, nullptr,
                     nullptr);
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(connection, "SELECT value FROM corvane_mail WHERE key = 'format'", -1,
                            &check, nullptr);
    NotesStatus status = NotesOk;
    int format = 0;
    if (rc != SQLITE_OK) {
        /* Only a file that SQLite cannot read as a database, or one without
         * our tables, is "not a mail database": a full disk, a read-only
         * folder or a lock say so. */
        int primary = rc & 0xFF;
        status = (primary == SQLITE_ERROR || primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
                     ? (NotesStatus)NotesErrNotADatabase
                     : LocalSqliteStatus(rc);
    } else {
        rc = sqlite3_step(check);
        if (rc != SQLITE_ROW) {
            status = rc == SQLITE_DONE ? (NotesStatus)NotesErrNotADatabase : LocalSqliteStatus(rc);
            if (status == NotesOk) status = NotesErrNotADatabase;
        } else if (sqlite3_column_type(check, 0) != SQLITE_INTEGER ||
                   sqlite3_column_int64(check, 0) < 1) {
            status = NotesErrNotADatabase;
        } else if (sqlite3_column_int64(check, 0) > LocalFormatVersion) {
            /* Made by a later version: not damaged, only not readable here. */
            localState.newerFormat = sqlite3_column_int64(check, 0);
            status = LocalErrNewerFormat;
        } else {
            format = (int)sqlite3_column_int64(check, 0);
        }
    }
    sqlite3_finalize(check);
    if (status) {
        sqlite3_close(connection);
        return status;
    }
    LocalDatabase* database = new LocalDatabase();
    database->connection = connection;
    database->format = format;
    *result = database;
    return NotesOk;
}

/* Which file `connection` reads: asked of SQLite's own handle of it where
 * the system hands that out (Windows), so that the check is of the very
 * file the connection holds and costs no open of its own; else of the file
 * at `filePath` now. */
static LocalFileId ConnectionFileId(sqlite3* connection, const std::string& filePath) {
    void* handle = nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_WIN32_GET_HANDLE, &handle) ==
        SQLITE_OK) {
        LocalFileId id = FsFileIdOfHandle(handle);
        if (id.volume != 0 || id.file != 0) return id;
    }
    return FsFileIdOf(filePath.c_str());
}

/* Opens the database file at `openPath` (a path made by LocalResolvePath)
 * with every check: a file and not a folder, inside the data directory once
 * every link is followed, and opened at its resolved path, so that every
 * process opens one path and one database has one write-ahead log and one
 * index beside it, never beside a link. The record's identity is the
 * file's as it was when the check began, and the open is refused when the
 * file that the connection holds is another. */
static NotesStatus OpenChecked(const std::string& openPath, LocalDatabase** result) {
    int kind = FsPathKind(openPath.c_str());
    if (kind == 0) return NotesErrNoSuchDatabase;
    if (kind == 2) return NotesErrNotADatabase;
    LocalFileId before = FsFileIdOf(openPath.c_str());
    if (!FsStaysInside(localState.dataDirectory.c_str(), openPath.c_str())) return NotesErrBadPath;
    std::string filePath = FsResolvedPath(openPath.c_str());
    if (filePath.empty()) filePath = openPath;
    LocalDatabase* database = nullptr;
    NotesStatus status = OpenConnection(filePath, &database);
    if (status) return status;
    LocalFileId after = ConnectionFileId(database->connection, filePath);
    if (!SameFile(before, after) || (after.volume == 0 && after.file == 0)) {
        CloseConnection(database);
        return NotesErrDatabaseReplaced;
    }
    database->openPath = openPath;
    database->filePath = filePath;
    database->fileId = after;
    *result = database;
    return NotesOk;
}

NotesStatus NSFDbOpen(const char* path, DatabaseHandle* db) {
    if (!path || !db) return NotesErrBadArgument;
    *db = 0;
    if (!localState.started) return NotesErrNotStarted;
    std::string openPath;
    NotesStatus status = LocalResolvePath(path, openPath, nullptr);
    if (status) return status;
    LocalDatabase* database = nullptr;
    status = OpenChecked(openPath, &database);
    if (status) return status;
    database->generation = 1;
    database->idsGeneration = 1;
    DatabaseHandle handle = LocalNewHandle();
    localState.databases[handle] = database;
    *db = handle;
    return NotesOk;
}

/* Runs `sql` (several statements) on `connection`; its NotesStatus. */
static NotesStatus RunScript(sqlite3* connection, const char* sql) {
    return LocalSqliteStatus(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr));
}

/* Fills a new, empty SQLite file with the tables and, when asked, the inbox. */
static NotesStatus BuildDatabase(const std::string& filePath, uint32_t withInbox) {
    sqlite3* connection = nullptr;
    int rc = sqlite3_open_v2(FsSqlitePath(filePath.c_str()).c_str(), &connection,
                             SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(connection);
        return LocalSqliteStatus(rc);
    }
    sqlite3_busy_timeout(connection, LocalBusyMilliseconds);
    NotesStatus status = RunScript(connection, "PRAGMA journal_mode=WAL");
    if (!status) status = RunScript(connection, "BEGIN IMMEDIATE");
    if (!status) status = RunScript(connection, schemaSql);
    if (!status && withInbox) {
        status = RunScript(connection,
                           "INSERT INTO notes(class) VALUES(8);"
                           "INSERT INTO views(note_id, name, design_class) "
                           "VALUES(last_insert_rowid(), '($Inbox)', 8);"
                           "INSERT INTO items(note_id, seq, name, type, value) "
                           "SELECT note_id, 0, '$Title', 2, CAST('($Inbox)' AS BLOB) FROM views;");
    }
    if (!status) status = RunScript(connection, "COMMIT");
    sqlite3_close(connection);
    return status;
}

NotesStatus LocalCreateDatabase(const char* netPath, uint32_t withInbox) {
    if (!netPath) return NotesErrBadArgument;
    if (!localState.started) return NotesErrNotStarted;
    std::string filePath;
    std::vector<std::string> folders;
    NotesStatus status = LocalResolvePath(netPath, filePath, &folders);
    if (status) return status;
    for (const std::string& folder : folders)
        if (FsMakeDirectory(folder.c_str()) != FsOk) return NotesErrDatabaseIo;
    LocalFsResult created = FsCreateFile(filePath.c_str());
    if (created == FsExists) return LocalErrDatabaseExists;
    if (created != FsOk) return NotesErrDatabaseIo;
    status = BuildDatabase(filePath, withInbox);
    if (status) {
        /* Never leave a half-made database behind under the mail's name. */
        FsRemoveFile(filePath.c_str());
        FsRemoveFile((filePath + "-wal").c_str());
        FsRemoveFile((filePath + "-shm").c_str());
    }
    return status;
}

/* ---- Views and collections ---------------------------------------------------- */

NotesStatus NIFFindView(DatabaseHandle db, const char* name, uint16_t designClass, NoteId* viewId) {
    LocalDatabase* database = LocalFindDatabase(db);
    if (!database) return NotesErrBadHandle;
    if (!name || !viewId) return NotesErrBadArgument;
    *viewId = 0;
    sqlite3_stmt* statement = LocalStatement(database, StmtFindView);
    if (!statement) return LocalPrepareFailure(database);
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_int(statement, 2, designClass);
    int rc = sqlite3_step(statement);
    NotesStatus status = NotesErrNoSuchView;
    if (rc == SQLITE_ROW) {
        sqlite3_int64 id = sqlite3_column_int64(statement, 0);
        if (id > 0 && id <= 0xFFFFFFFFll) {
            *viewId = (NoteId)id;
            status = NotesOk;
        }
    } else if (rc != SQLITE_DONE) {
        status = LocalSqliteStatus(rc);
    }
    sqlite3_reset(statement);
    return status;
}

/* Reads the view's entry count and last entry into `collection`: one
 * indexed statement, whatever the size of the view. */
static NotesStatus RefreshCollection(LocalDatabase* database, LocalCollection* collection) {
    sqlite3_stmt* statement = LocalStatement(database, StmtRefreshView);
    if (!statement) return LocalPrepareFailure(database);
    sqlite3_bind_int64(statement, 1, collection->viewId);
    int rc = sqlite3_step(statement);
    NotesStatus status = NotesOk;
    if (rc == SQLITE_ROW) {
        sqlite3_int64 count = sqlite3_column_int64(statement, 0);
        sqlite3_int64 last = sqlite3_column_type(statement, 1) == SQLITE_INTEGER
                                 ? sqlite3_column_int64(statement, 1)
                                 : 0;
        if (last <= 0 || last > 0xFFFFFFFFll) {
            collection->lastNoteId = 0;
            collection->entryCount = 0;
        } else {
            collection->lastNoteId = (NoteId)last;
            collection->entryCount = count < 1              ? 1
                                     : count > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                                            : (uint32_t)count;
        }
    } else {
        status = rc == SQLITE_DONE ? (NotesStatus)NotesErrNoSuchView : LocalSqliteStatus(rc);
    }
    sqlite3_reset(statement);
    return status;
}

/* Locally narrower: the view and its notes are in one database (dataDb must
 * be viewDb); open flags, the unread list and the view's UNID are ignored. */
NotesStatus OpenViewCollection(DatabaseHandle viewDb, DatabaseHandle dataDb, NoteId viewId,
                               uint16_t openFlags, BlockHandle unreadList,
                               CollectionHandle* collection, NoteHandle* viewNote, void* viewUnid,
                               BlockHandle* collapsedList, BlockHandle* selectedList) {
    (void)openFlags;
    (void)unreadList;
    (void)viewUnid;
    LocalDatabase* database = LocalFindDatabase(viewDb);
    if (!database || !LocalFindDatabase(dataDb)) return NotesErrBadHandle;
    if (!collection || viewDb != dataDb) return NotesErrBadArgument;
    *collection = 0;
    if (viewNote) *viewNote = 0;
    if (collapsedList) *collapsedList = 0;
    if (selectedList) *selectedList = 0;
    LocalCollection* opened = new LocalCollection{viewDb, database->generation, viewId, 0, 0};
    NotesStatus status = RefreshCollection(database, opened);
    CollectionHandle handle = status ? 0 : LocalNewCollectionHandle();
    if (status || handle == 0) {
        delete opened;
        return status ? status : (NotesStatus)NotesErrNoMemory;
    }
    localState.collections[handle] = opened;
    *collection = handle;
    return NotesOk;
}

NotesStatus CloseViewCollection(CollectionHandle collection) {
    LocalCollection* found = LocalFindCollection(collection);
    if (!found) return NotesErrBadHandle;
    localState.collections.erase(collection);
    delete found;
    return NotesOk;
}

/* Copies the header of the log index of `connection`'s main database into
 * `header`, from the memory that SQLite shares between every connection of
 * every process to that file, without a system call. Returns 0 when there
 * is no such memory to read (no log index, or one kept in the process's
 * heap), and the caller must not rely on it. */
static int ReadLogIndexHeader(sqlite3* connection, unsigned char* header) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return 0;
    /* The first region, at the size SQLite itself maps it, is mapped for as
     * long as the connection has its log open: this only hands it back. */
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region) return 0;
    file->pMethods->xShmBarrier(file);
    const volatile unsigned char* bytes = (const volatile unsigned char*)region;
    for (size_t i = 0; i < LocalLogIndexHeaderBytes; i++) header[i] = bytes[i];
    return 1;
}

/* Takes into `mark` what tells whether anything was written to
 * `database`'s file: the stamps of the file at its path and of its log,
 * and the header of the log's index, which every commit of every writer
 * rewrites (mxFrame, the checksums, the salts of a log started anew).
 * Returns 0 when the header cannot be read, so that no refresh skips on
 * the stamps alone. */
static int TakeWriteMark(LocalDatabase* database, LocalWriteMark* mark) {
    if (!database->connection) return 0;
    mark->file = FsFileStampOf(database->openPath.c_str());
    mark->log = FsFileStampOf((database->filePath + "-wal").c_str());
    return ReadLogIndexHeader(database->connection, mark->logIndex);
}

static int SameMark(const LocalWriteMark& a, const LocalWriteMark& b) {
    return LocalSameStamp(a.file, b.file) && LocalSameStamp(a.log, b.log) &&
           memcmp(a.logIndex, b.logIndex, LocalLogIndexHeaderBytes) == 0;
}

/* A poll comes every few seconds and almost always finds nothing new, so
 * it asks the cheapest question first: has anything about the file or its
 * log changed since the last refresh? Only then are the file's identity
 * checked (the file at the path may be another one) and the view read. A
 * file moved in over the path has another stamp (another inode; on Windows
 * another creation time), so a replaced file is always read. The mark is
 * taken before the view is read: a write between the two is seen at the
 * next refresh. */
NotesStatus RefreshViewCollection(CollectionHandle collection) {
    LocalCollection* found = LocalFindCollection(collection);
    if (!found) return NotesErrBadHandle;
    LocalDatabase* database = LocalFindDatabase(found->db);
    if (!database) return NotesErrBadHandle;
    LocalEmptyOwedLogs();
    LocalWriteMark mark = {};
    int marked = TakeWriteMark(database, &mark);
    if (marked && found->marked && found->generation == database->generation &&
        SameMark(mark, found->mark))
        return NotesOk;
    found->marked = 0;
    NotesStatus status = EnsureSameFileAt(database, mark, marked);
    if (status) return status;
    status = RefreshCollection(database, found);
    if (status) return status;
    /* A refresh that reads another file than the last one says so, once: the
     * note IDs read before it mean nothing in this file. Its mark was taken
     * of the file before, so the next refresh reads again. */
    if (found->generation != database->generation) {
        found->generation = database->generation;
        return NotesErrDatabaseReplaced;
    }
    found->mark = mark;
    found->marked = marked;
    return NotesOk;
}

/* Locally narrower: only level 0, skipping with NotesNavigateCurrent,
 * returning with NotesNavigateNext and only note IDs; anything else is
 * NotesErrBadArgument. */
NotesStatus ReadViewEntries(CollectionHandle collection, ViewPosition* position,
                            uint16_t skipNavigator, uint32_t skipCount, uint16_t returnNavigator,
                            uint32_t returnCount, uint32_t returnMask, BlockHandle* block,
                            uint16_t* bufferLength, uint32_t* entriesSkipped,
                            uint32_t* entriesReturned, uint16_t* signal) {
    LocalCollection* found = LocalFindCollection(collection);
    if (!found) return NotesErrBadHandle;
    LocalDatabase* database = LocalFindDatabase(found->db);
    if (!database) return NotesErrBadHandle;
    bool back = returnNavigator == NotesNavigatePrev;
    if (!position || !block || position->level != 0 ||
        (skipNavigator != NotesNavigateCurrent && skipNavigator != NotesNavigatePrev) ||
        (returnNavigator != NotesNavigateNext && !back) || returnMask != NotesReturnNoteId)
        return NotesErrBadArgument;
    *block = 0;
    if (bufferLength) *bufferLength = 0;
    if (entriesSkipped) *entriesSkipped = 0;
    if (entriesReturned) *entriesReturned = 0;
    if (signal) *signal = 0;

    LocalNoteIdsHandedOut(database);
    uint32_t total = found->entryCount;
    if (total == 0 || returnCount == 0) return NotesOk;
    uint32_t first = position->tumbler[0] == 0 ? 1 : position->tumbler[0];
    if (skipNavigator == NotesNavigatePrev) {
        /* Back from the position (past the end: from the last entry), as
         * far as the first entry: the rows gone over are only stepped over
         * by SQLite's OFFSET, none is handed out. */
        if (first > total) first = total;
        uint32_t skipped = skipCount < first - 1 ? skipCount : first - 1;
        first -= skipped;
        if (entriesSkipped) *entriesSkipped = skipped;
    }
    std::vector<NoteId> ids;
    if (!back && first >= total) {
        /* At or past the end: the last entry, as the latest refresh saw it. */
        ids.push_back(found->lastNoteId);
    } else {
        /* Forward from the position, or back from it, newest first; from the
         * end, what is read is what it costs, so that a count of the newest
         * entries is the same at any size of the view. */
        if (back && first > total) first = total;
        uint32_t wanted = returnCount;
        uint32_t room = back ? first : total - first + 1;
        if (wanted > room) wanted = room;
        if (wanted > 0xFFFF / sizeof(NoteId)) wanted = 0xFFFF / sizeof(NoteId);
        sqlite3_stmt* statement =
            LocalStatement(database, back ? StmtViewRangeBack : StmtViewRange);
        if (!statement) return LocalPrepareFailure(database);
        sqlite3_bind_int64(statement, 1, found->viewId);
        sqlite3_bind_int64(statement, 2, wanted);
        sqlite3_bind_int64(statement, 3,
                           back ? (sqlite3_int64)(total - first) : (sqlite3_int64)first - 1);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            sqlite3_int64 id = sqlite3_column_int64(statement, 0);
            if (id > 0 && id <= 0xFFFFFFFFll) ids.push_back((NoteId)id);
        }
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) return LocalSqliteStatus(rc);
        if (ids.empty()) return NotesOk;
    }
    uint32_t bytes = (uint32_t)(ids.size() * sizeof(NoteId));
    BlockHandle handle = LocalNewBlock(bytes, BlockPlain);
    if (!handle) return NotesErrNoMemory;
    memcpy(LocalFindBlock(handle)->data, ids.data(), bytes);
    *block = handle;
    if (bufferLength) *bufferLength = (uint16_t)bytes;
    if (entriesReturned) *entriesReturned = (uint32_t)ids.size();
    return NotesOk;
}

/* ---- Identity ---------------------------------------------------------------- */

/* Reads the identity of `database` into id[] (16 hex digits); 0 when the
 * file has none yet. */
static NotesStatus ReadStoredId(LocalDatabase* database, char* id, int* found) {
    *found = 0;
    sqlite3_stmt* statement = LocalStatement(database, StmtDatabaseId);
    if (!statement) return LocalPrepareFailure(database);
    int rc = sqlite3_step(statement);
    NotesStatus status = NotesOk;
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text && strlen((const char*)text) == 16) {
            memcpy(id, text, 17);
            *found = 1;
        }
    } else if (rc != SQLITE_DONE) {
        status = LocalSqliteStatus(rc);
    }
    sqlite3_reset(statement);
    return status;
}

/* A file made before databases had an identity is given one the first time
 * it is asked for: 64 random bits, kept in the file, so that a copy keeps it
 * and another file has another. */
NotesStatus GetDatabaseId(DatabaseHandle db, char* id, uint16_t idSize) {
    LocalDatabase* database = LocalFindDatabase(db);
    if (!database) return NotesErrBadHandle;
    if (!id || idSize < NotesDatabaseIdSize) return NotesErrBadArgument;
    id[0] = '\0';
    NotesStatus status = LocalEnsureSameFile(database);
    if (status) return status;
    char stored[17];
    int found = 0;
    status = ReadStoredId(database, stored, &found);
    if (!status && !found) {
        status = LocalBegin(database);
        if (!status) status = LocalRunToEnd(LocalStatement(database, StmtMakeDatabaseId));
        if (!status) status = ReadStoredId(database, stored, &found);
        if (!status) status = LocalCommit(database);
        if (status) LocalRollback(database);
    }
    if (status) return status;
    if (!found) return NotesErrNotADatabase;
    memcpy(id, stored, 17);
    return NotesOk;
}

/* ---- Closing ------------------------------------------------------------------ */

/* Closes a database's connection and forgets the record. */
static void CloseConnection(LocalDatabase* database) {
    LocalCloseConnection(database);
    delete database;
}

NotesStatus CloseDatabase(DatabaseHandle db) {
    LocalDatabase* database = LocalFindDatabase(db);
    if (!database) return NotesErrBadHandle;
    localState.databases.erase(db);
    CloseConnection(database);
    return NotesOk;
}

void LocalCloseEverything(void) {
    for (auto& entry : localState.collections) delete entry.second;
    localState.collections.clear();
    for (auto& entry : localState.notes) delete entry.second;
    localState.notes.clear();
    for (auto& entry : localState.blocks) {
        free(entry.second->data);
        delete entry.second;
    }
    localState.blocks.clear();
    for (auto& entry : localState.databases) CloseConnection(entry.second);
    localState.databases.clear();
}
