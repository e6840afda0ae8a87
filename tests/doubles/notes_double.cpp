/*
 * notes_double.cpp: the scripted, in-memory Notes runtime for unit tests.
 *
 * Every function of notes/notes.h is defined here. Handles index tables and
 * are never reused, so a stale handle is always told from a live one. Memory
 * blocks are real heap allocations, freed when the program frees them, so a
 * leak checker and the accounting agree. A mutex guards the state, so that a
 * stray call from a second thread cannot tear the log.
 */
#include "notes_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace notesdouble {
namespace {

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

/* The operations that FailCall can make fail (NotesShutdown and
 * CurrentTimestamp have no way to fail). A name not here is a typo in a
 * test, which would otherwise pass without its failure ever happening. */
const char* const FailableOps[] = {"AddHeaderItem",
                                   "AddRecipientsItem",
                                   "AddTextListEntry",
                                   "AllocateTextList",
                                   "AppendBodyText",
                                   "AppendNoteItem",
                                   "AttachBodyItem",
                                   "BuildNetPath",
                                   "CheckItem",
                                   "CloseDatabase",
                                   "CloseMessage",
                                   "CloseNote",
                                   "CloseViewCollection",
                                   "CreateBodyItem",
                                   "CreateMessage",
                                   "CurrentUserName",
                                   "DeleteNoteById",
                                   "FreeBlock",
                                   "GetDatabaseId",
                                   "LockBlock",
                                   "NIFFindView",
                                   "NSFDbOpen",
                                   "NotesStartup",
                                   "OpenNoteById",
                                   "OpenViewCollection",
                                   "ReadIniNumber",
                                   "ReadIniText",
                                   "ReadItemAsText",
                                   "ReadItemText",
                                   "ReadItemTime",
                                   "ReadViewEntries",
                                   "RefreshViewCollection",
                                   "SaveNote",
                                   "SplitHierarchicalName",
                                   "StatusText",
                                   "TranslateCharset",
                                   "UnlockBlock",
                                   "WriteIniNumber",
                                   "WriteIniText"};

std::recursive_mutex lock;

calllog::CallLog callLog{{}, {}, FailableOps, sizeof FailableOps / sizeof FailableOps[0]};
std::map<std::string, std::string> ini; /* keys lower case */
std::map<NoteId, Note> mailFile;
std::vector<NoteId> inbox;
NoteId nextNoteId = 0x100;
bool readViewNoBlock = false;
bool inboxViewExists = true;
const char* const DefaultDatabaseId = "00000000000000aa";
std::string databaseId = DefaultDatabaseId;
std::vector<std::string> missingDatabases;
std::string userName = DefaultUser;
NotesTimestamp timestamp = {{0x12345678u, 0x9ABCDEF0u}};
std::vector<Message> messages;
Accounting accounting;
int badHandleUses = 0;
bool runtimeStarted = false;
char** startupArgv = nullptr;
NativeCharset nativeCharset = NativeLatin1;

std::map<DatabaseHandle, std::string> databases;
std::map<DatabaseHandle, std::string> openedDatabases; /* also those closed since */
std::map<CollectionHandle, NoteId> collections;
std::map<NoteHandle, OpenNote> openNotes;
std::map<NoteHandle, size_t> openMessages; /* index into messages */
std::map<BlockHandle, Block> blocks;

DatabaseHandle nextDatabase = 0x100;
CollectionHandle nextCollection = 0x20;
NoteHandle nextNote = 0x1000;
BlockHandle nextBlock = 0x10000;

/* Lower-cases `text`, for names that match without regard to case. */
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = (char)std::tolower((unsigned char)c);
    return out;
}

/* A number argument as text. */
std::string Num(long long value) {
    return std::to_string(value);
}

/* A text argument as text; "null" for a null pointer. */
std::string Str(const char* text) {
    return text ? std::string(text) : std::string("null");
}

/* A text argument with a length, which need not be NUL-terminated. */
std::string Bytes(const void* data, size_t length) {
    return data ? std::string((const char*)data, length) : std::string("null");
}

/* An output pointer argument: "out", or "null" when none was given. */
std::string Out(const void* pointer) {
    return pointer ? "out" : "null";
}

/* Appends a call to the log. */
void Log(const char* op, std::vector<std::string> args) {
    calllog::Record(callLog, op, std::move(args));
}

/* Counts this call of `op` against the pending failures. Returns 0 when no
 * failure falls due now, else 0x10000 plus the status to fail with (so that
 * a failure scripted with status 0 still counts as one). */
uint32_t DueFailure(const char* op) {
    uint32_t status = 0;
    return calllog::Due(callLog, op, &status) ? 0x10000u | status : 0;
}

/* Notes a bad handle and gives the status for it. */
NotesStatus BadHandle() {
    ++badHandleUses;
    return NotesErrBadHandle;
}

/* Makes a new block of `size` bytes (at least one byte is allocated so the
 * pointer is never null). Returns 0 when the allocation fails. */
BlockHandle NewBlock(BlockKind kind, size_t size) {
    char* data = (char*)std::calloc(size ? size : 1, 1);
    if (!data) return 0;
    BlockHandle handle = nextBlock++;
    Block& block = blocks[handle];
    block.kind = kind;
    block.data = data;
    block.size = size;
    ++accounting.blocks;
    return handle;
}

/* Resizes a block's memory to `size` bytes; false when that fails. The
 * block always moves, so that a pointer kept from before a resize is caught
 * by a memory checker rather than working by luck. */
bool ResizeBlock(Block& block, size_t size) {
    char* data = (char*)std::calloc(size ? size : 1, 1);
    if (!data) return false;
    std::memcpy(data, block.data, std::min(size, block.size));
    std::free(block.data);
    block.data = data;
    block.size = size;
    return true;
}

