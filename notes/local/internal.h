/*
 * internal.h: what the files of the local Notes runtime share among
 * themselves: the handle tables, the database connection record, the
 * platform file and character-set layers, and small helpers.
 *
 * Handles of databases, notes and blocks come from one 32-bit counter, so a
 * handle of one kind passed as another is simply unknown. Collections have
 * their own 16-bit counter. No value is handed out twice while it is in use,
 * and zero never.
 *
 * Running out of memory: what the interface hands out (blocks, text copies)
 * is allocated with malloc and a failure is NotesErrNoMemory. The runtime's
 * own bookkeeping (std::string, std::vector, the handle tables, new) is not
 * guarded: an allocation failure there throws std::bad_alloc, which nothing
 * catches, so the process ends (std::terminate). The limits below keep any
 * one file from asking for more than a few tens of megabytes.
 */
#ifndef NOTES_LOCAL_INTERNAL_H
#define NOTES_LOCAL_INTERNAL_H

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "notes/local/local.h"
#include "notes/notes.h"

/* Limits that keep a hostile database or notes.ini from exhausting memory. */
#define LocalMaxIniBytes (16u * 1024u * 1024u)
#define LocalMaxItemName 255u
#define LocalMaxItemsPerNote 4096u
#define LocalMaxNoteBytes (64u * 1024u * 1024u)
#define LocalMaxBodyBytes (32u * 1024u * 1024u)
#define LocalBusyMilliseconds 2000

/* The most of a value that any read of a text can use: 65,535 bytes of text
 * and the 4 more that ReadItemAsText makes before it cuts at a whole letter.
 * A longer value (a body of megabytes) is kept out of the items table, in
 * long_values, so that finding a note's items never reads it; a note is
 * opened with this much of it, and the rest is read when the whole value is
 * asked for. */
#define LocalValueHeadBytes (64u * 1024u + 4u)
/* The bit of the stored type of an item whose value is in long_values. */
#define LocalStoredApart 0x100
/* What such an item keeps in line: its whole length, 8 bytes, low first. */
#define LocalLongLengthBytes 8u
/* The row of long_values that holds the value of item `seq` of `noteId`:
 * the note's rows lie together, below those of the next note. */
#define LocalLongValueId(noteId, seq) ((sqlite3_int64)(noteId)*65536 + (seq))
static_assert(LocalMaxItemsPerNote <= 65536, "an item's place fits the low 16 bits of its row");

/* The prepared statements that each open database keeps, by number. */
enum LocalStatementId {
    StmtRefreshView,
    StmtViewRange,
    StmtViewRangeBack,
    StmtFindView,
    StmtViewExists,
    StmtLoadItems,
    StmtNoteClass,
    StmtInsertNote,
    StmtInsertItem,
    StmtDeleteItems,
    StmtInsertLongValue,
    StmtLongValueShape,
    StmtDeleteLongValues,
    StmtDeleteNote,
    StmtCountDown,
    StmtDeleteEntries,
    StmtInboxView,
    StmtInsertEntry,
    StmtCountUp,
    StmtListDocuments,
    StmtListInbox,
    StmtDatabaseId,
    StmtMakeDatabaseId,
    StmtBegin,
    StmtCommit,
    StmtRollback,
    StmtCount
};

/* Which file a path names: the volume and the file's number on it (device
 * and inode, or volume serial and file index). All zero: no file. */
struct LocalFileId {
    uint64_t volume;
    uint64_t file;
};

/* What the file at a path looks like from its folder, as cheaply as the
 * system tells it: which file it is where that comes with the answer
 * (device and inode; on Windows the creation time and attributes), its size
 * and the time it was last written. `exists` 0: no file. Two stamps are
 * equal when nothing about the file that these show has changed. */
struct LocalFileStamp {
    int exists;
    uint64_t identity[2];
    uint64_t size;
    uint64_t written;
};

/* Whether two stamps tell of the same file with the same size and time. */
inline int LocalSameStamp(const LocalFileStamp& a, const LocalFileStamp& b) {
    return a.exists == b.exists && a.identity[0] == b.identity[0] &&
           a.identity[1] == b.identity[1] && a.size == b.size && a.written == b.written;
}

/* The bytes at the start of a log index (the -shm file beside a database in
 * WAL mode): the two copies of the header that every commit rewrites. */
#define LocalLogIndexHeaderBytes 96

