/*
 * modes_test.cpp: what the runtime creates on disk is its owner's only:
 * files 0600 and folders 0700, whatever the process's umask.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"

/* The permission bits of `path`. */
static unsigned ModeOf(const std::string& path) {
    struct stat info;
    // 0xFFFF cannot be a result of the mask below, so a missing file fails each comparison with a
    // real mode.
    if (stat(path.c_str(), &info) != 0) return 0xFFFF;
    // Drops the file type but keeps the set-ID and sticky bits, so a comparison with 0700 also
    // shows that those are off.
    return info.st_mode & 07777;
}

TEST(ModesTest, FilesAreOwnerOnlyWhateverTheUmask) {
    // With a umask of 0 the system takes no bits away, so the modes seen are the ones the runtime
    // asked for. The umask belongs to the whole process and is put back at the end.
    mode_t old = umask(0);
    std::string folder = MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    std::string setup = folder + "/setup";
    ASSERT_EQ(LocalCreateSetup(setup.c_str(), "MailServer=Mail01\nMailFile=deep/er/mail.nsf\n"),
              NotesOk);
    ASSERT_EQ(LocalStartup((setup + "/notes.ini").c_str()), NotesOk);
    ASSERT_EQ(LocalCreateDatabase("Mail01!!deep/er/mail.nsf", 1), NotesOk);
    DatabaseHandle db = 0;
    ASSERT_EQ(NSFDbOpen("Mail01!!deep/er/mail.nsf", &db), NotesOk);
    NoteHandle note = 0;
    ASSERT_EQ(CreateMessage(db, &note), NotesOk);
    NoteId id = 0;
    ASSERT_EQ(LocalDeliverNote(note, &id), NotesOk); /* the write-ahead log appears */
    // Changes notes.ini after its creation, so the check below covers the file as written again.
    ASSERT_EQ(WriteIniNumber("Preferences", 0x40000), NotesOk);

    // The modes are read before NotesShutdown, because SQLite removes the -wal and -shm files when
    // the last connection closes.
    EXPECT_EQ(ModeOf(setup), 0700u);
    EXPECT_EQ(ModeOf(setup + "/notes.ini"), 0600u);
    EXPECT_EQ(ModeOf(setup + "/mail01"), 0700u);
    EXPECT_EQ(ModeOf(setup + "/mail01/deep"), 0700u);
    EXPECT_EQ(ModeOf(setup + "/mail01/deep/er"), 0700u);
    EXPECT_EQ(ModeOf(setup + "/mail01/deep/er/mail.nsf"), 0600u);
    EXPECT_EQ(ModeOf(setup + "/mail01/deep/er/mail.nsf-wal"), 0600u);
    EXPECT_EQ(ModeOf(setup + "/mail01/deep/er/mail.nsf-shm"), 0600u);
    NotesShutdown();
    umask(old);
    std::filesystem::remove_all(folder);
}

TEST(ModesTest, ExistingNotesIniIsNeverReplacedBySetup) {
    std::string folder = MakeTemporaryFolder();
    WriteBytes(folder + "/notes.ini", "Mine=1\n");
    EXPECT_EQ(LocalCreateSetup(folder.c_str(), "MailServer=x\n"), LocalErrIniExists);
    EXPECT_EQ(ReadBytes(folder + "/notes.ini"), "Mine=1\n");
    std::filesystem::remove_all(folder);
}
