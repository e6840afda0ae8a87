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
    ConnectionStep step;   /* the step the open says failed */
    NotesStatus returned;  /* and its status */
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
     /* Every place it was looked for, each on a line of its own, and what
      * to do; NOTES_INI named once. */
     "Error initializing notes: no notes.ini was found. It was looked for at\n    "
     "C:\\setup\\notes.ini\n\nnotes.ini is in the mail client's data folder: start the notifier "
     "there, or set the environment variable NOTES_INI to the full path of your notes.ini. To try "
     "the notifier without the mail client, make a setup with \"mailctl init\".",
     nullptr,
     false,
     ConnectionStartRuntime,
     NotesErrIniMissing,
     {}},
    /* A status the Notes interface does not name keeps the library's text. */
    {"runtime start, another reason",
     "NotesStartup",
     1,
     0x0999,
     "Error initializing notes: Notes error 0x0999",
     nullptr,
     false,
     ConnectionStartRuntime,
     0x0999,
     {"StatusText"}},
    {"MailServer missing",
     "ReadIniText",
     1,
     1,
     "Could not get variable MailServer in notes.ini",
     nullptr,
     true,
     ConnectionMailServerName,
     MailErrIniVariableMissing,
     {"NotesShutdown"}},
    {"MailFile missing",
     "ReadIniText",
     2,
     1,
     "Could not get variable MailFile in notes.ini",
     nullptr,
     true,
     ConnectionMailFileName,
     MailErrIniVariableMissing,
     {"NotesShutdown"}},
    {"path of the mail file",
     "BuildNetPath",
     1,
     NotesErrBadPath,
     "The file name is absolute or leaves the server's folder",
     nullptr,
     true,
     ConnectionServerPath,
     NotesErrBadPath,
     {"NotesShutdown"}},
    {"open the mail file",
     "NSFDbOpen",
     1,
     NotesErrNoSuchDatabase,
     /* Which file, and what to do. */
     "File does not exist: \\\\Mercury/Acme\\mail/jroe.nsf\n\nThis is your mail file, as "
     "MailServer and MailFile in C:\\setup\\notes.ini name it. If it has moved or the name is "
     "wrong, correct those lines (or ask your administrator); if it is there, make sure that you "
     "may open it and that no other program holds it.",
     "Error in NSFDbOpen (user mail)",
     true,
     ConnectionMailFile,
     NotesErrNoSuchDatabase,
     {"NotesShutdown"}},
    {"path of mail.box",
     "BuildNetPath",
     2,
     NotesErrPathTooLong,
     "The path name is too long",
     nullptr,
     true,
     ConnectionServerPath,
     NotesErrPathTooLong,
     {"CloseDatabase", "NotesShutdown"}},
    {"open mail.box",
     "NSFDbOpen",
     2,
     NotesErrDatabaseBusy,
     "The database is in use by another process: \\\\Mercury/Acme\\mail.box\n\nThis is the "
     "outgoing mailbox of the server that MailServer in C:\\setup\\notes.ini names. Make sure "
     "that it is there and that you may write to it, or ask your administrator.",
     "Error in NSFDbOpen (mail.box)",
     true,
     ConnectionMailBox,
     NotesErrDatabaseBusy,
     {"CloseDatabase mailFile", "NotesShutdown"}},
    {"find the inbox view",
     "NIFFindView",
     1,
     NotesErrNoSuchView,
     "The view does not exist in the database",
     "Error in NIFFindView ($InBox)",
     true,
     ConnectionFindInbox,
     NotesErrNoSuchView,
     {"CloseDatabase mailBox", "CloseDatabase mailFile", "NotesShutdown"}},
    {"open the inbox collection",
     "OpenViewCollection",
     1,
     NotesErrNotADatabase,
     "The file is not a mail database, or it is damaged",
     "Error opening view",
     true,
     ConnectionInboxView,
     NotesErrNotADatabase,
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
        /* Each box carries the icon of what it is. */
        EXPECT_EQ(box.type, box.caption == "Warning" ? (UINT)(MB_OK | MB_ICONWARNING)
                                                     : (UINT)(MB_OK | MB_ICONERROR))
            << box.caption;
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
    EXPECT_EQ(trayState.iconWanted.load(), 0);
    EXPECT_TRUE(win32double::NotifyCalls().empty()) << "no icon after a failed open";
    EXPECT_EQ(win32double::CountCalls("Sleep"), 0);
}

