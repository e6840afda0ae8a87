/*
 * ini_test.cpp: notes.ini through the local runtime: the runtime's start,
 * reading texts and numbers, and WriteIniNumber and WriteIniText keeping
 * every other byte.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "fixture.h"
#include "notes/local/internal.h"

/* A started runtime on a notes.ini whose content each test writes. */
class IniTest : public ::testing::Test {
  protected:
    std::string folder;
    std::string iniPath;

    void SetUp() override {
        folder = MakeTemporaryFolder();
        ASSERT_FALSE(folder.empty());
        iniPath = folder + "/notes.ini";
    }

    void TearDown() override {
        NotesShutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /* Writes `content` as notes.ini and starts the runtime on it. */
    void Start(const std::string& content) {
        WriteBytes(iniPath, content);
        ASSERT_EQ(LocalStartup(iniPath.c_str()), NotesOk);
    }
};

struct IniWriteCase {
    const char* what;
    const char* before;
    const char* after; /* after Preferences=262144 was written */
};

class IniWriteTest : public IniTest, public ::testing::WithParamInterface<IniWriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyThatValue) {
    const IniWriteCase& c = GetParam();
    Start(c.before);
    ASSERT_EQ(WriteIniNumber("Preferences", 0x40000), NotesOk);
    EXPECT_EQ(ReadBytes(iniPath), c.after);
    EXPECT_EQ(ReadIniNumber("Preferences"), 0x40000);
    EXPECT_FALSE(std::filesystem::exists(iniPath + ".tmp"));
}

/* A text is written as it is, on its line; a text of more than one line
 * would add lines of its own and is refused, the file left alone. */
TEST_F(IniTest, TextsAreWrittenOnTheirLineAndLineBreaksRefused) {
    Start("A=1\nMailNotifierLastMail=old\nB=x\n");
    ASSERT_EQ(WriteIniText("MailNotifierLastMail", "00000000000000aa:1f2"), NotesOk);
    EXPECT_EQ(ReadBytes(iniPath), "A=1\nMailNotifierLastMail=00000000000000aa:1f2\nB=x\n");
    for (const char* bad : {"x\nEvil=1", "x\rEvil=1"}) {
        EXPECT_EQ(WriteIniText("MailNotifierLastMail", bad), NotesErrBadArgument);
    }
    EXPECT_EQ(WriteIniText("MailNotifierLastMail", nullptr), NotesErrBadArgument);
    EXPECT_EQ(ReadBytes(iniPath), "A=1\nMailNotifierLastMail=00000000000000aa:1f2\nB=x\n");
}

/* Writing the value a file already holds leaves the file alone: the same
 * file (inode), its time, nothing flushed at every start of the notifier. */
