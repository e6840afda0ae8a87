/*
 * notes_double_state.h: the state of the Notes double and the helpers that
 * its files share: notes_double.cpp (the state, the test's side), and the
 * program's side by area: notes_runtime.cpp (start and end, notes.ini, the
 * user, texts and character sets), notes_views.cpp (databases, the inbox
 * view, blocks), notes_items.cpp (notes and their items),
 * notes_messages.cpp (building and saving a message). Everything is
 * guarded by `lock`. Tests use notes_double.h.
 */
#ifndef TESTS_DOUBLES_NOTES_DOUBLE_STATE_H
#define TESTS_DOUBLES_NOTES_DOUBLE_STATE_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "call_log.h"
#include "notes_double.h"

namespace notesdouble {
inline namespace state {

/* What a block holds, so that the list and body operations can refuse a
 * block of the wrong kind. */
enum class BlockKind { Plain, TextList, Body };

struct Block {
    BlockKind kind = BlockKind::Plain;
    char* data = nullptr; /* malloc'd; never null for a live block */
    size_t size = 0;
    int locks = 0;
    int prefixDataType = 0; /* text lists: whether a type word leads the list */
};

/* An open note: a copy of the note as it stood when it was opened. */
struct OpenNote {
    Note note;
};

/* The type word that leads a text list made with a prefix. */
constexpr uint16_t TextListTypeWord = 0x0501;

/* The view ID that NIFFindView gives for the inbox. */
constexpr NoteId InboxViewId = 0x0000F00D;

/* The user of a fresh double. */
const char* const DefaultUser = "CN=Jane Roe/OU=Sales/O=Acme";

const char* const DefaultDatabaseId = "00000000000000aa";

/* Lower-cases `text`, for names that match without regard to case. */
std::string Lower(const std::string& text);

/* A number argument as text. */
std::string Num(long long value);

/* A text argument as text; "null" for a null pointer. */
std::string Str(const char* text);

/* A text argument with a length, which need not be NUL-terminated. */
std::string Bytes(const void* data, size_t length);

/* An output pointer argument: "out", or "null" when none was given. */
std::string Out(const void* pointer);

/* Appends a call to the log. */
void Log(const char* op, std::vector<std::string> args);

/* Counts this call of `op` against the pending failures. Returns 0 when no
 * failure falls due now, else 0x10000 plus the status to fail with (so that
 * a failure scripted with status 0 still counts as one). */
uint32_t DueFailure(const char* op);

/* Notes a bad handle and gives the status for it. */
NotesStatus BadHandle();

/* Makes a new block of `size` bytes (at least one byte is allocated so the
 * pointer is never null). Returns 0 when the allocation fails. */
BlockHandle NewBlock(BlockKind kind, size_t size);

/* Resizes a block's memory to `size` bytes; false when that fails. The
 * block always moves, so that a pointer kept from before a resize is caught
 * by a memory checker rather than working by luck. */
bool ResizeBlock(Block& block, size_t size);

/* Frees a block and forgets it. */
void DropBlock(BlockHandle handle);

/* The block for `handle`, or null. */
Block* FindBlock(BlockHandle handle);

bool IsDatabase(DatabaseHandle db);

/* The open message for `handle`, or null. */
Message* FindMessage(NoteHandle handle);

/* The bytes where a list's count begins. */
size_t ListStart(const Block& block);

uint16_t Word(const char* at);

void PutWord(char* at, uint16_t value);

/* Reads a text list's entries out of its block; false when the bytes are not
 * a well-formed list. */
bool ParseList(const Block& block, std::vector<std::string>* entries);

/* Writes `entries` into the block as a list, resizing it; false when the
 * list would exceed 64 KB or memory runs out. */
bool WriteList(Block& block, const std::vector<std::string>& entries);

/* `text` with every line ended by CR LF: a lone LF or a lone CR becomes
 * CR LF, an existing CR LF stays. */
std::string WithCrLf(const std::string& text);

/* Copies at most `capacity` bytes of `text` into `buffer`, no terminator;
 * returns the count copied. */
uint16_t CopyOut(const std::string& text, char* buffer, uint16_t capacity);

/* The open note's item `name`, or null. Item names match without regard to
 * case, as the runtime's do. */
const Item* FindItem(NoteHandle handle, const char* name);

/* Decodes one UTF-8 character at `in[*at]`, advancing *at; a malformed
 * sequence gives U+FFFD and consumes one byte. */
uint32_t DecodeUtf8(const unsigned char* in, size_t length, size_t* at);

/* The code point of one byte of the single-byte native set. */
uint32_t CodeOfNativeByte(unsigned char byte);

/* The byte of the single-byte native set for `code`, or "?" when it has none. */
std::string NativeByteOf(uint32_t code);

/* `code` in UTF-8. */
std::string Utf8Of(uint32_t code);

/* The value of a number variable as ReadIniNumber reads it: the leading
 * decimal number of the text, 0 when missing or not a number. */
int32_t ParseIniNumber(const std::string& key);

/* ---- the state (defined in notes_double.cpp) ------------------------------ */

extern std::recursive_mutex lock;
extern calllog::CallLog callLog;
extern std::map<std::string, std::string> ini;
extern std::map<NoteId, Note> mailFile;
extern std::vector<NoteId> inbox;
extern NoteId nextNoteId;
extern bool readViewNoBlock;
extern bool inboxViewExists;
extern std::string databaseId;
extern int iniChangedByTest; /* SetIniText/SetIniNumber/RemoveIni since RereadIniWhenChanged */
extern std::map<std::string, std::string> iniIdentities; /* lower-case location -> identity */
extern std::vector<std::string> missingDatabases;
extern std::string userName;
extern NotesTimestamp timestamp;
extern std::vector<Message> messages;
extern Accounting accounting;
extern int badHandleUses;
extern bool runtimeStarted;
extern char** startupArgv;
extern NativeCharset nativeCharset;
extern std::map<DatabaseHandle, std::string> databases;
extern std::map<DatabaseHandle, std::string> openedDatabases;
extern std::map<CollectionHandle, NoteId> collections;
extern std::map<NoteHandle, OpenNote> openNotes;
extern std::map<NoteHandle, size_t> openMessages;
extern std::map<BlockHandle, Block> blocks;
extern DatabaseHandle nextDatabase;
extern CollectionHandle nextCollection;
extern NoteHandle nextNote;
extern BlockHandle nextBlock;

} // namespace state
} // namespace notesdouble

#endif
