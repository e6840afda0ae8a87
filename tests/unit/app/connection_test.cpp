/*
 * connection_test.cpp: opening and closing the Notes connection.
 *
 * Each step of the open fails in turn, run through the whole start-up so that
 * the boxes the user sees are checked in the order they come: the step's own
 * box, if it has one, then the frame's "Error" box with the reason. After any
 * failure everything is released and the runtime has been ended exactly once
 * if it had started. The notes.ini side (the wait, the "Preferences" bit) and
 * the bounds of the error text follow.
 */
#include <cstring>

#include "app_fixture.h"

namespace {

using notesdouble::CallNames;
using notesdouble::Calls;
using notesdouble::CountCalls;
using win32double::MessageBoxes;

/* ---- the failure table ---------------------------------------------------- */

struct OpenFailureCase {
    const char* name;
    const char* failOp; /* the Notes operation that fails */
    int nth;            /* which of its calls */
    NotesStatus status;
    const char* fixedText; /* the error text; null: the library's text for status */
    const char* stepBox;   /* the step's own "Error" box; null: none */
    bool started;          /* NotesStartup had succeeded */
    /* What follows the failing call in the Notes log: "CloseDatabase mailBox"
     * and "CloseDatabase mailFile" name the handles open when the step's box
     * came up. */
    std::vector<std::string> after;
};

/* Failures name the case rather than dump its bytes. */
void PrintTo(const OpenFailureCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const OpenFailureCase kOpenFailures[] = {
    {"runtime start",
     "NotesStartup",
     1,
     NotesErrIniMissing,
     "Error initializing notes: notes.ini was not found (set NOTES_INI to its path)\n\nIt was "
     "looked for at C:\\setup\\notes.ini. Make a setup there with \"mailctl init\", or set "
     "NOTES_INI to the path of your notes.ini.",
     nullptr,
     false,
     {}},
    /* A status the Notes interface does not name keeps the library's text. */
    {"runtime start, another reason",
     "NotesStartup",
     1,
     0x0999,
     "Error initializing notes: Notes error 0x0999",
     nullptr,
     false,
     {"StatusText"}},
    {"MailServer missing",
     "ReadIniText",
     1,
     1,
     "Could not get variable MailServer in notes.ini",
     nullptr,
     true,
     {"NotesShutdown"}},
    {"MailFile missing",
     "ReadIniText",
     2,
     1,
     "Could not get variable MailFile in notes.ini",
     nullptr,
     true,
     {"NotesShutdown"}},
    {"path of the mail file",
     "BuildNetPath",
     1,
     NotesErrBadPath,
     "The file name is absolute or leaves the server's folder",
     nullptr,
     true,
     {"NotesShutdown"}},
    {"open the mail file",
     "NSFDbOpen",
     1,
     NotesErrNoSuchDatabase,
     "File does not exist",
     "Error in NSFDbOpen (user mail)",
     true,
     {"NotesShutdown"}},
    {"path of mail.box",
     "BuildNetPath",
     2,
     NotesErrPathTooLong,
     "The path name is too long",
     nullptr,
     true,
     {"CloseDatabase", "NotesShutdown"}},
    {"open mail.box",
     "NSFDbOpen",
     2,
     NotesErrDatabaseBusy,
     "The database is in use by another process",
     "Error in NSFDbOpen (mail.box)",
     true,
     {"CloseDatabase mailFile", "NotesShutdown"}},
    {"find the inbox view",
     "NIFFindView",
     1,
     NotesErrNoSuchView,
     "The view does not exist in the database",
     "Error in NIFFindView ($InBox)",
     true,
     {"CloseDatabase mailBox", "CloseDatabase mailFile", "NotesShutdown"}},
    {"open the inbox collection",
     "OpenViewCollection",
     1,
     NotesErrNotADatabase,
     "The file is not a mail database, or it is damaged",
     "Error opening view",
     true,
     {"CloseDatabase mailBox", "CloseDatabase mailFile", "NotesShutdown"}},
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {
  protected:
    void SetUp() override {
        apptest::ResetWorld();
    }
};

/* The Notes calls after the failing one, each close named by the database
 * it closed. */
std::vector<std::string> CallsAfterFailure(const OpenFailureCase& testCase) {
    std::vector<std::string> after;
    int seen = 0;
    bool failed = false;
    for (const notesdouble::Call& call : Calls()) {
        if (failed) {
            std::string label = call.name;
            if (call.name == "CloseDatabase" && testCase.stepBox != nullptr && !call.args.empty()) {
                std::string path =
                    notesdouble::OpenedDatabasePath((DatabaseHandle)std::stoul(call.args[0]));
                label += path.empty() ? " unknown handle " + call.args[0]
                         : path.find("mail.box") != std::string::npos ? " mailBox"
                                                                      : " mailFile";
            }
            after.push_back(label);
        } else if (call.name == testCase.failOp && ++seen == testCase.nth) {
            failed = true;
        }
    }
    return after;
}

TEST_P(OpenFailureTest, ShowsTheStepThenTheReasonAndReleasesEverything) {
    const OpenFailureCase& testCase = GetParam();
    notesdouble::FailCall(testCase.failOp, testCase.nth, testCase.status);
    std::string expectedText =
        testCase.fixedText ? testCase.fixedText : notesdouble::TextOfStatus(testCase.status);

    if (testCase.stepBox != nullptr) {
        /* The step's box comes once everything is closed again. */
        win32double::OnNextMessageBox([&] { EXPECT_EQ(CountCalls("NotesShutdown"), 1); });
    }

    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);

    std::vector<std::pair<std::string, std::string>> boxes;
    for (const win32double::MessageBoxRecord& box : MessageBoxes()) {
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, (UINT)MB_OK);
        boxes.push_back({box.caption, box.text});
    }
    std::vector<std::pair<std::string, std::string>> expectedBoxes;
    if (testCase.stepBox != nullptr) {
        expectedBoxes.push_back({"Error", testCase.stepBox});
    }
    expectedBoxes.push_back({"Error", expectedText});
    EXPECT_EQ(boxes, expectedBoxes);

    EXPECT_EQ(CallsAfterFailure(testCase), testCase.after);
    EXPECT_EQ(CountCalls("NotesShutdown"), testCase.started ? 1 : 0);
    EXPECT_TRUE(notesdouble::Open().AllReleased());
    EXPECT_EQ(mailConnection.mailFileDb, 0u);
    EXPECT_EQ(mailConnection.mailBoxDb, 0u);
    EXPECT_EQ(mailConnection.inboxCollection, 0u);
    for (const win32double::WindowRecord& window : win32double::Windows())
        EXPECT_NE(window.className, MainWindowClass) << "no main window after a failed open";
    EXPECT_EQ(trayIconWanted.load(), 0);
    EXPECT_TRUE(win32double::NotifyCalls().empty()) << "no icon after a failed open";
    EXPECT_EQ(win32double::CountCalls("Sleep"), 0);
}

INSTANTIATE_TEST_SUITE_P(EachStep, OpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         [](const ::testing::TestParamInfo<OpenFailureCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; c++) {
                                 name += std::isalnum((unsigned char)*c) ? *c : '_';
                             }
                             return name;
                         });

