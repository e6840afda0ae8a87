/*
 * notes_double.cpp: the scripted, in-memory Notes runtime for unit tests.
 *
 * This file holds its state and the test's side of it; the functions of
 * notes/notes.h are defined by area in the notes_*.cpp files beside it.
 * Handles index tables and
 * are never reused, so a stale handle is always told from a live one. Memory
 * blocks are real heap allocations, freed when the program frees them, so a
 * leak checker and the accounting agree. A mutex guards the state, so that a
 * stray call from a second thread cannot tear the log.
 */
#include "notes_double.h"
#include "notes_double_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace notesdouble {
// Keeps a mail system's whole state in namespace-level variables, with helpers that work on it and
// functions through which a test sets it up and inspects it. A test fills ini, mailFile and inbox
// or schedules a failure; open objects live in tables keyed by handle, and memory blocks in a
// table of their own. The helpers in this namespace take no lock themselves, while the test's
// functions do, except those that return a reference or only build a value. Reset brings the state
// back to its starting values between tests.
inline namespace state {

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

// Recursive, so a thread that already holds it can enter another locking function without blocking
// itself.
std::recursive_mutex lock;

calllog::CallLog callLog{{}, {}, FailableOps, sizeof FailableOps / sizeof FailableOps[0]};
std::map<std::string, std::string> ini; /* keys lower case */
std::map<NoteId, Note> mailFile;
std::vector<NoteId> inbox;
NoteId nextNoteId = 0x100;
bool readViewNoBlock = false;
bool inboxViewExists = true;
std::string databaseId = DefaultDatabaseId;
int iniChangedByTest = 0;
std::map<std::string, std::string> iniIdentities;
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
// An index stays right when messages grows and moves its elements; a stored pointer would not.
std::map<NoteHandle, size_t> openMessages; /* index into messages */
std::map<BlockHandle, Block> blocks;

// Reset leaves these four counters alone, so a handle kept from before a Reset matches nothing
// opened after it.
DatabaseHandle nextDatabase = 0x100;
CollectionHandle nextCollection = 0x20;
NoteHandle nextNote = 0x1000;
BlockHandle nextBlock = 0x10000;

std::string Lower(const std::string& text) {
    std::string out = text;
    // The cast matters where char is signed: tolower is undefined for a negative value other than
    // EOF, which bytes from 0x80 up would become.
    for (char& c : out) c = (char)std::tolower((unsigned char)c);
    return out;
}

std::string Num(long long value) {
    return std::to_string(value);
}

std::string Str(const char* text) {
    // Building a std::string from a null pointer is undefined, so null is logged as a word.
    return text ? std::string(text) : std::string("null");
}

std::string Bytes(const void* data, size_t length) {
    return data ? std::string((const char*)data, length) : std::string("null");
}

std::string Out(const void* pointer) {
    // Logs only whether a pointer was given, since an address would differ from run to run and
    // could not be compared.
    return pointer ? "out" : "null";
}

void Log(const char* op, std::vector<std::string> args) {
    calllog::Record(callLog, op, std::move(args));
}

// Call it once for each call of the operation, because asking also counts down the schedule. Bit
// 16 is set over the scheduled status, so a failure scheduled with status 0 returns 0x10000 and
// still differs from 0, which means that no failure is due.
uint32_t DueFailure(const char* op) {
    uint32_t status = 0;
    return calllog::Due(callLog, op, &status) ? 0x10000u | status : 0;
}

NotesStatus BadHandle() {
    ++badHandleUses;
    return NotesErrBadHandle;
}

// Returns 0 when the allocation fails, before a handle is used up or the block is counted. At
// least one byte is requested, because calloc may return null for size 0, which would look like a
// failure. The contents start as zeros.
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

// Moves the block to a new allocation while its handle stays the same, so addresses taken from the
// old data are dead afterwards. Growing from 4 to 10 bytes copies 4 and leaves 6 zeros; shrinking
// cuts the end off. On failure the old data stays as it was.
bool ResizeBlock(Block& block, size_t size) {
    char* data = (char*)std::calloc(size ? size : 1, 1);
    if (!data) return false;
    std::memcpy(data, block.data, std::min(size, block.size));
    std::free(block.data);
    block.data = data;
    block.size = size;
    return true;
}

void DropBlock(BlockHandle handle) {
    auto it = blocks.find(handle);
    // An unknown or already dropped handle is ignored, so the count of open blocks falls only for
    // a block that was really there.
    if (it == blocks.end()) return;
    std::free(it->second.data);
    blocks.erase(it);
    --accounting.blocks;
}

// The pointer stays good while other blocks come and go, since map elements do not move; it ends
// with DropBlock of this handle or with Reset.
Block* FindBlock(BlockHandle handle) {
    auto it = blocks.find(handle);
    return it == blocks.end() ? nullptr : &it->second;
}

bool IsDatabase(DatabaseHandle db) {
    return db != 0 && databases.count(db) != 0;
}

// Use the pointer at once: adding to messages can move the elements and leave it dangling.
Message* FindMessage(NoteHandle handle) {
    auto it = openMessages.find(handle);
    return it == openMessages.end() ? nullptr : &messages[it->second];
}

/* ---- text lists --------------------------------------------------------
 * Layout: [type word when prefixed] count, then one 16-bit length per entry,
 * then the entries' bytes one after another. All words in host order. */

size_t ListStart(const Block& block) {
    return block.prefixDataType ? 2 : 0;
}

uint16_t Word(const char* at) {
    // Copying the bytes works at any address, where a cast pointer would need 16-bit alignment.
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

void PutWord(char* at, uint16_t value) {
    std::memcpy(at, &value, 2);
}

// Accepts a block only if its parts fill it exactly. Without a prefix, the entries "ab" and "c"
// take 2 bytes of count, 4 of lengths and 3 of text; the text starts at 6 and must end at 9, so a
// block of 10 bytes fails. After a false result, entries may hold the part read so far.
bool ParseList(const Block& block, std::vector<std::string>* entries) {
    size_t start = ListStart(block);
    if (block.size < start + 2) return false;
    uint16_t count = Word(block.data + start);
    size_t textAt = start + 2 + 2 * (size_t)count;
    // The whole length table must fit before the loop reads from it.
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

// Rebuilds the whole block from the entries. The limits and the new memory are settled before the
// first write, so a false result leaves the old list intact. As the total is at most 0xFFFF, each
// entry's length also fits its 16-bit word.
bool WriteList(Block& block, const std::vector<std::string>& entries) {
    size_t size = ListStart(block) + 2 + 2 * entries.size();
    for (const std::string& entry : entries) size += entry.size();
    if (size > 0xFFFF || entries.size() > 0xFFFF) return false;
    if (!ResizeBlock(block, size)) return false;
    size_t at = ListStart(block);
    // Written every time, because a new block holds zeros here and the resize only copies what was
    // there.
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

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the second half of a CR LF pair, which would otherwise count as another line
            // break: CR LF LF gives two breaks, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Cuts the text to the capacity and adds no terminating zero, so the caller has to use the
// returned length. The capacity is 16 bits wide, so the result cannot overflow.
uint16_t CopyOut(const std::string& text, char* buffer, uint16_t capacity) {
    if (!buffer) return 0;
    size_t n = std::min<size_t>(text.size(), capacity);
    std::memcpy(buffer, text.data(), n);
    return (uint16_t)n;
}

const Item* FindItem(NoteHandle handle, const char* name) {
    auto it = openNotes.find(handle);
    if (it == openNotes.end() || !name) return nullptr;
    // Compares names without regard to case by scanning, since the map is keyed by the spelling
    // the test used. The returned pointer leads into the open note's entry and must not outlive
    // it.
    for (const auto& [itemName, item] : it->second.note.items) {
        if (Lower(itemName) == Lower(name)) return &item;
    }
    return nullptr;
}

/* ---- character sets ------------------------------------------------------ */

uint32_t DecodeUtf8(const unsigned char* in, size_t length, size_t* at) {
    // The caller must keep *at below length, because this first byte is read unchecked.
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
        // A sequence cut short or broken gives one replacement character and skips only the lead
        // byte, so the following bytes are decoded afresh: E2 41 gives U+FFFD and then the letter
        // A.
        if (*at + i >= length || (in[*at + i] & 0xC0) != 0x80) {
            ++*at;
            return 0xFFFD;
        }
        // Each following byte adds six bits: for E2 82 AC the code goes from 0x2 to 0x82 and then
        // to 0x20AC.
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

// Byte 0x80 gives 0x20AC under Windows-1252 but 0x80 under Latin-1.
uint32_t CodeOfNativeByte(unsigned char byte) {
    if (nativeCharset == NativeWindows1252 && byte >= 0x80 && byte <= 0x9F &&
        kWindows1252High[byte - 0x80] != 0)
        return kWindows1252High[byte - 0x80];
    return byte;
}

std::string NativeByteOf(uint32_t code) {
    if (nativeCharset == NativeWindows1252) {
        // Gaps in the table are skipped, or code 0 would match the first one and come out as byte
        // 0x81.
        for (int i = 0; i < 32; i++)
            if (kWindows1252High[i] != 0 && kWindows1252High[i] == code)
                return std::string(1, (char)(0x80 + i));
        // Such a code cannot pass as its own byte here: 0x80, for one, would read back as 0x20AC.
        if (code >= 0x80 && code <= 0x9F) return "?";
    }
    return code <= 0xFF ? std::string(1, (char)code) : std::string("?");
}

// The ranges pick the shortest form: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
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

} // namespace state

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
    iniChangedByTest = 0;
    iniIdentities.clear();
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

// Returns the live log without locking. Later calls may move its elements, and ClearCalls or Reset
// empties it, so copy what has to last.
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
    // Only the calls go; pending failures stay and keep their countdown, so a test can clear the
    // log of its setup after scheduling one.
    callLog.calls.clear();
}

void FailCall(const std::string& op, int nth, NotesStatus status) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    calllog::Schedule(callLog, "Notes double", op, nth, status);
}

// A result above 0 at the end of a test means that a scheduled failure never happened.
int PendingFailures() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return (int)callLog.failures.size();
}

void SetIniNumber(const std::string& name, int32_t value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ini[Lower(name)] = std::to_string(value);
    iniChangedByTest = 1;
}

void SetIniText(const std::string& name, const std::string& value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ini[Lower(name)] = value;
    iniChangedByTest = 1;
}

void RemoveIni(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ini.erase(Lower(name));
    iniChangedByTest = 1;
}

// Expects the key in lower case and the lock held by the caller. A missing entry and a text
// without leading digits both give 0, so HasIni is needed to tell an absent entry from a stored 0.
int32_t state::ParseIniNumber(const std::string& key) {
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
    // ADD_FAILURE marks the test as failed but does not return: the new items then replace the old
    // ones, and the ID is listed in the inbox again.
    if (mailFile.count(noteId)) ADD_FAILURE() << "AddMail: note ID " << noteId << " is taken";
    // Keeps the counter above every ID used, so an automatic one never collides: after an explicit
    // 0x200 the next is 0x204.
    if (noteId >= nextNoteId) nextNoteId = noteId + 4;
    Note& note = mailFile[noteId];
    note.noteId = noteId;
    note.items = items;
    inbox.push_back(noteId);
    return noteId;
}

void SetInbox(const std::vector<NoteId>& noteIds) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The IDs are not checked against mailFile, so a test can list a mail that does not exist.
    inbox = noteIds;
}