/* Frees a block and forgets it. */
void DropBlock(BlockHandle handle) {
    auto it = blocks.find(handle);
    if (it == blocks.end()) return;
    std::free(it->second.data);
    blocks.erase(it);
    --accounting.blocks;
}

/* The block for `handle`, or null. */
Block* FindBlock(BlockHandle handle) {
    auto it = blocks.find(handle);
    return it == blocks.end() ? nullptr : &it->second;
}

bool IsDatabase(DatabaseHandle db) {
    return db != 0 && databases.count(db) != 0;
}

/* The open message for `handle`, or null. */
Message* FindMessage(NoteHandle handle) {
    auto it = openMessages.find(handle);
    return it == openMessages.end() ? nullptr : &messages[it->second];
}

/* ---- text lists --------------------------------------------------------
 * Layout: [type word when prefixed] count, then one 16-bit length per entry,
 * then the entries' bytes one after another. All words in host order. */

/* The bytes where a list's count begins. */
size_t ListStart(const Block& block) {
    return block.prefixDataType ? 2 : 0;
}

uint16_t Word(const char* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

void PutWord(char* at, uint16_t value) {
    std::memcpy(at, &value, 2);
}

/* Reads a text list's entries out of its block; false when the bytes are not
 * a well-formed list. */
bool ParseList(const Block& block, std::vector<std::string>* entries) {
    size_t start = ListStart(block);
    if (block.size < start + 2) return false;
    uint16_t count = Word(block.data + start);
    size_t textAt = start + 2 + 2 * (size_t)count;
    if (block.size < textAt) return false;
    entries->clear();
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t length = Word(block.data + start + 2 + 2 * i);
        if (textAt + length > block.size) return false;
        entries->push_back(std::string(block.data + textAt, length));
        textAt += length;
    }
    return textAt == block.size;
}

/* Writes `entries` into the block as a list, resizing it; false when the
 * list would exceed 64 KB or memory runs out. */
bool WriteList(Block& block, const std::vector<std::string>& entries) {
    size_t size = ListStart(block) + 2 + 2 * entries.size();
    for (const std::string& entry : entries) size += entry.size();
    if (size > 0xFFFF || entries.size() > 0xFFFF) return false;
    if (!ResizeBlock(block, size)) return false;
    size_t at = ListStart(block);
    if (block.prefixDataType) PutWord(block.data, TextListTypeWord);
    PutWord(block.data + at, (uint16_t)entries.size());
    at += 2;
    for (const std::string& entry : entries) {
        PutWord(block.data + at, (uint16_t)entry.size());
        at += 2;
    }
    for (const std::string& entry : entries) {
        std::memcpy(block.data + at, entry.data(), entry.size());
        at += entry.size();
    }
    return true;
}

/* ---- item texts ---------------------------------------------------------- */

/* `text` with every line ended by CR LF: a lone LF or a lone CR becomes
 * CR LF, an existing CR LF stays. */
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

/* Copies at most `capacity` bytes of `text` into `buffer`, no terminator;
 * returns the count copied. */
uint16_t CopyOut(const std::string& text, char* buffer, uint16_t capacity) {
    if (!buffer) return 0;
    size_t n = std::min<size_t>(text.size(), capacity);
    std::memcpy(buffer, text.data(), n);
    return (uint16_t)n;
}

/* The open note's item `name`, or null. Item names match without regard to
 * case, as the runtime's do. */
const Item* FindItem(NoteHandle handle, const char* name) {
    auto it = openNotes.find(handle);
    if (it == openNotes.end() || !name) return nullptr;
    for (const auto& [itemName, item] : it->second.note.items) {
        if (Lower(itemName) == Lower(name)) return &item;
    }
    return nullptr;
}

/* ---- character sets ------------------------------------------------------ */

/* Decodes one UTF-8 character at `in[*at]`, advancing *at; a malformed
 * sequence gives U+FFFD and consumes one byte. */
uint32_t DecodeUtf8(const unsigned char* in, size_t length, size_t* at) {
    unsigned char lead = in[*at];
    int more = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        more = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3;
        code = lead & 0x07;
    } else {
        ++*at;
        return 0xFFFD;
    }
    for (int i = 1; i <= more; ++i) {
        if (*at + i >= length || (in[*at + i] & 0xC0) != 0x80) {
            ++*at;
            return 0xFFFD;
        }
        code = (code << 6) | (in[*at + i] & 0x3F);
    }
    *at += more + 1;
    return code;
}

/* The code points of Windows-1252's bytes 0x80 to 0x9F (0 where it has none:
 * those bytes stand for themselves, as in Latin-1). */
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

/* The code point of one byte of the single-byte native set. */
uint32_t CodeOfNativeByte(unsigned char byte) {
    if (nativeCharset == NativeWindows1252 && byte >= 0x80 && byte <= 0x9F &&
        kWindows1252High[byte - 0x80] != 0)
        return kWindows1252High[byte - 0x80];
    return byte;
}

/* The byte of the single-byte native set for `code`, or "?" when it has none. */
std::string NativeByteOf(uint32_t code) {
    if (nativeCharset == NativeWindows1252) {
        for (int i = 0; i < 32; i++)
            if (kWindows1252High[i] != 0 && kWindows1252High[i] == code)
                return std::string(1, (char)(0x80 + i));
        if (code >= 0x80 && code <= 0x9F) return "?";
    }
    return code <= 0xFF ? std::string(1, (char)code) : std::string("?");
}