/* ---- the whole open and close --------------------------------------------- */

TEST(OpenMailConnectionTest, OpensTheMailFileMailBoxAndInboxInOrder) {
    apptest::ResetWorld();
    char errorText[ErrorTextCapacity + 1] = "";
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, errorText, ErrorTextCapacity), 1);
    EXPECT_STREQ(errorText, "");
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_NE(mailConnection.mailFileDb, 0u);
    EXPECT_NE(mailConnection.mailBoxDb, 0u);
    EXPECT_NE(mailConnection.inboxCollection, 0u);
    EXPECT_NE(mailConnection.mailFileDb, mailConnection.mailBoxDb);

    std::vector<std::string> steps;
    for (const notesdouble::Call& call : Calls()) {
        std::string step = call.name;
        for (const std::string& arg : call.args) {
            step += " " + arg;
        }
        steps.push_back(step);
    }
    /* The process arguments reach the runtime unchanged; the file name goes
     * to the path unchanged; mail.box is looked for on the same server; the
     * view is found by its own spelling. */
    std::string server = apptest::kMailServer;
    std::string mailFile = std::to_string(mailConnection.mailFileDb);
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[0], "NotesStartup 1 argv");
    EXPECT_EQ(steps[1], "ReadIniNumber SecondsToWaitBeforeInitializing");
    EXPECT_EQ(steps[2], "ReadIniNumber Preferences");
    EXPECT_EQ(steps[3], "WriteIniNumber Preferences 262144");
    EXPECT_EQ(steps[4], "ReadIniText MailServer out 256");
    EXPECT_EQ(steps[5], "ReadIniText MailFile out 256");
    EXPECT_EQ(steps[6], "BuildNetPath null " + server + " " + apptest::kMailFile + " out");
    EXPECT_EQ(steps[7].rfind("NSFDbOpen ", 0), 0u) << steps[7];
    EXPECT_EQ(steps[8], "BuildNetPath null " + server + " mail.box out");
    EXPECT_EQ(steps[9].rfind("NSFDbOpen ", 0), 0u) << steps[9];
    EXPECT_EQ(steps[10], "NIFFindView " + mailFile + " ($Inbox) 8 out");
    ASSERT_EQ(Calls()[11].args.size(), 10u);
    std::string viewId = Calls()[11].args[2];
    EXPECT_EQ(steps[11], "OpenViewCollection " + mailFile + " " + mailFile + " " + viewId +
                             " 0 0 out null null null null");
    /* The two opens are of the paths just built, the mail file first. */
    EXPECT_NE(Calls()[7].args[0], Calls()[9].args[0]);

    notesdouble::ClearCalls();
    MailConnection open = mailConnection;
    CloseMailConnection();
    std::vector<std::string> closes;
    for (const notesdouble::Call& call : Calls()) {
        closes.push_back(call.name + (call.args.empty() ? "" : " " + call.args[0]));
    }
    EXPECT_EQ(closes, (std::vector<std::string>{
                          "CloseViewCollection " + std::to_string(open.inboxCollection),
                          "CloseDatabase " + std::to_string(open.mailBoxDb),
                          "CloseDatabase " + std::to_string(open.mailFileDb), "NotesShutdown"}));
    EXPECT_TRUE(notesdouble::Open().AllReleased());
    EXPECT_EQ(mailConnection.inboxCollection, 0u);
}