/* What a refresh compares to tell whether anything was written since the
 * last one: the stamps of the file at the path and of its log, and the
 * header of the log's index as the database's connection sees it. */
struct LocalWriteMark {
    LocalFileStamp file;
    LocalFileStamp log;
    unsigned char logIndex[LocalLogIndexHeaderBytes];
};

struct LocalDatabase {
    sqlite3* connection;
    sqlite3_stmt* statements[StmtCount];
    std::string openPath; /* the path the database is opened at, links and all */
    std::string filePath; /* the file it was opened from, every link resolved */
    LocalFileId fileId;   /* which file that was */
    int format;           /* 1: every value in the items; 2: long ones in long_values */
    int prepareRc;        /* SQLite's result when a statement last failed to prepare */
    /* Counts the files opened under this handle: 1 for the first, one more
     * each time another file was found at the path and opened instead. A
     * note ID means something only in the file it was read from. */
    uint32_t generation;
    uint32_t idsGeneration; /* the file whose note IDs were handed out last */
    int logOwed;            /* a commit of this process left pages in the log */
    /* Taken just before the file at the path was last found to be the one
     * open: while nothing it shows changes, that is still so. */
    int identityMarked;
    LocalWriteMark identityMark;
};

struct LocalItem {
    std::string name;
    uint16_t type;
    std::vector<unsigned char> value; /* whole, or its first LocalValueHeadBytes */
    /* While only the start of a long value is here: its row in long_values
     * and its whole length. 0 once the value is whole. */
    sqlite3_int64 apartId = 0;
    size_t wholeLength = 0;
    /* A value kept apart that is missing, cut or not bytes in the file: the
     * item is known to be there, and reading it is an error, never an empty
     * value. */
    bool damaged = false;
};

/* An open note, or a message under construction (noteId 0 until saved). */
struct LocalNote {
    DatabaseHandle db;
    NoteId noteId;
    std::vector<LocalItem> items;
    LocalFileId openedFrom = {}; /* the file its long values are to be read from */
};

enum LocalBlockKind : uint16_t {
    BlockPlain,
    BlockTextList,         /* a text list without prefix */
    BlockTextListPrefixed, /* a text list behind a 2-byte data type */
    BlockBody,
};

struct LocalBlock {
    unsigned char* data; /* malloc'd, never null */
    uint32_t size;       /* what the caller is told; for a list, with what is appended */
    uint16_t kind;
    /* A text list's entries appended since its bytes were last laid out:
     * they are kept apart, so that building a list of n entries costs n and
     * not n^2, and go into `data` (LocalSettleList) before anything reads it. */
    std::vector<uint16_t> appendedLengths;
    std::string appendedTexts;
};

struct LocalCollection {
    DatabaseHandle db;
    uint32_t generation; /* the database's file at the latest refresh */
    NoteId viewId;
    NoteId lastNoteId;   /* the view's last entry at the latest refresh, 0 when empty */
    uint32_t entryCount; /* the view's entries at the latest refresh */
    /* Taken just before the latest refresh read the view; `marked` 0 when
     * there is none to trust, and the next refresh reads. */
    int marked = 0;
    LocalWriteMark mark = {};
};

struct LocalState {
    int started;
    std::string iniPath;
    std::string dataDirectory;
    std::string iniText;          /* notes.ini as last read or written */
    LocalFileStamp iniStamp = {}; /* its stamp then */
    std::string nativeCharset;    /* its "NativeCharset", empty when not set */
    int64_t newerFormat;          /* the format of the last file refused as too new */
    std::unordered_map<uint32_t, LocalDatabase*> databases;
    std::unordered_map<uint32_t, LocalNote*> notes;
    std::unordered_map<uint32_t, LocalBlock*> blocks;
    std::unordered_map<uint16_t, LocalCollection*> collections;
    uint32_t nextHandle;
    uint16_t nextCollection;
};

extern LocalState localState;

/* ---- handles.cpp ------------------------------------------------------------ */

/* A fresh 32-bit handle value, never 0 and not in use by any table. */
uint32_t LocalNewHandle(void);
/* A fresh 16-bit collection handle, or 0 when all 65535 are in use. */
uint16_t LocalNewCollectionHandle(void);

LocalDatabase* LocalFindDatabase(DatabaseHandle db);
LocalNote* LocalFindNote(NoteHandle note);
LocalBlock* LocalFindBlock(BlockHandle block);
LocalCollection* LocalFindCollection(CollectionHandle collection);