/* `code` in UTF-8. */
std::string Utf8Of(uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xF0 | (code >> 18));
        out += (char)(0x80 | ((code >> 12) & 0x3F));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
    return out;
}

} // namespace

/* ---- the test's side ----------------------------------------------------- */

/* Forgets everything. Blocks the program still holds are forgotten, not
 * freed: their memory becomes unreachable, so that a leak checker reports
 * each block the program leaked, at the place it was allocated, just as the
 * accounting counts it. */
void Reset() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    blocks.clear();
    calllog::Clear(callLog);
    ini.clear();
    mailFile.clear();
    inbox.clear();
    nextNoteId = 0x100;
    readViewNoBlock = false;
    inboxViewExists = true;
    databaseId = DefaultDatabaseId;
    missingDatabases.clear();
    userName = DefaultUser;
    timestamp = NotesTimestamp{{0x12345678u, 0x9ABCDEF0u}};
    messages.clear();
    accounting = Accounting{};
    badHandleUses = 0;
    runtimeStarted = false;
    startupArgv = nullptr;
    nativeCharset = NativeLatin1;
    databases.clear();
    openedDatabases.clear();
    collections.clear();
    openNotes.clear();
    openMessages.clear();
}

const std::vector<Call>& Calls() {
    return callLog.calls;
}

std::vector<std::string> CallNames() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return calllog::Names(callLog);
}

int CountCalls(const std::string& op) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return calllog::Count(callLog, op);
}

void ClearCalls() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    callLog.calls.clear();
}

void FailCall(const std::string& op, int nth, NotesStatus status) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    calllog::Schedule(callLog, "Notes double", op, nth, status);
}

int PendingFailures() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return (int)callLog.failures.size();
}

void SetIniNumber(const std::string& name, int32_t value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ini[Lower(name)] = std::to_string(value);
}

void SetIniText(const std::string& name, const std::string& value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ini[Lower(name)] = value;
}

void RemoveIni(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ini.erase(Lower(name));
}

/* The value of a number variable as ReadIniNumber reads it: the leading
 * decimal number of the text, 0 when missing or not a number. */
static int32_t ParseIniNumber(const std::string& key) {
    auto it = ini.find(key);
    if (it == ini.end()) return 0;
    return (int32_t)std::strtol(it->second.c_str(), nullptr, 10);
}

int32_t IniNumber(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return ParseIniNumber(Lower(name));
}

bool HasIni(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return ini.count(Lower(name)) != 0;
}

std::string IniText(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = ini.find(Lower(name));
    return it == ini.end() ? std::string() : it->second;
}

NoteId AddMail(const std::map<std::string, Item>& items, NoteId noteId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (noteId == 0) noteId = nextNoteId;
    if (mailFile.count(noteId)) ADD_FAILURE() << "AddMail: note ID " << noteId << " is taken";
    if (noteId >= nextNoteId) nextNoteId = noteId + 4;
    Note& note = mailFile[noteId];
    note.noteId = noteId;
    note.items = items;
    inbox.push_back(noteId);
    return noteId;
}

void SetInbox(const std::vector<NoteId>& noteIds) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    inbox = noteIds;
}

std::vector<NoteId> Inbox() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return inbox;
}

bool MailExists(NoteId noteId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return mailFile.count(noteId) != 0;
}

void SetReadViewReturnsNoBlock(bool noBlock) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    readViewNoBlock = noBlock;
}

void SetDatabaseId(const std::string& id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    databaseId = id;
}

void SetInboxViewExists(bool exists) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    inboxViewExists = exists;
}

void SetMissingDatabase(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    missingDatabases.push_back(path);
}

Item Text(const std::string& value) {
    return Item{Item::Text, {value}};
}
Item List(const std::vector<std::string>& values) {
    return Item{Item::TextList, values};
}
Item Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
          uint16_t second) {
    Item item{Item::Time, {"time"}};
    item.time = NotesTimeParts{year, month, day, hour, minute, second};
    return item;
}
std::string OpenedDatabasePath(DatabaseHandle db) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto it = openedDatabases.find(db);
    return it == openedDatabases.end() ? std::string() : it->second;
}

Item DamagedBody() {
    Item item;
    item.kind = Item::Body;
    item.damaged = true;
    return item;
}

Item Body(const std::string& value) {
    return Item{Item::Body, {value}};
}

void SetNativeCharset(NativeCharset charset) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    nativeCharset = charset;
}

void SetUserName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    userName = name;
}

void SetTimestamp(NotesTimestamp value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    timestamp = value;
}

NotesTimestamp Timestamp() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return timestamp;
}

const std::vector<Message>& Messages() {
    return messages;
}

Accounting Open() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return accounting;
}

char** StartupArgv() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return startupArgv;
}

int BadHandleUses() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return badHandleUses;
}

std::string TextOfStatus(NotesStatus status) {
    char text[32];
    std::snprintf(text, sizeof text, "Notes error 0x%04X",
                  (unsigned)(status & NotesStatusCodeMask));
    return text;
}

} // namespace notesdouble

using namespace notesdouble;

/* ---- the program's side: notes/notes.h ----------------------------------- */

/* Starts the runtime; a second start without a shutdown is refused. */
NotesStatus NotesStartup(int argc, char** argv) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NotesStartup", {Num(argc), argv ? "argv" : "null"});
    startupArgv = argv;
    if (uint32_t failed = DueFailure("NotesStartup")) return (NotesStatus)failed;
    if (runtimeStarted) return NotesErrAlreadyStarted;
    runtimeStarted = true;
    ++accounting.runtime;
    return NotesOk;
}

/* Ends the runtime. Nothing is closed on the program's behalf, so that the
 * accounting shows what the program left open; every call counts, so that a
 * second shutdown shows as a negative count. */