/* ---- notes.ini: the "Preferences" bit and the wait ------------------------ */

struct PreferencesCase {
    int32_t before;
    int32_t written;
    bool warns;
};

void PrintTo(const PreferencesCase& testCase, std::ostream* out) {
    *out << "Preferences " << testCase.before;
}

class PreferencesTest : public ::testing::TestWithParam<PreferencesCase> {};

TEST_P(PreferencesTest, SetsTheBitAndWarnsOnlyWhenItWasClear) {
    const PreferencesCase& testCase = GetParam();
    apptest::ResetWorld();
    notesdouble::SetIniNumber("Preferences", testCase.before);
    char errorText[ErrorTextCapacity + 1] = "";
    OpenNotices notices;
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, errorText, ErrorTextCapacity, &notices),
              1);
    EXPECT_TRUE(MessageBoxes().empty()) << "the open shows no box of its own";
    EXPECT_EQ(notices.restartWarning, testCase.warns ? 1 : 0);
    EXPECT_EQ(notices.stepBox, 0);
    ShowOpenNotices(&notices);

    EXPECT_EQ(CountCalls("WriteIniNumber"), 1) << "written back always";
    EXPECT_EQ(notesdouble::IniNumber("Preferences"), testCase.written);
    if (testCase.warns) {
        ASSERT_EQ(MessageBoxes().size(), 1u);
        EXPECT_EQ(MessageBoxes()[0].text,
                  "In order to execute this program properly, you must close the notes "
                  "Workstation and reopen it.");
        EXPECT_EQ(MessageBoxes()[0].caption, "Warning");
        EXPECT_EQ(MessageBoxes()[0].owner, nullptr);
        EXPECT_EQ(MessageBoxes()[0].type, (UINT)MB_OK);
    } else {
        EXPECT_TRUE(MessageBoxes().empty());
    }
    CloseMailConnection();
}

