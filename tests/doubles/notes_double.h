/*
 * notes_double.h: the scripted Notes runtime that unit tests link in place of
 * the local runtime. It implements every function of notes/notes.h and keeps
 * everything in memory.
 *
 * What it gives a test:
 * - a log of every call in order, with its arguments as text;
 * - notes.ini variables, a mail file with an inbox view, and mail.box, all
 *   scripted by the test;
 * - the Nth call of a chosen operation failing with a chosen status;
 * - accounting of what is open or allocated (databases, collections, notes,
 *   blocks, the runtime itself), so that a test can prove a path released
 *   everything.
 *
 * Its character sets: the Notes side is UTF-8 and the native side is
 * ISO-8859-1 (Latin-1) unless a test picks Windows-1252 or UTF-8 (the code
 * page of a program with the UTF-8 manifest), so a translation really
 * changes bytes.
 */
#ifndef TESTS_DOUBLES_NOTES_DOUBLE_H
#define TESTS_DOUBLES_NOTES_DOUBLE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "call_log.h"
#include "notes/notes.h"

namespace notesdouble {

/* One call as it was made: the operation's name ("OpenNoteById") and each
 * argument as text (numbers in decimal, texts as given, null as "null").
 * Output pointers show as "out" (or "null"); an in/out length as its value
 * on entry; a ViewPosition as two arguments, its level and first tumbler;
 * NotesStartup's argv as "argv" (see StartupArgv). */
using Call = calllog::Call;

/* An item of a note. Text: values[0]. TextList: every value. Body: values[0]
 * with lines ended by CR LF. Raw: values[0] holds the bytes. Time: `time`. */
struct Item {
    enum Kind { Text, TextList, Body, Raw, Time };
    Kind kind = Text;
    std::vector<std::string> values;
    /* The item is there but its value cannot be read (damaged in the file):
     * reads copy nothing and CheckItem fails with `damagedStatus`. */
    bool damaged = false;
    NotesTimeParts time{}; /* Time: the moment in UTC */
};

/* The status CheckItem gives for a damaged item. */
constexpr NotesStatus DamagedItemStatus = 0x0163;

/* A note: its ID and items by name. */
struct Note {
    NoteId noteId = 0;
    std::map<std::string, Item> items;
};

/* One operation applied to a message in mail.box, in the order it was made:
 * "AddRecipientsItem" (code and entries), "AddHeaderItem" (code and value),
 * "AttachBodyItem" (value: the body bytes as appended, NULs included),
 * "AppendNoteItem" (name and raw value). */
struct MessageStep {
    std::string op;
    uint16_t itemCode = 0;
    std::string name;                 /* AppendNoteItem's item name */
    std::string value;                /* header value, body bytes or raw bytes */
    std::vector<std::string> entries; /* a recipients item's list */
};

struct Message {
    NoteHandle handle = 0;
    std::vector<MessageStep> steps;
    bool saved = false;     /* SaveNote succeeded */
    bool discarded = false; /* closed with CloseNote before a save */
    bool closed = false;    /* closed with CloseMessage after the save */
};

/* What is open or allocated right now. */
struct Accounting {
    int runtime = 0; /* NotesStartup successes less NotesShutdown calls */
    int databases = 0;
    int collections = 0;
    int notes = 0; /* open notes and unclosed messages */
    int blocks = 0;
    bool AllReleased() const {
        return runtime == 0 && databases == 0 && collections == 0 && notes == 0 && blocks == 0;
    }
};

/* Forgets everything: calls, script, failures, notes, messages, accounting.
 * Afterwards: every database path opens, the inbox view "($Inbox)" exists and
 * is empty, the user is "CN=Jane Roe/OU=Sales/O=Acme". Memory blocks still
 * allocated are forgotten without being freed, so that a leak checker
 * reports what the program leaked. */
void Reset();

/* ---- the log ------------------------------------------------------------- */
const std::vector<Call>& Calls();
std::vector<std::string> CallNames(); /* just the ops, in order */
int CountCalls(const std::string& op);
void ClearCalls();

/* ---- failures ------------------------------------------------------------ */
/* The nth call (1 = the next one) of `op` from now on fails with `status`.
 * For ReadIniText "fails" means not found; for LockBlock, a null pointer;
 * for ReadIniNumber, ReadItemText, ReadItemAsText, TranslateCharset and
 * StatusText, 0. An op that cannot fail (or a misspelt one) fails the test. */
void FailCall(const std::string& op, int nth, NotesStatus status);
/* Failures set with FailCall that have not happened yet. */
int PendingFailures();

/* ---- notes.ini ----------------------------------------------------------- */
void SetIniNumber(const std::string& name, int32_t value);
void SetIniText(const std::string& name, const std::string& value);
void RemoveIni(const std::string& name);
/* The number as it stands now, after the program's writes. */
int32_t IniNumber(const std::string& name);
bool HasIni(const std::string& name);
/* The text as it stands now ("" when missing). */
std::string IniText(const std::string& name);

/* ---- the mail file and its inbox ----------------------------------------- */
/* Adds a mail to the mail file and appends it to the inbox; its note ID is the
 * next of an increasing counter unless `noteId` is given. Returns the ID. */
NoteId AddMail(const std::map<std::string, Item>& items, NoteId noteId = 0);
/* Sets the inbox's entries directly, last entry newest. */
void SetInbox(const std::vector<NoteId>& noteIds);
std::vector<NoteId> Inbox();
bool MailExists(NoteId noteId);
/* The identity GetDatabaseId gives for every database until Reset
 * ("00000000000000aa" unless set: the mail file as first made). */
void SetDatabaseId(const std::string& id);
/* The file identity NotesIniIdentity gives for the notes.ini at `location`
 * (as NotesIniLocation writes it, case aside), until Reset; by default a
 * notes.ini is known by its path alone. */
void SetIniIdentity(const std::string& location, const std::string& identity);
/* Makes a successful ReadViewEntries hand back no block, while it still
 * counts the entries it would have returned. */
void SetReadViewReturnsNoBlock(bool noBlock);
/* false: the mail file has no "($Inbox)" view (NIFFindView and
 * OpenViewCollection give NotesErrNoSuchView). */
void SetInboxViewExists(bool exists);
/* NSFDbOpen of exactly this path gives NotesErrNoSuchDatabase. */
void SetMissingDatabase(const std::string& path);

/* Shorthands for items. */
Item Text(const std::string& value);
Item List(const std::vector<std::string>& values);
Item Body(const std::string& value);
/* A time item: year, month, day, hour, minute, second in UTC. */
Item Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
          uint16_t second);