/* Makes a block of `size` zero bytes of `kind`; 0 when memory ran out. */
BlockHandle LocalNewBlock(uint32_t size, uint16_t kind);
/* Lays a text list's appended entries into its bytes; 0 when memory ran out.
 * A block of another kind, or one with nothing appended, is left alone. */
int LocalSettleList(LocalBlock* block);

/* Changes a block's size, keeping its bytes and zeroing new ones; 0 when
 * memory ran out. */
int LocalResizeBlock(LocalBlock* block, uint32_t size);

/* Closes every collection, note, block and database still open. */
void LocalCloseEverything(void);

/* ---- ini.cpp ------------------------------------------------------------------ */

/* The value of notes.ini variable `name` into `value`; 1 when it exists. */
int LocalReadIniValue(const char* name, std::string& value);

/* Finds variable `name` in notes.ini text `text`: on success 1, with the
 * offsets of the value's first byte and of the byte after it. */
int LocalIniFind(const std::string& text, const char* name, size_t* valueStart, size_t* valueEnd);

/* `text` with variable `name` set to `value`: that one line's value replaced,
 * or a line appended in the file's own line-end style. */
std::string LocalIniSet(const std::string& text, const char* name, const char* value);

/* ---- database.cpp ----------------------------------------------------------- */

/* The statement `id` of `database`, prepared on first use, reset and
 * unbound; null when it cannot be prepared (a damaged database). */
sqlite3_stmt* LocalStatement(LocalDatabase* database, LocalStatementId id);

/* A NotesStatus for an SQLite result code. */
NotesStatus LocalSqliteStatus(int rc);

/* The status of the statement of `database` that LocalStatement could not
 * prepare: the cause SQLite gave (a busy schema, an I/O error, no memory),
 * "not a mail database" only when the tables are not ours, and
 * NotesErrNoSuchDatabase when its file is gone. */
NotesStatus LocalPrepareFailure(LocalDatabase* database);

/* The note IDs of `database` are about to be handed out (a view read): they
 * belong to its file as it is now. */
void LocalNoteIdsHandedOut(LocalDatabase* database);

/* NotesErrDatabaseReplaced when note IDs handed out before belong to a file
 * that is no longer the one at the database's path; NotesOk otherwise.
 * Every operation on a note by its ID asks this first, after
 * LocalEnsureSameFile. */
NotesStatus LocalNoteIdsStillMean(LocalDatabase* database);

/* Finalizes the statements of `database` and closes its connection (null
 * afterwards); the record stays. */
void LocalCloseConnection(LocalDatabase* database);

/* Makes sure `database` still reads the file at its path. When that file was
 * replaced, moved or deleted since it was opened, the old connection is
 * closed (so that no other file is ever read through its log) and the file
 * now at the path opened in its place; NotesErrNoSuchDatabase when there is
 * none. Called before each refresh that found a change, each opening of a
 * note and each write. While the file's write mark is the one taken at the
 * last such check, the file is known to be the same without opening it. */
NotesStatus LocalEnsureSameFile(LocalDatabase* database);

/* Transactions on one connection: BEGIN IMMEDIATE (waiting for the busy
 * time), COMMIT, ROLLBACK; BEGIN first makes sure of the file
 * (LocalEnsureSameFile). */
NotesStatus LocalBegin(LocalDatabase* database);
NotesStatus LocalCommit(LocalDatabase* database);

/* Empties the log of every open database that a commit of this process
 * left pages in, waiting for nobody. */
void LocalEmptyOwedLogs(void);
void LocalRollback(LocalDatabase* database);

/* Steps `statement` to its end and resets it: NotesOk, or the SQLite
 * failure's status. */
NotesStatus LocalRunToEnd(sqlite3_stmt* statement);

/* ---- paths.cpp --------------------------------------------------------------- */

/* Resolves the network path `netPath` into the database file `filePath` and
 * the folders between the data directory and it (`folders`, outermost
 * first, each a full path; may be null). Refuses what leaves the data
 * directory. */
NotesStatus LocalResolvePath(const char* netPath, std::string& filePath,
                             std::vector<std::string>* folders);

/* ---- notes.cpp ----------------------------------------------------------------- */

/* The classes of the notes the runtime stores. */
#define NoteClassDocument 1
#define NoteClassView NotesDesignClassView

/* Inserts `note` as a new document; its new ID goes to note->noteId. Runs
 * inside a transaction that the caller holds. */
