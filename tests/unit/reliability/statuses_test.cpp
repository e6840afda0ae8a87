/*
 * statuses_test.cpp: what the runtime says when the disk or the files get in
 * the way, on real files: a full disk, a read-only file or folder, a lock
 * held by another program, a missing and a damaged file. Each gets its own
 * status and text ("damaged" only for a damaged file), no failure passes for
 * a success, and every database is sound afterwards.
 *
 * The full disk is a small tmpfs, which only root may mount: without root
 * that case is skipped, with a message. Root writes through permission bits,
 * so for root a read-only file or folder is a tmpfs mounted read-only.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/unit/runtime/fixture.h"
#include "tests/unit/case_name.h"

namespace fs = std::filesystem;

namespace {

/* The runtime's text for `status`. */
std::string TextOf(NotesStatus status) {
    char text[256];
    uint16_t length = StatusText(0, status, text, sizeof text - 1);
    return std::string(text, length);
}

/* A setup (notes.ini, the mail file, mail.box) in folder `top`, the runtime
 * not started. */
void MakeSetup(const std::string& top) {
    WriteBytes(top + "/notes.ini", FixtureIni);
    ASSERT_EQ(LocalStartup((top + "/notes.ini").c_str()), NotesOk);
    ASSERT_EQ(LocalCreateDatabase("Mail01/Acme!!mail/jroe.nsf", 1), NotesOk);
    ASSERT_EQ(LocalCreateDatabase("Mail01/Acme!!mail.box", 0), NotesOk);
    NotesShutdown();
}

/* Saves a message with a body of `bodyBytes` into `db`; the status. */
NotesStatus SaveMessage(DatabaseHandle db, size_t bodyBytes) {
    NoteHandle message = 0;
    NotesStatus status = CreateMessage(db, &message);
    if (status) return status;
    std::string body(bodyBytes, 'x');
    status = AddHeaderItem(message, MailItemSubject, "Hello", 5);
    BlockHandle block = 0;
    uint32_t length = 0;
    if (!status) status = CreateBodyItem(&block, &length);
    if (!status) status = AppendBodyText(block, &length, body.data(), (uint32_t)body.size());
    if (!status) status = AttachBodyItem(message, block, length, 0);
    if (!status) status = SaveNote(message, 4);
    if (status)
        CloseNote(message);
    else
        CloseMessage(message);
    if (block) FreeBlock(block);
    return status;
}

class StatusesTest : public ::testing::Test {
  protected:
    std::string folder; /* what the test removes at the end */
    std::string setup;  /* the setup's folder */
    std::string mountPoint;

    void SetUp() override {
        folder = MakeTemporaryFolder();
        ASSERT_FALSE(folder.empty());
        setup = folder;
    }

    void TearDown() override {
        NotesShutdown();
        if (!mountPoint.empty()) umount(mountPoint.c_str());
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    /* Puts the setup on a tmpfs of `kilobytes` of its own (root only). */
    bool SetupOnTmpfs(int kilobytes) {
        mountPoint = folder + "/disk";
        fs::create_directory(mountPoint);
        std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0700";
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            mountPoint.clear();
            return false;
        }
        setup = mountPoint;
        return true;
    }

    void Start() {
        ASSERT_EQ(LocalStartup((setup + "/notes.ini").c_str()), NotesOk);
    }

    std::string MailBoxPath() {
        return setup + "/mail01/mail.box";
    }
};

TEST_F(StatusesTest, AFullDiskSaysSoAndLosesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs, which only root may mount";
    ASSERT_TRUE(SetupOnTmpfs(1024)) << "mount failed: " << strerror(errno);
    MakeSetup(setup);
    Start();
    DatabaseHandle mailBox = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &mailBox), NotesOk);
    ASSERT_EQ(SaveMessage(mailBox, 1000), NotesOk);

    /* Fill what is left of the disk. */
    std::string filler = setup + "/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        std::string chunk(4096, '\0');
        while (out.write(chunk.data(), (std::streamsize)chunk.size()) && out.flush()) {
        }
    }
    NotesStatus status = SaveMessage(mailBox, 200000);
    EXPECT_EQ(status, NotesErrDiskFull) << TextOf(status);
    EXPECT_EQ(TextOf(status), "The disk is full: the database could not be written");

    fs::remove(filler);
    EXPECT_EQ(SaveMessage(mailBox, 1000), NotesOk) << "room again: the next save works";
    CloseDatabase(mailBox);
    NotesShutdown();
    EXPECT_EQ(IntegrityOf(MailBoxPath()), "ok");
}

/* A read-only mail.box, or a read-only folder: the write is refused as such
 * and the file stays whole. */
struct ReadOnlyCase {
    const char* name;
    bool folderToo;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadOnlyStatuses : public StatusesTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyStatuses, RefuseTheWriteAsReadOnly) {
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_TRUE(SetupOnTmpfs(4096)) << "mount failed: " << strerror(errno);
    }
    MakeSetup(setup);
    if (root) {
        ASSERT_EQ(mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << strerror(errno);
    } else {
        chmod(MailBoxPath().c_str(), 0400);
        if (GetParam().folderToo) chmod((setup + "/mail01").c_str(), 0500);
    }
    Start();
    DatabaseHandle mailBox = 0;
    NotesStatus status = NSFDbOpen("Mail01/Acme!!mail.box", &mailBox);
    if (status == NotesOk) status = SaveMessage(mailBox, 100);
    EXPECT_TRUE(status == NotesErrReadOnly || status == NotesErrCannotOpen)
        << "status " << std::hex << status << ": " << TextOf(status);
    EXPECT_NE(status, NotesErrNotADatabase) << "a sound file is not called damaged";
    if (mailBox) CloseDatabase(mailBox);
    NotesShutdown();
    /* Writable again, for the check (which needs to lock the file). */
    if (root) {
        ASSERT_EQ(mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT, nullptr), 0)
            << strerror(errno);
    } else {
        chmod((setup + "/mail01").c_str(), 0700);
        chmod(MailBoxPath().c_str(), 0600);
    }
    EXPECT_EQ(IntegrityOf(MailBoxPath()), "ok");
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOnlyStatuses,
                         ::testing::Values(ReadOnlyCase{"File", false},
                                           ReadOnlyCase{"Folder", true}),
                         CaseName());

TEST_F(StatusesTest, ALockHeldByAnotherProgramSaysItIsInUse) {
    MakeSetup(setup);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(MailBoxPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Start();
    DatabaseHandle mailBox = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &mailBox), NotesOk);
    NotesStatus status = SaveMessage(mailBox, 100);
    EXPECT_EQ(status, NotesErrDatabaseBusy) << TextOf(status);
    EXPECT_EQ(TextOf(status), "The database is in use by another process");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(SaveMessage(mailBox, 100), NotesOk) << "the lock is gone: the save works";
    CloseDatabase(mailBox);
    NotesShutdown();
    EXPECT_EQ(IntegrityOf(MailBoxPath()), "ok");
}

/* A missing file and a damaged one each say what they are. */
TEST_F(StatusesTest, MissingAndDamagedFilesSayWhatTheyAre) {
    MakeSetup(setup);
    fs::remove(MailBoxPath());
    WriteBytes(setup + "/mail01/mail/jroe.nsf", std::string(8192, '\x5A'));
    Start();
    DatabaseHandle db = 0;
    EXPECT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &db), NotesErrNoSuchDatabase);
    NotesStatus status = NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &db);
    EXPECT_EQ(status, NotesErrNotADatabase);
    EXPECT_EQ(TextOf(status), "The file is not a mail database, or it is damaged");
}

} // namespace