std::vector<NoteId> Inbox() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return inbox;
}

bool MailExists(NoteId noteId) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Asks mailFile and not the inbox, so a mail that SetInbox left out still exists.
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

void SetIniIdentity(const std::string& location, const std::string& identity) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    iniIdentities[Lower(location)] = identity;
}

void SetInboxViewExists(bool exists) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    inboxViewExists = exists;
}

void SetMissingDatabase(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Paths add up over several calls until Reset.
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
    // The text is a fixed filler; the value is in the time parts below, which are stored
    // unchecked, so a test can also build an impossible date.
    Item item{Item::Time, {"time"}};
    item.time = NotesTimeParts{year, month, day, hour, minute, second};
    return item;
}
std::string OpenedDatabasePath(DatabaseHandle db) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Looks in the table that outlives closing, so the path can still be asked for after the
    // handle is closed. An unknown handle gives an empty string.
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
    // Changes how CodeOfNativeByte and NativeByteOf convert from now on; text converted earlier
    // stays as it is.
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

// A live reference taken without the lock, with the same limits as Calls.
const std::vector<Message>& Messages() {
    return messages;
}

Accounting Open() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Returns a copy, so a test can compare the counts from before and after a step.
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
    // Bits outside the code mask are dropped, so statuses that differ only there give the same
    // text. A code of 5 is written as 0x0005.
    std::snprintf(text, sizeof text, "Notes error 0x%04X",
                  (unsigned)(status & NotesStatusCodeMask));
    return text;
}

} // namespace notesdouble