NotesStatus LocalInsertNote(LocalDatabase* database, LocalNote* note);

/* ---- items.cpp ----------------------------------------------------------------- */

/* The item of `note` named `name` (any case), or null. */
LocalItem* LocalFindItem(LocalNote* note, const char* name);

/* Sets item `name` of `note`, replacing one of the same name. */
NotesStatus LocalPutItem(LocalNote* note, const char* name, size_t nameLength, uint16_t type,
                         const void* value, size_t length);

/* 1 when `value` is well-formed for an item of `type`. */
int LocalItemValueIsValid(uint16_t type, const unsigned char* value, size_t length);

/* ---- helpers.cpp ------------------------------------------------------------- */

/* Little-endian 16-bit words at any alignment. */
uint16_t LocalGet16(const unsigned char* bytes);
void LocalPut16(unsigned char* bytes, uint16_t value);

/* The length of the longest prefix of `text` (at most `limit` bytes of
 * `length`) that does not end inside a UTF-8 sequence. */
size_t LocalUtf8Cut(const char* text, size_t length, size_t limit);

/* Case-insensitive comparison of ASCII letters; 1 when equal. */
int LocalSameName(const char* a, size_t aLength, const char* b, size_t bLength);

/* ---- fs_posix.cpp / fs_windows.cpp ------------------------------------------------ */

/* FsChanged: another program changed the file since it was read, so that
 * what was made of it would undo that change; nothing was written. */
enum LocalFsResult { FsOk, FsMissing, FsTooLarge, FsFailed, FsExists, FsChanged };

/* Reads the whole file at `path` into `data`, refusing files over maxBytes. */
LocalFsResult FsReadFile(const char* path, uint32_t maxBytes, std::string& data);

/* Makes `data` the content of the file at `path` so that a kill or a power
 * cut at any moment leaves the old content or the new one whole, keeping
 * the file's permissions: a temporary file beside it, made with the old
 * file's permissions (its mode, or its security descriptor), flushed and
 * moved over it. A missing file is made. */
LocalFsResult FsReplaceFile(const char* path, const std::string& data);

/* A rewrite of a file that others write too (notes.ini is the mail
 * client's as well): its text as read, and the permissions it had then.
 * Nothing of the file is held open between the read and the replacement,
 * so that no other writer is ever refused meanwhile. */
struct LocalFsRewrite;

/* Reads the file at `path` whole into `text` (files over maxBytes are
 * refused), letting every other program read, write and replace it
 * meanwhile; FsChanged while another program holds it without sharing for
 * a moment (it is writing it). On FsOk the caller ends the rewrite with
 * FsFinishRewrite or FsCancelRewrite. */
LocalFsResult FsBeginRewrite(const char* path, uint32_t maxBytes, std::string& text,
                             LocalFsRewrite** rewrite);

/* Replaces the file of `rewrite` by `data` as FsReplaceFile does, when it
 * still holds the text that FsBeginRewrite read: FsChanged, with nothing
 * written, when another program changed it since (the caller reads it
 * again and makes its change anew, so that the other's stays). Ends the
 * rewrite. */
LocalFsResult FsFinishRewrite(LocalFsRewrite* rewrite, const std::string& data);

/* Ends the rewrite and leaves the file as it was. */
void FsCancelRewrite(LocalFsRewrite* rewrite);

/* Writes `bytes` over the bytes at `offset` of the file at `path`, when the
 * line of `expected` that they fall in (`bytes` must end inside it) is in
 * the file as it is in `expected`, at the same place: the file keeps its
 * length and every other byte, also those other programs changed in other
 * lines meanwhile. One write, not flushed: a kill leaves the old bytes or
 * the new ones, and a power cut may lose the new ones (the file's length
 * and other lines stay as they were). FsChanged when that line is not as
 * it was, or another program wrote it between the check and the write (a
 * read after it tells); FsFailed when the file cannot be written in place.
 * The caller then writes the change anew into what the file holds. Other
 * programs may read and write the file meanwhile. On FsOk, *stamp is the
 * stamp of the file that was written. */
LocalFsResult FsPatchFile(const char* path, const std::string& expected, size_t offset,
                          const std::string& bytes, LocalFileStamp* stamp);

/* The line of `text` that the `size` bytes at `offset` fall in, from its
 * first byte to its end (its line break included) into *lineStart and
 * *lineEnd; 0 when they do not end within one line of `text`. */