void NotesShutdown(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NotesShutdown", {});
    runtimeStarted = false;
    --accounting.runtime;
}

/* The number variable `name`; 0 when missing, not a number, or failed. */
int32_t ReadIniNumber(const char* name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadIniNumber", {Str(name)});
    if (DueFailure("ReadIniNumber")) return 0;
    if (!name) return 0;
    return ParseIniNumber(Lower(name));
}

/* Sets the number variable `name`. */
NotesStatus WriteIniNumber(const char* name, int32_t value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("WriteIniNumber", {Str(name), Num(value)});
    if (uint32_t failed = DueFailure("WriteIniNumber")) return (NotesStatus)failed;
    if (!name || !*name) return NotesErrBadArgument;
    ini[Lower(name)] = std::to_string(value);
    return NotesOk;
}

NotesStatus WriteIniText(const char* name, const char* value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("WriteIniText", {Str(name), Str(value)});
    if (uint32_t failed = DueFailure("WriteIniText")) return (NotesStatus)failed;
    if (!name || !*name || !value || strpbrk(value, "\r\n")) return NotesErrBadArgument;
    ini[Lower(name)] = value;
    return NotesOk;
}

/* Copies the text variable `name` into `buffer` (limit characters and a NUL). */
int ReadIniText(const char* name, char* buffer, uint16_t limit) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadIniText", {Str(name), Out(buffer), Num(limit)});
    if (DueFailure("ReadIniText")) return 0;
    if (!name || !buffer) return 0;
    auto it = ini.find(Lower(name));
    if (it == ini.end()) return 0;
    size_t n = std::min<size_t>(it->second.size(), limit);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return 1;
}

/* "server!!file", or the file alone for a local database. */
NotesStatus BuildNetPath(const char* port, const char* server, const char* file, char* pathOut) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("BuildNetPath", {Str(port), Str(server), Str(file), Out(pathOut)});
    if (uint32_t failed = DueFailure("BuildNetPath")) return (NotesStatus)failed;
    if (!file || !pathOut) return NotesErrBadArgument;
    std::string path = (server && *server) ? std::string(server) + "!!" + file : std::string(file);
    if (path.size() + 1 > NotesMaxPath) return NotesErrPathTooLong;
    std::memcpy(pathOut, path.c_str(), path.size() + 1);
    return NotesOk;
}

/* Opens any path but those the test marked missing. */
NotesStatus NSFDbOpen(const char* path, DatabaseHandle* db) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NSFDbOpen", {Str(path), Out(db)});
    if (uint32_t failed = DueFailure("NSFDbOpen")) return (NotesStatus)failed;
    if (!path || !db) return NotesErrBadArgument;
    if (std::find(missingDatabases.begin(), missingDatabases.end(), path) != missingDatabases.end())
        return NotesErrNoSuchDatabase;
    DatabaseHandle handle = nextDatabase++;
    databases[handle] = path;
    openedDatabases[handle] = path;
    ++accounting.databases;
    *db = handle;
    return NotesOk;
}

NotesStatus CloseDatabase(DatabaseHandle db) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseDatabase", {Num(db)});
    if (uint32_t failed = DueFailure("CloseDatabase")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    databases.erase(db);
    --accounting.databases;
    return NotesOk;
}

NotesStatus GetDatabaseId(DatabaseHandle db, char* id, uint16_t idSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetDatabaseId", {Num(db), "out", Num(idSize)});
    if (uint32_t failed = DueFailure("GetDatabaseId")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    if (!id || idSize < NotesDatabaseIdSize || databaseId.size() + 1 > idSize)
        return NotesErrBadArgument;
    memcpy(id, databaseId.c_str(), databaseId.size() + 1);
    return NotesOk;
}

/* Finds the inbox view; no other view exists. */
NotesStatus NIFFindView(DatabaseHandle db, const char* name, uint16_t designClass, NoteId* viewId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NIFFindView", {Num(db), Str(name), Num(designClass), Out(viewId)});
    if (uint32_t failed = DueFailure("NIFFindView")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    if (!name || !viewId) return NotesErrBadArgument;
    if (!inboxViewExists || std::string(name) != "($Inbox)" || designClass != NotesDesignClassView)
        return NotesErrNoSuchView;
    *viewId = InboxViewId;
    return NotesOk;
}

/* Opens a collection of the inbox view. */
NotesStatus OpenViewCollection(DatabaseHandle viewDb, DatabaseHandle dataDb, NoteId viewId,
                               uint16_t openFlags, BlockHandle unreadList,
                               CollectionHandle* collection, NoteHandle* viewNote, void* viewUnid,
                               BlockHandle* collapsedList, BlockHandle* selectedList) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("OpenViewCollection",
        {Num(viewDb), Num(dataDb), Num(viewId), Num(openFlags), Num(unreadList), Out(collection),
         Out(viewNote), Out(viewUnid), Out(collapsedList), Out(selectedList)});
    if (uint32_t failed = DueFailure("OpenViewCollection")) return (NotesStatus)failed;
    if (!IsDatabase(viewDb) || !IsDatabase(dataDb)) return BadHandle();
    if (!collection) return NotesErrBadArgument;
    if (viewId != InboxViewId || !inboxViewExists) return NotesErrNoSuchView;
    CollectionHandle handle = nextCollection++;
    if (nextCollection == 0) nextCollection = 0x20;
    collections[handle] = viewId;
    ++accounting.collections;
    *collection = handle;
    return NotesOk;
}

NotesStatus CloseViewCollection(CollectionHandle collection) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseViewCollection", {Num(collection)});
    if (uint32_t failed = DueFailure("CloseViewCollection")) return (NotesStatus)failed;
    if (collection == 0 || !collections.count(collection)) return BadHandle();
    collections.erase(collection);
    --accounting.collections;
    return NotesOk;
}

