/*
 * database_test.cpp: the inbox view and its collection, notes and their
 * items, deleting, handles, and notes whose stored items are hostile.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "fixture.h"
#include "notes/local/internal.h"

class DatabaseTest : public RuntimeFixture {
  protected:
    CollectionHandle inbox = 0;

    /* Opens the inbox collection of the mail file. */
    void OpenInbox() {
        NoteId view = 0;
        ASSERT_EQ(NIFFindView(mailFile, "($Inbox)", NotesDesignClassView, &view), NotesOk);
        ASSERT_EQ(OpenViewCollection(mailFile, mailFile, view, 0, 0, &inbox, nullptr, nullptr,
                                     nullptr, nullptr),
                  NotesOk);
    }

    /* The file of the mail file, for a second connection of SQLite's own. */
    std::string MailFilePath() {
        return folder + "/mail01/mail/jroe.nsf";
    }
};

TEST_F(DatabaseTest, LastEntryFollowsDeliveriesAndDeletes) {
    OpenInbox();
    EXPECT_EQ(LastEntry(inbox), 0u);
    NoteId a = Deliver(mailFile, "a", "first");
    NoteId b = Deliver(mailFile, "b", "second");
    NoteId c = Deliver(mailFile, "c", "third");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), c);

    ASSERT_EQ(DeleteNoteById(mailFile, c, 1), NotesOk);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), b);
    ASSERT_EQ(DeleteNoteById(mailFile, a, 1), NotesOk);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), b);

    NoteId d = Deliver(mailFile, "d", "fourth");
    EXPECT_GT(d, c); /* the deleted note's ID is never given again */
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), d);

    ASSERT_EQ(DeleteNoteById(mailFile, b, 1), NotesOk);
    ASSERT_EQ(DeleteNoteById(mailFile, d, 1), NotesOk);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), 0u);
}

TEST_F(DatabaseTest, RefreshSeesWhatAnotherConnectionCommitted) {
    OpenInbox();
    NoteId first = Deliver(mailFile, "a", "first");
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    ASSERT_EQ(LastEntry(inbox), first);

    DatabaseHandle other = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &other), NotesOk);
    NoteId second = Deliver(other, "b", "second");
    EXPECT_EQ(LastEntry(inbox), first); /* the collection is as of its last refresh */
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), second);

    /* A writer in the middle of a transaction does not block the refresh. */
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(MailFilePath().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM view_entries;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), second);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

/* A refresh that finds nothing written since the last one asks SQLite
 * nothing: the file's and the log's stamps and the log index's header tell.
 * Anything written, by this connection or another, is read again. */
TEST_F(DatabaseTest, AQuietRefreshRunsNoQuery) {
    OpenInbox();
    NoteId first = Deliver(mailFile, "a", "first");
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    sqlite3_stmt* query = LocalStatement(LocalFindDatabase(mailFile), StmtRefreshView);
    ASSERT_NE(query, nullptr);
    auto runs = [&] { return sqlite3_stmt_status(query, SQLITE_STMTSTATUS_RUN, 0); };
    int before = runs();

    for (int i = 0; i < 3; i++) ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(runs(), before) << "a quiet refresh ran the query";
    EXPECT_EQ(LastEntry(inbox), first);

    DatabaseHandle other = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &other), NotesOk);
    NoteId second = Deliver(other, "b", "second");
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), second);
    EXPECT_EQ(runs(), before + 1);
    ASSERT_EQ(DeleteNoteById(mailFile, second, 1), NotesOk);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), first);
}

/* Reads of a local mail file go through memory mapped from it, not one
 * read of the file per page (under Wine each read is a round trip to its
 * server). */
TEST_F(DatabaseTest, ALocalMailFileIsReadThroughMappedMemory) {
    sqlite3* connection = LocalFindDatabase(mailFile)->connection;
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection, "PRAGMA mmap_size", -1, &query, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_GE(sqlite3_column_int64(query, 0), 256ll << 20);
    sqlite3_finalize(query);
}

/* A file system may leave the size and time of a file that another program
 * keeps open as they were (NTFS's directory entries): a write must still be
 * seen. Here the write is a delete, the log is emptied after it, and both
 * files get their old times back, so that nothing but the log index tells. */
