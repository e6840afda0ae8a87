/*
 * launch_test.cpp: where LaunchNotesMail looks for "notes.exe" and how it
 * starts it. The search order as a table over folder lists; the folders and
 * the start through the Win32 double (files it finds, its environment, the
 * processes started, the box when nothing starts).
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/doubles/win32_double.h"
#include "ui/internal.h"
#include "tests/unit/case_name.h"

namespace {

struct SearchCase {
    const char* name;
    std::optional<std::string> pathList; /* unset: PATH not set */
    size_t outSize;
    std::vector<std::string> candidates;
};

/* Names the case in test output instead of dumping its bytes. */
void PrintTo(const SearchCase& test, std::ostream* out) {
    *out << test.name;
}

std::vector<SearchCase> SearchCases() {
    const std::string longList = "C:\\" + std::string(40, 'f') + ";C:\\B";
    return {
        {"NoFolders", std::nullopt, 1024, {}},
        {"EmptyList", "", 1024, {}},
        {"FoldersInOrder",
         "C:\\A;C:\\B\\;D:/c/",
         1024,
         {"C:\\A\\notes.exe", "C:\\B\\notes.exe", "D:/c/notes.exe"}},
        {"BlankFoldersSkipped", ";;C:\\A;; ;", 1024, {"C:\\A\\notes.exe"}},
        {"QuotesRemoved",
         "\"C:\\Program Files\\Notes\";C:\\B",
         1024,
         {"C:\\Program Files\\Notes\\notes.exe", "C:\\B\\notes.exe"}},
        {"TooLongFolderPassedOver", longList, 32, {"C:\\B\\notes.exe"}},
        {"ExactlyFittingFolder", "C:\\AB", 16, {"C:\\AB\\notes.exe"}},
        {"OneByteShortFolder", "C:\\AB", 15, {}},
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

INSTANTIATE_TEST_SUITE_P(Search, ProgramSearch, ::testing::ValuesIn(SearchCases()), CaseName());

/* The places LaunchNotesMail looked for the program, in order (its look for
 * notes.ini aside). */
std::vector<std::string> FilesAsked() {
    std::vector<std::string> asked;
    for (const win32double::Call& call : win32double::Calls())
        if (call.name == "GetFileAttributesA" && !call.args.empty() &&
            call.args[0].find("notes.ini") == std::string::npos)
            asked.push_back(call.args[0]);
    return asked;
}

/* The double's notifier lives in C:\Program Files\Notes mail notifier and
 * is started in C:\setup. */
class LaunchNotesMailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win32double::Reset();
    }
};

const char* const kOwnFolder = "C:\\Program Files\\Notes mail notifier\\";

TEST_F(LaunchNotesMailTest, OwnFolderThenNotesIniFolderThenPath) {
    win32double::SetEnvironment("NOTES_INI", "D:\\Notes\\Data\\notes.ini");
    win32double::AddFile("D:\\Notes\\Data\\notes.ini");
    win32double::SetEnvironment("PATH", "C:\\A;C:\\B");
    LaunchNotesMail();
    EXPECT_EQ(FilesAsked(), (std::vector<std::string>{std::string(kOwnFolder) + "notes.exe",
                                                      "D:\\Notes\\Data\\notes.exe",
                                                      "C:\\A\\notes.exe", "C:\\B\\notes.exe"}));
}

/* Without NOTES_INI the runtime reads the notes.ini of the current folder,
 * which is never searched for the program, not even as notes.ini's: a
 * download folder may hold both a notes.ini and a planted notes.exe. */
struct CurrentFolderCase {
    const char* name;
    bool notesIniThere;
    bool found;
};

void PrintTo(const CurrentFolderCase& test, std::ostream* out) {
    *out << test.name;
}

class LaunchFromCurrentFolder : public LaunchNotesMailTest,
                                public ::testing::WithParamInterface<CurrentFolderCase> {};

TEST_P(LaunchFromCurrentFolder, Never) {
    win32double::SetCurrentDirectory("C:\\Users\\jroe\\Downloads");
    win32double::AddFile("C:\\Users\\jroe\\Downloads\\notes.exe");
    if (GetParam().notesIniThere) win32double::AddFile("C:\\Users\\jroe\\Downloads\\notes.ini");
    LaunchNotesMail();
    EXPECT_EQ(win32double::Processes().size(), GetParam().found ? 1u : 0u);
    for (const std::string& asked : FilesAsked())
        EXPECT_NE(asked, "notes.exe") << "never a bare name, which the current folder would answer";
}