/* The collection always reads the inbox as it stands, so a refresh only
 * checks its handle. */
NotesStatus RefreshViewCollection(CollectionHandle collection) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("RefreshViewCollection", {Num(collection)});
    if (uint32_t failed = DueFailure("RefreshViewCollection")) return (NotesStatus)failed;
    if (collection == 0 || !collections.count(collection)) return BadHandle();
    return NotesOk;
}

/* Reads entries from the position on: the skip navigator must stay at the
 * position (8), the return navigator go on (9), and the mask ask for note
 * IDs (1). The position's first tumbler counts from 1; one past the end (or
 * more) stands for the last entry. */
NotesStatus ReadViewEntries(CollectionHandle collection, ViewPosition* position,
                            uint16_t skipNavigator, uint32_t skipCount, uint16_t returnNavigator,
                            uint32_t returnCount, uint32_t returnMask, BlockHandle* block,
                            uint16_t* bufferLength, uint32_t* entriesSkipped,
                            uint32_t* entriesReturned, uint16_t* signal) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadViewEntries",
        {Num(collection), position ? Num(position->level) : "null",
         position ? Num(position->tumbler[0]) : "null", Num(skipNavigator), Num(skipCount),
         Num(returnNavigator), Num(returnCount), Num(returnMask), Out(block), Out(bufferLength),
         Out(entriesSkipped), Out(entriesReturned), Out(signal)});
    if (uint32_t failed = DueFailure("ReadViewEntries")) return (NotesStatus)failed;
    if (collection == 0 || !collections.count(collection)) return BadHandle();
    if (!position || !block || !entriesReturned) return NotesErrBadArgument;
    if (skipNavigator != NotesNavigateCurrent || returnNavigator != NotesNavigateNext ||
        returnMask != NotesReturnNoteId || position->level != 0) {
        ADD_FAILURE() << "ReadViewEntries: the double reads only the top level with navigators "
                         "8 and 9 and mask 1";
        return NotesErrBadArgument;
    }
    std::vector<NoteId> read;
    if (!inbox.empty()) {
        uint32_t first = position->tumbler[0];
        if (first == 0) first = 1;
        size_t start = std::min<size_t>(first, inbox.size()) - 1;
        for (size_t i = start; i < inbox.size() && read.size() < returnCount; ++i)
            read.push_back(inbox[i]);
    }
    BlockHandle handle = 0;
    if (!read.empty() && !readViewNoBlock) {
        handle = NewBlock(BlockKind::Plain, read.size() * sizeof(NoteId));
        if (!handle) return NotesErrNoMemory;
        std::memcpy(blocks[handle].data, read.data(), read.size() * sizeof(NoteId));
    }
    *block = handle;
    *entriesReturned = (uint32_t)read.size();
    if (bufferLength) *bufferLength = (uint16_t)(read.size() * sizeof(NoteId));
    if (entriesSkipped) *entriesSkipped = 0;
    if (signal) *signal = 0;
    return NotesOk;
}

/* A pointer to the block's bytes; null for a bad handle or a due failure. */
void* LockBlock(BlockHandle block) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("LockBlock", {Num(block)});
    if (DueFailure("LockBlock")) return nullptr;
    Block* found = FindBlock(block);
    if (!found) {
        BadHandle();
        return nullptr;
    }
    ++found->locks;
    return found->data;
}

/* Unlocks a block; an unlock without a lock is harmless, as the product
 * unlocks a list it got back locked. */
NotesStatus UnlockBlock(BlockHandle block) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("UnlockBlock", {Num(block)});
    if (uint32_t failed = DueFailure("UnlockBlock")) return (NotesStatus)failed;
    Block* found = FindBlock(block);
    if (!found) return BadHandle();
    if (found->locks > 0) --found->locks;
    return NotesOk;
}

NotesStatus FreeBlock(BlockHandle block) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("FreeBlock", {Num(block)});
    if (uint32_t failed = DueFailure("FreeBlock")) return (NotesStatus)failed;
    if (!FindBlock(block)) return BadHandle();
    DropBlock(block);
    return NotesOk;
}

/* Opens a mail of the mail file: a copy of it as it stands now. */
NotesStatus OpenNoteById(DatabaseHandle db, NoteId noteId, uint16_t openFlags, NoteHandle* note) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("OpenNoteById", {Num(db), Num(noteId), Num(openFlags), Out(note)});
    if (uint32_t failed = DueFailure("OpenNoteById")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    if (!note) return NotesErrBadArgument;
    auto it = mailFile.find(noteId);
    if (it == mailFile.end()) return NotesErrNoteNotFound;
    NoteHandle handle = nextNote++;
    openNotes[handle].note = it->second;
    ++accounting.notes;
    *note = handle;
    return NotesOk;
}

/* Closes an open note, or discards a message not yet saved (a saved one is
 * released as by CloseMessage). */
NotesStatus CloseNote(NoteHandle note) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseNote", {Num(note)});
    if (uint32_t failed = DueFailure("CloseNote")) return (NotesStatus)failed;
    if (openNotes.erase(note)) {
        --accounting.notes;
        return NotesOk;
    }
    if (Message* message = FindMessage(note)) {
        if (!message->saved) message->discarded = true;
        openMessages.erase(note);
        --accounting.notes;
        return NotesOk;
    }
    return BadHandle();
}

