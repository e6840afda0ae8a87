/*
 * local.h: what the bundled local Notes runtime offers beyond notes/notes.h.
 *
 * The notifier itself never includes this header. mailctl and the runtime's
 * tests use it to make mail databases, deliver mail into an inbox, list
 * notes with all their items and move messages out of mail.box: the work
 * that a mail server and its router would do for a real client.
 *
 * Texts here are the runtime's own character set (UTF-8), stored as given.
 */
#ifndef NOTES_LOCAL_LOCAL_H
#define NOTES_LOCAL_LOCAL_H

#include <cstdint>

#include "notes/notes.h"

/* Item types as the runtime stores them. AppendNoteItem takes any of them;
 * the value must then be in the form given here. */
enum : uint16_t {
    LocalItemTypeRaw = NotesItemTypeRaw, /* bytes as given */
    LocalItemTypeText = 2,               /* one text */
    LocalItemTypeTextList = 3,           /* count, lengths, texts (LocalEncodeTextList) */
    LocalItemTypeTime = 4,               /* a NotesTimestamp, 8 bytes */
    LocalItemTypeBody = 5,               /* the body: its lines, each NUL ends one */
};

/* Statuses of the functions below that notes.h does not name. */
enum : NotesStatus {
    LocalErrDatabaseExists = 0x0160, /* the database file to create is already there */
    LocalErrIniExists = 0x0161,      /* the notes.ini to create is already there */
    LocalErrNewerFormat = 0x0162,    /* the mail file was made by a later version */
    LocalErrDamagedValue = 0x0163,   /* an item's long value is missing, cut or not bytes */
    LocalErrIniTooLarge = 0x0164,    /* the write would make notes.ini larger than is read */
};

/* The notes.ini variables that the local runtime reads for itself. */
#define LocalIniUserName "UserName"           /* the current user's hierarchical name */
#define LocalIniNativeCharset "NativeCharset" /* the native character set, not on Windows */

/* ---- Start ---------------------------------------------------------------- */

/* Makes the owner-only folder `directory` (when missing, with the folders
 * above it) and writes `iniText` as its new notes.ini; an existing notes.ini
 * is never replaced (LocalErrIniExists). Needs no started runtime. */
NotesStatus LocalCreateSetup(const char* directory, const char* iniText);

/* NotesStartup with `iniPath` as notes.ini, whatever NOTES_INI says. */
NotesStatus LocalStartup(const char* iniPath);

/* The data directory of the started runtime (notes.ini's folder, absolute),
 * or an empty text when it has not started. */
const char* LocalDataDirectory(void);

/* Writes into `filePath` (capacity bytes, terminator included) the file that
 * the network path `netPath` (as BuildNetPath makes it) names on disk. */
NotesStatus LocalResolveNetPath(const char* netPath, char* filePath, uint32_t capacity);

/* ---- Databases -------------------------------------------------------------- */

/* Creates the empty mail database that `netPath` names, with the folders it
 * needs, all owner-only. `withInbox` nonzero gives it the view "($Inbox)".
 * An existing file is never touched (LocalErrDatabaseExists). */
NotesStatus LocalCreateDatabase(const char* netPath, uint32_t withInbox);

/* Saves the new note `note` (made by CreateMessage in a database with the
 * view "($Inbox)") and puts it at the end of that view, in one transaction.
 * Its new note ID goes to `*noteId`. The caller still closes the note. */
NotesStatus LocalDeliverNote(NoteHandle note, NoteId* noteId);

/* The note IDs of `db` in ascending order: every document, or with
 * `inboxOnly` the entries of "($Inbox)". `*noteIds` is a malloc'd array of
 * `*count` IDs (null when there are none) that the caller frees. */
NotesStatus LocalListNotes(DatabaseHandle db, uint32_t inboxOnly, NoteId** noteIds,
                           uint32_t* count);

/* ---- Items of an open note ---------------------------------------------------- */

/* One item as the note holds it. The pointers belong to the note and stay
 * valid until the note is changed or closed. */
struct LocalItemView {
    const char* name;
    uint16_t type;
    const unsigned char* value;
    uint32_t length;
};

/* The number of items of `note` (0 for a bad handle). */
uint32_t LocalItemCount(NoteHandle note);

/* Item `index` (from 0) of `note` into `*item`. */
NotesStatus LocalGetItem(NoteHandle note, uint32_t index, LocalItemView* item);

/* Sets the text item `name` of `note` (replacing an item of that name). */
NotesStatus LocalSetTextItem(NoteHandle note, const char* name, const char* text, uint32_t length);

/* Sets the text list item `name` of `note` to `count` texts. */
NotesStatus LocalSetTextListItem(NoteHandle note, const char* name, const char* const* texts,
                                 uint32_t count);

/* ---- Stored value forms --------------------------------------------------------- */

/* The number of entries of a stored text list, or -1 when the bytes are not a
 * well-formed list. */
int32_t LocalTextListCount(const unsigned char* value, uint32_t length);

/* Entry `index` of a well-formed stored text list: `*text` points into
 * `value`, `*textLength` its length. Returns 1, or 0 when there is none. */
int LocalTextListEntry(const unsigned char* value, uint32_t length, uint32_t index,
                       const char** text, uint16_t* textLength);

/* A timestamp as "YYYY-MM-DDThh:mm:ssZ" (UTC) into `text` (at least 64 bytes). */
void LocalFormatTimestamp(const NotesTimestamp* timestamp, char* text);

/* A timestamp as its date and time of day in UTC: 1, or 0 (and *parts
 * untouched) when its year is past what the parts hold. */
int LocalTimestampParts(const NotesTimestamp* timestamp, NotesTimeParts* parts);

#endif