INSTANTIATE_TEST_SUITE_P(Folders, LaunchFromCurrentFolder,
                         ::testing::Values(CurrentFolderCase{"PlantedInADownloadFolder", false,
                                                             false},
                                           CurrentFolderCase{"WithANotesIni", true, false}),
                         CaseName());

/* The notifier's own folder is searched only where an administrator put it,
 * beside the client in the program folders: run from a zip in Downloads, a
 * notes.exe lying beside it never starts. */
TEST_F(LaunchNotesMailTest, OwnFolderOnlyInTheProgramFolders) {
    struct {
        const char* own;
        bool searched;
    } cases[] = {
        {"C:\\Program Files (x86)\\Notes\\", true},
        {"c:\\program files\\Notes mail notifier\\", true},
        {"C:\\Users\\jroe\\Downloads\\notifier\\", false},
        {"C:\\Program Files Evil\\", false},
        {"D:\\Tools\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own);
        win32double::Reset();
        win32double::SetModulePath(std::string(c.own) + "notifier.exe");
        win32double::AddFile(std::string(c.own) + "notes.exe");
        LaunchNotesMail();
        EXPECT_EQ(win32double::Processes().size(), c.searched ? 1u : 0u);
        if (!c.searched) {
            ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
            EXPECT_EQ(win32double::MessageBoxes()[0].text.find(c.own), std::string::npos)
                << "not named as a place looked in";
        }
    }
}

/* A folder of PATH that is no full path lies in, or depends on, the current
 * folder: it is passed over. */
TEST_F(LaunchNotesMailTest, OnlyFullPathsOfPathAreSearched) {
    win32double::SetCurrentDirectory("C:\\Users\\jroe\\Downloads");
    win32double::SetEnvironment("PATH", ".;bin;C:tools;\\single;\"C:\\A\";\\\\server\\share");
    LaunchNotesMail();
    EXPECT_EQ(FilesAsked(),
              (std::vector<std::string>{std::string(kOwnFolder) + "notes.exe", "C:\\A\\notes.exe",
                                        "\\\\server\\share\\notes.exe"}));
}

TEST_F(LaunchNotesMailTest, FirstFolderThatHasItWins) {
    win32double::SetEnvironment("PATH", "C:\\A;C:\\B;C:\\C");
    win32double::AddFile("C:\\B\\notes.exe");
    win32double::AddFile("C:\\C\\notes.exe");
    LaunchNotesMail();
    ASSERT_EQ(win32double::Processes().size(), 1u);
    EXPECT_EQ(win32double::Processes()[0].applicationName, "C:\\B\\notes.exe");
    EXPECT_EQ(win32double::Processes()[0].commandLine, "notes.exe mail");
    EXPECT_EQ(FilesAsked(), (std::vector<std::string>{std::string(kOwnFolder) + "notes.exe",
                                                      "C:\\A\\notes.exe", "C:\\B\\notes.exe"}));
    /* The started process is not waited for: both handles are closed at once. */
    EXPECT_EQ(win32double::CountCalls("CloseHandle"), 2);
    EXPECT_TRUE(win32double::MessageBoxes().empty());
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

TEST_F(LaunchNotesMailTest, NothingFoundSaysWhereItLooked) {
    win32double::SetEnvironment("PATH", "C:\\A");
    LaunchNotesMail();
    EXPECT_EQ(win32double::CountCalls("CreateProcessA"), 0);
    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    const win32double::MessageBoxRecord& box = win32double::MessageBoxes()[0];
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text,
              "notes.exe could not be started: it was not found. It was looked for in:\n" +
                  std::string(kOwnFolder) + "\nC:\\A\\");
}

TEST_F(LaunchNotesMailTest, AVeryLongPathIsCutInTheBox) {
    std::string path;
    for (int i = 0; i < 200; ++i) path += "C:\\folder" + std::to_string(i) + ";";
    win32double::SetEnvironment("PATH", path);
    LaunchNotesMail();
    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    const std::string& text = win32double::MessageBoxes()[0].text;
    EXPECT_LT(text.size(), 1400u);
    EXPECT_EQ(text.substr(text.size() - 4), "\n...");
}

TEST_F(LaunchNotesMailTest, FailedStartSaysSo) {
    win32double::SetEnvironment("PATH", "C:\\A");
    win32double::AddFile("C:\\A\\notes.exe");
    win32double::FailCall("CreateProcessA", 1, 193);
    LaunchNotesMail();
    EXPECT_EQ(win32double::CountCalls("CreateProcessA"), 1);
    EXPECT_EQ(win32double::CountCalls("CloseHandle"), 0);
    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    EXPECT_EQ(win32double::MessageBoxes()[0].text,
              "notes.exe could not be started from C:\\A\\notes.exe (windows error 193).");
}

} // namespace