/* A text item's text (a list's first entry); 0 for any other item. */
uint16_t ReadItemText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadItemText", {Num(note), Str(itemName), Out(buffer), Num(capacity)});
    if (DueFailure("ReadItemText")) return 0;
    if (!openNotes.count(note)) {
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->values.empty()) return 0;
    if (item->kind != Item::Text && item->kind != Item::TextList) return 0;
    return CopyOut(item->values[0], buffer, capacity);
}

uint32_t ItemValueLength(NoteHandle note, const char* itemName) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ItemValueLength", {Num(note), Str(itemName)});
    if (!openNotes.count(note)) {
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->values.empty()) return 0;
    size_t length = 0;
    for (const std::string& value : item->values) length += value.size();
    return (uint32_t)length;
}

int ReadItemTime(NoteHandle note, const char* itemName, NotesTimeParts* utc) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadItemTime", {Num(note), Str(itemName), Out(utc)});
    if (DueFailure("ReadItemTime")) return 0;
    if (!openNotes.count(note)) {
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->kind != Item::Time || !utc) return 0;
    *utc = item->time;
    return 1;
}

/* Any item as text: a list joined by `separator`, the body with CR LF line
 * ends, a time or raw value as given. */
uint16_t ReadItemAsText(NoteHandle note, const char* itemName, char* buffer, uint16_t capacity,
                        char separator) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadItemAsText",
        {Num(note), Str(itemName), Out(buffer), Num(capacity), std::string(1, separator)});
    if (DueFailure("ReadItemAsText")) return 0;
    if (!openNotes.count(note)) {
        BadHandle();
        return 0;
    }
    const Item* item = FindItem(note, itemName);
    if (!item || item->damaged || item->values.empty()) return 0;
    std::string text;
    switch (item->kind) {
    case Item::TextList:
        for (size_t i = 0; i < item->values.size(); ++i) {
            if (i) text += separator;
            text += item->values[i];
        }
        break;
    case Item::Body: text = WithCrLf(item->values[0]); break;
    default: text = item->values[0]; break;
    }
    return CopyOut(text, buffer, capacity);
}

NotesStatus CheckItem(NoteHandle note, const char* itemName) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CheckItem", {Num(note), Str(itemName)});
    if (uint32_t failed = DueFailure("CheckItem")) return (NotesStatus)failed;
    if (!openNotes.count(note)) return BadHandle();
    if (!itemName) return NotesErrBadArgument;
    const Item* item = FindItem(note, itemName);
    return item && item->damaged ? DamagedItemStatus : (NotesStatus)NotesOk;
}

/* Removes a mail from the mail file and the inbox. */
NotesStatus DeleteNoteById(DatabaseHandle db, NoteId noteId, uint16_t flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("DeleteNoteById", {Num(db), Num(noteId), Num(flags)});
    if (uint32_t failed = DueFailure("DeleteNoteById")) return (NotesStatus)failed;
    if (!IsDatabase(db)) return BadHandle();
    if (!mailFile.erase(noteId)) return NotesErrNoteNotFound;
    inbox.erase(std::remove(inbox.begin(), inbox.end(), noteId), inbox.end());
    return NotesOk;
}

/* UTF-8 (Notes) to ISO-8859-1 (native) and back. Characters Latin-1 lacks
 * become '?'. The result is built aside first, so `in` and `out` may be the
 * same buffer; it is cut before the first character that would not fit
 * with the terminator. */
uint16_t TranslateCharset(uint16_t mode, const char* in, uint16_t inLength, char* out,
                          uint16_t outCapacity) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("TranslateCharset",
        {Num(mode), Bytes(in, in ? inLength : 0), Num(inLength), Out(out), Num(outCapacity)});
    if (DueFailure("TranslateCharset")) {
        if (out && outCapacity) out[0] = '\0';
        return 0;
    }
    if (!out || outCapacity == 0) return 0;
    if (!in) inLength = 0;
    const unsigned char* bytes = (const unsigned char*)in;
    std::string result;
    size_t room = (size_t)outCapacity - 1;
    if (mode == NotesTranslateToNative) {
        size_t at = 0;
        while (at < inLength) {
            size_t start = at;
            uint32_t code = DecodeUtf8(bytes, inLength, &at);
            std::string letter;
            if (nativeCharset == NativeUtf8)
                letter.assign((const char*)bytes + start, at - start);
            else
                letter = NativeByteOf(code);
            if (result.size() + letter.size() > room) break;
            result += letter;
        }
    } else if (mode == NotesTranslateToNotes) {
        size_t at = 0;
        while (at < inLength) {
            std::string letter;
            if (nativeCharset == NativeUtf8) {
                size_t start = at;
                DecodeUtf8(bytes, inLength, &at);
                letter.assign((const char*)bytes + start, at - start);
            } else {
                letter = Utf8Of(CodeOfNativeByte(bytes[at++]));
            }
            if (result.size() + letter.size() > room) break;
            result += letter;
        }
    } else {
        ADD_FAILURE() << "TranslateCharset: unknown mode " << mode;
    }
    std::memcpy(out, result.data(), result.size());
    out[result.size()] = '\0';
    return (uint16_t)result.size();
}

/* Finds the common name: the first part of a hierarchical name, without a
 * leading "CN="; a flat name or an internet address is its own. */
