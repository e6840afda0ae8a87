/*
 * fuzz_hostile_note.cpp: the local runtime reading a note whose items another
 * program wrote: any name, any type, a value of any SQLite kind and length,
 * in line or kept apart in long_values.
 *
 * At start a setup is made with one delivered mail, and its items and
 * long_values tables are replaced by ones without any constraint, as a
 * hostile file may have them.
 * Each input becomes that mail's rows; then the note is read through the
 * interface (the item list, ReadItemText and ReadItemAsText at several
 * capacities into buffers of exactly that size) and through ReadMailSummary,
 * whose record must be sound.
 */
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "fuzz_setup.h"
#include "mail/mail.h"
#include "notes/local/local.h"

static sqlite3* hostile = nullptr; /* the other program's connection */
static sqlite3_stmt* insertRow = nullptr;
static sqlite3_stmt* insertLongValue = nullptr;
static DatabaseHandle mailFile = 0;
static NoteId mailId = 0;

/* Closes the other program's connection at exit. */
static void CloseHostile(void) {
    sqlite3_finalize(insertRow);
    sqlite3_finalize(insertLongValue);
    sqlite3_close(hostile);
}

/* Makes the setup, delivers the mail, loosens the items table and opens the
 * mail file through the runtime. */
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartSetup();
    DatabaseHandle db = 0;
    NoteHandle note = 0;
    FuzzAssert(NSFDbOpen(FuzzMailFile, &db) == NotesOk, "mail file opens");
    FuzzAssert(CreateMessage(db, &note) == NotesOk, "note made");
    FuzzAssert(LocalSetTextItem(note, "Subject", "seed", 4) == NotesOk, "item set");
    FuzzAssert(LocalDeliverNote(note, &mailId) == NotesOk, "mail delivered");
    CloseNote(note);
    CloseDatabase(db);

    char path[4096];
    FuzzAssert(LocalResolveNetPath(FuzzMailFile, path, sizeof path) == NotesOk, "path resolves");
    FuzzAssert(sqlite3_open(path, &hostile) == SQLITE_OK, "raw open");
    FuzzAssert(sqlite3_exec(hostile,
                            "PRAGMA synchronous=OFF; DROP TABLE items; DROP TABLE long_values;"
                            "CREATE TABLE items(note_id, seq, name, type, value);"
                            "CREATE TABLE long_values(id INTEGER PRIMARY KEY, value);",
                            nullptr, nullptr, nullptr) == SQLITE_OK,
               "tables replaced");
    FuzzAssert(sqlite3_prepare_v2(hostile, "INSERT INTO items VALUES(?1, ?2, ?3, ?4, ?5)", -1,
                                  &insertRow, nullptr) == SQLITE_OK &&
                   sqlite3_prepare_v2(hostile, "INSERT OR REPLACE INTO long_values VALUES(?1, ?2)",
                                      -1, &insertLongValue, nullptr) == SQLITE_OK,
               "inserts prepared");
    atexit(CloseHostile);
    FuzzAssert(NSFDbOpen(FuzzMailFile, &mailFile) == NotesOk, "mail file opens again");
    mailConnection.mailFileDb = mailFile;
    return 0;
}

/* Reads the next `count` bytes of the input (fewer at its end). */
static const uint8_t* Take(const uint8_t*& data, size_t& size, size_t count, size_t* got) {
    const uint8_t* at = data;
    *got = count < size ? count : size;
    data += *got;
    size -= *got;
    return at;
}

/* One byte of the input, 0 at its end. */
static uint8_t Byte(const uint8_t*& data, size_t& size) {
    size_t got = 0;
    const uint8_t* at = Take(data, size, 1, &got);
    return got ? *at : 0;
}

static const char* const itemNames[] = {"From", "SendTo",  "CopyTo", "BlindCopyTo", "Subject",
                                        "Body", "ReplyTo", "$Fonts", "from",        ""};

/* Binds value `value` (`got` bytes) as parameter `at` of `statement` in the
 * SQLite kind that `kind` chooses. */
static void BindValue(sqlite3_stmt* statement, int at, uint8_t kind, const uint8_t* value,
                      size_t got) {
    switch (kind & 0x07) {
    case 0:
    case 1:
    case 2: sqlite3_bind_blob(statement, at, value, (int)got, SQLITE_TRANSIENT); break;
    case 3: sqlite3_bind_text(statement, at, (const char*)value, (int)got, SQLITE_TRANSIENT); break;
    case 4: sqlite3_bind_int64(statement, at, (sqlite3_int64)got * 77); break;
    case 5: sqlite3_bind_null(statement, at); break;
    case 6: sqlite3_bind_double(statement, at, 1.5); break;
    default: sqlite3_bind_zeroblob(statement, at, (int)(got * 4096)); break;
    }
}

/* Writes the input as the mail's rows: per row a name, a type, a kind of
 * SQLite value and a value of a length the input chooses; a row may say its
 * value is kept apart, and the value may then be put in long_values. */
