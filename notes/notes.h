/*
 * notes.h: the one interface between the notifier and a Notes runtime.
 *
 * Every mail access, every notes.ini access and the runtime's own start and
 * end go through these free functions. The build links exactly one
 * implementation: the bundled local runtime (notes/local/), a site's binding
 * to its own client library, or the scripted test double (tests/doubles/).
 *
 * Conventions that every implementation keeps:
 * - A NotesStatus of 0 is success. Any other value is a failure; its low 14
 *   bits (status & NotesStatusCodeMask) name the error for StatusText.
 * - Lengths exclude the terminating NUL unless a parameter says otherwise.
 * - An unknown, stale or zero handle gives a failing status, never a crash.
 * - Only one thread (the notifier's main thread) calls these functions.
 *
 * Ownership is stated with each group: "the caller releases" means the caller
 * must pass the handle to the named release function exactly once.
 */
#ifndef NOTES_NOTES_H
#define NOTES_NOTES_H

#include <cstddef>
#include <cstdint>

typedef uint16_t NotesStatus;
typedef uint16_t CollectionHandle;
typedef uint32_t DatabaseHandle;
typedef uint32_t NoteHandle;  /* a note or a mail message under construction */
typedef uint32_t BlockHandle; /* a memory block of the runtime */
typedef uint32_t NoteId;

/* The part of a status that StatusText understands. */
#define NotesStatusCodeMask 0x3FFF

/* Statuses that callers may name. A binding maps its library's own codes onto
 * these where the caller needs to tell them apart; all others it passes on. */
enum : NotesStatus {
    NotesOk = 0,
    NotesErrNotStarted = 0x0101,     /* NotesStartup has not succeeded */
    NotesErrAlreadyStarted = 0x0102, /* NotesStartup called twice */
    NotesErrIniMissing = 0x0103,     /* no notes.ini where it was looked for */
    NotesErrIniUnreadable = 0x0104,  /* notes.ini could not be read or is not text */
    NotesErrIniWrite = 0x0105,       /* notes.ini could not be written */
    NotesErrBadHandle = 0x0110,      /* unknown, stale or zero handle */
    NotesErrBadArgument = 0x0111,    /* null pointer or impossible value */
    NotesErrNoMemory = 0x0112,       /* an allocation failed */
    NotesErrTooLarge = 0x0113,       /* a value exceeds what the item or list holds */
    NotesErrBadPath = 0x0120,        /* a file name is absolute or leaves its server's folder */
    NotesErrBadServerName = 0x0121,  /* a server name that cannot name a folder */
    NotesErrPathTooLong = 0x0122,    /* the network path does not fit NotesMaxPath */
    NotesErrNoSuchDatabase = 0x0123, /* the database file does not exist */
    NotesErrNotADatabase = 0x0124,   /* the file is not a mail database, or it is damaged */
    NotesErrDatabaseBusy = 0x0125,   /* another process held the database past the busy wait */
    NotesErrDatabaseIo = 0x0126,     /* reading or writing the database failed */
    NotesErrDiskFull = 0x0127,       /* the disk (or the user's quota) is full */
    NotesErrReadOnly = 0x0128,       /* the database, or its folder, may not be written */
    NotesErrCannotOpen = 0x0129,   /* the database file could not be opened (its folder's rights) */
    NotesErrNoSuchView = 0x0130,   /* the view is not in the database */
    NotesErrNoteNotFound = 0x0131, /* no note with that ID (never existed, or deleted) */
    /* The database's file was replaced by another since the note IDs in use
     * were read: they mean nothing in the new file, and the operation was
     * not done. RefreshViewCollection gives it once, after refreshing from
     * the new file. */
    NotesErrDatabaseReplaced = 0x0132,
    NotesErrNoUserName = 0x0140,  /* notes.ini names no current user */
    NotesErrBadItemCode = 0x0150, /* an item code that the mail operations do not know */
};

/* Capacities fixed by the interface. */
#define NotesMaxPath 256     /* BuildNetPath's output, terminator included */
#define NotesMaxUserName 512 /* CurrentUserName's output, terminator included */

/* ---- Runtime start and end; notes.ini ------------------------------------ */

/* Starts the runtime for this process. argc and argv are the process's own,
 * passed unchanged. It reads the notes.ini that NotesIniLocation names. */
NotesStatus NotesStartup(int argc, char** argv);

/* Ends the runtime. Everything still open is closed. */
void NotesShutdown(void);

/* The full path of the notes.ini that NotesStartup reads (the local runtime:
 * NOTES_INI, else the current folder's when a file of that name is there,
 * else the one in the user's own data folder), whether or not it is there,
 * into `path` (size bytes); 0, and an empty text, when it cannot be made.
 * Any thread, also before the start: this is the one place that knows
 * where notes.ini is looked for. */
