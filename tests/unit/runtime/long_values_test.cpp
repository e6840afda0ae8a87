/*
 * long_values_test.cpp: values longer than any read of a text can use (a
 * body of megabytes) are kept out of the items, so that opening a note reads
 * only their start. The whole value is still there for whoever asks for it
 * (routing, listing, saving the note again), deleting the note removes it,
 * a file of the first format keeps such values in line, and damage is found
 * rather than passed on as a shorter value.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/unit/case_name.h"
#include "fixture.h"
#include "notes/local/internal.h"

/* A body of about `bytes` bytes whose lines are all different, each ended by
 * the NUL of a stored body line. */
static std::string LongBody(size_t bytes) {
    std::string body;
    for (int line = 0; body.size() < bytes; line++)
        body +=
            "Line " + std::to_string(line) + " of the long report, " + std::string(40, 'x') + '\0';
    return body;
}

/* `value` itself when short, else its length: what a failing check prints. */
static std::string Brief(const std::string& value) {
    return value.size() <= 64 ? value : std::to_string(value.size()) + " bytes";
}

/* `body` as ReadItemAsText gives it: every NUL a CR LF, at most `capacity`. */
static std::string AsShown(const std::string& body, size_t capacity) {
    std::string shown;
    for (size_t i = 0; i < body.size() && shown.size() < capacity; i++)
        shown += body[i] == '\0' ? std::string("\r\n") : std::string(1, body[i]);
    return shown.substr(0, capacity);
}

class LongValueTest : public RuntimeFixture {
  protected:
    std::string MailFilePath() {
        return folder + "/mail01/mail/jroe.nsf";
    }

    /* Runs `sql` on the mail file with a connection of SQLite's own. */
    void Change(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(MailFilePath().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    /* The one number that `sql` selects from the mail file; -1 when none. */
    sqlite3_int64 Number(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_int64 number = -1;
        if (sqlite3_open(MailFilePath().c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                number = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return number;
    }

    /* Delivers a mail with a subject and `body` into the mail file. */
    NoteId DeliverBody(const std::string& body) {
        NoteHandle note = 0;
        EXPECT_EQ(CreateMessage(mailFile, &note), NotesOk);
        EXPECT_EQ(LocalSetTextItem(note, "Subject", "Figures", 7), NotesOk);
        EXPECT_EQ(AppendNoteItem(note, 0, "Body", 4, LocalItemTypeBody, body.data(),
                                 (uint32_t)body.size()),
                  NotesOk);
        NoteId id = 0;
        EXPECT_EQ(LocalDeliverNote(note, &id), NotesOk);
        EXPECT_EQ(CloseNote(note), NotesOk);
        return id;
    }

    /* The whole value of item `name` of `note` as LocalGetItem gives it, or
     * "status N" when it fails. */
    std::string Whole(NoteHandle note, const char* name) {
        for (uint32_t i = 0; i < LocalItemCount(note); i++) {
            LocalItemView item;
            NotesStatus status = LocalGetItem(note, i, &item);
            if (status) return "status " + std::to_string(status);
            if (strcmp(item.name, name) == 0)
                return std::string((const char*)item.value, item.length);
        }
        return "missing";
    }

    /* What the Quick view would show of the body of `note`. */
    std::string Shown(NoteHandle note) {
        static char buffer[32768];
        uint16_t length = ReadItemAsText(note, "Body", buffer, 32767, ',');
        return std::string(buffer, length);
    }
};

TEST_F(LongValueTest, ALongBodyIsKeptApartShownByItsStartAndReadWhole) {
    std::string body = LongBody(3 * 1024 * 1024);
    NoteId id = DeliverBody(body);
    EXPECT_EQ(Number("SELECT length(value) FROM items WHERE name = 'Body'"), LocalLongLengthBytes)
        << "the body is still in the items, where every look-up of a note reads it";
    EXPECT_EQ(Number("SELECT sum(length(value)) FROM long_values"), (sqlite3_int64)body.size());
    EXPECT_EQ(Number("SELECT length(value) FROM items WHERE name = 'Subject'"), 7);

    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    EXPECT_TRUE(Shown(note) == AsShown(body, 32767));
    char subject[16];
    EXPECT_EQ(std::string(subject, ReadItemText(note, "Subject", subject, 15)), "Figures");
    EXPECT_TRUE(Whole(note, "Body") == body) << "the whole body did not come back";
    EXPECT_EQ(CloseNote(note), NotesOk);
}

TEST_F(LongValueTest, ValuesUpToWhatAReadCanUseStayInLine) {
    /* 65,540 bytes: the longest text a read can ask for and the few bytes
     * that show where its last letter ends. */
    for (size_t size : {size_t(65540), size_t(65541)}) {
        std::string body(size, 'b');
        NoteId id = DeliverBody(body);
        EXPECT_EQ(Number("SELECT length(value) FROM items WHERE name = 'Body' AND note_id = " +
                         std::to_string(id)),
                  size == 65540 ? (sqlite3_int64)size : (sqlite3_int64)LocalLongLengthBytes)
            << size;
        NoteHandle note = 0;
        ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
        EXPECT_TRUE(Whole(note, "Body") == body) << size;
        EXPECT_EQ(CloseNote(note), NotesOk);
    }
}

TEST_F(LongValueTest, SavingTheNoteAgainKeepsTheWholeValue) {
    std::string body = LongBody(200 * 1024);
    NoteId id = DeliverBody(body);
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    ASSERT_EQ(LocalSetTextItem(note, "Subject", "Changed", 7), NotesOk);
    ASSERT_EQ(SaveNote(note, 4), NotesOk);
    ASSERT_EQ(CloseNote(note), NotesOk);

    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    EXPECT_TRUE(Whole(note, "Body") == body) << "saving lost part of the body";
    EXPECT_EQ(Whole(note, "Subject"), "Changed");
    EXPECT_EQ(CloseNote(note), NotesOk);
    EXPECT_EQ(Number("SELECT count(*) FROM long_values"), 1);
}

TEST_F(LongValueTest, DeletingTheNoteRemovesItsLongValues) {
    NoteId kept = DeliverBody(LongBody(100 * 1024));
    NoteId id = DeliverBody(LongBody(150 * 1024));
    ASSERT_EQ(DeleteNoteById(mailFile, id, 1), NotesOk);
    EXPECT_EQ(Number("SELECT count(*) FROM long_values"), 1);
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, kept, 0, &note), NotesOk);
    EXPECT_TRUE(Whole(note, "Body") == LongBody(100 * 1024));
    EXPECT_EQ(CloseNote(note), NotesOk);
    EXPECT_EQ(IntegrityOf(MailFilePath()), "ok");
}

TEST_F(LongValueTest, AFileOfTheFirstFormatKeepsLongValuesInLine) {
    ASSERT_EQ(CloseDatabase(mailFile), NotesOk);
    Change("DROP TABLE long_values; UPDATE corvane_mail SET value = 1 WHERE key = 'format'");
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &mailFile), NotesOk);

