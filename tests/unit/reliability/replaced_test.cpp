/*
 * replaced_test.cpp: a mail file that changes under an open database, on
 * real files: replaced by another file (a backup restored, a copy moved in),
 * moved away, deleted, reached through a link inside the data folder, or a
 * link that leads outside it. The runtime reads the file that is at the path
 * now, or says that there is none; it never reads one file through another
 * file's log, every database is sound afterwards, and no mail that a
 * successful delivery reported is lost.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/runtime/fixture.h"
#include "tests/unit/case_name.h"

namespace fs = std::filesystem;

namespace {

/* The subjects of the inbox of the file at `path`, read by SQLite alone
 * (another program's view of the file). */
std::vector<std::string> SubjectsIn(const std::string& path) {
    std::vector<std::string> subjects;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT CAST(i.value AS TEXT) FROM view_entries e JOIN items i ON "
                               "i.note_id = e.note_id AND i.name = 'Subject' ORDER BY e.note_id",
                               -1, &query, nullptr) == SQLITE_OK)
            while (sqlite3_step(query) == SQLITE_ROW)
                subjects.push_back((const char*)sqlite3_column_text(query, 0));
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return subjects;
}

enum class Change { Replace, Move, Delete };

struct ReplacedCase {
    const char* name;
    Change change;
    NotesStatus refresh;                 /* what the next refresh says */
    std::vector<std::string> afterwards; /* the inbox at the path after one more delivery */
};

void PrintTo(const ReplacedCase& c, std::ostream* out) {
    *out << c.name;
}

class MailFileChanges : public RuntimeFixture, public ::testing::WithParamInterface<ReplacedCase> {
  protected:
    std::string MailFilePath() {
        return folder + "/mail01/mail/jroe.nsf";
    }

    /* Makes another mail file aside, with its own mail, and makes `change`
     * to the mail file: that file moved over it, or the mail file moved
     * away or deleted. */
    void ChangeTheMailFile(Change change) {
        std::string other = folder + "/mail01/mail/other.nsf";
        ASSERT_EQ(LocalCreateDatabase("Mail01/Acme!!mail/other.nsf", 1), NotesOk);
        DatabaseHandle otherDb = 0;
        ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/other.nsf", &otherDb), NotesOk);
        Deliver(otherDb, "Eve", "restored");
        ASSERT_EQ(CloseDatabase(otherDb), NotesOk);
        switch (change) {
        case Change::Replace: fs::rename(other, MailFilePath()); break;
        case Change::Move: fs::rename(MailFilePath(), folder + "/mail01/mail/moved.nsf"); break;
        case Change::Delete: fs::remove(MailFilePath()); break;
        }
    }

    /* Closes everything and checks the files: the one at the path holds
     * `afterwards`, every mail file is sound, and one moved away keeps the
     * mails it had, nothing written into it since. */
    void CheckTheFilesAfterwards(const ReplacedCase& c) {
        CloseDatabase(mailFile);
        mailFile = 0;
        NotesShutdown();
        if (fs::exists(MailFilePath())) {
            EXPECT_EQ(IntegrityOf(MailFilePath()), "ok");
            EXPECT_EQ(SubjectsIn(MailFilePath()), c.afterwards);
        }
        for (const auto& entry : fs::directory_iterator(folder + "/mail01/mail")) {
            if (entry.path().extension() == ".nsf") {
                EXPECT_EQ(IntegrityOf(entry.path().string()), "ok") << entry.path();
            }
        }
        if (c.change == Change::Move) {
            EXPECT_EQ(SubjectsIn(folder + "/mail01/mail/moved.nsf"),
                      (std::vector<std::string>{"old one", "old two"}))
                << "the moved file keeps its mails";
        }
    }
};

