/*
 * fs_windows_test.cpp: the Windows file layer of the runtime, compiled
 * against the Win32 double's files, which keep Windows' rules of sharing and
 * ownership. Wine lets any program make a file owned by another and move a
 * file over one that another program holds, so only here can the rewrite of
 * a notes.ini that an administrator made, or that a scanner holds open,
 * show what Windows does with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "notes/local/internal.h"
#include "win32_double.h"

namespace {

const char* const Ini = "C:\\Users\\jroe\\Notes\\Data\\notes.ini";

/* Who made notes.ini and who holds it open while it is rewritten. */
struct RewriteCase {
    const char* name;
    const char* owner;   /* "" : the user the notifier runs as */
    bool held;           /* another program holds it open without delete sharing */
    uint64_t releasedAt; /* ms from the start of the rewrite; 0: never */
    LocalFsResult result;
};

void PrintTo(const RewriteCase& c, std::ostream* out) {
    *out << c.name;
}

class FsWindowsRewrite : public ::testing::TestWithParam<RewriteCase> {
  protected:
    void SetUp() override {
        win32double::Reset();
    }
};

/* A rewrite keeps the access rules that the file had, whoever made it, and
 * waits a little for a program that reads the file, never for good. What it
 * could not do leaves the old text whole and no temporary file behind. */