/* The open itself shows nothing and makes no text: it says which step failed
 * with which status, for the frame to put in words. */
TEST_P(OpenFailureTest, TheOpenNamesTheStepAndItsStatusAndShowsNothing) {
    const OpenFailureCase& testCase = GetParam();
    notesdouble::FailCall(testCase.failOp, testCase.nth, testCase.status);
    ConnectionOutcome outcome;
    EXPECT_EQ(OpenMailConnection(1, apptest::programArgs, &outcome), testCase.returned);
    EXPECT_EQ(outcome.failedStep, testCase.step);
    EXPECT_EQ(outcome.status, testCase.returned);
    EXPECT_EQ(outcome.restartWarning, 0);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(CountCalls("StatusText"), 0);
    EXPECT_EQ(CountCalls("NotesShutdown"), testCase.started ? 1 : 0);
    EXPECT_TRUE(notesdouble::Open().AllReleased());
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
    ConnectionOutcome outcome;
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, &outcome), NotesOk);
    EXPECT_EQ(outcome.failedStep, ConnectionOpened);
    EXPECT_EQ(outcome.status, NotesOk);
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
    std::string mailBoxPath = Calls()[9].args[0];

    /* Let go once the start is over; the first send opens it again, at
     * the same path, and later ones use that opening. */
    notesdouble::ClearCalls();
    DatabaseHandle checked = mailConnection.mailBoxDb;
    LetMailBoxGo();
    EXPECT_EQ(mailConnection.mailBoxDb, 0u);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].name + " " + Calls()[0].args[0],
              "CloseDatabase " + std::to_string(checked));
    notesdouble::ClearCalls();
    DatabaseHandle mailBox = 0;
    ASSERT_EQ(OpenedMailBox(&mailBox), NotesOk);
    EXPECT_NE(mailBox, 0u);
    EXPECT_EQ(mailBox, mailConnection.mailBoxDb);
    EXPECT_NE(mailBox, mailConnection.mailFileDb);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1].name, "NSFDbOpen");
    EXPECT_EQ(Calls()[1].args[0], mailBoxPath);
    notesdouble::ClearCalls();
    DatabaseHandle again = 0;
    ASSERT_EQ(OpenedMailBox(&again), NotesOk);
    EXPECT_EQ(again, mailBox);
    EXPECT_TRUE(Calls().empty());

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

/* A mail.box that cannot be opened for a send says why and holds nothing;
 * the next send tries again. */
TEST(OpenMailConnectionTest, AMailBoxThatFailsAtASendIsTriedAgainAtTheNext) {
    apptest::ResetWorld();
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, nullptr), NotesOk);
    LetMailBoxGo();
    notesdouble::FailCall("NSFDbOpen", 1, NotesErrDatabaseBusy);
    DatabaseHandle mailBox = 7;
    EXPECT_EQ(OpenedMailBox(&mailBox), NotesErrDatabaseBusy);
    EXPECT_EQ(mailBox, 0u);
    EXPECT_EQ(mailConnection.mailBoxDb, 0u);
    ASSERT_EQ(OpenedMailBox(&mailBox), NotesOk);
    EXPECT_NE(mailBox, 0u);
    CloseMailConnection();
    EXPECT_TRUE(notesdouble::Open().AllReleased());
    EXPECT_EQ(OpenedMailBox(&mailBox), NotesErrNotStarted) << "no mail.box without a connection";
}

/* Another mail file is opened as the user's own, and a mail read in it
 * is deleted from it only while it is the same opening: closed, or opened
 * again (on another file, perhaps), the number may be another mail, and
 * the delete says the mail is gone rather than delete that. A failed open
 * leaves nothing open; the connection's close closes them all. */