/* The path that NSFDbOpen was given for `db`, also after it was closed;
 * empty for a handle it never gave. */
std::string OpenedDatabasePath(DatabaseHandle db);

/* A body that the note has but whose value is damaged. */
Item DamagedBody();

/* ---- character sets ------------------------------------------------------ */
/* The workstation's code page that TranslateCharset converts to and from:
 * Latin-1 (after Reset), Windows-1252 (the euro sign is one byte, three in
 * UTF-8) or UTF-8 (no byte changes). A letter the set lacks becomes "?". */
enum NativeCharset { NativeLatin1, NativeWindows1252, NativeUtf8 };
void SetNativeCharset(NativeCharset charset);

/* ---- user and messages --------------------------------------------------- */
void SetUserName(const std::string& name);
const std::vector<Message>& Messages();
/* What CurrentTimestamp gives (a fixed value unless set). */
void SetTimestamp(NotesTimestamp value);
NotesTimestamp Timestamp();

/* ---- accounting ---------------------------------------------------------- */
Accounting Open();
/* How many calls so far passed an unknown, stale or zero handle (each got
 * NotesErrBadHandle): a double close or free shows here. */
int BadHandleUses();
/* The argv that the latest NotesStartup call was given (null before any). */
char** StartupArgv();

/* The text that StatusText gives for a status: "Notes error 0xNNNN" with the
 * status's low 14 bits in hex. */
std::string TextOfStatus(NotesStatus status);

} // namespace notesdouble

#endif