NotesStatus SplitHierarchicalName(const char* templateName, uint32_t flags, const char* name,
                                  NameComponents* components, uint16_t componentsSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SplitHierarchicalName",
        {Str(templateName), Num(flags), Str(name), Out(components), Num(componentsSize)});
    if (uint32_t failed = DueFailure("SplitHierarchicalName")) return (NotesStatus)failed;
    if (!name || !components || componentsSize < sizeof(NameComponents)) return NotesErrBadArgument;
    std::memset(components, 0, sizeof(NameComponents));
    const char* start = name;
    size_t length = std::strlen(name);
    const char* slash = std::strchr(name, '/');
    bool address = std::memchr(name, '@', slash ? (size_t)(slash - name) : length) != nullptr;
    if (!address) {
        if (slash) length = (size_t)(slash - name);
        if (length >= 3 && std::tolower((unsigned char)start[0]) == 'c' &&
            std::tolower((unsigned char)start[1]) == 'n' && start[2] == '=') {
            start += 3;
            length -= 3;
        }
    }
    components->commonName = start;
    components->commonNameLength = (uint16_t)std::min<size_t>(length, 0xFFFF);
    return NotesOk;
}

/* The current user's name with its NUL, within NotesMaxUserName bytes. */
NotesStatus CurrentUserName(char* buffer) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CurrentUserName", {Out(buffer)});
    if (uint32_t failed = DueFailure("CurrentUserName")) return (NotesStatus)failed;
    if (!buffer) return NotesErrBadArgument;
    if (userName.empty()) return NotesErrNoUserName;
    size_t n = std::min<size_t>(userName.size(), NotesMaxUserName - 1);
    std::memcpy(buffer, userName.data(), n);
    buffer[n] = '\0';
    return NotesOk;
}

/* The timestamp the test set (a fixed default). */
void CurrentTimestamp(NotesTimestamp* value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CurrentTimestamp", {Out(value)});
    if (value) *value = timestamp;
}

/* "Notes error 0xNNNN", cut at the capacity, no terminator. */
uint16_t StatusText(uint32_t module, NotesStatus status, char* buffer, uint16_t capacity) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("StatusText", {Num(module), Num(status), Out(buffer), Num(capacity)});
    if (DueFailure("StatusText")) return 0;
    return CopyOut(TextOfStatus(status), buffer, capacity);
}

/* Starts a message in mail.box. */
NotesStatus CreateMessage(DatabaseHandle mailBox, NoteHandle* message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateMessage", {Num(mailBox), Out(message)});
    if (uint32_t failed = DueFailure("CreateMessage")) return (NotesStatus)failed;
    if (!IsDatabase(mailBox)) return BadHandle();
    if (!message) return NotesErrBadArgument;
    NoteHandle handle = nextNote++;
    Message record;
    record.handle = handle;
    messages.push_back(record);
    openMessages[handle] = messages.size() - 1;
    ++accounting.notes;
    *message = handle;
    return NotesOk;
}

/* Records a header item; the codes are those of a header, not of a list. */
NotesStatus AddHeaderItem(NoteHandle message, uint16_t itemCode, const void* value,
                          uint16_t length) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AddHeaderItem", {Num(message), Num(itemCode), Bytes(value, length), Num(length)});
    if (uint32_t failed = DueFailure("AddHeaderItem")) return (NotesStatus)failed;
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    switch (itemCode) {
    case MailItemFrom:
    case MailItemSubject:
    case MailItemPostedDate:
    case MailItemForm:
    case MailItemDeliveryPriority:
    case MailItemDeliveryReport: break;
    default: return NotesErrBadItemCode;
    }
    if (!value && length) return NotesErrBadArgument;
    MessageStep step;
    step.op = "AddHeaderItem";
    step.itemCode = itemCode;
    step.value = Bytes(value ? value : "", length);
    found->steps.push_back(step);
    return NotesOk;
}

/* Makes an empty text list, locked. Only an empty list (0 entries, 0 bytes
 * of text) is made, as the program asks for. */
NotesStatus AllocateTextList(uint16_t entryCount, uint16_t textSize, int prefixDataType,
                             BlockHandle* list, void** listPointer, uint16_t* listSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AllocateTextList", {Num(entryCount), Num(textSize), Num(prefixDataType), Out(list),
                             Out(listPointer), Out(listSize)});
    if (uint32_t failed = DueFailure("AllocateTextList")) return (NotesStatus)failed;
    if (!list || !listPointer || !listSize) return NotesErrBadArgument;
    BlockHandle handle = NewBlock(BlockKind::TextList, 0);
    if (!handle) return NotesErrNoMemory;
    Block& block = blocks[handle];
    block.prefixDataType = prefixDataType ? 1 : 0;
    if (!WriteList(block, std::vector<std::string>(entryCount))) {
        DropBlock(handle);
        return NotesErrTooLarge;
    }
    block.locks = 1;
    *list = handle;
    *listPointer = block.data;
    *listSize = (uint16_t)block.size;
    return NotesOk;
}

/* Puts an entry at `index`: index equal to the count appends, a lower one
 * replaces. The size passed in must be the list's size. */
NotesStatus AddTextListEntry(BlockHandle list, int prefixDataType, uint16_t* listSize,
                             uint16_t index, const char* text, uint16_t length) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AddTextListEntry", {Num(list), Num(prefixDataType), listSize ? Num(*listSize) : "null",
                             Num(index), Bytes(text, text ? length : 0), Num(length)});
    if (uint32_t failed = DueFailure("AddTextListEntry")) return (NotesStatus)failed;
    Block* block = FindBlock(list);
    if (!block || block->kind != BlockKind::TextList) return BadHandle();
    if (!listSize || (!text && length)) return NotesErrBadArgument;
    if ((prefixDataType ? 1 : 0) != block->prefixDataType || *listSize != block->size)
        return NotesErrBadArgument;
    std::vector<std::string> entries;
    if (!ParseList(*block, &entries)) return NotesErrBadArgument;
    if (index > entries.size()) return NotesErrBadArgument;
    std::string entry = text ? std::string(text, length) : std::string();
    if (index == entries.size())
        entries.push_back(entry);
    else
        entries[index] = entry;
    if (!WriteList(*block, entries)) return NotesErrTooLarge; /* the list is unchanged */
    *listSize = (uint16_t)block->size;
    return NotesOk;
}