TEST_F(DatabaseTest, AWriteIsSeenWhenTheFilesKeepTheirSizesAndTimes) {
    OpenInbox();
    DatabaseHandle other = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &other), NotesOk);
    NoteId first = Deliver(other, "a", "first");
    NoteId second = Deliver(other, "b", "second");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(MailFilePath().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    ASSERT_EQ(LastEntry(inbox), second);
    struct stat file = {}, log = {};
    ASSERT_EQ(stat(MailFilePath().c_str(), &file), 0);
    ASSERT_EQ(stat((MailFilePath() + "-wal").c_str(), &log), 0);

    ASSERT_EQ(DeleteNoteById(other, second, 1), NotesOk);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const struct timespec fileTimes[2] = {file.st_atim, file.st_mtim};
    const struct timespec logTimes[2] = {log.st_atim, log.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, MailFilePath().c_str(), fileTimes, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (MailFilePath() + "-wal").c_str(), logTimes, 0), 0);
    struct stat fileNow = {}, logNow = {};
    ASSERT_EQ(stat(MailFilePath().c_str(), &fileNow), 0);
    ASSERT_EQ(stat((MailFilePath() + "-wal").c_str(), &logNow), 0);
    ASSERT_EQ(fileNow.st_size, file.st_size) << "the fixture did not keep the file's size";
    ASSERT_EQ(logNow.st_size, log.st_size) << "the fixture did not keep the log's size";

    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(LastEntry(inbox), first) << "the delete went unseen";
    sqlite3_close(writer);
}

/* The number of checkpoints the log of the file at `path` has been through
 * since it was last started anew from nothing: its header's checkpoint
 * sequence number (bytes 12 to 15, big-endian); -1 without a log. */
static long LogCheckpoints(const std::string& path) {
    std::string log = ReadBytes(path + "-wal");
    if (log.size() < 32) return -1;
    const unsigned char* bytes = (const unsigned char*)log.data();
    return (long)(((uint32_t)bytes[12] << 24) | ((uint32_t)bytes[13] << 16) |
                  ((uint32_t)bytes[14] << 8) | bytes[15]);
}

/* Writes go at SQLite's own pace: a commit does not empty the log. What
 * the emptying was for, no pages of this process's writes left in a log
 * beside the path for longer than it goes on with the file, is kept by
 * emptying it when the process closes the database and at the next refresh
 * of a view (the notifier's next poll); neither waits for a reader of an
 * older snapshot (another program, the notifier's poll), whose part is left
 * for later. */