int NotesIniLocation(char* path, size_t size);

/* Every place NotesStartup looks for notes.ini, in its order, one full
 * path a line ("\n" between them), into `out` (size bytes): the one that
 * NOTES_INI names alone when it is set. 0 when they cannot be written. Any
 * thread, also before the start. */
int NotesIniPlaces(char* out, size_t size);

/* Where the database that the network path `netPath` (BuildNetPath) names
 * is, as a user would look for it (the local runtime: its full file path),
 * into `out` (size bytes); 0 when that cannot be told. With the runtime
 * started. */
int NotesDatabasePlace(const char* netPath, char* out, size_t size);

/* A text that names the file itself that NotesIniLocation names, the same
 * by every path that reaches it (a link to its folder, a mapped drive),
 * into `out` (size bytes); 0 when there is no such file, or it cannot be
 * told. Any thread, also before the start. */
int NotesIniIdentity(char* out, size_t size);

/* The value of the notes.ini number variable `name`; 0 when it is missing or
 * not a number. */
int32_t ReadIniNumber(const char* name);

/* Sets the notes.ini number variable `name` to `value`. The file is replaced
 * whole or not at all; every other line keeps its bytes. */
NotesStatus WriteIniNumber(const char* name, int32_t value);

/* Sets the notes.ini variable `name` to the text `value` (one line: no line
 * break), as WriteIniNumber does. */
NotesStatus WriteIniText(const char* name, const char* value);

/* Reads notes.ini again when another program changed it since the runtime
 * last read or wrote it (else one look at the file's stamp, no read), so
 * that ReadIniText gives what it holds now. Returns 1 when it was read
 * again. */
int RereadIniWhenChanged(void);

/* Copies the notes.ini text variable `name` into `buffer`, at most `limit`
 * characters and then a NUL (so `buffer` holds limit + 1 bytes). Returns
 * nonzero when the variable exists. */
int ReadIniText(const char* name, char* buffer, uint16_t limit);

/* ---- Databases (the caller releases with CloseDatabase) ------------------ */

/* Writes into `pathOut` (NotesMaxPath bytes) the network path of `file` on
 * `server`, in the form that NSFDbOpen takes. `port` is unused and may be
 * null. */
NotesStatus BuildNetPath(const char* port, const char* server, const char* file, char* pathOut);

/* Opens the database at a network path made by BuildNetPath. */
NotesStatus NSFDbOpen(const char* path, DatabaseHandle* db);
NotesStatus CloseDatabase(DatabaseHandle db);

/* Size of a database's identity as text, terminator included. */
#define NotesDatabaseIdSize 17

/* The identity of database `db` as text into `id` (idSize bytes, at least
 * NotesDatabaseIdSize): given when the database was made and kept in it for
 * its life, so that a copy of the file keeps it and another database has
 * another. Note IDs of two databases of one identity mean the same notes. */
NotesStatus GetDatabaseId(DatabaseHandle db, char* id, uint16_t idSize);

/* ---- Views and collections (the caller releases with CloseViewCollection) */

#define NotesDesignClassView 8

/* Finds the view called `name` of design class `designClass` in `db`. */
NotesStatus NIFFindView(DatabaseHandle db, const char* name, uint16_t designClass, NoteId* viewId);

/* Opens the collection of view `viewId`. `unreadList`, `viewNote`, `viewUnid`,
 * `collapsedList` and `selectedList` are optional and unused: pass 0 or null. */
NotesStatus OpenViewCollection(DatabaseHandle viewDb, DatabaseHandle dataDb, NoteId viewId,
                               uint16_t openFlags, BlockHandle unreadList,
                               CollectionHandle* collection, NoteHandle* viewNote, void* viewUnid,
                               BlockHandle* collapsedList, BlockHandle* selectedList);
NotesStatus CloseViewCollection(CollectionHandle collection);

/* Brings the collection up to date with what was written to its database,
 * by this process or another. */
NotesStatus RefreshViewCollection(CollectionHandle collection);

/* A position in a view: the entry at `tumbler[0..level]`. A tumbler value past
 * the last entry of a level stands for that level's last entry. */
struct ViewPosition {
    uint16_t level;
    uint8_t minLevel;
    uint8_t maxLevel;
    uint32_t tumbler[32];
};
static_assert(sizeof(ViewPosition) == 132, "a view position is 132 bytes");
static_assert(offsetof(ViewPosition, tumbler) == 4, "the first tumbler follows the level");