/* Reads the list's entries back out of its bytes and records them; on
 * success the message takes the block. */
NotesStatus AddRecipientsItem(NoteHandle message, uint16_t itemCode, BlockHandle list,
                              uint16_t listSize, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AddRecipientsItem", {Num(message), Num(itemCode), Num(list), Num(listSize), Num(flags)});
    if (uint32_t failed = DueFailure("AddRecipientsItem")) return (NotesStatus)failed;
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    Block* block = FindBlock(list);
    if (!block || block->kind != BlockKind::TextList) return BadHandle();
    switch (itemCode) {
    case MailItemSendTo:
    case MailItemCopyTo:
    case MailItemRecipients:
    case MailItemBlindCopyTo: break;
    default: return NotesErrBadItemCode;
    }
    if (listSize != block->size) return NotesErrBadArgument;
    MessageStep step;
    step.op = "AddRecipientsItem";
    step.itemCode = itemCode;
    if (!ParseList(*block, &step.entries)) return NotesErrBadArgument;
    found->steps.push_back(step);
    DropBlock(list);
    return NotesOk;
}

/* An empty body under construction. */
NotesStatus CreateBodyItem(BlockHandle* body, uint32_t* bodyLength) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateBodyItem", {Out(body), Out(bodyLength)});
    if (uint32_t failed = DueFailure("CreateBodyItem")) return (NotesStatus)failed;
    if (!body || !bodyLength) return NotesErrBadArgument;
    BlockHandle handle = NewBlock(BlockKind::Body, 0);
    if (!handle) return NotesErrNoMemory;
    *body = handle;
    *bodyLength = 0;
    return NotesOk;
}

/* Appends text bytes, NULs included, to the body; the length passed in must
 * be the body's. */
NotesStatus AppendBodyText(BlockHandle body, uint32_t* bodyLength, const char* text,
                           uint32_t textLength) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AppendBodyText", {Num(body), bodyLength ? Num(*bodyLength) : "null",
                           Bytes(text, text ? textLength : 0), Num(textLength)});
    if (uint32_t failed = DueFailure("AppendBodyText")) return (NotesStatus)failed;
    Block* block = FindBlock(body);
    if (!block || block->kind != BlockKind::Body) return BadHandle();
    if (!bodyLength || (!text && textLength) || *bodyLength != block->size)
        return NotesErrBadArgument;
    size_t old = block->size;
    if (!ResizeBlock(*block, old + textLength)) return NotesErrNoMemory;
    if (textLength) std::memcpy(block->data + old, text, textLength);
    *bodyLength = (uint32_t)block->size;
    return NotesOk;
}

/* Copies the body's first `bodyLength` bytes into the message. */
NotesStatus AttachBodyItem(NoteHandle message, BlockHandle body, uint32_t bodyLength,
                           uint32_t flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AttachBodyItem", {Num(message), Num(body), Num(bodyLength), Num(flags)});
    if (uint32_t failed = DueFailure("AttachBodyItem")) return (NotesStatus)failed;
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    Block* block = FindBlock(body);
    if (!block || block->kind != BlockKind::Body) return BadHandle();
    if (bodyLength > block->size) return NotesErrBadArgument;
    MessageStep step;
    step.op = "AttachBodyItem";
    step.value = std::string(block->data, bodyLength);
    found->steps.push_back(step);
    return NotesOk;
}

/* Records an item of a message; on an open note, adds it as a raw item. */
NotesStatus AppendNoteItem(NoteHandle note, uint16_t itemFlags, const char* name,
                           uint16_t nameLength, uint16_t dataType, const void* value,
                           uint32_t valueLength) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("AppendNoteItem",
        {Num(note), Num(itemFlags), Bytes(name, name ? nameLength : 0), Num(nameLength),
         Num(dataType), Bytes(value, value ? valueLength : 0), Num(valueLength)});
    if (uint32_t failed = DueFailure("AppendNoteItem")) return (NotesStatus)failed;
    if (!name || (!value && valueLength)) return NotesErrBadArgument;
    std::string itemName(name, nameLength);
    std::string bytes = value ? std::string((const char*)value, valueLength) : std::string();
    if (Message* found = FindMessage(note)) {
        MessageStep step;
        step.op = "AppendNoteItem";
        step.name = itemName;
        step.value = bytes;
        found->steps.push_back(step);
        return NotesOk;
    }
    auto it = openNotes.find(note);
    if (it == openNotes.end()) return BadHandle();
    it->second.note.items[itemName] = Item{Item::Raw, {bytes}};
    return NotesOk;
}

/* Saves a message (or, harmlessly, an open note). */
NotesStatus SaveNote(NoteHandle note, uint16_t updateFlags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SaveNote", {Num(note), Num(updateFlags)});
    if (uint32_t failed = DueFailure("SaveNote")) return (NotesStatus)failed;
    if (Message* found = FindMessage(note)) {
        found->saved = true;
        return NotesOk;
    }
    if (openNotes.count(note)) return NotesOk;
    return BadHandle();
}

/* Releases a message after its save. */
NotesStatus CloseMessage(NoteHandle message) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CloseMessage", {Num(message)});
    if (uint32_t failed = DueFailure("CloseMessage")) return (NotesStatus)failed;
    Message* found = FindMessage(message);
    if (!found) return BadHandle();
    found->closed = true;
    openMessages.erase(message);
    --accounting.notes;
    return NotesOk;
}