TEST_F(DatabaseTest, TheLogIsEmptiedWhenTheWritesAreOverNotAtEachCommit) {
    OpenInbox();
    Deliver(mailFile, "Max", "first");
    long before = LogCheckpoints(MailFilePath());
    for (int i = 0; i < 5; i++) Deliver(mailFile, "Max", "one of many");
    ASSERT_EQ(DeleteNoteById(mailFile, Deliver(mailFile, "Max", "gone"), 1), NotesOk);
    EXPECT_EQ(LogCheckpoints(MailFilePath()), before) << "a commit emptied the log";
    EXPECT_GT(std::filesystem::file_size(MailFilePath() + "-wal"), 0u);

    /* The next refresh empties what this process left, in every database. */
    NoteHandle sent = 0;
    ASSERT_EQ(CreateMessage(mailBox, &sent), NotesOk);
    ASSERT_EQ(LocalSetTextItem(sent, "Subject", "sent", 4), NotesOk);
    ASSERT_EQ(SaveNote(sent, 0), NotesOk);
    ASSERT_EQ(CloseMessage(sent), NotesOk);
    ASSERT_GT(std::filesystem::file_size(folder + "/mail01/mail.box-wal"), 0u);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    EXPECT_EQ(std::filesystem::file_size(MailFilePath() + "-wal"), 0u);
    EXPECT_EQ(std::filesystem::file_size(folder + "/mail01/mail.box-wal"), 0u);

    /* A reader of an older snapshot is not waited for; closing the
     * database empties the log once it is gone. */
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(MailFilePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM notes;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(Deliver(mailFile, "Max", "while read"), 0u);
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    /* The busy wait is LocalBusyMilliseconds (2 s); no wait is far below it. */
    EXPECT_LT(waited.count(), LocalBusyMilliseconds / 2) << "the refresh waited for the reader";
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    Deliver(mailFile, "Max", "after");
    ASSERT_EQ(CloseViewCollection(inbox), NotesOk);
    inbox = 0;
    ASSERT_EQ(CloseDatabase(mailFile), NotesOk);
    mailFile = 0;
    EXPECT_EQ(std::filesystem::file_size(MailFilePath() + "-wal"), 0u)
        << "the log is not empty once the database is closed";
    sqlite3_close(reader);
}

TEST_F(DatabaseTest, EntriesFromAPositionComeInDeliveryOrder) {
    std::vector<NoteId> ids;
    for (int i = 0; i < 5; i++) ids.push_back(Deliver(mailFile, "x", "y"));
    OpenInbox();
    /* Forward from the position, or back from it, newest first; after
     * going back `skip` entries first, as far as the first entry. */
    struct Case {
        uint32_t tumbler, skip, count;
        uint16_t navigator;
        std::vector<NoteId> expected;
        uint32_t skipped;
    } cases[] = {
        {1, 0, 3, NotesNavigateNext, {ids[0], ids[1], ids[2]}, 0},
        {4, 0, 10, NotesNavigateNext, {ids[3], ids[4]}, 0},
        {5, 0, 2, NotesNavigateNext, {ids[4]}, 0},
        {0xFFFFFFFFu, 0, 1, NotesNavigateNext, {ids[4]}, 0},
        {0, 0, 1, NotesNavigateNext, {ids[0]}, 0},
        {0xFFFFFFFFu, 0, 3, NotesNavigatePrev, {ids[4], ids[3], ids[2]}, 0},
        {0xFFFFFFFFu, 0, 10, NotesNavigatePrev, {ids[4], ids[3], ids[2], ids[1], ids[0]}, 0},
        {2, 0, 5, NotesNavigatePrev, {ids[1], ids[0]}, 0},
        {0xFFFFFFFFu, 2, 1, NotesNavigatePrev, {ids[2]}, 2},
        {0xFFFFFFFFu, 2, 10, NotesNavigatePrev, {ids[2], ids[1], ids[0]}, 2},
        {0xFFFFFFFFu, 4, 1, NotesNavigatePrev, {ids[0]}, 4},
        {0xFFFFFFFFu, 9, 1, NotesNavigatePrev, {ids[0]}, 4},
        {4, 1, 2, NotesNavigateNext, {ids[2], ids[3]}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tumbler) + " back " + std::to_string(c.skip));
        ViewPosition position = {};
        position.tumbler[0] = c.tumbler;
        BlockHandle block = 0;
        uint32_t returned = 0, skipped = 99;
        uint16_t length = 0;
        ASSERT_EQ(ReadViewEntries(inbox, &position,
                                  c.skip ? NotesNavigatePrev : NotesNavigateCurrent,
                                  c.skip ? c.skip : 1, c.navigator, c.count, NotesReturnNoteId,
                                  &block, &length, &skipped, &returned, nullptr),
                  NotesOk);
        EXPECT_EQ(skipped, c.skipped);
        ASSERT_NE(block, 0u);
        ASSERT_EQ(returned, c.expected.size());
        EXPECT_EQ(length, returned * sizeof(NoteId));
        std::vector<NoteId> got(returned);
        memcpy(got.data(), LockBlock(block), returned * sizeof(NoteId));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(FreeBlock(block), NotesOk);
    }
}