/* Navigators and return masks of ReadViewEntries. */
#define NotesNavigateCurrent 8 /* skip: stay at the position */
#define NotesNavigateNext 9    /* return: go on to the following entries */
#define NotesNavigatePrev 10   /* skip or return: go back to the preceding entries */
#define NotesReturnNoteId 1    /* the block holds one 32-bit NoteId per entry */

/* Reads up to `returnCount` entries from `position` on: the following ones
 * with NotesNavigateNext, the preceding ones, newest first, with
 * NotesNavigatePrev (a position past the last entry stands for the last;
 * read back from there, the entries cost what is read and gone back over,
 * whatever the size of the view). With the skip navigator NotesNavigatePrev the position first
 * goes back `skipCount` entries, as far as the first entry; with
 * NotesNavigateCurrent it stays. On success `*block` is
 * a new block (0 when nothing was read), which the caller releases with
 * FreeBlock; `*entriesReturned` tells how many entries it holds and
 * `*entriesSkipped` how many were gone back over. `bufferLength`
 * and `entriesSkipped` are optional outputs and may be null; so may `signal`. */
NotesStatus ReadViewEntries(CollectionHandle collection, ViewPosition* position,
                            uint16_t skipNavigator, uint32_t skipCount, uint16_t returnNavigator,
                            uint32_t returnCount, uint32_t returnMask, BlockHandle* block,
                            uint16_t* bufferLength, uint32_t* entriesSkipped,
                            uint32_t* entriesReturned, uint16_t* signal);

/* ---- Memory blocks (the caller releases with FreeBlock) ------------------ */

/* A pointer to the block's first byte, valid until the block is unlocked or
 * freed; null for a bad handle. */
void* LockBlock(BlockHandle block);
NotesStatus UnlockBlock(BlockHandle block);
NotesStatus FreeBlock(BlockHandle block);

/* ---- Notes (the caller releases with CloseNote) -------------------------- */

NotesStatus OpenNoteById(DatabaseHandle db, NoteId noteId, uint16_t openFlags, NoteHandle* note);
NotesStatus CloseNote(NoteHandle note);

/* Copies the text item `itemName` into `buffer`, at most `capacity` bytes and
 * no terminator; returns the number of bytes copied (0 for a missing item or
 * one that is not text). The caller stores the NUL at that length. */
uint16_t ReadItemText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity);

/* As ReadItemText, for any item: a list's entries joined by `separator`, the
 * rich-text body as plain text with its lines ended by CR LF, a time as text. */
uint16_t ReadItemAsText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity,
                        char separator);

/* The length in bytes of the value of item `itemName` of `note` as stored
 * (a body's line ends one byte each, a list's entries with their lengths);
 * 0 for a missing or damaged item. */
uint32_t ItemValueLength(NoteHandle note, const char* itemName);

/* A moment as a calendar date and a time of day in UTC. */
struct NotesTimeParts {
    uint16_t year, month, day; /* month 1-12, day 1-31 */
    uint16_t hour, minute, second;
};

/* The moment of the time item `itemName` of `note` (such as "PostedDate"),
 * in UTC, into *utc: 1 when the note has such an item, 0 when it has none
 * or one that is no time or is damaged (*utc is then untouched). */
int ReadItemTime(NoteHandle note, const char* itemName, NotesTimeParts* utc);

/* Whether item `itemName` of `note` can be read: NotesOk when it is sound
 * or the note has no such item, a failing status when the note has it but
 * its value is damaged in the file (ReadItemText and ReadItemAsText then
 * copy nothing, as for a missing item). */
NotesStatus CheckItem(NoteHandle note, const char* itemName);

/* Removes the note from its database. */
NotesStatus DeleteNoteById(DatabaseHandle db, NoteId noteId, uint16_t flags);

/* ---- Text and names ------------------------------------------------------ */

#define NotesTranslateToNotes 0  /* the workstation's code page to the Notes character set */
#define NotesTranslateToNative 1 /* the Notes character set to the workstation's code page */

/* Translates `inLength` bytes of `in` and writes the result with its NUL into
 * `out`, never more than `outCapacity` bytes in all (terminator included): a
 * result that does not fit is cut at a whole character. `in` and `out` may be
 * the same buffer. Returns the length written, without the NUL. */
uint16_t TranslateCharset(uint16_t mode, const char* in, uint16_t inLength, char* out,
                          uint16_t outCapacity);

/* The parts of a hierarchical name. Only the common name is public; the rest
 * is the runtime's. The pointer points into the name that was split. */