INSTANTIATE_TEST_SUITE_P(Values, PreferencesTest,
                         ::testing::Values(PreferencesCase{0, 0x40000, true},
                                           PreferencesCase{0x1234, 0x41234, true},
                                           PreferencesCase{0x40000, 0x40000, false},
                                           PreferencesCase{0x7FFFFFFF, 0x7FFFFFFF, false},
                                           PreferencesCase{-1, -1, false}));

struct WaitCase {
    int32_t seconds;
    int sleeps;
    uint64_t milliseconds;
};

void PrintTo(const WaitCase& testCase, std::ostream* out) {
    *out << "SecondsToWaitBeforeInitializing " << testCase.seconds;
}

class StartupWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(StartupWaitTest, WaitsAfterStartAndBeforePreferences) {
    const WaitCase& testCase = GetParam();
    apptest::ResetWorld();
    notesdouble::SetIniNumber("SecondsToWaitBeforeInitializing", testCase.seconds);
    int preferenceReadsDuringWait = -1;
    int startsBeforeWait = -1;
    win32double::At(1, [&] {
        preferenceReadsDuringWait = 0;
        for (const notesdouble::Call& call : Calls()) {
            if (call.name == "ReadIniNumber" && !call.args.empty() &&
                call.args[0] == "Preferences") {
                preferenceReadsDuringWait++;
            }
        }
        startsBeforeWait = CountCalls("NotesStartup");
    });
    char errorText[ErrorTextCapacity + 1] = "";
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, errorText, ErrorTextCapacity), 1);

    EXPECT_EQ(win32double::CountCalls("Sleep"), testCase.sleeps);
    EXPECT_EQ(win32double::Now(), testCase.milliseconds);
    if (testCase.sleeps > 0) {
        EXPECT_EQ(startsBeforeWait, 1);
        EXPECT_EQ(preferenceReadsDuringWait, 0);
    }
    CloseMailConnection();
}

INSTANTIATE_TEST_SUITE_P(Seconds, StartupWaitTest,
                         ::testing::Values(WaitCase{0, 0, 0}, WaitCase{-5, 0, 0},
                                           WaitCase{5, 1, 5000}));

/* ---- the error text's bounds ---------------------------------------------- */

/* A short capacity cuts both kinds of reason and never writes past it. */
TEST(OpenMailConnectionTest, ErrorTextStaysWithinItsCapacity) {
    for (bool statusFailure : {false, true}) {
        SCOPED_TRACE(statusFailure ? "status text" : "fixed text");
        apptest::ResetWorld();
        if (statusFailure) {
            notesdouble::FailCall("BuildNetPath", 1, NotesErrBadPath);
        } else {
            notesdouble::RemoveIni("MailServer");
        }
        char errorText[16];
        std::memset(errorText, 'x', sizeof errorText);
        EXPECT_EQ(OpenMailConnection(1, apptest::programArgs, errorText, 10), 0);
        std::string full = statusFailure ? "The file name is absolute or leaves the server's folder"
                                         : "Could not get variable MailServer in notes.ini";
        EXPECT_EQ(std::string(errorText), full.substr(0, 10));
        for (size_t i = 11; i < sizeof errorText; i++) {
            EXPECT_EQ(errorText[i], 'x') << "written past the capacity at " << i;
        }
        EXPECT_TRUE(notesdouble::Open().AllReleased());
    }
}

} // namespace