TEST_F(DatabaseTest, ViewsAreFoundByNameAndClass) {
    NoteId view = 0;
    EXPECT_EQ(NIFFindView(mailFile, "($inbox)", NotesDesignClassView, &view), NotesOk);
    EXPECT_NE(view, 0u);
    EXPECT_EQ(NIFFindView(mailFile, "($Sent)", NotesDesignClassView, &view), NotesErrNoSuchView);
    EXPECT_EQ(NIFFindView(mailFile, "($Inbox)", 1, &view), NotesErrNoSuchView);
    EXPECT_EQ(NIFFindView(mailBox, "($Inbox)", NotesDesignClassView, &view), NotesErrNoSuchView);
    NoteId inboxView = 0;
    ASSERT_EQ(NIFFindView(mailFile, "($Inbox)", NotesDesignClassView, &inboxView), NotesOk);
    CollectionHandle collection = 0;
    EXPECT_EQ(OpenViewCollection(mailFile, mailBox, inboxView, 0, 0, &collection, nullptr, nullptr,
                                 nullptr, nullptr),
              NotesErrBadArgument);
    EXPECT_EQ(OpenViewCollection(mailFile, mailFile, inboxView + 1000, 0, 0, &collection, nullptr,
                                 nullptr, nullptr, nullptr),
              NotesErrNoSuchView);
    /* The view itself is no mail that can be deleted. */
    EXPECT_EQ(DeleteNoteById(mailFile, inboxView, 1), NotesErrNoteNotFound);
}

TEST_F(DatabaseTest, NotesOpenReadChangeAndDelete) {
    NoteId id = Deliver(mailFile, "CN=Max Mustermann/O=Acme", "Hello");
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    char buffer[64];
    uint16_t length = ReadItemText(note, "subject", buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, length), "Hello");
    EXPECT_EQ(ReadItemText(note, "Missing", buffer, sizeof buffer - 1), 0);
    length = ReadItemText(note, "From", buffer, 5);
    EXPECT_EQ(std::string(buffer, length), "CN=Ma");

    ASSERT_EQ(LocalSetTextItem(note, "Subject", "Changed", 7), NotesOk);
    ASSERT_EQ(SaveNote(note, 4), NotesOk);
    ASSERT_EQ(CloseNote(note), NotesOk);
    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    length = ReadItemText(note, "Subject", buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, length), "Changed");
    ASSERT_EQ(CloseNote(note), NotesOk);

    ASSERT_EQ(DeleteNoteById(mailFile, id, 1), NotesOk);
    EXPECT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesErrNoteNotFound);
    EXPECT_EQ(DeleteNoteById(mailFile, id, 1), NotesErrNoteNotFound);
    EXPECT_EQ(OpenNoteById(mailFile, 0, 0, &note), NotesErrNoteNotFound);
}

TEST_F(DatabaseTest, ShutdownClosesEverything) {
    OpenInbox();
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, Deliver(mailFile, "a", "b"), 0, &note), NotesOk);
    BlockHandle body = 0;
    uint32_t bodyLength = 0;
    ASSERT_EQ(CreateBodyItem(&body, &bodyLength), NotesOk);
    NotesShutdown();
    ASSERT_EQ(LocalStartup((folder + "/notes.ini").c_str()), NotesOk);
    EXPECT_EQ(RefreshViewCollection(inbox), NotesErrBadHandle);
    EXPECT_EQ(CloseNote(note), NotesErrBadHandle);
    EXPECT_EQ(FreeBlock(body), NotesErrBadHandle);
    EXPECT_EQ(CloseDatabase(mailFile), NotesErrBadHandle);
    mailFile = mailBox = 0;
}

/* One operation called with a handle of the test's choosing. */
struct HandleCase {
    const char* operation;
    std::function<NotesStatus(uint32_t)> call;
};

