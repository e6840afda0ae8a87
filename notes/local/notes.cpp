/*
 * notes.cpp: the notes of a database: opening one with all its items,
 * creating a message, saving, deleting and delivering, and listing them.
 *
 * A value longer than LocalValueHeadBytes lives in long_values (files of
 * format 2): a note is opened with the start of it, which is all that its
 * texts are read from, and LocalGetItem or a save reads the rest.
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

/* The shape of long value `id`: 1 with its length when it is a BLOB of at
 * most LocalMaxBodyBytes, 0 when it is missing or not one (a damaged file),
 * -1 with `*status` when it could not be read. */
static int LongValueShape(LocalDatabase* database, sqlite3_int64 id, size_t* length,
                          NotesStatus* status) {
    sqlite3_stmt* statement = LocalStatement(database, StmtLongValueShape);
    if (!statement) {
        *status = LocalPrepareFailure(database);
        return -1;
    }
    sqlite3_bind_int64(statement, 1, id);
    int rc = sqlite3_step(statement);
    int shape = 0;
    if (rc == SQLITE_ROW) {
        const char* type = (const char*)sqlite3_column_text(statement, 0);
        sqlite3_int64 bytes = sqlite3_column_int64(statement, 1);
        if (type && strcmp(type, "blob") == 0 && bytes >= 0 && bytes <= LocalMaxBodyBytes) {
            *length = (size_t)bytes;
            shape = 1;
        }
    } else if (rc != SQLITE_DONE) {
        *status = LocalSqliteStatus(rc);
        shape = -1;
    }
    sqlite3_reset(statement);
    return shape;
}

/* Reads the first `bytes` bytes of long value `id`, which has `length`
 * bytes, into `value`. NotesErrNoteNotFound when it is gone or its length
 * is no longer `length`. */
static NotesStatus ReadLongValue(LocalDatabase* database, sqlite3_int64 id, size_t length,
                                 size_t bytes, std::vector<unsigned char>& value) {
    sqlite3_blob* blob = nullptr;
    int rc = sqlite3_blob_open(database->connection, "main", "long_values", "value", id, 0, &blob);
    NotesStatus status = NotesOk;
    if (rc != SQLITE_OK) {
        /* SQLITE_ERROR: no such row (any other failure says what it is). */
        status =
            (rc & 0xFF) == SQLITE_ERROR ? (NotesStatus)NotesErrNoteNotFound : LocalSqliteStatus(rc);
    } else if ((size_t)sqlite3_blob_bytes(blob) != length) {
        status = NotesErrNoteNotFound;
    } else {
        value.resize(bytes);
        rc = bytes ? sqlite3_blob_read(blob, value.data(), (int)bytes, 0) : SQLITE_OK;
        if (rc != SQLITE_OK) {
            status = (rc & 0xFF) == SQLITE_ABORT ? (NotesStatus)NotesErrNoteNotFound
                                                 : LocalSqliteStatus(rc);
            value.clear();
        }
    }
    sqlite3_blob_close(blob);
    return status;
}

/* Makes the value of `item` of `note` whole: reads a long value of which
 * only the start was read with the note. NotesErrNoteNotFound when the file
 * is another one now, or the value is gone or changed since the opening:
 * never a value cut short, nor another mail's. */
static NotesStatus LoadWholeValue(LocalNote* note, LocalItem* item) {
    if (item->apartId == 0) return NotesOk;
    LocalDatabase* database = LocalFindDatabase(note->db);
    if (!database) return NotesErrBadHandle;
    /* Inside a transaction the file was made sure of when it began, and a
     * reopen would end the transaction under its writer. */
    NotesStatus status = database->connection && !sqlite3_get_autocommit(database->connection)
                             ? (NotesStatus)NotesOk
                             : LocalEnsureSameFile(database);
    if (status) return status;
    if (database->fileId.volume != note->openedFrom.volume ||
        database->fileId.file != note->openedFrom.file)
        return NotesErrNoteNotFound;
    std::vector<unsigned char> whole;
    status = ReadLongValue(database, item->apartId, item->wholeLength, item->wholeLength, whole);
    if (status) return status;
    item->value.swap(whole);
    item->apartId = 0;
    item->wholeLength = 0;
    return NotesOk;
}

/* Reads the item in the current row of StmtLoadItems into `item`: 1 when it
 * goes into the note (sound, or a value kept apart that is damaged, marked
 * so), 0 when it is skipped (a hostile row in line), -1 with `*status` when
 * the file could not be read. `totalBytes` is what the note's items hold so
 * far. */
