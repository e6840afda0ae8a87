/*
 * launch_test.cpp: where LaunchNotesMail looks for "notes.exe" and how it
 * starts it. The search order as a table over PATH texts; the start through
 * the Win32 double (files it finds, its environment, the processes started).
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/doubles/win32_double.h"
#include "ui/ui.h"

namespace {

struct SearchCase {
    const char* name;
    std::optional<std::string> pathList; /* unset: PATH not set */
    size_t outSize;
    std::vector<std::string> candidates;
};

/* Names the case in test output instead of dumping its bytes. */
void PrintTo(const SearchCase& test, std::ostream* out) { *out << test.name; }

std::vector<SearchCase> SearchCases() {
    const std::string longList = "C:\\" + std::string(40, 'f') + ";C:\\B";
    return {
        {"NoPathCurrentDirectoryOnly", std::nullopt, 1024, {"notes.exe"}},
        {"EmptyPath", "", 1024, {"notes.exe"}},
        {"FoldersInOrder", "C:\\A;C:\\B\\;D:/c/", 1024,
         {"notes.exe", "C:\\A\\notes.exe", "C:\\B\\notes.exe", "D:/c/notes.exe"}},
        {"BlankFoldersSkipped", ";;C:\\A;; ;", 1024, {"notes.exe", "C:\\A\\notes.exe"}},
        {"QuotesRemoved", "\"C:\\Program Files\\Notes\";C:\\B", 1024,
         {"notes.exe", "C:\\Program Files\\Notes\\notes.exe", "C:\\B\\notes.exe"}},
        {"TooLongFolderPassedOver", longList, 32, {"notes.exe", "C:\\B\\notes.exe"}},
        {"ExactlyFittingFolder", "C:\\AB", 16, {"notes.exe", "C:\\AB\\notes.exe"}},
        {"OneByteShortFolder", "C:\\AB", 15, {"notes.exe"}},
    };
}

class ProgramSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ProgramSearch, GivesTheCandidatesInOrder) {
    const SearchCase& test = GetParam();
    std::vector<std::string> found;
    std::vector<char> out(test.outSize);
    const char* pathList = test.pathList ? test.pathList->c_str() : nullptr;
    size_t position = 0;
    while (NextProgramCandidate("notes.exe", pathList, &position, out.data(), out.size())) {
        ASSERT_LT(found.size(), 32u) << "the search does not end";
        found.push_back(out.data());
    }
    EXPECT_EQ(found, test.candidates);
    /* Once done, it stays done. */
    EXPECT_EQ(NextProgramCandidate("notes.exe", pathList, &position, out.data(), out.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Search, ProgramSearch, ::testing::ValuesIn(SearchCases()),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             return std::string(info.param.name);
                         });

/* The paths LaunchNotesMail asked GetFileAttributesA about, in order. */
std::vector<std::string> FilesAsked() {
    std::vector<std::string> asked;
    for (const win32double::Call& call : win32double::Calls())
        if (call.name == "GetFileAttributesA" && !call.args.empty()) asked.push_back(call.args[0]);
    return asked;
}

class LaunchNotesMailTest : public ::testing::Test {
protected:
    void SetUp() override { win32double::Reset(); }
};

TEST_F(LaunchNotesMailTest, CurrentDirectoryComesFirst) {
    win32double::SetEnvironment("PATH", "C:\\A");
    win32double::AddFile("C:\\A\\notes.exe");
    win32double::AddFile("notes.exe");
    LaunchNotesMail();
    ASSERT_EQ(win32double::Processes().size(), 1u);
    EXPECT_EQ(win32double::Processes()[0].applicationName, "notes.exe");
    EXPECT_EQ(win32double::Processes()[0].commandLine, "notes.exe mail");
    EXPECT_EQ(FilesAsked(), std::vector<std::string>{"notes.exe"});
}

TEST_F(LaunchNotesMailTest, FirstPathFolderThatHasItWins) {
    win32double::SetEnvironment("PATH", "C:\\A;C:\\B;C:\\C");
    win32double::AddFile("C:\\B\\notes.exe");
    win32double::AddFile("C:\\C\\notes.exe");
    LaunchNotesMail();
    ASSERT_EQ(win32double::Processes().size(), 1u);
    EXPECT_EQ(win32double::Processes()[0].applicationName, "C:\\B\\notes.exe");
    EXPECT_EQ(win32double::Processes()[0].commandLine, "notes.exe mail");
    EXPECT_EQ(FilesAsked(),
              (std::vector<std::string>{"notes.exe", "C:\\A\\notes.exe", "C:\\B\\notes.exe"}));
    /* The started process is not waited for: both handles are closed at once. */
    EXPECT_EQ(win32double::CountCalls("CloseHandle"), 2);
}

TEST_F(LaunchNotesMailTest, PathLongerThanTheFirstBuffer) {
    std::string path;
    for (int i = 0; i < 100; ++i) path += "C:\\folder" + std::to_string(i) + ";";
    path += "C:\\last";
    ASSERT_GT(path.size(), 1024u);
    win32double::SetEnvironment("PATH", path);
    win32double::AddFile("C:\\last\\notes.exe");
    LaunchNotesMail();
    ASSERT_EQ(win32double::Processes().size(), 1u);
    EXPECT_EQ(win32double::Processes()[0].applicationName, "C:\\last\\notes.exe");
}

TEST_F(LaunchNotesMailTest, NothingFoundNothingStartedNothingShown) {
    win32double::SetEnvironment("PATH", "C:\\A");
    LaunchNotesMail();
    EXPECT_TRUE(win32double::Processes().empty());
    EXPECT_EQ(win32double::CountCalls("CreateProcessA"), 0);
    EXPECT_TRUE(win32double::MessageBoxes().empty());
}

TEST_F(LaunchNotesMailTest, FailedStartIsNotReported) {
    win32double::AddFile("notes.exe");
    win32double::FailCall("CreateProcessA", 1);
    LaunchNotesMail();
    EXPECT_EQ(win32double::CountCalls("CreateProcessA"), 1);
    EXPECT_EQ(win32double::CountCalls("CloseHandle"), 0);
    EXPECT_TRUE(win32double::MessageBoxes().empty());
}

} // namespace
