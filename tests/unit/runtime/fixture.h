/*
 * fixture.h: a mail setup on disk for the runtime's tests.
 *
 * RuntimeFixture makes a temporary folder with a notes.ini (MailServer
 * "Mail01/Acme", MailFile "mail/jroe.nsf", the user, a Latin-1 native
 * character set), starts the runtime on it and creates the mail file with
 * its inbox and mail.box. Each test ends the runtime and removes the folder.
 */
#ifndef TESTS_UNIT_RUNTIME_FIXTURE_H
#define TESTS_UNIT_RUNTIME_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "notes/local/local.h"
#include "notes/notes.h"

/* A new empty temporary folder. */
inline std::string MakeTemporaryFolder(void) {
    char name[] = "/tmp/runtime-test-XXXXXX";
    const char* made = mkdtemp(name);
    return made ? std::string(made) : std::string();
}

/* Writes `bytes` to `path` as they are. */
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

/* The whole file at `path`. */
inline std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

/* "ok" when the SQLite file at `path` passes its integrity check, else what
 * the check (or the open) said. */
inline std::string IntegrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            result = (const char*)sqlite3_column_text(check, 0);
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return result;
}

#define FixtureIni                                                                                 \
    "[Notes]\nMailServer=Mail01/Acme\nMailFile=mail/jroe.nsf\nUserName=Jane Roe/Sales/Acme\n"      \
    "NativeCharset=ISO-8859-1\n"

class RuntimeFixture : public ::testing::Test {
  protected:
    std::string folder;
    DatabaseHandle mailFile = 0;
    DatabaseHandle mailBox = 0;

    /* Makes the setup and opens both databases. */
    void SetUp() override {
        folder = MakeTemporaryFolder();
        ASSERT_FALSE(folder.empty());
        WriteBytes(folder + "/notes.ini", FixtureIni);
        ASSERT_EQ(LocalStartup((folder + "/notes.ini").c_str()), NotesOk);
        ASSERT_EQ(LocalCreateDatabase("Mail01/Acme!!mail/jroe.nsf", 1), NotesOk);
        ASSERT_EQ(LocalCreateDatabase("Mail01/Acme!!mail.box", 0), NotesOk);
        ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &mailFile), NotesOk);
        ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &mailBox), NotesOk);
    }

    void TearDown() override {
        NotesShutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /* Delivers a mail with From and Subject into the inbox of `db`; its ID. */
    NoteId Deliver(DatabaseHandle db, const char* from, const char* subject) {
        NoteHandle note = 0;
        EXPECT_EQ(CreateMessage(db, &note), NotesOk);
        EXPECT_EQ(LocalSetTextItem(note, "From", from, (uint32_t)strlen(from)), NotesOk);
        EXPECT_EQ(LocalSetTextItem(note, "Subject", subject, (uint32_t)strlen(subject)), NotesOk);
        NoteId noteId = 0;
        EXPECT_EQ(LocalDeliverNote(note, &noteId), NotesOk);
        EXPECT_EQ(CloseNote(note), NotesOk);
        return noteId;
    }
};

/* Opens the collection of the inbox view of `db`, as the notifier does; 0
 * (and a failure) when it cannot. */
inline CollectionHandle OpenInboxOf(DatabaseHandle db) {
    NoteId view = 0;
    EXPECT_EQ(NIFFindView(db, "($Inbox)", NotesDesignClassView, &view), NotesOk);
    CollectionHandle collection = 0;
    EXPECT_EQ(
        OpenViewCollection(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr),
        NotesOk);
    return collection;
}

/* The note ID of the last entry of `collection`, as a poll reads it; 0 when
 * the view is empty. */
inline NoteId LastEntry(CollectionHandle collection) {
    ViewPosition position = {};
    position.tumbler[0] = 0xFFFFFFFFu;
    BlockHandle block = 0;
    uint32_t returned = 0;
    uint16_t signal = 0;
    NotesStatus status =
        ReadViewEntries(collection, &position, NotesNavigateCurrent, 1, NotesNavigateNext, 1,
                        NotesReturnNoteId, &block, nullptr, nullptr, &returned, &signal);
    EXPECT_EQ(status, NotesOk);
    if (status || block == 0) return 0;
    NoteId noteId = 0;
    if (returned == 1) memcpy(&noteId, LockBlock(block), sizeof noteId);
    UnlockBlock(block);
    FreeBlock(block);
    return noteId;
}

#endif