static int LoadItem(LocalDatabase* database, sqlite3_stmt* statement, size_t totalBytes,
                    LocalItem* item, NotesStatus* status) {
    if (sqlite3_column_type(statement, 1) != SQLITE_TEXT ||
        sqlite3_column_type(statement, 2) != SQLITE_INTEGER ||
        sqlite3_column_type(statement, 3) != SQLITE_BLOB)
        return 0;
    const char* name = (const char*)sqlite3_column_text(statement, 1);
    size_t nameLength = (size_t)sqlite3_column_bytes(statement, 1);
    sqlite3_int64 type = sqlite3_column_int64(statement, 2);
    const unsigned char* value = (const unsigned char*)sqlite3_column_blob(statement, 3);
    size_t length = (size_t)sqlite3_column_bytes(statement, 3);
    if (!name || nameLength == 0 || nameLength > LocalMaxItemName || strlen(name) != nameLength)
        return 0;
    int apart = database->format >= 2 && (type & LocalStoredApart) != 0;
    if (apart) type -= LocalStoredApart;
    if (type < 1 || type > LocalItemTypeBody) return 0;
    item->name.assign(name, nameLength);
    item->type = (uint16_t)type;
    if (!apart) {
        if (totalBytes + length > LocalMaxNoteBytes) return 0;
        if (!LocalItemValueIsValid((uint16_t)type, value, length)) return 0;
        if (length) item->value.assign(value, value + length);
        return 1;
    }
    /* Only texts, bodies and raw bytes grow long. In line a long value
     * keeps its whole length (8 bytes, low first), so that a value cut short
     * is told; values written before the length was kept have nothing in
     * line. Whatever is wrong with a value kept apart, the item is marked
     * damaged, so that nobody takes it for an item that is not there. */
    if ((length != 0 && length != LocalLongLengthBytes) || type == LocalItemTypeTextList ||
        type == LocalItemTypeTime) {
        item->damaged = true;
        return 1;
    }
    uint64_t recorded = 0;
    for (size_t i = 0; i < length; i++) recorded |= (uint64_t)value[i] << (8 * i);
    sqlite3_int64 seq = sqlite3_column_int64(statement, 5);
    if (seq < 0 || seq >= (sqlite3_int64)LocalMaxItemsPerNote) return 0;
    sqlite3_int64 id = LocalLongValueId(sqlite3_column_int64(statement, 4), seq);
    size_t whole = 0;
    int shape = LongValueShape(database, id, &whole, status);
    if (shape < 0) return shape;
    if (shape == 0 || totalBytes + whole > LocalMaxNoteBytes ||
        (length == LocalLongLengthBytes && recorded != whole)) {
        item->damaged = true;
        return 1;
    }
    size_t head = whole < LocalValueHeadBytes ? whole : LocalValueHeadBytes;
    *status = ReadLongValue(database, id, whole, head, item->value);
    if (*status == NotesErrNoteNotFound) { /* cut, or gone a moment after its shape was read */
        *status = NotesOk;
        item->value.clear();
        item->damaged = true;
        return 1;
    }
    if (*status) return -1;
    if (head < whole) {
        item->apartId = id;
        item->wholeLength = whole;
    }
    return 1;
}

NotesStatus OpenNoteById(DatabaseHandle db, NoteId noteId, uint16_t openFlags, NoteHandle* note) {
    (void)openFlags;
    LocalDatabase* database = LocalFindDatabase(db);
    if (!database) return NotesErrBadHandle;
    if (!note) return NotesErrBadArgument;
    *note = 0;
    if (noteId == 0) return NotesErrNoteNotFound;
    NotesStatus checked = LocalEnsureSameFile(database);
    if (!checked) checked = LocalNoteIdsStillMean(database);
    if (checked) return checked;
    sqlite3_stmt* statement = LocalStatement(database, StmtLoadItems);
    if (!statement) return LocalPrepareFailure(database);
    sqlite3_bind_int64(statement, 1, noteId);
    sqlite3_bind_int64(statement, 2, LocalMaxBodyBytes);
    LocalNote* opened = new LocalNote{db, noteId, {}};
    opened->openedFrom = database->fileId;
    size_t totalBytes = 0;
    int found = 0;
    NotesStatus status = NotesOk;
    int rc;
    /* One statement reads the note and all its items, and the long values
     * are read while it runs: one consistent snapshot. */
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        found = 1;
        if (sqlite3_column_type(statement, 4) == SQLITE_NULL) continue; /* a note without items */
        if (opened->items.size() >= LocalMaxItemsPerNote) continue;
        LocalItem item;
        int loaded = LoadItem(database, statement, totalBytes, &item, &status);
        if (loaded < 0) break;
        if (loaded == 0) continue;
        if (LocalFindItem(opened, item.name.c_str()))
            continue; /* the first item of a name counts */
        totalBytes += item.apartId ? item.wholeLength : item.value.size();
        opened->items.push_back(std::move(item));
    }
    sqlite3_reset(statement);
    if (status || rc != SQLITE_DONE || !found) {
        delete opened;
        if (status) return status;
        return rc != SQLITE_DONE ? LocalSqliteStatus(rc) : (NotesStatus)NotesErrNoteNotFound;
    }
    NoteHandle handle = LocalNewHandle();
    localState.notes[handle] = opened;
    *note = handle;
    return NotesOk;
}