TEST_P(MailFileChanges, AreReadAtThePathOrSaidToBeGone) {
    const ReplacedCase& c = GetParam();
    CollectionHandle inbox = OpenInboxOf(mailFile);
    Deliver(mailFile, "Max", "old one");
    Deliver(mailFile, "Max", "old two");
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
    ChangeTheMailFile(c.change);

    EXPECT_EQ(RefreshViewCollection(inbox), c.refresh);
    if (c.refresh == NotesErrDatabaseReplaced) {
        EXPECT_EQ(RefreshViewCollection(inbox), NotesOk) << "said once";
        EXPECT_EQ(LastEntry(inbox) != 0, true);
        NoteId delivered = Deliver(mailFile, "Max", "after");
        EXPECT_NE(delivered, 0u);
        ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
        EXPECT_EQ(LastEntry(inbox), delivered) << "the poll sees the file at the path";
    } else {
        NoteHandle note = 0;
        ASSERT_EQ(CreateMessage(mailFile, &note), NotesOk);
        EXPECT_EQ(SaveNote(note, 4), NotesErrNoSuchDatabase) << "no write goes anywhere";
        CloseNote(note);
    }
    CloseViewCollection(inbox);
    CheckTheFilesAfterwards(c);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MailFileChanges,
    ::testing::Values(
        ReplacedCase{"Replaced", Change::Replace, NotesErrDatabaseReplaced, {"restored", "after"}},
        ReplacedCase{"MovedAway", Change::Move, NotesErrNoSuchDatabase, {}},
        ReplacedCase{"Deleted", Change::Delete, NotesErrNoSuchDatabase, {}}),
    CaseName());

/* A write that comes first after the change, with no refresh before it,
 * goes into the file at the path or nowhere: the look before a write is the
 * one that must tell, since no poll has seen the change yet. */
TEST_P(MailFileChanges, AWriteBeforeAnyRefreshGoesIntoTheFileAtThePath) {
    const ReplacedCase& c = GetParam();
    Deliver(mailFile, "Max", "old one");
    Deliver(mailFile, "Max", "old two");
    ChangeTheMailFile(c.change);

    NoteHandle note = 0;
    ASSERT_EQ(CreateMessage(mailFile, &note), NotesOk);
    ASSERT_EQ(LocalSetTextItem(note, "Subject", "after", 5), NotesOk);
    NoteId delivered = 0;
    EXPECT_EQ(LocalDeliverNote(note, &delivered),
              c.refresh == NotesErrDatabaseReplaced ? NotesOk : NotesErrNoSuchDatabase);
    CloseNote(note);
    CheckTheFilesAfterwards(c);
}

/* A mail file that is a link to a file inside the data folder is opened as
 * that file, so that every program keeps its log beside the one file; a link
 * that leads outside the data folder is refused. */
TEST_F(RuntimeFixture, ALinkInsideIsOpenedAsItsFileAndOneOutsideIsRefused) {
    std::string target = folder + "/mail01/mail/real.nsf";
    ASSERT_EQ(LocalCreateDatabase("Mail01/Acme!!mail/real.nsf", 1), NotesOk);
    fs::create_symlink(target, folder + "/mail01/mail/link.nsf");
    DatabaseHandle linked = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/link.nsf", &linked), NotesOk);
    Deliver(linked, "Max", "through the link");
    EXPECT_FALSE(fs::exists(folder + "/mail01/mail/link.nsf-wal") ||
                 fs::exists(folder + "/mail01/mail/link.nsf-shm"))
        << "a log beside the link would be a second one for the same file";
    CloseDatabase(linked);
    EXPECT_EQ(SubjectsIn(target), std::vector<std::string>{"through the link"});
    EXPECT_EQ(IntegrityOf(target), "ok");

    std::string outside = MakeTemporaryFolder();
    WriteBytes(outside + "/elsewhere.nsf", ReadBytes(target));
    fs::create_symlink(outside + "/elsewhere.nsf", folder + "/mail01/mail/out.nsf");
    DatabaseHandle out = 0;
    EXPECT_EQ(NSFDbOpen("Mail01/Acme!!mail/out.nsf", &out), NotesErrBadPath);
    fs::remove_all(outside);
}

/* A note ID belongs to the file it was read from. After the file at the
 * path was replaced, an ID read before opens or deletes nothing, even when
 * the new file has a mail of that number; IDs read afterwards work. */