TEST(OpenMailConnectionTest, AnotherMailFileIsOpenedAndDeletedFromOnlyAsRead) {
    apptest::ResetWorld();
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, nullptr), NotesOk);
    ConnectionStep step = ConnectionOpened;
    ASSERT_EQ(OpenOtherMailbox(3, "CN=Hub/O=Acme", "mail/desk.nsf", &step), NotesOk);
    EXPECT_NE(MailboxDatabase(3), 0u);
    EXPECT_NE(MailboxDatabase(3), mailConnection.mailFileDb);
    EXPECT_NE(MailboxInbox(3), 0u);
    EXPECT_NE(MailboxOpening(3), MailboxOpening(0));
    EXPECT_EQ(MailboxDatabase(2), 0u);
    EXPECT_EQ(notesdouble::OpenedDatabasePath(MailboxDatabase(3)).find("desk.nsf") !=
                  std::string::npos,
              true);

    NoteId id = notesdouble::AddMail({{"Subject", notesdouble::Text("ticket")}});
    MailSummary read = {};
    read.mailbox = 3;
    read.noteId = id;
    read.mailboxOpening = MailboxOpening(3);
    ASSERT_EQ(OpenOtherMailbox(3, "CN=Hub/O=Acme", "mail/other.nsf", &step), NotesOk);
    EXPECT_EQ(DeleteMail(&read) & NotesStatusCodeMask, NotesErrDatabaseReplaced)
        << "opened again since the mail was read";
    EXPECT_TRUE(notesdouble::MailExists(id));
    read.mailboxOpening = MailboxOpening(3);
    EXPECT_EQ(DeleteMail(&read), NotesOk);
    EXPECT_FALSE(notesdouble::MailExists(id));

    notesdouble::SetMissingDatabase("CN=Hub/O=Acme!!mail/gone.nsf");
    int before = notesdouble::Open().databases;
    EXPECT_NE(OpenOtherMailbox(5, "CN=Hub/O=Acme", "mail/gone.nsf", &step), NotesOk);
    EXPECT_EQ(step, ConnectionMailFile);
    EXPECT_EQ(MailboxDatabase(5), 0u);
    EXPECT_EQ(notesdouble::Open().databases, before);
    CloseMailConnection();
    EXPECT_EQ(MailboxDatabase(3), 0u);
    EXPECT_TRUE(notesdouble::Open().AllReleased());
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
    ConnectionOutcome outcome;
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, &outcome), NotesOk);
    EXPECT_TRUE(MessageBoxes().empty()) << "the open shows no box of its own";
    EXPECT_EQ(outcome.restartWarning, testCase.warns ? 1 : 0);
    EXPECT_EQ(CountCalls("WriteIniNumber"), 1) << "written back always";
    EXPECT_EQ(notesdouble::IniNumber("Preferences"), testCase.written);
    CloseMailConnection();

    /* The whole start shows the warning, and nothing else. */
    apptest::ResetWorld();
    notesdouble::SetIniNumber("Preferences", testCase.before);
    win32double::At(40000, [] { RaiseRequest(quitRequested); });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);
    if (testCase.warns) {
        ASSERT_EQ(MessageBoxes().size(), 1u);
        EXPECT_EQ(MessageBoxes()[0].text,
                  "In order to execute this program properly, you must close the notes "
                  "Workstation and reopen it.");
        EXPECT_EQ(MessageBoxes()[0].caption, "Warning");
        EXPECT_EQ(MessageBoxes()[0].owner, nullptr);
        EXPECT_EQ(MessageBoxes()[0].type, (UINT)(MB_OK | MB_ICONWARNING));
    } else {
        EXPECT_TRUE(MessageBoxes().empty());
    }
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
    ASSERT_EQ(OpenMailConnection(1, apptest::programArgs, nullptr), NotesOk);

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

/* ---- names from notes.ini ------------------------------------------------ */

/* A server or file name of the longest length is taken (the open goes on
 * to the path, which cannot hold it with the server's name); one letter
 * more would be cut into another name, so the name's step fails. */
TEST(OpenMailConnectionTest, ANameLongerThanTheLimitFailsItsStep) {
    struct {
        const char* variable;
        size_t length;
        ConnectionStep step;
        NotesStatus returned;
    } cases[] = {
        {"MailServer", ConnectionNameLimit + 1, ConnectionMailServerName, NotesErrTooLarge},
        {"MailFile", ConnectionNameLimit + 1, ConnectionMailFileName, NotesErrTooLarge},
        {"MailFile", ConnectionNameLimit, ConnectionServerPath, NotesErrPathTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " of " + std::to_string(c.length));
        apptest::ResetWorld();
        std::string name = std::string(c.length - 4, 'm') + ".nsf";
        notesdouble::SetIniText(c.variable, name);
        ConnectionOutcome outcome;
        EXPECT_EQ(OpenMailConnection(1, apptest::programArgs, &outcome), c.returned);
        EXPECT_EQ(outcome.failedStep, c.step);
        CloseMailConnection();
        EXPECT_TRUE(notesdouble::Open().AllReleased());
    }
}

} // namespace