#pragma pack(push, 1)
struct NameComponents {
    uint8_t runtimeData[40];
    uint16_t commonNameLength;
    const char* commonName;
    uint8_t runtimeTail[88 - 42 - sizeof(const char*)];
};
#pragma pack(pop)
static_assert(sizeof(NameComponents) == 88, "the name components record is 88 bytes");
static_assert(offsetof(NameComponents, commonName) == 42, "the common name sits at byte 42");

/* Splits `name` ("CN=Jane Roe/OU=Sales/O=Acme", "Jane Roe/Sales/Acme", a flat
 * name or an internet address) into `components`, whose size the caller
 * passes. `templateName` and `flags` are unused (pass 0). */
NotesStatus SplitHierarchicalName(const char* templateName, uint32_t flags, const char* name,
                                  NameComponents* components, uint16_t componentsSize);

/* The current user's name, with its NUL, into NotesMaxUserName bytes. */
NotesStatus CurrentUserName(char* buffer);

/* A moment in the runtime's own 8-byte encoding. */
struct NotesTimestamp {
    uint32_t innards[2];
};
static_assert(sizeof(NotesTimestamp) == 8, "a timestamp is 8 bytes");

void CurrentTimestamp(NotesTimestamp* timestamp);

/* Writes an English text for `status` (its low 14 bits) into `buffer`, at most
 * `capacity` bytes and no terminator; returns its length. `module` is 0. */
uint16_t StatusText(uint32_t module, NotesStatus status, char* buffer, uint16_t capacity);

/* ---- Mail messages --------------------------------------------------------
 * A message is made in mail.box with CreateMessage and filled item by item.
 * SaveNote stores it; after a save it is released with CloseMessage, before a
 * save (to discard it) with CloseNote. */

/* Item codes of AddHeaderItem and AddRecipientsItem, with the item name that
 * the stored message carries. */
enum : uint16_t {
    MailItemSendTo = 0,            /* "SendTo" */
    MailItemCopyTo = 1,            /* "CopyTo" */
    MailItemFrom = 2,              /* "From" */
    MailItemSubject = 3,           /* "Subject" */
    MailItemPostedDate = 4,        /* "PostedDate" */
    MailItemRecipients = 9,        /* "Recipients": every recipient, for the router */
    MailItemForm = 11,             /* "Form" */
    MailItemBlindCopyTo = 13,      /* "BlindCopyTo" */
    MailItemDeliveryPriority = 14, /* "DeliveryPriority" */
    MailItemDeliveryReport = 15,   /* "DeliveryReport" */
};

NotesStatus CreateMessage(DatabaseHandle mailBox, NoteHandle* message);
NotesStatus AddHeaderItem(NoteHandle message, uint16_t itemCode, const void* value,
                          uint16_t length);

/* Makes an empty text list, handed back locked at `*listPointer`; the caller
 * releases it with FreeBlock unless AddRecipientsItem took it over. */
NotesStatus AllocateTextList(uint16_t entryCount, uint16_t textSize, int prefixDataType,
                             BlockHandle* list, void** listPointer, uint16_t* listSize);

/* Puts `text` (length bytes) at `index` of the list; the list may move, and
 * `*listSize` is updated. */
NotesStatus AddTextListEntry(BlockHandle list, int prefixDataType, uint16_t* listSize,
                             uint16_t index, const char* text, uint16_t length);

/* Adds the list as the recipients item `itemCode`; on success the message owns
 * the list and the caller must not free it. */
NotesStatus AddRecipientsItem(NoteHandle message, uint16_t itemCode, BlockHandle list,
                              uint16_t listSize, uint32_t flags);

/* A body under construction: CreateBodyItem gives an empty one; each
 * AppendBodyText adds text, in which every NUL ends a line; AttachBodyItem
 * copies it into the message. The caller frees the body block with FreeBlock. */
NotesStatus CreateBodyItem(BlockHandle* body, uint32_t* bodyLength);
NotesStatus AppendBodyText(BlockHandle body, uint32_t* bodyLength, const char* text,
                           uint32_t textLength);
NotesStatus AttachBodyItem(NoteHandle message, BlockHandle body, uint32_t bodyLength,
                           uint32_t flags);

/* Item data types of AppendNoteItem. */
#define NotesItemTypeRaw 1 /* bytes kept as given, such as "$Fonts" */

NotesStatus AppendNoteItem(NoteHandle note, uint16_t itemFlags, const char* name,
                           uint16_t nameLength, uint16_t dataType, const void* value,
                           uint32_t valueLength);

/* Stores the note; flags 4 asks for a forced update. */
NotesStatus SaveNote(NoteHandle note, uint16_t updateFlags);
NotesStatus CloseMessage(NoteHandle message);

#endif