TEST_P(FsWindowsRewrite, KeepsTheAccessRulesAndWaitsBriefly) {
    const RewriteCase& c = GetParam();
    win32double::PutFile(Ini, "Old=1\r\n", c.owner, "jroe:modify; Administrators:full");
    HANDLE held = nullptr;
    if (c.held) held = win32double::HoldFile(Ini, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    uint64_t start = win32double::Now();
    if (c.releasedAt != 0)
        win32double::At(start + c.releasedAt, [held] { win32double::ReleaseFile(held); });

    EXPECT_EQ(FsReplaceFile(Ini, "New=2\r\n"), c.result);

    std::string data;
    ASSERT_TRUE(win32double::FileData(Ini, &data));
    EXPECT_EQ(data, c.result == FsOk ? "New=2\r\n" : "Old=1\r\n");
    EXPECT_EQ(win32double::FileAccessRules(Ini), "jroe:modify; Administrators:full");
    EXPECT_FALSE(win32double::FileData(std::string(Ini) + ".tmp", nullptr)) << "left behind";
    EXPECT_LE(win32double::Now() - start, 2000u) << "the main thread waited too long";
    if (held && c.releasedAt == 0) win32double::ReleaseFile(held);
    EXPECT_EQ(win32double::OpenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FsWindowsRewrite,
    ::testing::Values(RewriteCase{"TheUsersOwn", "", false, 0, FsOk},
                      RewriteCase{"MadeByAnAdministrator", "Administrators", false, 0, FsOk},
                      RewriteCase{"MadeByAnotherUser", "ann", false, 0, FsOk},
                      RewriteCase{"HeldByAScannerForAMoment", "", true, 300, FsOk},
                      RewriteCase{"HeldForGood", "", true, 0, FsFailed}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

/* A notes.ini that is not there yet is made, owned by the user. */
TEST(FsWindows, AMissingFileIsMade) {
    win32double::Reset();
    EXPECT_EQ(FsReplaceFile(Ini, "New=2\r\n"), FsOk);
    std::string data;
    ASSERT_TRUE(win32double::FileData(Ini, &data));
    EXPECT_EQ(data, "New=2\r\n");
    EXPECT_EQ(win32double::FileOwner(Ini), "jroe");
    EXPECT_EQ(win32double::OpenFiles(), 0);
}

/* Reading takes what another program writes at the same time, and a file
 * held for writing by another program is still read. */
TEST(FsWindows, AFileHeldForWritingIsRead) {
    win32double::Reset();
    win32double::PutFile(Ini, "A=1\r\n");
    HANDLE held = win32double::HoldFile(Ini, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE);
    std::string text;
    EXPECT_EQ(FsReadFile(Ini, 1024, text), FsOk);
    EXPECT_EQ(text, "A=1\r\n");
    win32double::ReleaseFile(held);
}

/* A patch writes over the bytes of the file it was asked for, keeping the
 * file (its access rules, no temporary file, nothing flushed), and only
 * when the line it falls in is as the caller read it, where it was: other
 * lines another program changed meanwhile stay as they are; a line changed
 * or moved, or a file held without letting it be written, is left alone
 * for the caller to write anew. */
TEST(FsWindows, APatchWritesInPlaceOnlyOverWhatWasRead) {
    struct Case {
        const char* what;
        const char* held;  /* the file's text */
        DWORD heldSharing; /* another program holds it with this sharing; 0: nobody */
        LocalFsResult result;
        const char* after;
    } cases[] = {
        {"as read", "A=1\r\nM=x:01\r\n", 0, FsOk, "A=1\r\nM=x:02\r\n"},
        {"read by another", "A=1\r\nM=x:01\r\n", FILE_SHARE_READ | FILE_SHARE_WRITE, FsOk,
         "A=1\r\nM=x:02\r\n"},
        /* A program that holds it without letting it be written is writing
         * it or reading it at this moment: the caller tries again. */
        {"held without write sharing", "A=1\r\nM=x:01\r\n", FILE_SHARE_READ, FsChanged,
         "A=1\r\nM=x:01\r\n"},
        /* The mail client with the file open for its own writes, letting
         * others write too: the patch is no reason for its next write to
         * fail, nor it for the patch. */
        {"open for writing by another", "A=1\r\nM=x:01\r\n",
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FsOk, "A=1\r\nM=x:02\r\n"},
        /* Another program's change of another line stays, and is no
         * reason to write the whole file. */
        {"another line changed meanwhile", "A=2\r\nM=x:01\r\n", 0, FsOk, "A=2\r\nM=x:02\r\n"},
        {"grown meanwhile", "A=1\r\nM=x:01\r\nB=3\r\n", 0, FsOk, "A=1\r\nM=x:02\r\nB=3\r\n"},
        /* Its own line elsewhere or another: nothing is written. */
        {"its line changed meanwhile", "A=1\r\nM=y:01\r\n", 0, FsChanged, "A=1\r\nM=y:01\r\n"},
        {"its line moved", "A=11\r\nM=x:01\r\n", 0, FsChanged, "A=11\r\nM=x:01\r\n"},
        {"cut before its line", "A=1\r\n", 0, FsChanged, "A=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win32double::Reset();
        win32double::PutFile(Ini, c.held, "", "jroe:modify");
        HANDLE held = nullptr;
        DWORD access =
            c.heldSharing & FILE_SHARE_DELETE ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        if (c.heldSharing) held = win32double::HoldFile(Ini, access, c.heldSharing);
        LocalFileStamp written = {};
        EXPECT_EQ(FsPatchFile(Ini, "A=1\r\nM=x:01\r\n", 9, "02", &written), c.result);
        if (c.result == FsOk) EXPECT_TRUE(LocalSameStamp(written, FsFileStampOf(Ini)));
        std::string data;
        ASSERT_TRUE(win32double::FileData(Ini, &data));
        EXPECT_EQ(data, c.after);
        EXPECT_EQ(win32double::FileAccessRules(Ini), "jroe:modify");
        EXPECT_FALSE(win32double::FileData(std::string(Ini) + ".tmp", nullptr));
        EXPECT_EQ(win32double::CountCalls("FlushFileBuffers"), 0);
        if (held) win32double::ReleaseFile(held);
        EXPECT_EQ(win32double::OpenFiles(), 0);
    }
}

/* A rewrite holds nothing of notes.ini between its read and its
 * replacement, so that the mail client's own writes meanwhile are never
 * refused; and it never undoes what another program wrote since its read:
 * it says so, with nothing written, for its caller to make the change anew. */
TEST(FsWindows, ARewriteNeitherBlocksNorUndoesAnotherWriter) {
    win32double::Reset();
    win32double::PutFile(Ini, "A=1\r\n", "", "jroe:modify");
    std::string text;
    LocalFsRewrite* rewrite = nullptr;
    ASSERT_EQ(FsBeginRewrite(Ini, 1024, text, &rewrite), FsOk);
    EXPECT_EQ(text, "A=1\r\n");
    EXPECT_EQ(win32double::OpenFiles(), 0) << "notes.ini held between the read and the move";
    /* The mail client writes a line of its own meanwhile. */
    win32double::PutFile(Ini, "A=1\r\nClient=7\r\n", "", "jroe:modify");
    EXPECT_EQ(FsFinishRewrite(rewrite, "A=1\r\nM=2\r\n"), FsChanged);
    std::string data;
    ASSERT_TRUE(win32double::FileData(Ini, &data));
    EXPECT_EQ(data, "A=1\r\nClient=7\r\n") << "the client's line undone";
    EXPECT_FALSE(win32double::FileData(std::string(Ini) + ".tmp", nullptr)) << "left behind";

    /* Read again, the change made anew: both lines stay. */
    ASSERT_EQ(FsBeginRewrite(Ini, 1024, text, &rewrite), FsOk);
    EXPECT_EQ(FsFinishRewrite(rewrite, text + "M=2\r\n"), FsOk);
    ASSERT_TRUE(win32double::FileData(Ini, &data));
    EXPECT_EQ(data, "A=1\r\nClient=7\r\nM=2\r\n");
    EXPECT_EQ(win32double::FileAccessRules(Ini), "jroe:modify");
    EXPECT_EQ(win32double::OpenFiles(), 0);
}

} // namespace