TEST_F(IniTest, TheSameValueAgainLeavesTheFileAlone) {
    Start("A=1\nPreferences=262144\nB=x\n");
    struct stat before {};
    ASSERT_EQ(stat(iniPath.c_str(), &before), 0);
    ASSERT_EQ(WriteIniNumber("Preferences", 0x40000), NotesOk);
    struct stat after {};
    ASSERT_EQ(stat(iniPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(iniPath), "A=1\nPreferences=262144\nB=x\n");
    EXPECT_EQ(ReadIniNumber("Preferences"), 0x40000);
}

/* The value that the runtime read is written again when another program
 * changed it since, whether it wrote another value, took the line out or
 * put another file in its place; what else it wrote stays. */
TEST_F(IniTest, AValueChangedByAnotherSinceTheReadIsWrittenAgain) {
    const std::string start = "A=1\nPreferences=262144\nB=x\n";
    struct Change {
        const char* what;
        std::string now;
        std::string expected;
        bool replace;
    } changes[] = {
        {"another value", "A=1\nPreferences=0\nB=y\n", "A=1\nPreferences=262144\nB=y\n", false},
        {"the line taken out", "A=1\nB=x\n", "A=1\nB=x\nPreferences=262144\n", false},
        {"another file", "A=1\nPreferences=1\n", "A=1\nPreferences=262144\n", true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Start(start);
        if (change.replace) {
            WriteBytes(iniPath + ".new", change.now);
            std::filesystem::rename(iniPath + ".new", iniPath);
        } else {
            WriteBytes(iniPath, change.now);
        }
        ASSERT_EQ(WriteIniNumber("Preferences", 0x40000), NotesOk);
        EXPECT_EQ(ReadBytes(iniPath), change.expected);
        NotesShutdown();
    }
}

/* A value as long as the one it replaces (the mail mark, at every new mail)
 * is written over its bytes: the same file, no temporary file; a kill can
 * stop it only before or after that one write. The runtime's own write is
 * not taken for another program's at the next look. */
TEST_F(IniTest, AValueOfTheSameLengthIsWrittenInPlace) {
    Start("A=1\r\nMailNotifierLastMail=aa:00000001\r\nB=x\r\n");
    struct stat before {};
    ASSERT_EQ(stat(iniPath.c_str(), &before), 0);
    for (const char* mark : {"aa:00000002", "aa:0000ffff"}) {
        ASSERT_EQ(WriteIniText("MailNotifierLastMail", mark), NotesOk);
        EXPECT_EQ(ReadBytes(iniPath),
                  std::string("A=1\r\nMailNotifierLastMail=") + mark + "\r\nB=x\r\n");
        EXPECT_EQ(RereadIniWhenChanged(), 0);
    }
    struct stat after {};
    ASSERT_EQ(stat(iniPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(std::filesystem::exists(iniPath + ".tmp"));
}

/* Another program (the mail client) may have written notes.ini since the
 * runtime read it: the value is written into what the file holds now, and
 * the other's change stays, whether it changed the file's length or not, or
 * replaced the file. */
TEST_F(IniTest, AFileChangedMeanwhileKeepsTheOtherProgramsChange) {
    const std::string start = "A=1\nMailNotifierLastMail=aa:00000001\nB=x\n";
    struct Change {
        const char* what;
        std::string now;
        std::string expected;
    } changes[] = {
        {"same length", "A=2\nMailNotifierLastMail=aa:00000001\nB=x\n",
         "A=2\nMailNotifierLastMail=aa:00000002\nB=x\n"},
        {"a line added", start + "C=new\n", "A=1\nMailNotifierLastMail=aa:00000002\nB=x\nC=new\n"},
        {"the mark moved", "MailNotifierLastMail=aa:00000001\nA=1\nB=x\n",
         "MailNotifierLastMail=aa:00000002\nA=1\nB=x\n"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Start(start);
        WriteBytes(iniPath, change.now);
        ASSERT_EQ(WriteIniText("MailNotifierLastMail", "aa:00000002"), NotesOk);
        EXPECT_EQ(ReadBytes(iniPath), change.expected);
        NotesShutdown();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        IniWriteCase{"lf", "A=1\nPreferences=0\nB=x\n", "A=1\nPreferences=262144\nB=x\n"},
        IniWriteCase{"crlf", "[Notes]\r\nPreferences=5\r\nMailFile=m.nsf\r\n",
                     "[Notes]\r\nPreferences=262144\r\nMailFile=m.nsf\r\n"},
        IniWriteCase{"mixed_line_ends", "A=1\r\nPreferences=1\nB=2\r\n",
                     "A=1\r\nPreferences=262144\nB=2\r\n"},
        IniWriteCase{"other_case_and_blanks", "[Notes]\n preferences = 7 \nZ=9\n",
                     "[Notes]\n preferences = 262144 \nZ=9\n"},
        IniWriteCase{"last_line_unended", "A=1\nPreferences=3", "A=1\nPreferences=262144"},
        IniWriteCase{"missing_lf", "[Notes]\nA=1\n", "[Notes]\nA=1\nPreferences=262144\n"},
        IniWriteCase{"missing_crlf", "[Notes]\r\nA=1\r\n",
                     "[Notes]\r\nA=1\r\nPreferences=262144\r\n"},
        IniWriteCase{"missing_unended", "A=1", "A=1\nPreferences=262144\n"},
        IniWriteCase{"empty_file", "", "Preferences=262144\n"},
        IniWriteCase{"comment_is_no_value", "; Preferences=3\n",
                     "; Preferences=3\nPreferences=262144\n"},
        IniWriteCase{"first_of_two", "Preferences=1\nPreferences=2\n",
                     "Preferences=262144\nPreferences=2\n"},
        IniWriteCase{"prefix_is_another_name", "PreferencesOld=1\n",
                     "PreferencesOld=1\nPreferences=262144\n"}),
    [](const ::testing::TestParamInfo<IniWriteCase>& info) {
        return std::string(info.param.what);
    });

/* The rewrite replaces the file, and the new one keeps the old one's
 * permission bits: an owner-only notes.ini stays owner-only, and one the user
 * opened to the group stays so; nothing is left of the temporary file. */
TEST_F(IniTest, RewriteKeepsThePermissionBits) {
    for (unsigned mode : {0600u, 0640u}) {
        SCOPED_TRACE(mode);
        Start("A=1\n");
        ASSERT_EQ(chmod(iniPath.c_str(), mode), 0);
        ASSERT_EQ(WriteIniNumber("Preferences", 262144), NotesOk);
        struct stat info;
        ASSERT_EQ(stat(iniPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_FALSE(std::filesystem::exists(iniPath + ".tmp"));
        NotesShutdown();
    }
}

/* A notes.ini that its owner may not write (made read-only by the user or
 * an administrator) is left as it is, by a rewrite and by a write in place
 * alike: the write fails, and the caller says that nothing can be kept. */
TEST_F(IniTest, AReadOnlyNotesIniIsLeftAsItIs) {
    for (unsigned mode : {0400u, 0444u}) {
        for (const char* value : {"x:00000002", "a longer value"}) {
            SCOPED_TRACE(std::to_string(mode) + " " + value);
            Start("A=1\nMailNotifierLastMail=x:00000001\n");
            ASSERT_EQ(chmod(iniPath.c_str(), mode), 0);
            struct stat before {};
            ASSERT_EQ(stat(iniPath.c_str(), &before), 0);
            EXPECT_EQ(WriteIniText("MailNotifierLastMail", value), NotesErrIniWrite);
            EXPECT_EQ(ReadBytes(iniPath), "A=1\nMailNotifierLastMail=x:00000001\n");
            struct stat after {};
            ASSERT_EQ(stat(iniPath.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced by a new file";
            EXPECT_EQ(after.st_mode & 07777, mode);
            chmod(iniPath.c_str(), 0600);
            NotesShutdown();
        }
    }
}

TEST_F(IniTest, NamesMatchWithoutCaseAndValuesLoseTheirBlanks) {
    Start("[Notes]\r\n  MAILSERVER =  Mail01/Acme  \r\nmailfile=mail\\jroe.nsf\r\n");
    char buffer[256];
    ASSERT_TRUE(ReadIniText("MailServer", buffer, 255));
    EXPECT_STREQ(buffer, "Mail01/Acme");
    ASSERT_TRUE(ReadIniText("MAILFILE", buffer, 255));
    EXPECT_STREQ(buffer, "mail\\jroe.nsf");
    EXPECT_FALSE(ReadIniText("Mail", buffer, 255));
}

/* A rewrite never undoes what another program wrote since its read: it
 * says so, with nothing written, and the same change made anew keeps both. */
TEST_F(IniTest, ARewriteDoesNotUndoAnotherWriter) {
    Start("[Notes]\nA=1\n");
    std::string text;
    LocalFsRewrite* rewrite = nullptr;
    ASSERT_EQ(FsBeginRewrite(iniPath.c_str(), 1024, text, &rewrite), FsOk);
    {
        std::ofstream other(iniPath, std::ios::binary | std::ios::trunc);
        other << "[Notes]\nA=1\nClient=7\n";
    }
    EXPECT_EQ(FsFinishRewrite(rewrite, text + "M=2\n"), FsChanged);
    EXPECT_EQ(ReadBytes(iniPath), "[Notes]\nA=1\nClient=7\n");
    EXPECT_FALSE(std::filesystem::exists(iniPath + ".tmp"));
    /* Through the runtime's write: the change made to what the file holds. */
    EXPECT_EQ(WriteIniText("M", "2"), NotesOk);
    EXPECT_EQ(ReadBytes(iniPath), "[Notes]\nA=1\nClient=7\nM=2\n");
}

/* A line without "=" names nothing, and never borrows the "=" of a line
 * after it; a line is found after any number of such lines. */
TEST_F(IniTest, ALineWithoutEqualsNamesNothing) {
    Start("[Notes]\nMailServer\n=Mail01/Acme\npasted block\nMailFile = mail\\jroe.nsf\nlast");
    char buffer[256];
    EXPECT_FALSE(ReadIniText("MailServer", buffer, 255)) << "the next line's value taken";
    ASSERT_TRUE(ReadIniText("MailFile", buffer, 255));
    EXPECT_STREQ(buffer, "mail\\jroe.nsf");
    EXPECT_FALSE(ReadIniText("last", buffer, 255));
    EXPECT_EQ(WriteIniText("MailServer", "Hub/Acme"), NotesOk);
    ASSERT_TRUE(ReadIniText("MailServer", buffer, 255));
    EXPECT_STREQ(buffer, "Hub/Acme");
}

TEST_F(IniTest, TextIsCutAtTheLimitAndTerminated) {
    Start("MailFile=" + std::string(1000, 'x') + "\n");
    char buffer[256];
    memset(buffer, '#', sizeof buffer);
    ASSERT_TRUE(ReadIniText("MailFile", buffer, 255));
    EXPECT_EQ(strlen(buffer), 255u);
}

TEST_F(IniTest, NumbersAsWrittenOrZero) {
    Start("A=-5\nB=4294967295\nC=abc\nD=12junk\nE=\n");
    EXPECT_EQ(ReadIniNumber("A"), -5);
    EXPECT_EQ(ReadIniNumber("B"), -1);
    EXPECT_EQ(ReadIniNumber("C"), 0);
    EXPECT_EQ(ReadIniNumber("D"), 12);
    EXPECT_EQ(ReadIniNumber("E"), 0);
    EXPECT_EQ(ReadIniNumber("Missing"), 0);
}

TEST_F(IniTest, StartupFindsNotesIniThroughTheEnvironment) {
    WriteBytes(iniPath, "MailServer=Env01\n");
    setenv("NOTES_INI", iniPath.c_str(), 1);
    NotesStatus status = NotesStartup(0, nullptr);
    unsetenv("NOTES_INI");
    ASSERT_EQ(status, NotesOk);
    char buffer[256];
    ASSERT_TRUE(ReadIniText("MailServer", buffer, 255));
    EXPECT_STREQ(buffer, "Env01");
    EXPECT_EQ(std::string(LocalDataDirectory()), folder);
    EXPECT_EQ(NotesStartup(0, nullptr), NotesErrAlreadyStarted);
}

TEST_F(IniTest, StartupRefusesMissingAndBinaryFiles) {
    EXPECT_EQ(LocalStartup(iniPath.c_str()), NotesErrIniMissing);
    WriteBytes(iniPath, std::string("MailServer=a\0\x01\x02", 15));
    EXPECT_EQ(LocalStartup(iniPath.c_str()), NotesErrIniUnreadable);
    std::filesystem::remove(iniPath);
    std::filesystem::create_directory(iniPath);
    EXPECT_EQ(LocalStartup(iniPath.c_str()), NotesErrIniUnreadable);
}

/* A notes.ini path longer than the file functions take says so, rather
 * than that the file cannot be read or is missing. */
TEST_F(IniTest, StartupSaysAPathIsTooLong) {
    std::string longPath = folder + "/" + std::string(300, 'd') + "/" + std::string(4000, 'e');
    EXPECT_EQ(LocalStartup(longPath.c_str()), NotesErrPathTooLong);
    std::string relative = std::string(4200, 'r');
    EXPECT_EQ(LocalStartup(relative.c_str()), NotesErrPathTooLong);
}

TEST_F(IniTest, NothingWorksBeforeStartup) {
    char buffer[NotesMaxUserName];
    DatabaseHandle db = 0;
    EXPECT_EQ(WriteIniNumber("Preferences", 1), NotesErrNotStarted);
    EXPECT_EQ(ReadIniText("MailServer", buffer, 255), 0);
    EXPECT_EQ(CurrentUserName(buffer), NotesErrNotStarted);
    EXPECT_EQ(NSFDbOpen("mail.box", &db), NotesErrNotStarted);
}

namespace {

/* Where the runtime looks for notes.ini, and which file it is: NOTES_INI,
 * else the current folder's; the same file by a link to its folder is the
 * same identity, another file another. */
TEST(NotesIniLocationTest, FollowsTheOrderAndKnowsTheFile) {
    char name[] = "/tmp/ini-location-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::filesystem::path folder = name;
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "other");
    { std::ofstream(folder / "data" / "notes.ini") << "[Notes]\n"; }
    { std::ofstream(folder / "other" / "notes.ini") << "[Notes]\n"; }
    std::filesystem::create_directory_symlink(folder / "data", folder / "link");
    std::filesystem::path was = std::filesystem::current_path();
    char path[4096], direct[64], linked[64], other[64];

    setenv("NOTES_INI", (folder / "data" / "notes.ini").c_str(), 1);
    ASSERT_EQ(NotesIniLocation(path, sizeof path), 1);
    EXPECT_EQ(std::string(path), (folder / "data" / "notes.ini").string());
    ASSERT_EQ(NotesIniIdentity(direct, sizeof direct), 1);
    setenv("NOTES_INI", (folder / "link" / "notes.ini").c_str(), 1);
    ASSERT_EQ(NotesIniIdentity(linked, sizeof linked), 1);
    EXPECT_STREQ(direct, linked) << "one file by two paths";
    unsetenv("NOTES_INI");
    std::filesystem::current_path(folder / "other");
    ASSERT_EQ(NotesIniLocation(path, sizeof path), 1);
    EXPECT_EQ(std::string(path), (folder / "other" / "notes.ini").string());
    ASSERT_EQ(NotesIniIdentity(other, sizeof other), 1);
    EXPECT_STRNE(direct, other);
    std::filesystem::current_path(folder);
    EXPECT_EQ(NotesIniIdentity(other, sizeof other), 0) << "no notes.ini here";
    std::filesystem::create_directory(folder / "notes.ini");
    EXPECT_EQ(NotesIniIdentity(other, sizeof other), 0) << "a folder is no notes.ini";
    std::filesystem::current_path(was);
    std::filesystem::remove_all(folder);
}

/* A setup is made with the folders above it, never with its root: on a
 * share the server and the share are no folders to make. */
TEST(PathRoots, AreNoFoldersToMake) {
    struct Case {
        const char* path;
        char separator;
        const char* root;
    } cases[] = {
        {"\\\\server\\share\\folder\\setup", '\\', "\\\\server\\share\\"},
        {"//server/share/folder", '\\', "//server/share/"},
        {"\\\\server\\share", '\\', "\\\\server\\share"},
        {"C:\\Users\\jroe\\Notes\\Data", '\\', "C:\\"},
        {"D:setup", '\\', "D:"},
        {"\\setup", '\\', "\\"},
        {"setup\\data", '\\', ""},
        {"/tmp/setup", '/', "/"},
        {"//tmp/setup", '/', "/"},
        {"setup/data", '/', ""},
        {"", '\\', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(std::string(c.path).substr(0, LocalPathRootLength(c.path, c.separator)), c.root);
    }
}

} // namespace
