/*
 * notes.cpp: the notes of a database: opening one with all its items,
 * creating a message, saving, deleting and delivering, and listing them.
 *
 * Everything read back is checked: an item with a wrong type, a value that
 * is not what its type says, or one too large is skipped, never trusted.
 */
#include <cstdlib>
#include <cstring>

#include "notes/local/internal.h"

NotesStatus CreateMessage(DatabaseHandle mailBox, NoteHandle* message) {
    if (!LocalFindDatabase(mailBox)) return NotesErrBadHandle;
    if (!message) return NotesErrBadArgument;
    NoteHandle handle = LocalNewHandle();
    localState.notes[handle] = new LocalNote{mailBox, 0, {}};
    *message = handle;
    return NotesOk;
}

NotesStatus OpenNoteById(DatabaseHandle db, NoteId noteId, uint16_t openFlags, NoteHandle* note) {
    (void)openFlags;
    LocalDatabase* database = LocalFindDatabase(db);
    if (!database) return NotesErrBadHandle;
    if (!note) return NotesErrBadArgument;
    *note = 0;
    if (noteId == 0) return NotesErrNoteNotFound;
    sqlite3_stmt* statement = LocalStatement(database, StmtLoadItems);
    if (!statement) return NotesErrNotADatabase;
    sqlite3_bind_int64(statement, 1, noteId);
    sqlite3_bind_int64(statement, 2, LocalMaxBodyBytes);
    LocalNote* opened = new LocalNote{db, noteId, {}};
    size_t totalBytes = 0;
    int found = 0;
    int rc;
    /* One statement reads the note and all its items: one consistent snapshot. */
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        found = 1;
        if (sqlite3_column_type(statement, 4) == SQLITE_NULL) continue; /* a note without items */
        if (opened->items.size() >= LocalMaxItemsPerNote) continue;
        if (sqlite3_column_type(statement, 1) != SQLITE_TEXT ||
            sqlite3_column_type(statement, 2) != SQLITE_INTEGER ||
            sqlite3_column_type(statement, 3) != SQLITE_BLOB)
            continue;
        const char* name = (const char*)sqlite3_column_text(statement, 1);
        size_t nameLength = (size_t)sqlite3_column_bytes(statement, 1);
        sqlite3_int64 type = sqlite3_column_int64(statement, 2);
        const unsigned char* value = (const unsigned char*)sqlite3_column_blob(statement, 3);
        size_t length = (size_t)sqlite3_column_bytes(statement, 3);
        if (!name || nameLength == 0 || nameLength > LocalMaxItemName ||
            strlen(name) != nameLength || type < 1 || type > LocalItemTypeBody)
            continue;
        if (totalBytes + length > LocalMaxNoteBytes) continue;
        if (!LocalItemValueIsValid((uint16_t)type, value, length)) continue;
        if (LocalFindItem(opened, name)) continue; /* the first item of a name counts */
        LocalItem item;
        item.name.assign(name, nameLength);
        item.type = (uint16_t)type;
        if (length) item.value.assign(value, value + length);
        opened->items.push_back(std::move(item));
        totalBytes += length;
    }
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE || !found) {
        delete opened;
        return rc != SQLITE_DONE ? LocalSqliteStatus(rc) : (NotesStatus)NotesErrNoteNotFound;
    }
    NoteHandle handle = LocalNewHandle();
    localState.notes[handle] = opened;
    *note = handle;
    return NotesOk;
}

NotesStatus CloseNote(NoteHandle note) {
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    localState.notes.erase(note);
    delete found;
    return NotesOk;
}

NotesStatus CloseMessage(NoteHandle message) {
    return CloseNote(message);
}

/* Binds and runs `statement` with one note-ID parameter. */
static NotesStatus RunForNote(LocalDatabase* database, LocalStatementId id, NoteId noteId) {
    sqlite3_stmt* statement = LocalStatement(database, id);
    if (!statement) return NotesErrNotADatabase;
    sqlite3_bind_int64(statement, 1, noteId);
    return LocalRunToEnd(statement);
}

/* The class of note `noteId` into `*noteClass`; NotesErrNoteNotFound when
 * there is no such note. */
static NotesStatus NoteClass(LocalDatabase* database, NoteId noteId, sqlite3_int64* noteClass) {
    sqlite3_stmt* statement = LocalStatement(database, StmtNoteClass);
    if (!statement) return NotesErrNotADatabase;
    sqlite3_bind_int64(statement, 1, noteId);
    int rc = sqlite3_step(statement);
    NotesStatus status = NotesErrNoteNotFound;
    if (rc == SQLITE_ROW) {
        *noteClass = sqlite3_column_int64(statement, 0);
        status = NotesOk;
    } else if (rc != SQLITE_DONE) {
        status = LocalSqliteStatus(rc);
    }
    sqlite3_reset(statement);
    return status;
}

NotesStatus DeleteNoteById(DatabaseHandle db, NoteId noteId, uint16_t flags) {
    (void)flags;
    LocalDatabase* database = LocalFindDatabase(db);
    if (!database) return NotesErrBadHandle;
    NotesStatus status = LocalBegin(database);
    if (status) return status;
    sqlite3_int64 noteClass = 0;
    status = NoteClass(database, noteId, &noteClass);
    if (!status && noteClass != NoteClassDocument) status = NotesErrNoteNotFound;
    if (!status) status = RunForNote(database, StmtCountDown, noteId);
    if (!status) status = RunForNote(database, StmtDeleteEntries, noteId);
    if (!status) status = RunForNote(database, StmtDeleteItems, noteId);
    if (!status) status = RunForNote(database, StmtDeleteNote, noteId);
    if (!status) status = LocalCommit(database);
    if (status) LocalRollback(database);
    return status;
}