TEST_F(RuntimeFixture, AnIdOfTheReplacedFileTouchesNothingInTheNewOne) {
    std::string path = folder + "/mail01/mail/jroe.nsf";
    ASSERT_EQ(LocalCreateDatabase("Mail01/Acme!!mail/other.nsf", 1), NotesOk);
    DatabaseHandle otherDb = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/other.nsf", &otherDb), NotesOk);
    NoteId theirs = Deliver(otherDb, "Eve", "never seen");
    ASSERT_EQ(CloseDatabase(otherDb), NotesOk);
    NoteId mine = Deliver(mailFile, "Max", "announced");
    ASSERT_EQ(mine, theirs) << "both files number their mails alike";
    CollectionHandle inbox = OpenInboxOf(mailFile);
    ASSERT_NE(inbox, 0);
    ASSERT_EQ(LastEntry(inbox), mine);

    fs::rename(folder + "/mail01/mail/other.nsf", path);
    NoteHandle note = 0;
    EXPECT_EQ(OpenNoteById(mailFile, mine, 0, &note), NotesErrDatabaseReplaced);
    EXPECT_EQ(note, 0u);
    EXPECT_EQ(DeleteNoteById(mailFile, mine, 1), NotesErrDatabaseReplaced);
    EXPECT_EQ(SubjectsIn(path), std::vector<std::string>{"never seen"}) << "nothing deleted";

    EXPECT_EQ(RefreshViewCollection(inbox), NotesErrDatabaseReplaced);
    EXPECT_EQ(LastEntry(inbox), theirs);
    EXPECT_EQ(OpenNoteById(mailFile, theirs, 0, &note), NotesOk) << "read from the new file";
    EXPECT_EQ(CloseNote(note), NotesOk);
    CloseViewCollection(inbox);
}

/* A link swapped in for the mail file, or for its folder, while the
 * database is open is checked as the first open checks it: one that leads
 * out of the data folder is refused, and no log appears beside it. */
struct SwappedLinkCase {
    const char* name;
    bool folder; /* the folder of the mail file is swapped, not the file */
};

void PrintTo(const SwappedLinkCase& c, std::ostream* out) {
    *out << c.name;
}

class SwappedLinks : public RuntimeFixture,
                     public ::testing::WithParamInterface<SwappedLinkCase> {};

TEST_P(SwappedLinks, LeadingOutsideAreRefused) {
    CollectionHandle inbox = OpenInboxOf(mailFile);
    ASSERT_NE(inbox, 0);
    Deliver(mailFile, "Max", "mine");
    ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);

    /* Another setup's mail file, with a mail of its own. */
    std::string outside = MakeTemporaryFolder();
    std::string mailFolder = folder + "/mail01/mail";
    WriteBytes(outside + "/jroe.nsf", ReadBytes(mailFolder + "/jroe.nsf"));
    if (GetParam().folder) {
        fs::rename(mailFolder, folder + "/mail01/kept");
        fs::create_symlink(outside, mailFolder);
    } else {
        fs::rename(mailFolder + "/jroe.nsf", mailFolder + "/kept.nsf");
        fs::create_symlink(outside + "/jroe.nsf", mailFolder + "/jroe.nsf");
    }

    EXPECT_EQ(RefreshViewCollection(inbox), NotesErrBadPath);
    NoteHandle note = 0;
    ASSERT_EQ(CreateMessage(mailFile, &note), NotesOk);
    ASSERT_EQ(LocalSetTextItem(note, "Subject", "astray", 6), NotesOk);
    NoteId astray = 0;
    EXPECT_EQ(LocalDeliverNote(note, &astray), NotesErrBadPath) << "no write goes through the link";
    CloseNote(note);
    /* SQLite leaves the old file's emptied log under its old name when that
     * file was moved away; a log with anything in it would be read into the
     * file at the path. */
    for (const std::string& log : {mailFolder + "/jroe.nsf-wal", outside + "/jroe.nsf-wal"})
        EXPECT_TRUE(!fs::exists(log) || fs::file_size(log) == 0) << log;
    CloseViewCollection(inbox);
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Links, SwappedLinks,
                         ::testing::Values(SwappedLinkCase{"TheFile", false},
                                           SwappedLinkCase{"ItsFolder", true}),
                         CaseName());

} // namespace