    std::string body = LongBody(300 * 1024);
    NoteId id = DeliverBody(body);
    EXPECT_EQ(Number("SELECT length(value) FROM items WHERE name = 'Body'"),
              (sqlite3_int64)body.size());
    EXPECT_EQ(Number("SELECT value FROM corvane_mail WHERE key = 'format'"), 1);
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    EXPECT_TRUE(Shown(note) == AsShown(body, 32767));
    EXPECT_TRUE(Whole(note, "Body") == body);
    EXPECT_EQ(CloseNote(note), NotesOk);
    ASSERT_EQ(DeleteNoteById(mailFile, id, 1), NotesOk);
}

TEST_F(LongValueTest, AFileOfALaterFormatIsRefused) {
    ASSERT_EQ(CloseDatabase(mailFile), NotesOk);
    Change("UPDATE corvane_mail SET value = 3 WHERE key = 'format'");
    EXPECT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &mailFile), LocalErrNewerFormat);
    char text[200] = {};
    StatusText(0, LocalErrNewerFormat, text, sizeof text - 1);
    EXPECT_NE(std::string(text).find("newer version (file format 3"), std::string::npos) << text;
    EXPECT_EQ(std::string(text).find("damaged"), std::string::npos) << text;
}

/* Damage done to the stored body of a delivered mail before it is opened:
 * the note has its body, which cannot be read (an error, never an empty or
 * cut value); the rest of the note reads as usual. */
struct DamageCase {
    const char* name;
    const char* sql;
};

void PrintTo(const DamageCase& test, std::ostream* out) {
    *out << test.name;
}

class DamagedBeforeOpening : public LongValueTest,
                             public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBeforeOpening, MarksTheBodyDamagedAndTheRestReadable) {
    NoteId id = DeliverBody(LongBody(100 * 1024));
    Change(GetParam().sql);
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    EXPECT_EQ(Brief(Shown(note)), "");
    EXPECT_EQ(CheckItem(note, "Body"), LocalErrDamagedValue);
    EXPECT_EQ(Brief(Whole(note, "Body")), "status " + std::to_string(LocalErrDamagedValue));
    EXPECT_EQ(SaveNote(note, 4), LocalErrDamagedValue) << "never saved back without it";
    EXPECT_EQ(CheckItem(note, "Subject"), NotesOk);
    EXPECT_EQ(Whole(note, "Subject"), "Figures");
    EXPECT_EQ(CloseNote(note), NotesOk);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBeforeOpening,
    ::testing::Values(
        DamageCase{"ItsLongValueIsGone", "DELETE FROM long_values"},
        DamageCase{"ItsLongValueIsCut", "UPDATE long_values SET value = substr(value, 1, 70000)"},
        DamageCase{"ItsLongValueIsNoBlob", "UPDATE long_values SET value = 'text'"},
        DamageCase{"ItsLongValueIsTooLarge", "UPDATE long_values SET value = zeroblob(40000000)"},
        /* A time has eight bytes to read: a damaged one has none. */
        DamageCase{"ItIsATimeKeptApart", "UPDATE items SET type = 4 + 256 WHERE name = 'Body'"},
        DamageCase{"ItIsAListKeptApart",
                   "UPDATE items SET type = type - 5 + 3 WHERE name = 'Body'"},
        DamageCase{"ItAlsoHasAValueInLine", "UPDATE items SET value = X'41' WHERE name = 'Body'"}),
    CaseName());

/* The long value changed or went after the note was opened: its start was
 * read with the note, the whole of it can no longer be had, and asking for
 * it says so instead of giving a value cut short or another mail's. */
TEST_F(LongValueTest, AValueThatChangedSinceTheOpeningIsNotGivenOut) {
    for (const char* sql : {"DELETE FROM long_values", "UPDATE long_values SET value = X'4142'"}) {
        std::string body = LongBody(100 * 1024);
        NoteId id = DeliverBody(body);
        NoteHandle note = 0;
        ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
        Change(sql);
        EXPECT_TRUE(Shown(note) == AsShown(body, 32767)) << sql;
        EXPECT_EQ(Brief(Whole(note, "Body")), "status " + std::to_string(NotesErrNoteNotFound))
            << sql;
        EXPECT_EQ(SaveNote(note, 4), NotesErrNoteNotFound) << sql;
        EXPECT_EQ(CloseNote(note), NotesOk);
        Change("DELETE FROM long_values");
    }
}