/* Writes the items of `note` under its note ID (the caller holds a
 * transaction and has removed any older items). */
static NotesStatus InsertItems(LocalDatabase* database, LocalNote* note) {
    int sequence = 0;
    for (const LocalItem& item : note->items) {
        sqlite3_stmt* statement = LocalStatement(database, StmtInsertItem);
        if (!statement) return NotesErrNotADatabase;
        sqlite3_bind_int64(statement, 1, note->noteId);
        sqlite3_bind_int(statement, 2, sequence++);
        sqlite3_bind_text(statement, 3, item.name.c_str(), (int)item.name.size(), SQLITE_STATIC);
        sqlite3_bind_int(statement, 4, item.type);
        sqlite3_bind_blob(statement, 5, item.value.empty() ? "" : (const void*)item.value.data(),
                          (int)item.value.size(), SQLITE_STATIC);
        NotesStatus status = LocalRunToEnd(statement);
        if (status) return status;
    }
    return NotesOk;
}

/* Inserts `note` as a new document and gives it its note ID. */
NotesStatus LocalInsertNote(LocalDatabase* database, LocalNote* note) {
    sqlite3_stmt* statement = LocalStatement(database, StmtInsertNote);
    if (!statement) return NotesErrNotADatabase;
    sqlite3_bind_int(statement, 1, NoteClassDocument);
    NotesStatus status = LocalRunToEnd(statement);
    if (status) return status;
    sqlite3_int64 id = sqlite3_last_insert_rowid(database->connection);
    if (id <= 0 || id > 0xFFFFFFFFll) return NotesErrTooLarge; /* note IDs are 32-bit */
    note->noteId = (NoteId)id;
    status = InsertItems(database, note);
    if (status) note->noteId = 0;
    return status;
}

/* Locally narrower: updateFlags are ignored; every save writes the whole
 * note in one transaction. */
NotesStatus SaveNote(NoteHandle note, uint16_t updateFlags) {
    (void)updateFlags;
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    LocalDatabase* database = LocalFindDatabase(found->db);
    if (!database) return NotesErrBadHandle;
    NotesStatus status = LocalBegin(database);
    if (status) return status;
    NoteId before = found->noteId;
    if (found->noteId == 0) {
        status = LocalInsertNote(database, found);
    } else {
        sqlite3_int64 noteClass = 0;
        status = NoteClass(database, found->noteId, &noteClass);
        if (!status) status = RunForNote(database, StmtDeleteItems, found->noteId);
        if (!status) status = InsertItems(database, found);
    }
    if (!status) status = LocalCommit(database);
    if (status) {
        LocalRollback(database);
        found->noteId = before; /* a new note stays unsaved */
    }
    return status;
}

/* Saves a new note and appends it to its database's "($Inbox)". */
NotesStatus LocalDeliverNote(NoteHandle note, NoteId* noteId) {
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    LocalDatabase* database = LocalFindDatabase(found->db);
    if (!database) return NotesErrBadHandle;
    if (!noteId || found->noteId != 0) return NotesErrBadArgument;
    *noteId = 0;
    NotesStatus status = LocalBegin(database);
    if (status) return status;
    sqlite3_int64 view = 0;
    sqlite3_stmt* statement = LocalStatement(database, StmtInboxView);
    if (!statement) {
        status = NotesErrNotADatabase;
    } else {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            view = sqlite3_column_int64(statement, 0);
        else
            status = rc == SQLITE_DONE ? (NotesStatus)NotesErrNoSuchView : LocalSqliteStatus(rc);
        sqlite3_reset(statement);
    }
    if (!status) status = LocalInsertNote(database, found);
    if (!status) {
        statement = LocalStatement(database, StmtInsertEntry);
        if (!statement)
            status = NotesErrNotADatabase;
        else {
            sqlite3_bind_int64(statement, 1, view);
            sqlite3_bind_int64(statement, 2, found->noteId);
            status = LocalRunToEnd(statement);
        }
    }
    if (!status) status = RunForNote(database, StmtCountUp, (NoteId)view);
    if (!status) status = LocalCommit(database);
    if (status) {
        LocalRollback(database);
        found->noteId = 0;
        return status;
    }
    *noteId = found->noteId;
    return NotesOk;
}

NotesStatus LocalListNotes(DatabaseHandle db, uint32_t inboxOnly, NoteId** noteIds,
                           uint32_t* count) {
    LocalDatabase* database = LocalFindDatabase(db);
    if (!database) return NotesErrBadHandle;
    if (!noteIds || !count) return NotesErrBadArgument;
    *noteIds = nullptr;
    *count = 0;
    NoteId view = 0;
    if (inboxOnly) {
        NotesStatus status = NIFFindView(db, "($Inbox)", NotesDesignClassView, &view);
        if (status) return status;
    }
    sqlite3_stmt* statement =
        LocalStatement(database, inboxOnly ? StmtListInbox : StmtListDocuments);
    if (!statement) return NotesErrNotADatabase;
    if (inboxOnly) sqlite3_bind_int64(statement, 1, view);
    std::vector<NoteId> ids;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        sqlite3_int64 id = sqlite3_column_int64(statement, 0);
        if (id > 0 && id <= 0xFFFFFFFFll) ids.push_back((NoteId)id);
    }
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) return LocalSqliteStatus(rc);
    if (ids.empty()) return NotesOk;
    NoteId* array = (NoteId*)malloc(ids.size() * sizeof(NoteId));
    if (!array) return NotesErrNoMemory;
    memcpy(array, ids.data(), ids.size() * sizeof(NoteId));
    *noteIds = array;
    *count = (uint32_t)ids.size();
    return NotesOk;
}