inline int FsPatchLine(const std::string& text, size_t offset, size_t size, size_t* lineStart,
                       size_t* lineEnd) {
    if (offset > text.size() || size > text.size() - offset) return 0;
    size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    start = start == std::string::npos || offset == 0 ? 0 : start + 1;
    size_t end = text.find('\n', offset);
    end = end == std::string::npos ? text.size() : end + 1;
    if (offset + size > end || memchr(text.data() + offset, '\n', size) != nullptr) return 0;
    *lineStart = start;
    *lineEnd = end;
    return 1;
}

/* Waits `milliseconds` (between the tries of a write that another program's
 * write came between). */
void FsPause(uint32_t milliseconds);

/* Creates an empty owner-only file at `path`; FsExists when it is there. */
LocalFsResult FsCreateFile(const char* path);

/* Creates the owner-only folder `path`; FsOk also when it already exists. */
LocalFsResult FsMakeDirectory(const char* path);

/* Removes the file at `path`; 1 on success. */
int FsRemoveFile(const char* path);

/* The user's own data folder, where a notes.ini is looked for when neither
 * NOTES_INI nor the current folder has one: on Windows the user's local
 * application data, Notes\Data, found when the process starts (so that a
 * program installed for every user finds each user's own); empty where
 * there is none (Linux). */
std::string FsUserDataFolder(void);

/* The value of the environment variable `name`, empty when it is not set.
 * On Windows from the process's environment itself, which a program may
 * have set (SetEnvironmentVariable) after the C library copied it. */
std::string FsEnvironment(const char* name);

/* 0 nothing, 1 a file, 2 a folder at `path`. */
int FsPathKind(const char* path);

/* The absolute form of `path`; an empty text when it cannot be made. */
std::string FsAbsolutePath(const char* path);

/* 1 when `path` (an existing file) resolves, links followed, to a place
 * inside the folder `directory`. */
int FsStaysInside(const char* directory, const char* path);

/* Which file `path` names now (links followed); all zero when none. */
LocalFileId FsFileIdOf(const char* path);

/* 1 when FsFileIdOf has to open the file to ask it (Windows: three round
 * trips to the server under Wine), 0 when it is one look at the folder's
 * entry (POSIX), which no other question about the file undercuts. */
int FsFileIdTakesAnOpen(void);

/* Which file the open system handle `handle` (a Windows HANDLE, as SQLite
 * gives it) reads, told as FsFileIdOf tells it; all zero where handles are
 * not the system's way (POSIX) or when it cannot be asked. */
LocalFileId FsFileIdOfHandle(void* handle);

/* 1 when the file at `path` may be read through mapped memory: it is on a
 * local disk, where a read does not fail. A file on a network share or a
 * drive that can go away is read with plain reads, whose failure is an
 * error code (through mapped memory it would be an exception or a signal). */
int FsMapsSafely(const char* path);

/* The stamp of the file at `path` (links followed), from one query of its
 * folder's entry and without opening it: a stat, or
 * GetFileAttributesEx. */
LocalFileStamp FsFileStampOf(const char* path);

/* `path` (an existing file) with every link, junction and relative part
 * resolved, in the form the file functions take; empty when it cannot be. */
std::string FsResolvedPath(const char* path);

/* The separator of folders in native paths. */
extern const char FsSeparator;

/* How much of `path` is its root, which no setup makes: "/" on POSIX
 * (separator '/'); on Windows (separator '\\', '/' too) "C:\", a drive's
 * "C:", "\\server\share\" of a share, or a leading "\"; 0 for a
 * relative path. */
size_t LocalPathRootLength(const std::string& path, char separator);

/* The longest path, in bytes, that the system's file functions take. */
extern const size_t FsMaxPathLength;

/* `path` in the form that sqlite3_open_v2 takes (UTF-8). */
std::string FsSqlitePath(const char* path);

/* ---- charset_posix.cpp / charset_windows.cpp -------------------------------------- */

/* Converts `inLength` bytes of `in` into `out` (at most `room` bytes, no
 * terminator): toNative 1 from UTF-8 to the native character set, 0 back.
 * `nativeName` is the notes.ini setting (empty: the default). The result is
 * cut at a whole character; what cannot be converted becomes '?'. Returns
 * the bytes written. `in` and `out` do not overlap. */
size_t CharsetConvert(int toNative, const char* nativeName, const char* in, size_t inLength,
                      char* out, size_t room);

#endif
