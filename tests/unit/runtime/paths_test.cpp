/*
 * paths_test.cpp: how network paths become files: BuildNetPath, the server
 * folder rule, and NSFDbOpen refusing names that leave the data directory,
 * missing files (never created) and files that are no mail database.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "fixture.h"

TEST(BuildNetPathTest, JoinsServerAndFileWithinTheLimit) {
    char path[NotesMaxPath];
    ASSERT_EQ(BuildNetPath(nullptr, "Mail01/Acme", "mail.box", path), NotesOk);
    EXPECT_STREQ(path, "Mail01/Acme!!mail.box");
    ASSERT_EQ(BuildNetPath(nullptr, "", "mail\\jroe.nsf", path), NotesOk);
    EXPECT_STREQ(path, "mail\\jroe.nsf");

    // 120 bytes of server, 2 of "!!" and NotesMaxPath - 123 of file make NotesMaxPath - 1, which
    // leaves just the place for the ending NUL. One more letter must be refused.
    std::string server(120, 's'), file(NotesMaxPath - 1 - 122, 'f');
    ASSERT_EQ(BuildNetPath(nullptr, server.c_str(), file.c_str(), path), NotesOk);
    EXPECT_EQ(strlen(path), (size_t)NotesMaxPath - 1);
    file += 'f';
    EXPECT_EQ(BuildNetPath(nullptr, server.c_str(), file.c_str(), path), NotesErrPathTooLong);
    // A "!!" inside the server name would make it unclear where the file name starts. The next two
    // cases have nothing before the slash and a name of 129 bytes.
    EXPECT_EQ(BuildNetPath(nullptr, "a!!b", "x.nsf", path), NotesErrBadServerName);
    EXPECT_EQ(BuildNetPath(nullptr, "/Acme", "x.nsf", path), NotesErrBadServerName);
    EXPECT_EQ(BuildNetPath(nullptr, std::string(129, 's').c_str(), "x.nsf", path),
              NotesErrBadServerName);
}

class PathsTest : public RuntimeFixture {};

struct ServerCase {
    const char* server;
    const char* folder; /* under the data directory; "" for the directory itself */
};

TEST_F(PathsTest, ServerNamesBecomeSafeFolderNames) {
    // The folder is the part before the first slash, without "CN=", in lower case, with other
    // characters and a leading dot turned into "_". "../etc" is thus cut to ".." and becomes "_.",
    // which cannot climb. The replacement goes byte by byte: the two-byte letter in
    // "M\xC3\xBCller" gives two underscores.
    const ServerCase cases[] = {
        {"Mail01/Acme", "mail01/"},
        {"CN=Mail01/O=Acme", "mail01/"},
        {"", ""},
        {"Mail 01", "mail_01/"},
        {"../etc", "_./"},
        {".hidden", "_hidden/"},
        {"M\xC3\xBCller", "m__ller/"},
        {"a\\b", "a_b/"},
        {"x:y", "x_y/"},
    };
    for (const ServerCase& c : cases) {
        char netPath[NotesMaxPath], file[1024];
        ASSERT_EQ(BuildNetPath(nullptr, c.server, "x.nsf", netPath), NotesOk) << c.server;
        // Resolving only works out the name: no x.nsf exists in these folders.
        ASSERT_EQ(LocalResolveNetPath(netPath, file, sizeof file), NotesOk) << c.server;
        EXPECT_EQ(std::string(file), folder + "/" + c.folder + "x.nsf") << c.server;
    }
}

TEST_F(PathsTest, FileNamesMayUseEitherSeparator) {
    DatabaseHandle db = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail\\jroe.nsf", &db), NotesOk);
    EXPECT_EQ(CloseDatabase(db), NotesOk);
    // A "." part and an empty part between two slashes are skipped, so this is the same file as
    // above.
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!./mail//jroe.nsf", &db), NotesOk);
    EXPECT_EQ(CloseDatabase(db), NotesOk);
}

class EscapingPathTest : public RuntimeFixture,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(EscapingPathTest, IsRefused) {
    // Starts at a value other than 0 to show that a refused open clears the handle.
    DatabaseHandle db = 123;
    EXPECT_EQ(NSFDbOpen(GetParam(), &db), NotesErrBadPath);
    EXPECT_EQ(db, 0u);
    EXPECT_EQ(LocalCreateDatabase(GetParam(), 1), NotesErrBadPath);
}