TEST_F(DatabaseTest, BadHandlesFailEveryOperation) {
    OpenInbox();
    DatabaseHandle closedDb = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &closedDb), NotesOk);
    ASSERT_EQ(CloseDatabase(closedDb), NotesOk);
    NoteHandle closedNote = 0;
    ASSERT_EQ(CreateMessage(mailBox, &closedNote), NotesOk);
    ASSERT_EQ(CloseNote(closedNote), NotesOk);
    BlockHandle liveBlock = 0;
    uint32_t bodyLength = 0;
    ASSERT_EQ(CreateBodyItem(&liveBlock, &bodyLength), NotesOk);

    char text[16];
    NoteId id = 0;
    NoteHandle note = 0;
    CollectionHandle collection = 0;
    ViewPosition position = {};
    BlockHandle block = 0;
    uint16_t size = 0;
    NotesTimestamp now = {};
    const HandleCase cases[] = {
        {"CloseDatabase", [](uint32_t h) { return CloseDatabase(h); }},
        {"NIFFindView", [&](uint32_t h) { return NIFFindView(h, "($Inbox)", 8, &id); }},
        {"OpenViewCollection",
         [&](uint32_t h) {
             return OpenViewCollection(h, h, 1, 0, 0, &collection, nullptr, nullptr, nullptr,
                                       nullptr);
         }},
        {"CloseViewCollection",
         [](uint32_t h) { return CloseViewCollection((CollectionHandle)h); }},
        {"RefreshViewCollection",
         [](uint32_t h) { return RefreshViewCollection((CollectionHandle)h); }},
        {"ReadViewEntries",
         [&](uint32_t h) {
             return ReadViewEntries((CollectionHandle)h, &position, 8, 1, 9, 1, 1, &block, nullptr,
                                    nullptr, nullptr, nullptr);
         }},
        {"UnlockBlock", [](uint32_t h) { return UnlockBlock(h); }},
        {"FreeBlock", [](uint32_t h) { return FreeBlock(h); }},
        {"LockBlock", [](uint32_t h) { return LockBlock(h) ? NotesOk : NotesErrBadHandle; }},
        {"OpenNoteById", [&](uint32_t h) { return OpenNoteById(h, 2, 0, &note); }},
        {"CloseNote", [](uint32_t h) { return CloseNote(h); }},
        {"CloseMessage", [](uint32_t h) { return CloseMessage(h); }},
        {"ReadItemText",
         [&](uint32_t h) {
             return ReadItemText(h, "Subject", text, 15) ? NotesOk : NotesErrBadHandle;
         }},
        {"DeleteNoteById", [](uint32_t h) { return DeleteNoteById(h, 2, 1); }},
        {"CreateMessage", [&](uint32_t h) { return CreateMessage(h, &note); }},
        {"AddHeaderItem", [](uint32_t h) { return AddHeaderItem(h, MailItemSubject, "x", 1); }},
        {"AddHeaderItem time",
         [&](uint32_t h) { return AddHeaderItem(h, MailItemPostedDate, &now, sizeof now); }},
        {"AddTextListEntry", [&](uint32_t h) { return AddTextListEntry(h, 1, &size, 0, "x", 1); }},
        {"AddRecipientsItem", [](uint32_t h) { return AddRecipientsItem(h, 0, h, 4, 0); }},
        {"AppendBodyText", [&](uint32_t h) { return AppendBodyText(h, &bodyLength, "x", 1); }},
        {"AttachBodyItem", [](uint32_t h) { return AttachBodyItem(h, h, 0, 0); }},
        {"AppendNoteItem",
         [](uint32_t h) { return AppendNoteItem(h, 0, "$Fonts", 6, NotesItemTypeRaw, "x", 1); }},
        {"SaveNote", [](uint32_t h) { return SaveNote(h, 4); }},
    };
    /* Zero, never handed out, closed, and a live handle of another kind. */
    const uint32_t handles[] = {0, 0x7FFFFF00u, closedDb, closedNote};
    for (const HandleCase& c : cases) {
        for (uint32_t handle : handles)
            EXPECT_EQ(c.call(handle), NotesErrBadHandle) << c.operation << " with " << handle;
    }
    /* A block is no database, note or collection, and a note no block. */
    EXPECT_EQ(NIFFindView(liveBlock, "($Inbox)", 8, &id), NotesErrBadHandle);
    EXPECT_EQ(SaveNote(liveBlock, 4), NotesErrBadHandle);
    EXPECT_EQ(FreeBlock(mailFile), NotesErrBadHandle);
    EXPECT_EQ(FreeBlock(liveBlock), NotesOk);
}