static void WriteRows(const uint8_t* data, size_t size) {
    sqlite3_exec(hostile, "BEGIN; DELETE FROM items; DELETE FROM long_values;", nullptr, nullptr,
                 nullptr);
    int seq = 0;
    while (size > 0 && seq < 64) {
        uint8_t nameChoice = Byte(data, size);
        uint8_t typeLow = Byte(data, size);
        uint8_t kind = Byte(data, size);
        size_t wanted = Byte(data, size) | (size_t)(Byte(data, size) & 0x3F) << 8;
        size_t got = 0;
        const uint8_t* value = Take(data, size, wanted, &got);
        sqlite3_reset(insertRow);
        sqlite3_bind_int64(insertRow, 1, kind & 0x80 ? (sqlite3_int64)mailId + 1 : mailId);
        sqlite3_bind_int(insertRow, 2, kind & 0x40 ? 0 : seq);
        std::string name = itemNames[nameChoice % 10];
        if (nameChoice >= 250)
            sqlite3_bind_null(insertRow, 3);
        else
            sqlite3_bind_text(insertRow, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        /* Mostly the types the runtime knows, sometimes anything. */
        sqlite3_int64 type = kind & 0x20 ? (sqlite3_int64)(int8_t)typeLow * 1000003 : typeLow % 6;
        if (kind & 0x08) type |= 0x100; /* the bit of a value kept in long_values */
        sqlite3_bind_int64(insertRow, 4, type);
        if (kind & 0x10) {
            /* The value goes to long_values, and the row keeps an empty one. */
            sqlite3_reset(insertLongValue);
            sqlite3_bind_int64(insertLongValue, 1, (sqlite3_int64)mailId * 65536 + seq);
            BindValue(insertLongValue, 2, kind, value, got);
            sqlite3_step(insertLongValue);
            sqlite3_bind_blob(insertRow, 5, "", 0, SQLITE_STATIC);
        } else {
            BindValue(insertRow, 5, kind, value, got);
        }
        sqlite3_step(insertRow);
        seq++;
    }
    sqlite3_exec(hostile, "COMMIT;", nullptr, nullptr, nullptr);
}

/* Reads every item the note shows, and every name the notifier reads, at
 * capacities that make a buffer exactly full. */
static void ReadNote(NoteHandle note) {
    uint32_t count = LocalItemCount(note);
    for (uint32_t i = 0; i < count; i++) {
        LocalItemView item;
        if (LocalGetItem(note, i, &item) != NotesOk) continue;
        FuzzAssert(item.name != nullptr, "an item has a name");
        if (item.length > 0) FuzzAssert(item.value != nullptr, "a value is there");
        volatile unsigned char sum = 0;
        for (uint32_t b = 0; b < item.length; b++) sum = sum + item.value[b];
        if (item.type == LocalItemTypeTextList) {
            int32_t entries = LocalTextListCount(item.value, item.length);
            for (int32_t e = 0; e < entries; e++) {
                const char* text = nullptr;
                uint16_t length = 0;
                if (LocalTextListEntry(item.value, item.length, (uint32_t)e, &text, &length))
                    FuzzAssert(text >= (const char*)item.value &&
                                   text + length <= (const char*)item.value + item.length,
                               "an entry lies inside its value");
            }
        }
    }
    const uint16_t capacities[] = {0, 1, 7, 2047, 8195};
    for (const char* name : itemNames) {
        for (uint16_t capacity : capacities) {
            char* buffer = (char*)malloc(capacity ? capacity : 1);
            FuzzAssert(ReadItemText(note, name, buffer, capacity) <= capacity, "ReadItemText fits");
            FuzzAssert(ReadItemAsText(note, name, buffer, capacity, ',') <= capacity,
                       "ReadItemAsText fits");
            free(buffer);
        }
    }
}

/* One input: the mail's item rows, then every way of reading them. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteRows(data, size);

    NoteHandle note = 0;
    if (OpenNoteById(mailFile, mailId, 0, &note) == NotesOk) {
        ReadNote(note);
        CloseNote(note);
    }

    MailSummary* summary = nullptr;
    NotesStatus status = ReadMailSummary(mailId, &summary);
    FuzzAssert((status == NotesOk) == (summary != nullptr), "a record exactly when read");
    if (summary) {
        FuzzAssert(summary->from && summary->subject && summary->body, "texts present");
        FuzzAssert(strlen(summary->from) < SummaryTextBufferSize, "from fits");
        FuzzAssert(strlen(summary->subject) < SummaryTextBufferSize, "subject fits");
        FuzzAssert(strlen(summary->body) < SummaryBodyBufferSize, "body fits");
        for (const NameList* list :
             {&summary->sendTo, &summary->copyTo, &summary->blindCopyTo, &summary->replyTo})
            for (uint32_t i = 0; i < list->count; i++)
                FuzzAssert(list->entries[i] != nullptr, "every entry present");
        FreeMailSummary(summary);
    }
    return 0;
}