// Windows forms (drive letters, backslashes, shares) are refused along with absolute paths and
// "..", whatever the system the test runs on. "mail/../../x.nsf" goes one folder down and two up,
// so looking at the first part alone would miss it. An empty file name and a control character are
// refused too.
INSTANTIATE_TEST_SUITE_P(Cases, EscapingPathTest,
                         ::testing::Values("/etc/passwd", "Mail01/Acme!!/tmp/x.nsf",
                                           "Mail01/Acme!!\\x.nsf", "Mail01/Acme!!..",
                                           "Mail01/Acme!!../mail.box", "mail/../../x.nsf",
                                           "Mail01/Acme!!mail\\..\\..\\x.nsf", "..\\..\\x.nsf",
                                           "C:\\x.nsf", "c:x.nsf", "Mail01/Acme!!D:/mail/x.nsf",
                                           "\\\\host\\share\\x.nsf", "//host/share/x.nsf",
                                           "Mail01/Acme!!", "", "Mail01/Acme!!mail/x\x01.nsf"));

TEST_F(PathsTest, MissingDatabaseIsReportedAndNotCreated) {
    DatabaseHandle db = 0;
    EXPECT_EQ(NSFDbOpen("Mail01/Acme!!mail/none.nsf", &db), NotesErrNoSuchDatabase);
    EXPECT_FALSE(std::filesystem::exists(folder + "/mail01/mail/none.nsf"));
    EXPECT_EQ(NSFDbOpen("Other!!mail.box", &db), NotesErrNoSuchDatabase);
    // The folder of an unknown server must not appear either, not only the file.
    EXPECT_FALSE(std::filesystem::exists(folder + "/other"));
}

TEST_F(PathsTest, FilesThatAreNoMailDatabaseAreRefused) {
    std::string real = ReadBytes(folder + "/mail01/mail/jroe.nsf");
    // Makes sure that the 4,096 bytes kept for truncated.nsf are really less than the whole file.
    ASSERT_GT(real.size(), 4096u);
    WriteBytes(folder + "/junk.nsf", std::string(8192, '\x5A'));
    WriteBytes(folder + "/empty.nsf", "");
    WriteBytes(folder + "/truncated.nsf", real.substr(0, 4096));
    // 100 bytes are exactly the header of an SQLite file, so this one looks right at its start and
    // has nothing after it.
    WriteBytes(folder + "/header.nsf", real.substr(0, 100));
    std::filesystem::create_directory(folder + "/folder.nsf");
    sqlite3* other = nullptr;
    // A sound SQLite database with a table of its own: being readable by SQLite is not enough, it
    // must also be a mail database.
    ASSERT_EQ(sqlite3_open((folder + "/other.nsf").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    for (const char* name :
         {"junk.nsf", "empty.nsf", "truncated.nsf", "header.nsf", "folder.nsf", "other.nsf"}) {
        DatabaseHandle db = 0;
        EXPECT_EQ(NSFDbOpen(name, &db), NotesErrNotADatabase) << name;
        EXPECT_EQ(db, 0u) << name;
    }
}

TEST_F(PathsTest, LinkOutOfTheDataDirectoryIsRefused) {
    std::string outside = MakeTemporaryFolder();
    // The link leads to a copy of a real mail.box, so the refusal can only come from where the
    // file lies. The link's own name is inside the data directory, which means that the check has
    // to follow it.
    std::filesystem::copy_file(folder + "/mail01/mail.box", outside + "/mail.box");
    ASSERT_EQ(symlink((outside + "/mail.box").c_str(), (folder + "/linked.box").c_str()), 0);
    DatabaseHandle db = 0;
    EXPECT_EQ(NSFDbOpen("linked.box", &db), NotesErrBadPath);
    std::filesystem::remove_all(outside);
}

TEST_F(PathsTest, CreatingNeverTouchesAnExistingFile) {
    EXPECT_EQ(LocalCreateDatabase("Mail01/Acme!!mail/jroe.nsf", 1), LocalErrDatabaseExists);
    NoteId view = 0;
    // The inbox view is still found after the refused creation, so the existing file was not
    // emptied.
    EXPECT_EQ(NIFFindView(mailFile, "($Inbox)", NotesDesignClassView, &view), NotesOk);
}