TEST_F(DatabaseTest, HostileItemsAreSkippedNeverTrusted) {
    NoteId id = Deliver(mailFile, "sender", "kept");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(MailFilePath().c_str(), &writer), SQLITE_OK);
    std::string sql = "INSERT INTO items VALUES(" + std::to_string(id) +
                      ", 10, CAST('Blobname' AS BLOB), 2, X'41');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 11, 'BadType', 99, X'41');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 12, 'IntValue', 2, 12345);"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 13, 'SendTo', 3, X'0500FFFF41');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 14, 'CopyTo', 3, X'010009004142');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 15, 'PostedDate', 4, X'010203');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 16, 'Body', 5, zeroblob(40000000));"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) + ", 17, '" + std::string(300, 'n') +
                      "', 2, X'41');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 18, 'Subject', 2, X'4F54484552');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) +
                      ", 19, 'TextValue', 2, 'text');"
                      "INSERT INTO items VALUES(" +
                      std::to_string(id) + ", 20, 'Null', 2, NULL);";
    /* The last row breaks NOT NULL and is refused; all before it are in. */
    sqlite3_exec(writer, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(writer);

    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailFile, id, 0, &note), NotesOk);
    char buffer[32768];
    for (const char* name : {"Blobname", "BadType", "IntValue", "SendTo", "CopyTo", "PostedDate",
                             "Body", "TextValue", "Null"}) {
        EXPECT_EQ(ReadItemAsText(note, name, buffer, sizeof buffer - 1, ','), 0) << name;
        EXPECT_EQ(ReadItemText(note, name, buffer, sizeof buffer - 1), 0) << name;
    }
    uint16_t length = ReadItemText(note, "Subject", buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, length), "kept"); /* the first item of a name counts */
    length = ReadItemText(note, "From", buffer, sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, length), "sender");
    EXPECT_EQ(LocalItemCount(note), 2u);
    EXPECT_EQ(CloseNote(note), NotesOk);
}

/* A database keeps its identity for its life: the same after a reopen and
 * in a copy of the file, another for another database; a file made before
 * databases had one gets one when first asked, and keeps it. */
TEST_F(DatabaseTest, ADatabaseKeepsItsIdentity) {
    char first[NotesDatabaseIdSize], again[NotesDatabaseIdSize], box[NotesDatabaseIdSize];
    ASSERT_EQ(GetDatabaseId(mailFile, first, sizeof first), NotesOk);
    EXPECT_EQ(strlen(first), 16u);
    EXPECT_EQ(strspn(first, "0123456789abcdef"), 16u);
    ASSERT_EQ(GetDatabaseId(mailBox, box, sizeof box), NotesOk);
    EXPECT_STRNE(first, box) << "two databases, one identity";

    ASSERT_EQ(CloseDatabase(mailFile), NotesOk);
    std::filesystem::copy_file(MailFilePath(), folder + "/mail01/mail/copy.nsf");
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &mailFile), NotesOk);
    ASSERT_EQ(GetDatabaseId(mailFile, again, sizeof again), NotesOk);
    EXPECT_STREQ(again, first) << "reopened";
    DatabaseHandle copy = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/copy.nsf", &copy), NotesOk);
    ASSERT_EQ(GetDatabaseId(copy, again, sizeof again), NotesOk);
    EXPECT_STREQ(again, first) << "a copy of the file";
    ASSERT_EQ(CloseDatabase(copy), NotesOk);

    /* A file of before: no identity in it. */
    ASSERT_EQ(CloseDatabase(mailFile), NotesOk);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(MailFilePath().c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(raw, "DELETE FROM corvane_mail WHERE key = 'id'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &mailFile), NotesOk);
    char made[NotesDatabaseIdSize], kept[NotesDatabaseIdSize];
    ASSERT_EQ(GetDatabaseId(mailFile, made, sizeof made), NotesOk);
    EXPECT_EQ(strlen(made), 16u);
    EXPECT_STRNE(made, first);
    ASSERT_EQ(GetDatabaseId(mailFile, kept, sizeof kept), NotesOk);
    EXPECT_STREQ(kept, made);
    EXPECT_EQ(IntegrityOf(MailFilePath()), "ok");

    char small[8];
    EXPECT_EQ(GetDatabaseId(mailFile, small, sizeof small), NotesErrBadArgument);
    EXPECT_EQ(GetDatabaseId(0x7777, made, sizeof made), NotesErrBadHandle);
}