NotesStatus LocalGetItem(NoteHandle note, uint32_t index, LocalItemView* item) {
    LocalNote* found = LocalFindNote(note);
    if (!found) return NotesErrBadHandle;
    if (!item || index >= found->items.size()) return NotesErrBadArgument;
    LocalItem& held = found->items[index];
    if (held.damaged) return LocalErrDamagedValue;
    NotesStatus status = LoadWholeValue(found, &held);
    if (status) return status;
    item->name = held.name.c_str();
    item->type = held.type;
    item->value = held.value.data();
    item->length = (uint32_t)held.value.size();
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
    if (!statement) return LocalPrepareFailure(database);
    sqlite3_bind_int64(statement, 1, noteId);
    return LocalRunToEnd(statement);
}

/* Deletes the items of note `noteId` and their long values. */
static NotesStatus DeleteItems(LocalDatabase* database, NoteId noteId) {
    NotesStatus status = RunForNote(database, StmtDeleteItems, noteId);
    if (!status && database->format >= 2)
        status = RunForNote(database, StmtDeleteLongValues, noteId);
    return status;
}

/* The class of note `noteId` into `*noteClass`; NotesErrNoteNotFound when
 * there is no such note. */
static NotesStatus NoteClass(LocalDatabase* database, NoteId noteId, sqlite3_int64* noteClass) {
    sqlite3_stmt* statement = LocalStatement(database, StmtNoteClass);
    if (!statement) return LocalPrepareFailure(database);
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
    if (!status) status = LocalNoteIdsStillMean(database);
    if (status) {
        LocalRollback(database);
        return status;
    }
    sqlite3_int64 noteClass = 0;
    status = NoteClass(database, noteId, &noteClass);
    if (!status && noteClass != NoteClassDocument) status = NotesErrNoteNotFound;
    if (!status) status = RunForNote(database, StmtCountDown, noteId);
    if (!status) status = RunForNote(database, StmtDeleteEntries, noteId);
    if (!status) status = DeleteItems(database, noteId);
    if (!status) status = RunForNote(database, StmtDeleteNote, noteId);
    if (!status) status = LocalCommit(database);
    if (status) LocalRollback(database);
    return status;
}

/* Writes the items of `note` under its note ID (the caller holds a
 * transaction and has removed any older items); a long value goes into
 * long_values when the file has that table. Every value is whole. */
static NotesStatus InsertItems(LocalDatabase* database, LocalNote* note) {
    int sequence = 0;
    for (const LocalItem& item : note->items) {
        if (item.apartId) return NotesErrBadArgument;  /* only part of it is here */
        if (item.damaged) return LocalErrDamagedValue; /* never saved as an empty value */
        int apart = database->format >= 2 && item.value.size() > LocalValueHeadBytes;
        sqlite3_stmt* statement = LocalStatement(database, StmtInsertItem);
        if (!statement) return LocalPrepareFailure(database);
        const void* bytes = item.value.empty() ? "" : (const void*)item.value.data();
        sqlite3_bind_int64(statement, 1, note->noteId);
        sqlite3_bind_int(statement, 2, sequence);
        sqlite3_bind_text(statement, 3, item.name.c_str(), (int)item.name.size(), SQLITE_STATIC);
        sqlite3_bind_int(statement, 4, apart ? item.type | LocalStoredApart : item.type);
        unsigned char wholeLength[LocalLongLengthBytes];
        for (size_t i = 0; i < LocalLongLengthBytes; i++)
            wholeLength[i] = (unsigned char)((uint64_t)item.value.size() >> (8 * i));
        if (apart)
            sqlite3_bind_blob(statement, 5, wholeLength, (int)sizeof wholeLength, SQLITE_STATIC);
        else
            sqlite3_bind_blob(statement, 5, bytes, (int)item.value.size(), SQLITE_STATIC);
        NotesStatus status = LocalRunToEnd(statement);
        if (!status && apart) {
            statement = LocalStatement(database, StmtInsertLongValue);
            if (!statement) return LocalPrepareFailure(database);
            sqlite3_bind_int64(statement, 1, LocalLongValueId(note->noteId, sequence));
            sqlite3_bind_blob(statement, 2, bytes, (int)item.value.size(), SQLITE_STATIC);
            status = LocalRunToEnd(statement);
        }
        if (status) return status;
        sequence++;
    }
    return NotesOk;
}

NotesStatus LocalInsertNote(LocalDatabase* database, LocalNote* note) {
    sqlite3_stmt* statement = LocalStatement(database, StmtInsertNote);
    if (!statement) return LocalPrepareFailure(database);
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
        /* The long values are read whole before their rows are replaced. */
        for (size_t i = 0; !status && i < found->items.size(); i++)
            status = LoadWholeValue(found, &found->items[i]);
        if (!status) status = DeleteItems(database, found->noteId);
        if (!status) status = InsertItems(database, found);
    }
    if (!status) status = LocalCommit(database);
    if (status) {
        LocalRollback(database);
        found->noteId = before; /* a new note stays unsaved */
    }
    return status;
}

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
        status = LocalPrepareFailure(database);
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
            status = LocalPrepareFailure(database);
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
    NotesStatus checked = LocalEnsureSameFile(database);
    if (checked) return checked;
    sqlite3_stmt* statement =
        LocalStatement(database, inboxOnly ? StmtListInbox : StmtListDocuments);
    if (!statement) return LocalPrepareFailure(database);
    LocalNoteIdsHandedOut(database);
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
