/*
 * files_test.cpp: everything that mailctl and the runtime create in a mail
 * setup is its owner's only (folders 0700, files 0600), even when the
 * process's umask would let everybody read and write.
 *
 * The whole tree is walked rather than a list of known names, so that a
 * file added later (a journal, a temporary file, a new folder) is checked
 * too. The database is kept open during the walk, so that SQLite's
 * write-ahead log and shared-memory files are there to be seen.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "notes/local/local.h"
#include "notes/notes.h"

namespace fs = std::filesystem;

namespace {

/* Runs mailctl with `arguments`, its output thrown away; its exit status. */
int RunMailctl(const std::vector<std::string>& arguments) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        argv.push_back((char*)MAILCTL_PATH);
        for (const std::string& argument : arguments) argv.push_back((char*)argument.c_str());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        execv(MAILCTL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

/* Checks the permission bits of `top` and of everything under it. Returns
 * how many entries were checked. */
int ExpectOwnerOnly(const fs::path& top) {
    int checked = 0;
    std::vector<fs::path> paths = {top};
    for (const auto& entry : fs::recursive_directory_iterator(top)) paths.push_back(entry.path());
    for (const fs::path& path : paths) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            ADD_FAILURE() << path << " vanished during the walk";
            continue;
        }
        unsigned mode = info.st_mode & 07777;
        if (S_ISDIR(info.st_mode))
            EXPECT_EQ(mode, 0700u) << path;
        else
            EXPECT_EQ(mode, 0600u) << path;
        checked++;
    }
    return checked;
}

TEST(FilesTest, MailctlAndTheRuntimeCreateOwnerOnlyFilesWhateverTheUmask) {
    char name[] = "/tmp/reliability-files-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    fs::path setup = fs::path(name) / "setup";
    mode_t old = umask(0);

    ASSERT_EQ(RunMailctl({"init", setup.string(), "--mail-file", "users/j/jroe.nsf"}), 0);
    ASSERT_EQ(RunMailctl({"deliver", setup.string(), "--from", "Max/Acme", "--subject", "one"}), 0);
    ASSERT_EQ(RunMailctl({"deliver", setup.string(), "--from", "Eve/Acme", "--subject", "two",
                          "--to", "Jane Roe/Sales/Acme"}),
              0);
    ASSERT_EQ(RunMailctl({"list", setup.string(), "inbox", "--json"}), 0);
    EXPECT_GE(ExpectOwnerOnly(setup), 7); /* setup, notes.ini, server, users, j, two files */

    /* The notifier's side: open the mail file, read, write "Preferences". */
    ASSERT_EQ(LocalStartup((setup / "notes.ini").c_str()), NotesOk);
    char server[256] = "";
    ASSERT_TRUE(ReadIniText("MailServer", server, 255));
    char path[NotesMaxPath];
    ASSERT_EQ(BuildNetPath(nullptr, server, "users/j/jroe.nsf", path), NotesOk);
    DatabaseHandle db = 0;
    ASSERT_EQ(NSFDbOpen(path, &db), NotesOk);
    NoteId view = 0;
    CollectionHandle collection = 0;
    ASSERT_EQ(NIFFindView(db, "($Inbox)", NotesDesignClassView, &view), NotesOk);
    ASSERT_EQ(
        OpenViewCollection(db, db, view, 0, 0, &collection, nullptr, nullptr, nullptr, nullptr),
        NotesOk);
    ASSERT_EQ(RefreshViewCollection(collection), NotesOk);
    ASSERT_EQ(WriteIniNumber("Preferences", 0x40000), NotesOk);
    ExpectOwnerOnly(setup);
    NotesShutdown();

    umask(old);
    fs::remove_all(name);
}

} // namespace
