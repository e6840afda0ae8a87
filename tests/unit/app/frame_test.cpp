/*
 * frame_test.cpp: the process frame and its polling loop, in virtual time.
 *
 * The Win32 double's waits only advance a clock, and actions scheduled for
 * a moment (At) play the tray thread's part: they raise Quit or Compose
 * (RaiseRequest, as the tray does) or switch notifyActive while the loop
 * sleeps. The dialogs that
 * the loop opens run for real from scripts queued for their templates.
 */
#include "app_fixture.h"
#include "tests/unit/case_name.h"
#include "mail/mail.h"
#include "res/resource.h"
#include "ui/internal.h"

namespace {

using notesdouble::CountCalls;
using win32double::At;
using win32double::Command;
using win32double::Dialogs;
using win32double::FindCall;
using win32double::Now;
using win32double::QueueDialog;

/* Dialogs opened from template `templateId`, in order. */
std::vector<win32double::DialogRecord> DialogsOf(int templateId) {
    std::vector<win32double::DialogRecord> found;
    for (const win32double::DialogRecord& dialog : Dialogs()) {
        if (dialog.templateId == templateId) {
            found.push_back(dialog);
        }
    }
    return found;
}

/* The steps of a dialog in which the user does nothing for `ms` and then
 * `last`: the dialog's loop runs every 100 ms meanwhile, as a real one
 * hands out a timer's message soon after it comes. */
std::vector<win32double::DialogStep> IdleThen(uint64_t ms, win32double::DialogStep last) {
    std::vector<win32double::DialogStep> steps;
    for (uint64_t waited = 0; waited < ms; waited += 100)
        steps.push_back(win32double::Run([](HWND) { Sleep(100); }));
    steps.push_back(last);
    return steps;
}

/* A mail in the double's mail file, with a subject to know it by. */
NoteId DeliverMail(const std::string& subject) {
    return notesdouble::AddMail({{"From", notesdouble::Text("CN=Ann Lee/OU=Sales/O=Acme")},
                                 {"SendTo", notesdouble::List({"CN=Jane Roe/OU=Sales/O=Acme"})},
                                 {"Subject", notesdouble::Text(subject)},
                                 {"Body", notesdouble::Body("Hello")}});
}

/* The loop as start-up leaves it: connection open, window created (which
 * turns notification on), quit not requested. */
class PollLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        apptest::ResetWorld();
        appInstance = win32double::TestInstance();
        apptest::OpenConnection();
        /* As the frame starts the loop: notification on, nothing asked,
         * the tray's way to wake the main thread made. */
        notifyActive.store(1);
        composeRequested.store(0);
        NotifierSettings defaults = DefaultSettings(); /* whatever a test before chose */
        UseSettings(&defaults);
        requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        char errorText[ErrorTextCapacity + 1] = "";
        ASSERT_EQ(CreateMainWindow(appInstance, errorText, ErrorTextCapacity), 1);
        notesdouble::ClearCalls();
    }
    void TearDown() override {
        DestroyMainWindow();
        CloseMailConnection();
        CloseHandle(requestEvent);
        requestEvent = nullptr;
    }
};

/* ---- the loop's timeline ---------------------------------------------------
 *
 * Each case sets a few things on the clock (mails arriving, Compose and Quit
 * chosen, what the user does in a form or a notice) and says what the loop
 * did: its polls and waits, the forms and notices it opened and when, what
 * the notice said, how many mails still wait, when it ended. The first poll
 * comes 10 s after the loop began (it records what is there), the next a
 * whole cycle after the end of the one before. */

/* What the user does in a compose form. */
enum class Writer {
    Cancels,
    WritesThenCancels, /* writes for 8 s, then Cancel */
    WritesThenQuits,   /* writes for 8 s, then Quit from the tray */
};

/* What the user does in a notice. */
enum class Reader {
    Cancels,
    ComposesWhileReading, /* after 0.7 s Compose from the tray, reads 5 s more, Cancel */
};

struct TimelineCase {
    const char* name;
    bool notifyOn;
    bool mailBefore;                /* a mail in the inbox when the loop starts */
    uint64_t mailsAt;               /* when `mails` arrive */
    std::vector<std::string> mails; /* their subjects */
    uint64_t composeAt;             /* Compose chosen; 0: never */
    Writer writer;
    Reader reader;
    uint64_t quitAt; /* Quit chosen; 0: before the loop, or from a form */
    int polls;       /* refreshes of the inbox */
    int reads;       /* reads of the view; -1: not counted */
    int waits;       /* waits of the main thread; -1: not counted */
    std::vector<uint64_t> formsAt;
    std::vector<uint64_t> noticesAt;
    const char* noticeSubject; /* the first notice's subject, or null */
    const char* noticeMore;    /* and its count line */
    uint32_t waiting;          /* new mails not looked at, at the end */
    uint64_t endsAt;
};

void PrintTo(const TimelineCase& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
const TimelineCase kTimelines[] = {
    /* name, notices on, a mail before, mails at, their subjects, Compose at, the
     * form, the notice, Quit at; polls, reads, waits, forms at, notices at, the
     * notice's subject and count line, mails waiting, end */
    {"QuitBeforeTheLoopEndsItBeforeTheFirstWait", true, false, 0, {}, 0, Writer::Cancels, Reader::Cancels, 0,
     0, 0, 0, {}, {}, nullptr, nullptr, 0, 0},
    /* Quit is served the moment it comes, with no poll after it; each cycle
     * is one wait, the one Quit cut short among them. */
    {"QuitWithinTheFirstCycle", true, false, 0, {}, 0, Writer::Cancels, Reader::Cancels, 1234,
     0, 0, 1, {}, {}, nullptr, nullptr, 0, 1234},
    {"QuitJustBeforeTheFirstPoll", true, false, 0, {}, 0, Writer::Cancels, Reader::Cancels, 9999,
     0, 0, 1, {}, {}, nullptr, nullptr, 0, 9999},
    {"QuitJustAfterTheFirstPoll", true, false, 0, {}, 0, Writer::Cancels, Reader::Cancels, 10001,
     1, 1, 2, {}, {}, nullptr, nullptr, 0, 10001},
    {"QuitInTheThirdCycle", true, false, 0, {}, 0, Writer::Cancels, Reader::Cancels, 29999,
     2, 2, 3, {}, {}, nullptr, nullptr, 0, 29999},
    /* A compose request opens the form at once; the cycle goes on, so the
     * poll still comes at 10 s. */
    {"ComposeIsServedAtOnceWithoutMovingThePoll", true, false, 0, {}, 3200, Writer::Cancels, Reader::Cancels, 10001,
     1, -1, -1, {3200}, {}, nullptr, nullptr, 0, 10001},
    /* A poll that falls due while a form is open comes within it, at its
     * time; Quit chosen in the form before the poll ends the loop without it. */
    {"APollDueDuringComposeComesWithinTheForm", true, false, 0, {}, 9000, Writer::WritesThenCancels, Reader::Cancels, 17001,
     1, -1, -1, {9000}, {}, nullptr, nullptr, 0, 17001},
    {"QuitChosenInTheFormEndsTheLoopWithoutThePollDue", true, false, 0, {}, 9700, Writer::WritesThenQuits, Reader::Cancels, 0,
     0, 0, -1, {9700}, {}, nullptr, nullptr, 0, 17700},
    /* With notification off the inbox is not touched at all, while Compose
     * is served as usual. */
    {"NotificationOffTouchesNoInboxButServesCompose", false, true, 0, {}, 12200, Writer::Cancels, Reader::Cancels, 35000,
     0, 0, -1, {12200}, {}, nullptr, nullptr, 0, 35000},
    /* Three mails between two polls give one notice, for the last of them;
     * put away unread, the three still wait. */
    {"ThreeMailsBetweenPollsGiveOneNoticeForTheLast", true, true, 12000, {"first", "second", "third"}, 0, Writer::Cancels, Reader::Cancels, 30001,
     3, -1, -1, {}, {20000}, "third", "and 2 more new mails", 3, 30001},
    /* Compose chosen while a notice is up opens the form at once, over the
     * notice, which stays until its Cancel. */
    {"ComposeChosenDuringANoticeOpensTheFormAtOnce", true, true, 12000, {"new"}, 0, Writer::Cancels, Reader::ComposesWhileReading, 30001,
     2, -1, -1, {20700}, {20000}, "new", "", 1, 30001},
};
// clang-format on

class PollLoopTimeline : public PollLoopTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(PollLoopTimeline, FollowsTheTable) {
    const TimelineCase& c = GetParam();
    if (c.mailBefore) DeliverMail("before");
    notifyActive.store(c.notifyOn ? 1 : 0);
    switch (c.writer) {
    case Writer::Cancels: QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)}); break;
    case Writer::WritesThenCancels:
        QueueDialog(IDD_COMPOSE, {win32double::Run([](HWND) { Sleep(8000); }), Command(IDCANCEL)});
        break;
    case Writer::WritesThenQuits:
        QueueDialog(IDD_COMPOSE, {win32double::Run([](HWND) {
                                      Sleep(8000);
                                      RaiseRequest(quitRequested);
                                  }),
                                  Command(IDCANCEL)});
        break;
    }
    switch (c.reader) {
    case Reader::Cancels: QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)}); break;
    case Reader::ComposesWhileReading:
        QueueDialog(IDD_MAIL_NOTICE,
                    {win32double::Run([](HWND) {
                         Sleep(700);
                         RaiseRequest(composeRequested);
                     }),
                     win32double::Run([](HWND) { Sleep(5000); }), Command(IDCANCEL)});
        break;
    }
    if (!c.mails.empty())
        At(c.mailsAt, [&c] {
            for (const std::string& subject : c.mails) DeliverMail(subject);
        });
    if (c.composeAt != 0) At(c.composeAt, [] { RaiseRequest(composeRequested); });
    if (c.quitAt != 0) At(c.quitAt, [] { RaiseRequest(quitRequested); });
    if (c.quitAt == 0 && c.writer != Writer::WritesThenQuits) quitRequested.store(1);

    RunPollLoop();

    EXPECT_EQ(CountCalls("RefreshViewCollection"), c.polls);
    if (c.reads >= 0) {
        EXPECT_EQ(CountCalls("ReadViewEntries"), c.reads);
    }
    if (c.waits >= 0) {
        EXPECT_EQ(win32double::CountCalls("MsgWaitForMultipleObjects"), c.waits);
    }
    std::vector<uint64_t> formsAt, noticesAt;
    for (const win32double::DialogRecord& form : DialogsOf(IDD_COMPOSE)) {
        formsAt.push_back(form.openedAt);
        EXPECT_EQ(form.owner, mainWindow);
    }
    for (const win32double::DialogRecord& notice : DialogsOf(IDD_MAIL_NOTICE)) {
        noticesAt.push_back(notice.openedAt);
        EXPECT_EQ(notice.owner, mainWindow);
        EXPECT_EQ(notice.result, 0) << "the notice closed by its Cancel";
    }
    EXPECT_EQ(formsAt, c.formsAt);
    EXPECT_EQ(noticesAt, c.noticesAt);
    if (c.noticeSubject != nullptr) {
        ASSERT_FALSE(DialogsOf(IDD_MAIL_NOTICE).empty());
        std::map<int, std::string> texts = DialogsOf(IDD_MAIL_NOTICE)[0].texts;
        EXPECT_EQ(texts[IDC_NOTICE_SUBJECT], c.noticeSubject);
        EXPECT_EQ(texts[IDC_NOTICE_MORE], c.noticeMore);
    }
    /* Only new mail is opened, and the newest once when the first poll
     * records it: its time is kept with the mark. */
    EXPECT_EQ(CountCalls("OpenNoteById"), (int)c.noticesAt.size() + (c.mailBefore && c.polls > 0))
        << "only new mail is opened";
    EXPECT_EQ(newMailCount.load(), c.waiting);
    EXPECT_EQ(composeRequested.load(), 0);
    EXPECT_EQ(Now(), c.endsAt);
    EXPECT_EQ(notesdouble::Open().notes, 0);
    EXPECT_EQ(notesdouble::Open().blocks, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PollLoopTimeline, ::testing::ValuesIn(kTimelines),
                         [](const ::testing::TestParamInfo<TimelineCase>& info) {
                             return std::string(info.param.name);
                         });

/* At rest the main thread wakes once per poll and at no other moment: a
 * minute is six waits, each until the next poll; also when the tick count
 * says a wait took a millisecond less than it did. */
TEST_F(PollLoopTest, AtRestTheMainThreadWakesOncePerPoll) {
    for (DWORD lag : {0u, 1u}) {
        SCOPED_TRACE("tick count " + std::to_string(lag) + " ms behind");
        win32double::Reset();
        notesdouble::ClearCalls();
        requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        quitRequested.store(0);
        win32double::SetTickCountLag(lag);
        At(60001, [] { RaiseRequest(quitRequested); });
        RunPollLoop();

        EXPECT_EQ(CountCalls("RefreshViewCollection"), 6);
        EXPECT_EQ(win32double::CountCalls("MsgWaitForMultipleObjects"), 7);
        EXPECT_EQ(win32double::CountCalls("Sleep"), 0);
        for (const win32double::Call& call : win32double::Calls()) {
            if (call.name != "MsgWaitForMultipleObjects") continue;
            EXPECT_EQ(call.args[0], "1") << "the wait does not include the tray's event";
            EXPECT_EQ(call.args[3], "10000") << "a wait shorter than the cycle";
        }
    }
}

/* A message for the main window (a broadcast, the end of the session) is
 * answered the moment it comes; the poll stays at 10 s. */
TEST_F(PollLoopTest, AMessageIsAnsweredAtOnceAndThePollKeepsItsTime) {
    At(4000, [] { PostMessageA(mainWindow, WM_NULL, 0, 0); });
    At(10001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();
    EXPECT_EQ(win32double::CountCalls("DispatchMessageA"), 1);
    int dispatched = FindCall("DispatchMessageA");
    int polled = FindCall("MsgWaitForMultipleObjects", dispatched);
    ASSERT_GE(polled, 0);
    EXPECT_EQ(win32double::Calls()[polled].args[3], "6000") << "the poll moved";
    EXPECT_EQ(CountCalls("RefreshViewCollection"), 1);
}

/* Compose chosen while a form is open brings that form to the front
 * instead of a second one; the user's draft stays as it is. */
TEST_F(PollLoopTest, ComposeChosenWhileAFormIsOpenBringsItToTheFront) {
    HWND form = nullptr;
    QueueDialog(IDD_COMPOSE, {win32double::Run([&](HWND dialog) {
                                  form = dialog;
                                  RaiseRequest(composeRequested);
                              }),
                              Command(IDCANCEL)});
    At(1000, [] { RaiseRequest(composeRequested); });
    At(5000, [] { RaiseRequest(quitRequested); });
    RunPollLoop();

    ASSERT_EQ(DialogsOf(IDD_COMPOSE).size(), 1u) << "no second form";
    int front = FindCall("SetForegroundWindow");
    ASSERT_GE(front, 0);
    EXPECT_EQ(win32double::Calls()[front].args[0], std::to_string((uintptr_t)form));
    EXPECT_EQ(composeRequested.load(), 0);
}

/* Quit chosen while dialogs are up ends them at once, and the loop with
 * them: nothing stays on screen, no further poll comes. Each case opens its
 * dialogs from the notice of the mail at 20 s and chooses Quit in the last. */
struct QuitCase {
    const char* name;
    bool fromQuickView; /* the notice's Quick view, then Quit there */
    bool underQuestion; /* Quit while the delete question is up */
    bool inReply;       /* the Quick view's Reply, then Quit in the form */
};

class QuitDuringDialogs : public PollLoopTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitDuringDialogs, EndsThemAtOnce) {
    const QuitCase& c = GetParam();
    DeliverMail("before");
    auto quit = win32double::Run([](HWND) {
        Sleep(300);
        RaiseRequest(quitRequested);
    });
    auto stayed = win32double::Run([](HWND) { ADD_FAILURE() << "the dialog stayed after Quit"; });
    if (c.underQuestion) {
        win32double::OnNextMessageBox([] { RaiseRequest(quitRequested); });
        win32double::QueueMessageBoxAnswer(IDYES);
    }
    if (c.inReply) {
        QueueDialog(IDD_COMPOSE, {quit, stayed, Command(IDCANCEL)});
        QueueDialog(IDD_QUICK_VIEW, {Command(IDC_VIEW_REPLY)});
        QueueDialog(IDD_MAIL_NOTICE, {Command(IDC_NOTICE_QUICK_VIEW)});
    } else if (c.fromQuickView) {
        QueueDialog(IDD_QUICK_VIEW, {c.underQuestion ? Command(IDC_VIEW_DELETE) : quit, stayed,
                                     Command(IDC_VIEW_CANCEL)});
        QueueDialog(IDD_MAIL_NOTICE, {Command(IDC_NOTICE_QUICK_VIEW)});
    } else {
        QueueDialog(IDD_MAIL_NOTICE, {c.underQuestion ? Command(IDC_NOTICE_DELETE) : quit, stayed,
                                      Command(IDCANCEL)});
    }
    At(12000, [] { DeliverMail("new"); });
    At(60000, [] { RaiseRequest(quitRequested); }); /* a loop that did not stop */
    RunPollLoop();

    EXPECT_LE(Now(), 20300u) << "the loop went on after Quit";
    EXPECT_EQ(quitRequested.load(), 1);
    EXPECT_EQ(CountCalls("RefreshViewCollection"), 2);
    EXPECT_EQ(CountCalls("DeleteNoteById"), 0) << "a question taken down deletes nothing";
    for (const win32double::DialogRecord& dialog : Dialogs())
        EXPECT_TRUE(dialog.ended) << "dialog " << dialog.templateId;
    EXPECT_EQ(notesdouble::Open().notes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitDuringDialogs,
    ::testing::Values(QuitCase{"Notice", false, false, false},
                      QuitCase{"QuickView", true, false, false},
                      QuitCase{"DeleteQuestionOfTheNotice", false, true, false},
                      QuitCase{"DeleteQuestionOfTheQuickView", true, true, false},
                      QuitCase{"UntouchedReply", true, false, true}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

/* Quit chosen while a form holds a written draft asks first, over the form:
 * Yes ends everything, No keeps the program, the form and what is in it. */
TEST_F(PollLoopTest, QuitWithAWrittenDraftAsksFirst) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        win32double::Reset();
        notesdouble::ClearCalls();
        quitRequested.store(0);
        requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        char errorText[ErrorTextCapacity + 1] = "";
        ASSERT_EQ(CreateMainWindow(appInstance, errorText, ErrorTextCapacity), 1);
        HWND form = nullptr;
        std::string kept;
        QueueDialog(IDD_COMPOSE, {win32double::SetText(IDC_COMPOSE_BODY, "Half a thought"),
                                  win32double::Run([&](HWND dialog) {
                                      form = dialog;
                                      RaiseRequest(quitRequested);
                                      kept = win32double::ControlText(dialog, IDC_COMPOSE_BODY);
                                  }),
                                  Command(IDCANCEL)});
        win32double::QueueMessageBoxAnswer(answer); /* the quit's question */
        win32double::QueueMessageBoxAnswer(IDYES);  /* Cancel's, when the form is still up */
        At(1000, [] { RaiseRequest(composeRequested); });
        At(60000, [] { RaiseRequest(quitRequested); });
        RunPollLoop();

        ASSERT_GE(win32double::MessageBoxes().size(), 1u);
        const win32double::MessageBoxRecord& question = win32double::MessageBoxes()[0];
        EXPECT_EQ(question.owner, form);
        EXPECT_EQ(question.text, "Discard this mail? What you have written will be lost.");
        EXPECT_EQ(question.type & MB_DEFMASK, (UINT)MB_DEFBUTTON2);
        EXPECT_EQ(kept, "Half a thought");
        if (answer == IDYES) {
            EXPECT_EQ(Now(), 1000u);
            EXPECT_TRUE(DialogsOf(IDD_COMPOSE)[0].endedByQuit);
            EXPECT_EQ(win32double::MessageBoxes().size(), 1u);
        } else {
            EXPECT_EQ(Now(), 60000u) << "the program went on after No";
            EXPECT_FALSE(DialogsOf(IDD_COMPOSE)[0].endedByQuit) << "the form stayed";
            EXPECT_EQ(win32double::MessageBoxes().size(), 2u) << "its own Cancel asked again";
        }
        DestroyMainWindow();
        CloseHandle(requestEvent);
    }
    requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    char errorText[ErrorTextCapacity + 1] = "";
    ASSERT_EQ(CreateMainWindow(appInstance, errorText, ErrorTextCapacity), 1);
}

/* Mail that arrives while notification is off is announced once, at the
 * first poll after it is on again; the mark kept its place meanwhile. */
TEST_F(PollLoopTest, MailArrivedWhileOffIsAnnouncedOnceWhenOnAgainWithTheCount) {
    DeliverMail("before");
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    At(10100, [] { notifyActive.store(0); });
    At(12000, [] { DeliverMail("while off 1"); });
    At(15000, [] { DeliverMail("while off 2"); });
    At(25000, [] { notifyActive.store(1); });
    At(40001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();

    std::vector<win32double::DialogRecord> notices = DialogsOf(IDD_MAIL_NOTICE);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].openedAt, 30000u);
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "while off 2");
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_MORE], "and 1 more new mail");
    EXPECT_EQ(CountCalls("RefreshViewCollection"), 3); /* at 10, 30 and 40 s */
}

/* ---- the hidden window ---------------------------------------------------- */

/* The notice stays in front of the user's work; the Quick view, a mail being
 * written and the settings are windows like any other, which the user's
 * programs may cover. */
TEST(MainWindowTest, OnlyTheNoticeStaysOnTop) {
    apptest::ResetWorld();
    appInstance = win32double::TestInstance();
    char errorText[ErrorTextCapacity + 1] = "";
    ASSERT_EQ(CreateMainWindow(appInstance, errorText, ErrorTextCapacity), 1);
    MailSummary summary{};
    win32double::QueueDialog(IDD_MAIL_NOTICE, {win32double::Command(IDC_NOTICE_QUICK_VIEW)});
    win32double::QueueDialog(IDD_QUICK_VIEW, {win32double::Command(IDC_VIEW_REPLY)});
    win32double::QueueDialog(IDD_COMPOSE, {win32double::Command(IDCANCEL)});
    ShowArrivalDialog(&summary);
    NotifierSettings settings = DefaultSettings();
    win32double::QueueDialog(IDD_SETTINGS, {win32double::Command(IDCANCEL)});
    EditSettings(&settings);

    const std::vector<win32double::DialogRecord>& dialogs = win32double::Dialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_TRUE(win32double::DialogIsTopmost(dialogs[0].window)) << "the notice";
    for (size_t i = 1; i < dialogs.size(); i++)
        EXPECT_FALSE(win32double::DialogIsTopmost(dialogs[i].window)) << dialogs[i].templateId;
    DestroyMainWindow();
}

/* The window leaves the request flags alone: the icon is there before it,
 * and what the user clicked meanwhile counts. */
TEST(MainWindowTest, CreatesTheHiddenOwnerAndLeavesTheRequestsAlone) {
    apptest::ResetWorld();
    composeRequested.store(1);
    notifyActive.store(0);
    HINSTANCE instance = win32double::TestInstance();
    char errorText[ErrorTextCapacity + 1] = "";
    ASSERT_EQ(CreateMainWindow(instance, errorText, ErrorTextCapacity), 1);
    EXPECT_EQ(notifyActive.load(), 0);
    EXPECT_EQ(composeRequested.load(), 1);

    ASSERT_EQ(win32double::RegisteredClasses().size(), 1u);
    const WNDCLASSA& windowClass = win32double::RegisteredClasses()[0];
    EXPECT_STREQ(windowClass.lpszClassName, "CorvaneEx");
    EXPECT_EQ(windowClass.style, 0u);
    EXPECT_EQ(windowClass.lpfnWndProc, &MainWindowProc);
    EXPECT_EQ(windowClass.hInstance, instance);
    EXPECT_EQ(windowClass.lpszMenuName, nullptr);
    EXPECT_NE(windowClass.hIcon, nullptr) << "the program's own icon, by its number";
    EXPECT_EQ(windowClass.hbrBackground, (HBRUSH)(COLOR_WINDOW + 1))
        << "a colour of its own, which a high contrast theme does not change";

    ASSERT_EQ(win32double::Windows().size(), 1u);
    const win32double::WindowRecord& window = win32double::Windows()[0];
    EXPECT_EQ(window.window, mainWindow);
    EXPECT_EQ(window.className, "CorvaneEx");
    EXPECT_EQ(window.windowName, "(null)");
    EXPECT_EQ(window.exStyle & WS_EX_TOPMOST, 0u) << "its dialogs would cover every program";
    EXPECT_EQ(window.style, (DWORD)WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(window.x, CW_USEDEFAULT);
    EXPECT_EQ(window.width, CW_USEDEFAULT);
    EXPECT_EQ(window.parent, nullptr);
    EXPECT_EQ(window.instance, instance);

    DestroyMainWindow();
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_TRUE(win32double::Windows()[0].destroyed);
    DestroyMainWindow(); /* nothing left to destroy */
    EXPECT_EQ(win32double::CountCalls("DestroyWindow"), 1);
}

/* ---- the whole process ---------------------------------------------------- */

class RunNotifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        apptest::ResetWorld();
        win32double::SetRunThreads(false);
    }

    /* Plays the tray thread, which the double does not run here: at `ms` it
     * has readied its window and icons and says so on the event it was
     * given. */
    static void TrayReadyAt(uint64_t ms) {
        At(ms, [] {
            ASSERT_EQ(win32double::Threads().size(), 1u);
            SetEvent((HANDLE)win32double::Threads()[0].parameter);
        });
    }
};

/* Before any other call of the system, DLLs are limited to its own folder. */
TEST_F(RunNotifierTest, DllsComeOnlyFromTheSystemFolder) {
    TrayReadyAt(40);
    At(700, [] { RaiseRequest(quitRequested); });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);
    ASSERT_FALSE(win32double::Calls().empty());
    EXPECT_EQ(win32double::Calls()[0].name, "SetDefaultDllDirectories");
    EXPECT_EQ(win32double::Calls()[0].args,
              std::vector<std::string>{std::to_string(LOAD_LIBRARY_SEARCH_SYSTEM32)});
}

TEST_F(RunNotifierTest, NormalQuitShowsNoBoxAndReleasesEverything) {
    quitRequested.store(1); /* left from before: start-up clears it */
    TrayReadyAt(40);
    int wantedAtQuit = -1;
    At(700, [&] {
        wantedAtQuit = trayState.iconWanted.load();
        RaiseRequest(quitRequested);
    });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);

    EXPECT_EQ(appInstance, win32double::TestInstance());
    EXPECT_EQ(Now(), 700u) << "Quit was not served at once";
    EXPECT_TRUE(win32double::MessageBoxes().empty());
    EXPECT_EQ(win32double::CountCalls("CreateThread"), 1);
    EXPECT_EQ(wantedAtQuit, 1) << "the tray was told to show its icon";
    EXPECT_EQ(trayState.iconWanted.load(), 0) << "and to take it away at the end";
    EXPECT_EQ(win32double::CountCalls("CloseHandle"), 4)
        << "the tray thread is not kept, nor its ready event once set, nor the request event";
    EXPECT_EQ(win32double::OpenHandles(), 0) << "the instance mutex is let go at the end";
    ASSERT_EQ(win32double::Windows().size(), 1u);
    EXPECT_TRUE(win32double::Windows()[0].destroyed);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(CountCalls("NotesStartup"), 1);
    EXPECT_EQ(CountCalls("NotesShutdown"), 1);
    EXPECT_TRUE(notesdouble::Open().AllReleased());
}

/* The whole start with the tray thread running (the double runs it at once,
 * to the end of its empty loop): the icon comes on the frame's word, which
 * follows the opened mail file, and shows that notification is on. */
TEST_F(RunNotifierTest, TheIconComesOnceTheMailFileIsOpenShowingNotificationOn) {
    win32double::SetRunThreads(true);
    /* The real tray thread may add the icon the moment it has the word. */
    int activeAtWord = -1, openAtWord = -1, mailBoxAtWord = -1, mailBoxAtRest = -1;
    win32double::OnPostMessage([&](HWND, UINT message) {
        if (message != TrayShowIconMessage) return;
        activeAtWord = notifyActive.load();
        openAtWord = mailConnection.inboxCollection != 0;
        mailBoxAtWord = mailConnection.mailBoxDb != 0;
    });
    At(700, [&] {
        mailBoxAtRest = mailConnection.mailBoxDb != 0;
        RaiseRequest(quitRequested);
    });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);

    ASSERT_FALSE(win32double::NotifyCalls().empty()) << "no icon came";
    const win32double::NotifyRecord& added = win32double::NotifyCalls()[0];
    EXPECT_EQ(added.message, (DWORD)NIM_ADD);
    EXPECT_EQ(added.data.hIcon, trayState.activeIcon) << "the icon says notification is off";
    EXPECT_EQ(openAtWord, 1) << "the word came before the mail file was open";
    EXPECT_EQ(activeAtWord, 1) << "the word came before notification was on";
    EXPECT_EQ(mailBoxAtWord, 1) << "the icon waited for mail.box to be let go";
    EXPECT_EQ(mailBoxAtRest, 0) << "mail.box is held at rest, when nothing is sent";
    EXPECT_TRUE(win32double::MessageBoxes().empty());
}

/* Deactivate is remembered, per user, in notes.ini (MailNotifierActive):
 * switched off, the notifier starts off again, its icon grey, and polls
 * nothing; a value it cannot read falls back to on, is said once in a box
 * and written back. The switch is kept at the next wake of the main thread
 * and at the end, never by the tray thread, which calls no Notes
 * operation. */
TEST_F(RunNotifierTest, DeactivateIsRememberedAcrossStarts) {
    struct Case {
        const char* name;
        const char* stored; /* null: none yet */
        int startsActive;
        bool told;
        const char* storedAfter;
    } cases[] = {
        {"FirstStart", nullptr, 1, false, nullptr},
        {"LeftOff", "0", 0, false, "0"},
        {"LeftOn", "1", 1, false, "1"},
        {"Damaged", "maybe", 1, true, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        win32double::SetRunThreads(true);
        if (c.stored) notesdouble::SetIniText("MailNotifierActive", c.stored);
        int activeAtWord = -1;
        win32double::OnPostMessage([&](HWND, UINT message) {
            if (message == TrayShowIconMessage) activeAtWord = notifyActive.load();
        });
        At(700, [] { RaiseRequest(quitRequested); });
        RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
        EXPECT_EQ(activeAtWord, c.startsActive);
        EXPECT_EQ(CountCalls("RefreshViewCollection"), 0);
        std::vector<win32double::MessageBoxRecord> boxes = win32double::MessageBoxes();
        EXPECT_EQ(boxes.size(), c.told ? 1u : 0u);
        if (c.told && !boxes.empty()) {
            EXPECT_EQ(boxes[0].text,
                      "The notifier's setting MailNotifierActive in notes.ini cannot be read; "
                      "notices are on.");
        }
        EXPECT_EQ(notesdouble::IniText("MailNotifierActive"), c.storedAfter ? c.storedAfter : "");
    }
}

TEST_F(RunNotifierTest, ASwitchOfTheIconIsKeptForTheNextStart) {
    win32double::SetRunThreads(true);
    At(12000, [] {
        notifyActive.store(0); /* the tray thread, on a left click */
    });
    At(25000, [] { RaiseRequest(quitRequested); });
    RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
    EXPECT_EQ(notesdouble::IniText("MailNotifierActive"), "0");

    SetUp();
    win32double::SetRunThreads(true);
    notesdouble::SetIniText("MailNotifierActive", "0");
    At(3000, [] { notifyActive.store(1); });
    At(3500, [] {
        RaiseRequest(quitRequested); /* before the next poll */
    });
    RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
    EXPECT_EQ(notesdouble::IniText("MailNotifierActive"), "1") << "kept at the end";
}

/* The settings are read from notes.ini at the start and put to work: the
 * polls' pace, the notice's sound, the tip's count. A value that cannot be
 * read stands at its default, is said once, in one box with the others,
 * and written over; a value never changed is never written. */
TEST_F(RunNotifierTest, TheSettingsAreReadAndPutToWork) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> stored;
        int polls; /* in the first 61 s */
        int sound; /* noticeSoundOn */
        int tipCount;
        const char* told;                                       /* the box; null: none */
        std::vector<std::pair<const char*, const char*>> after; /* notes.ini then */
    } cases[] = {
        {"NothingKept",
         {},
         6,
         1,
         1,
         nullptr,
         {{"MailNotifierInterval", ""}, {"MailNotifierSound", ""}}},
        {"Chosen",
         {{"MailNotifierInterval", "30"},
          {"MailNotifierSound", "0"},
          {"MailNotifierTipCount", "0"},
          {"MailNotifierAnnounceMissed", "1"}},
         2,
         0,
         0,
         nullptr,
         {{"MailNotifierInterval", "30"}, {"MailNotifierSound", "0"}}},
        {"Damaged",
         {{"MailNotifierInterval", "4"},
          {"MailNotifierSound", "yes"},
          {"MailNotifierActive", "on"}},
         6,
         1,
         1,
         "The notifier's setting MailNotifierActive in notes.ini cannot be read; notices are "
         "on.\nThe notifier's setting MailNotifierInterval in notes.ini cannot be read; new mail "
         "is looked for every 10 seconds.\nThe notifier's setting MailNotifierSound in notes.ini "
         "cannot be read; a new mail plays the sound.",
         {{"MailNotifierInterval", "10"}, {"MailNotifierSound", "1"}, {"MailNotifierActive", "1"}}},
        {"QuietHoursDamaged",
         {{"MailNotifierQuietFrom", "25:00"}, {"MailNotifierQuietTo", "8:00"}},
         6,
         1,
         1,
         "The notifier's setting MailNotifierQuietFrom in notes.ini cannot be read; notices come "
         "at any hour.",
         {{"MailNotifierQuietFrom", ""}, {"MailNotifierQuietTo", "8:00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TrayReadyAt(40);
        for (const auto& [name, value] : c.stored) notesdouble::SetIniText(name, value);
        int sound = -1, tipCount = -1;
        At(61000, [&] {
            sound = noticeSoundOn;
            tipCount = tipTellsCount.load();
            RaiseRequest(quitRequested);
        });
        RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
        EXPECT_EQ(CountCalls("RefreshViewCollection"), c.polls);
        EXPECT_EQ(sound, c.sound);
        EXPECT_EQ(tipCount, c.tipCount);
        const std::vector<win32double::MessageBoxRecord>& boxes = win32double::MessageBoxes();
        ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(boxes[0].text, c.told);
            /* A setting that stands at its default is a warning, not an error. */
            EXPECT_EQ(boxes[0].caption, "Warning");
            EXPECT_EQ(boxes[0].type, (UINT)(MB_OK | MB_ICONWARNING));
        }
        for (const auto& [name, value] : c.after)
            EXPECT_EQ(notesdouble::IniText(name), value) << name;
    }
}

/* The warning about a damaged setting holds no poll back: it is said with
 * the main window there and the polls going on under the box, so that
 * mail left unanswered in it still shows on the envelope. */
TEST_F(RunNotifierTest, ADamagedSettingIsSaidWhileThePollsGoOn) {
    TrayReadyAt(40);
    notesdouble::SetIniText("MailNotifierInterval", "abc");
    int timersWhileUp = -1;
    bool windowWhileUp = false;
    win32double::OnNextMessageBox([&] {
        timersWhileUp = win32double::LiveTimers();
        windowWhileUp = mainWindow != nullptr;
    });
    At(30500, [] { RaiseRequest(quitRequested); });
    RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    EXPECT_EQ(win32double::MessageBoxes()[0].caption, "Warning");
    EXPECT_TRUE(windowWhileUp) << "the box came before the polls could";
    EXPECT_EQ(timersWhileUp, 1) << "no poll is due while the box is up";
    EXPECT_EQ(notesdouble::IniText("MailNotifierInterval"), "10") << "mended";
}

/* A number in notes.ini is read by one rule: decimal digits alone (leading
 * zeros are the same number), within its range; anything else is damaged
 * and said, never taken in part. */
TEST(SettingsNumbers, FollowOneRule) {
    struct Case {
        const char* stored;
        uint32_t seconds; /* 0: damaged, the default stands */
    } cases[] = {{"0010", 10}, {"10", 10},  {"3600", 3600}, {"5", 5},    {"10abc", 0},
                 {"+10", 0},   {"1e1", 0},  {"-5", 0},      {"3601", 0}, {"4", 0},
                 {"abc", 0},   {"0x10", 0}, {"1 0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        apptest::ResetWorld();
        notesdouble::SetIniText("MailNotifierInterval", c.stored);
        NotifierSettings read;
        char damaged[512];
        ReadSettings(&read, damaged, sizeof damaged);
        EXPECT_EQ(read.pollSeconds, c.seconds ? c.seconds : (uint32_t)PollSecondsDefault);
        EXPECT_EQ(damaged[0] != '\0', c.seconds == 0) << damaged;
    }
}

/* The rules and the other mail files in notes.ini: read as kept, a value
 * that cannot be read said and left out (a mailbox's also left as it is
 * for the user to mend, and its slot taken by no other), and what the user
 * chose written back only where it differs. */
TEST(RuleSettings, AreReadAndKeptAsNotesIniHoldsThem) {
    static const std::string longLabel = std::string(60, 'L') + "|Hub|d.nsf|0|";
    struct Case {
        const char* name;
        const char* variable;
        const char* stored;
        const char* damagedWords; /* null: read */
        const char* afterKeep;    /* the value after KeepSettings of what was read */
    } cases[] = {
        {"a mailbox", "MailNotifierMailbox3", "Help desk|CN=Hub/O=Acme|mail\\desk.nsf|1|news;Bot|x",
         nullptr, "Help desk|CN=Hub/O=Acme|mail\\desk.nsf|1|news;Bot|x"},
        {"a mailbox of this machine", "MailNotifierMailbox1", "Sales||sales.nsf|0|", nullptr,
         "Sales||sales.nsf|0|"},
        {"no label", "MailNotifierMailbox2", "|Hub|desk.nsf|0|", "MailNotifierMailbox2",
         "|Hub|desk.nsf|0|"},
        {"no file", "MailNotifierMailbox2", "Desk|Hub||0|", "MailNotifierMailbox2", "Desk|Hub||0|"},
        {"a switch that is none", "MailNotifierMailbox2", "Desk|Hub|d.nsf|yes|",
         "MailNotifierMailbox2", "Desk|Hub|d.nsf|yes|"},
        {"too few fields", "MailNotifierMailbox2", "Desk|Hub|d.nsf", "MailNotifierMailbox2",
         "Desk|Hub|d.nsf"},
        {"a label too long", "MailNotifierMailbox2", longLabel.c_str(), "MailNotifierMailbox2",
         nullptr},
        {"only to me", "MailNotifierOnlyToMe", "1", nullptr, "1"},
        {"only to me damaged: written over", "MailNotifierOnlyToMe", "2", "MailNotifierOnlyToMe",
         "0"},
        {"important senders", "MailNotifierImportant", "Boss/Acme; Ann", nullptr, "Boss/Acme; Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ResetWorld();
        std::string stored = c.stored;
        notesdouble::SetIniText(c.variable, stored);
        static NotifierSettings read;
        char damaged[1024];
        ReadSettings(&read, damaged, sizeof damaged);
        if (c.damagedWords) {
            EXPECT_NE(std::string(damaged).find(c.damagedWords), std::string::npos) << damaged;
        } else {
            EXPECT_STREQ(damaged, "");
        }
        int slot = -1;
        if (strncmp(c.variable, "MailNotifierMailbox", 19) == 0) slot = atoi(c.variable + 19) - 1;
        if (slot >= 0) {
            EXPECT_EQ(read.others[slot].file[0] != '\0', c.damagedWords == nullptr);
            EXPECT_EQ(read.others[slot].unreadable, c.damagedWords != nullptr);
        }
        EXPECT_EQ(KeepSettings(&read), NotesOk);
        EXPECT_EQ(notesdouble::IniText(c.variable), c.afterKeep ? c.afterKeep : stored);
        for (int other = 1; other <= OtherMailboxesMost; other++)
            if (other != slot + 1)
                EXPECT_FALSE(notesdouble::HasIni("MailNotifierMailbox" + std::to_string(other)))
                    << "nothing written for an empty slot";
    }
}

TEST(RuleSettings, AMailboxFieldsComeBackAsTheyWereKept) {
    apptest::ResetWorld();
    static NotifierSettings chosen, read;
    chosen = DefaultSettings();
    WatchedMailbox& box = chosen.others[4];
    snprintf(box.label, sizeof box.label, "%s", "R&D");
    snprintf(box.server, sizeof box.server, "%s", "CN=Hub/O=Acme");
    snprintf(box.file, sizeof box.file, "%s", "mail\\r&d.nsf");
    box.rules.onlyToMe = 1;
    snprintf(box.rules.never, sizeof box.rules.never, "%s", "a|b; Report Bot");
    snprintf(chosen.important, sizeof chosen.important, "%s", "Boss/Acme");
    EXPECT_EQ(KeepSettings(&chosen), NotesOk);
    EXPECT_EQ(notesdouble::IniText("MailNotifierMailbox5"),
              "R&D|CN=Hub/O=Acme|mail\\r&d.nsf|1|a|b; Report Bot");
    char damaged[256];
    ReadSettings(&read, damaged, sizeof damaged);
    EXPECT_STREQ(damaged, "");
    EXPECT_STREQ(read.others[4].label, "R&D");
    EXPECT_STREQ(read.others[4].server, "CN=Hub/O=Acme");
    EXPECT_STREQ(read.others[4].file, "mail\\r&d.nsf");
    EXPECT_EQ(read.others[4].rules.onlyToMe, 1);
    EXPECT_STREQ(read.others[4].rules.never, "a|b; Report Bot");
    EXPECT_STREQ(read.important, "Boss/Acme");
    /* Taken away: the slot's value is emptied, not left to come back. */
    read.others[4] = WatchedMailbox{};
    EXPECT_EQ(KeepSettings(&read), NotesOk);
    EXPECT_EQ(notesdouble::IniText("MailNotifierMailbox5"), "");
}

/* Settings chosen from the tray are shown over the settings as they are,
 * kept in notes.ini on OK and put to work at once: the next poll comes a
 * whole new interval later. */
TEST_F(RunNotifierTest, SettingsChosenFromTheTrayAreKeptAndPutToWork) {
    TrayReadyAt(40);
    notesdouble::SetIniText("MailNotifierInterval", "20");
    At(5000, [] { RaiseRequest(settingsRequested); });
    win32double::QueueDialog(
        IDD_SETTINGS,
        {win32double::Run(
             [](HWND d) { EXPECT_EQ(win32double::ControlText(d, IDC_SETTINGS_SECONDS), "20"); }),
         win32double::SetText(IDC_SETTINGS_SECONDS, "60"),
         win32double::Run([](HWND d) { CheckDlgButton(d, IDC_SETTINGS_MISSED, BST_UNCHECKED); }),
         win32double::SetText(IDC_SETTINGS_QUIET_FROM, "22:30"),
         win32double::SetText(IDC_SETTINGS_QUIET_TO, "6:15"), win32double::Run([](HWND d) {
             EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_SHOW_WINDOW), (UINT)BST_CHECKED);
             CheckDlgButton(d, IDC_SETTINGS_SHOW_WINDOW, BST_UNCHECKED);
             CheckDlgButton(d, IDC_SETTINGS_SHOW_BALLOON, BST_CHECKED);
         }),
         Command(IDOK)});
    At(126000, [] { RaiseRequest(quitRequested); });
    RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
    EXPECT_EQ(notesdouble::IniText("MailNotifierInterval"), "60");
    EXPECT_EQ(notesdouble::IniText("MailNotifierAnnounceMissed"), "0");
    EXPECT_EQ(notesdouble::IniText("MailNotifierQuietFrom"), "22:30");
    EXPECT_EQ(notesdouble::IniText("MailNotifierQuietTo"), "06:15");
    EXPECT_EQ(notesdouble::IniText("MailNotifierShowAs"), "1");
    EXPECT_EQ(notesdouble::IniText("MailNotifierSound"), "")
        << "an unchanged default is not written";
    /* Polls at 65 s and 125 s: a minute from the dialog's end, then a minute. */
    EXPECT_EQ(CountCalls("RefreshViewCollection"), 2);
    EXPECT_EQ(win32double::QueuedDialogs(IDD_SETTINGS), 0);
}

/* A notes.ini that cannot be written (one made by an installer or another
 * user, held by a scanner) loses what the notifier keeps for its next
 * start: that is said, once for what it keeps by itself (the mark of every
 * new mail, the switch), and at every OK of the settings, which the user
 * would otherwise take for kept. */
TEST_F(RunNotifierTest, ANotesIniThatCannotBeWrittenIsSaid) {
    TrayReadyAt(40);
    for (int n = 1; n <= 40; n++) {
        notesdouble::FailCall("WriteIniText", n, NotesErrIniWrite);
        notesdouble::FailCall("WriteIniNumber", n, NotesErrIniWrite);
    }
    At(12000, [] { DeliverMail("one"); });
    At(32000, [] { DeliverMail("two"); });
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    At(45000, [] { RaiseRequest(settingsRequested); });
    win32double::QueueDialog(IDD_SETTINGS,
                             {win32double::SetText(IDC_SETTINGS_SECONDS, "60"), Command(IDOK)});
    At(200000, [] {
        notifyActive.store(0); /* switched off: kept at Quit, which fails too */
        RaiseRequest(quitRequested);
    });
    /* The first comes from a poll's mark: said once nothing is open, the
     * polls going on under it. */
    int timersWhileUp = -1;
    win32double::OnNextMessageBox([&] { timersWhileUp = win32double::LiveTimers(); });
    RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
    EXPECT_EQ(timersWhileUp, 1) << "the polls held back while the box is up";
    std::vector<std::string> said;
    for (const win32double::MessageBoxRecord& box : win32double::MessageBoxes())
        said.push_back(box.text);
    ASSERT_EQ(said.size(), 2u) << (said.empty() ? "" : said[0]);
    EXPECT_EQ(said[0],
              "notes.ini could not be written: what the notifier keeps for its next start (the "
              "newest mail seen, whether notices are on) will be forgotten when it ends.");
    EXPECT_EQ(said[1],
              "notes.ini could not be written: the settings hold until the notifier ends, and "
              "are forgotten at its next start.");
    EXPECT_EQ(win32double::MessageBoxes()[1].caption, "Warning");
}

/* Under Wine two threads that make their first windows and load their first
 * icons at the same moment can lock each other for good: the main thread
 * opens the mail file while the tray thread readies its window, and makes a
 * window of its own, or shows a box, only once the tray thread is done. */
TEST_F(RunNotifierTest, TheMainWindowIsMadeOnlyOnceTheTrayIsReady) {
    TrayReadyAt(40);
    int wantedAtQuit = -1;
    At(700, [&] {
        wantedAtQuit = trayState.iconWanted.load();
        RaiseRequest(quitRequested);
    });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);

    ASSERT_EQ(win32double::Threads().size(), 1u);
    EXPECT_NE(win32double::Threads()[0].parameter, nullptr) << "the tray thread has no event";
    int ready = FindCall("SetEvent");
    int waited = FindCall("WaitForSingleObject");
    ASSERT_GE(ready, 0) << "nobody played the tray";
    ASSERT_GE(waited, 0) << "nobody waited for the tray";
    EXPECT_LT(waited, ready);
    EXPECT_GT(FindCall("LoadIconA"), ready) << "the main window's icon was loaded too early";
    EXPECT_GT(FindCall("CreateWindowExA"), ready) << "the main window came too early";
    EXPECT_EQ(wantedAtQuit, 1) << "the icon's word was given";
    EXPECT_EQ(Now(), 700u) << "the start waited on after the tray was ready";
    EXPECT_EQ(win32double::OpenHandles(), 0) << "the event is closed once it has been set";
}

/* A click on the new icon and a Compose chosen from it before the main
 * window exists are kept: notification stays off and the form opens. */
TEST_F(RunNotifierTest, WhatTheUserDidOnTheNewIconBeforeTheWindowCounts) {
    /* A tray window that is ready, so that the icon's word is posted to it. */
    WNDCLASSA trayClass{};
    trayClass.lpfnWndProc = DefWindowProcA;
    trayClass.lpszClassName = "TrayStandIn";
    RegisterClassA(&trayClass);
    trayState.windowReady.store(CreateWindowExA(0, "TrayStandIn", nullptr, WS_POPUP, 0, 0, 0, 0,
                                                nullptr, nullptr, nullptr, nullptr));
    TrayReadyAt(40);
    win32double::OnPostMessage([](HWND, UINT message) {
        if (message != TrayShowIconMessage) return;
        notifyActive.store(0); /* the tray thread's toggle */
        RaiseRequest(composeRequested);
    });
    QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
    At(10700, [] { RaiseRequest(quitRequested); });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);
    EXPECT_EQ(DialogsOf(IDD_COMPOSE).size(), 1u) << "the Compose was served";
    EXPECT_EQ(CountCalls("RefreshViewCollection"), 0) << "notification stayed off";
    trayState.windowReady.store(nullptr);
}

/* Every box of the start comes once the tray thread is ready: under Wine a
 * box made while that thread makes its first window can lock both. */
TEST_F(RunNotifierTest, TheStartsBoxesComeOnlyOnceTheTrayIsReady) {
    struct BoxCase {
        const char* name;
        std::function<void()> arrange;
        size_t boxes;
    };
    const BoxCase cases[] = {
        {"the Preferences warning", [] { notesdouble::SetIniNumber("Preferences", 0); }, 1},
        {"a failed step and its reason",
         [] { notesdouble::FailCall("NSFDbOpen", 1, NotesErrNoSuchDatabase); }, 2},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ResetWorld();
        win32double::SetRunThreads(false);
        c.arrange();
        TrayReadyAt(40);
        At(700, [] { RaiseRequest(quitRequested); });
        EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);
        ASSERT_EQ(win32double::MessageBoxes().size(), c.boxes);
        EXPECT_GE(win32double::MessageBoxes()[0].at, 40u) << "a box before the tray was ready";
        int ready = FindCall("SetEvent");
        ASSERT_GE(ready, 0);
        EXPECT_GT(FindCall("MessageBoxA"), ready);
    }
}

/* A tray thread that never gets ready holds the start up for
 * TrayReadyWaitMilliseconds, and then the notifier goes on without it. The
 * same wait comes before the box of a failed start. */
TEST_F(RunNotifierTest, ATrayThatNeverGetsReadyHoldsTheStartForTheLimitOnly) {
    int wantedAtQuit = -1;
    At(TrayReadyWaitMilliseconds + 700, [&] {
        wantedAtQuit = trayState.iconWanted.load();
        RaiseRequest(quitRequested);
    });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);
    EXPECT_EQ(Now(), TrayReadyWaitMilliseconds + 700u);
    ASSERT_EQ(win32double::Windows().size(), 1u);
    EXPECT_EQ(wantedAtQuit, 1);
    EXPECT_GT(win32double::CountCalls("MsgWaitForMultipleObjects"), 0) << "no ticks";
    EXPECT_TRUE(win32double::MessageBoxes().empty());

    apptest::ResetWorld();
    win32double::SetRunThreads(false);
    notesdouble::FailCall("NotesStartup", 1, NotesErrIniMissing);
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);
    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    ASSERT_GE(FindCall("WaitForSingleObject"), 0) << "nobody waited for the tray";
    EXPECT_LT(FindCall("WaitForSingleObject"), FindCall("MessageBoxA"));
    EXPECT_EQ(Now(), TrayReadyWaitMilliseconds);
}

/* A window that cannot be created: the connection is closed first, then the
 * one "Error" box names the system's code. */
TEST_F(RunNotifierTest, WindowFailureClosesTheConnectionThenShowsTheCode) {
    TrayReadyAt(40);
    win32double::FailCall("CreateWindowExA", 1, 1400);
    bool closedBeforeBox = false;
    win32double::OnNextMessageBox([&] {
        closedBeforeBox = notesdouble::Open().AllReleased() && CountCalls("NotesShutdown") == 1;
    });
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);

    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    EXPECT_EQ(win32double::MessageBoxes()[0].text, "windows error 1400");
    EXPECT_EQ(win32double::MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(win32double::MessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(win32double::MessageBoxes()[0].type, (UINT)(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(closedBeforeBox);
    EXPECT_EQ(win32double::CountCalls("CreateThread"), 1) << "the tray thread was readying";
    EXPECT_EQ(trayState.iconWanted.load(), 0) << "the word for the icon was taken back";
    EXPECT_TRUE(win32double::NotifyCalls().empty()) << "a start that failed shows no icon";
    EXPECT_EQ(win32double::CountCalls("MsgWaitForMultipleObjects"), 0);
    EXPECT_EQ(CountCalls("NotesShutdown"), 1);
}

/* A second notifier of the same user and setup says so in a short box and
 * ends before it touches notes.ini, the mail file or the tray. */
TEST_F(RunNotifierTest, ASecondStartSaysSoAndTouchesNothing) {
    char name[64];
    InstanceMutexName(name, sizeof name);
    win32double::HoldMutex(name);
    EXPECT_EQ(RunNotifier(win32double::TestInstance(), 1, apptest::programArgs), 1);

    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    const win32double::MessageBoxRecord& box = win32double::MessageBoxes()[0];
    EXPECT_NE(box.text.find("already running"), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "Notes mail notifier");
    EXPECT_EQ(CountCalls("NotesStartup"), 0);
    EXPECT_EQ(CountCalls("WriteIniNumber"), 0);
    EXPECT_EQ(win32double::CountCalls("CreateThread"), 0) << "no tray thread, no icon";
    EXPECT_TRUE(win32double::Windows().empty());
    EXPECT_EQ(win32double::MutexHolders(name), 1) << "only the first notifier's handle is left";
}

/* Windows starts the notifier by itself after an update that replaced it
 * (the restart it registered for), at sign-in where the user lets Windows
 * restart apps, and from the Startup shortcut: each such start comes with
 * "/auto", and one that finds a notifier running on its setup ends without
 * a word. A start by the user still says that one is running. The restart
 * names the notes.ini the notifier runs on, since Windows gives the
 * restarted process neither the shortcut's folder nor its environment. */
TEST_F(RunNotifierTest, AStartByWindowsBesideARunningNotifierEndsQuietly) {
    char autoArg[] = "/auto";
    char* startedByWindows[] = {apptest::programName, autoArg, nullptr};
    struct {
        const char* name;
        int argc;
        char** argv;
        size_t boxes;
    } cases[] = {{"by the user", 1, apptest::programArgs, 1},
                 {"by Windows", 2, startedByWindows, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ResetWorld();
        win32double::SetRunThreads(false);
        char name[64];
        InstanceMutexName(name, sizeof name);
        win32double::HoldMutex(name);
        EXPECT_EQ(RunNotifier(win32double::TestInstance(), c.argc, c.argv), 1);
        EXPECT_EQ(win32double::MessageBoxes().size(), c.boxes);
        EXPECT_EQ(CountCalls("NotesStartup"), 0);
    }
}

TEST_F(RunNotifierTest, TheRestartComesBackOnTheSameNotesIni) {
    win32double::SetCurrentDirectory("C:\\Users\\jroe\\setup");
    win32double::AddFile("C:\\Users\\jroe\\setup\\notes.ini");
    TrayReadyAt(40);
    At(700, [] { RaiseRequest(quitRequested); });
    RunNotifier(win32double::TestInstance(), 1, apptest::programArgs);
    int registered = FindCall("RegisterApplicationRestart");
    ASSERT_GE(registered, 0);
    EXPECT_EQ(win32double::Calls()[registered].args[0],
              "/auto /ini \"C:\\Users\\jroe\\setup\\notes.ini\"");

    /* Restarted so, in another folder: the same setup, the same instance. */
    char before[64];
    InstanceMutexName(before, sizeof before);
    apptest::ResetWorld();
    win32double::SetRunThreads(false);
    win32double::SetCurrentDirectory("C:\\Windows\\System32");
    char autoArg[] = "/auto", iniArg[] = "/ini", path[] = "C:\\Users\\jroe\\setup\\notes.ini";
    char* restarted[] = {apptest::programName, autoArg, iniArg, path, nullptr};
    TrayReadyAt(40);
    At(700, [] { RaiseRequest(quitRequested); });
    RunNotifier(win32double::TestInstance(), 4, restarted);
    char after[64];
    InstanceMutexName(after, sizeof after);
    EXPECT_STREQ(after, before);
    char ini[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("NOTES_INI", ini, sizeof ini), 0u) << "for the runtime";
    EXPECT_STREQ(ini, path);
}

/* The setup decides the instance: NOTES_INI when set (in any case of its
 * letters and either slash), else the current folder. */
TEST(InstanceMutexNameTest, NamesTheSetup) {
    win32double::Reset();
    char inFolder[64], otherFolder[64], ini[64], iniOtherCase[64], iniOtherSetup[64];
    win32double::SetCurrentDirectory("C:\\Users\\jroe\\setup");
    InstanceMutexName(inFolder, sizeof inFolder);
    win32double::SetCurrentDirectory("C:\\Users\\jroe\\other");
    InstanceMutexName(otherFolder, sizeof otherFolder);
    win32double::SetEnvironment("NOTES_INI", "C:\\Notes\\Data\\notes.ini");
    InstanceMutexName(ini, sizeof ini);
    win32double::SetEnvironment("NOTES_INI", "c:/notes/DATA/Notes.ini");
    InstanceMutexName(iniOtherCase, sizeof iniOtherCase);
    win32double::SetEnvironment("NOTES_INI", "C:\\Notes\\Data2\\notes.ini");
    InstanceMutexName(iniOtherSetup, sizeof iniOtherSetup);

    EXPECT_EQ(std::string(inFolder).rfind("Local\\NotesMailNotifier.", 0), 0u) << inFolder;
    EXPECT_STRNE(inFolder, otherFolder);
    EXPECT_STRNE(inFolder, ini);
    EXPECT_STREQ(ini, iniOtherCase);
    EXPECT_STRNE(ini, iniOtherSetup);
}

/* One notifier per notes.ini file: the same file reached by two paths (a
 * mapped drive, a link to its folder) is one setup, known by the file's
 * identity, not by the text of its path. */
TEST(InstanceMutexNameTest, NamesTheFileNotThePath) {
    win32double::Reset();
    notesdouble::Reset();
    notesdouble::SetIniIdentity("C:\\Notes\\Data\\notes.ini", "volume-1:file-77");
    notesdouble::SetIniIdentity("Z:\\notes.ini", "volume-1:file-77");
    notesdouble::SetIniIdentity("C:\\Other\\notes.ini", "volume-1:file-78");
    char direct[64], mapped[64], other[64];
    win32double::SetEnvironment("NOTES_INI", "C:\\Notes\\Data\\notes.ini");
    InstanceMutexName(direct, sizeof direct);
    win32double::SetEnvironment("NOTES_INI", "Z:\\notes.ini");
    InstanceMutexName(mapped, sizeof mapped);
    win32double::SetEnvironment("NOTES_INI", "C:\\Other\\notes.ini");
    InstanceMutexName(other, sizeof other);
    EXPECT_STREQ(direct, mapped) << "two notifiers for one notes.ini";
    EXPECT_STRNE(direct, other);
    notesdouble::Reset();
}

/* While the loop waits for the next poll, a message sent or posted to the
 * main window is handled at once, not at the next dialog. */
TEST_F(PollLoopTest, AMessageDuringTheWaitIsHandledAtOnce) {
    UINT settingChange = 0x001A; /* WM_SETTINGCHANGE, as the shell broadcasts it */
    uint64_t handledAt = 0;
    At(1234, [&] { win32double::QueueMessage(mainWindow, settingChange, 0, 0); });
    At(1300, [&] {
        handledAt = win32double::QueuedMessages() == 0 ? Now() : 0;
        RaiseRequest(quitRequested);
    });
    RunPollLoop();
    EXPECT_EQ(handledAt, 1300u) << "dispatched before 1300 ms";
    std::vector<std::vector<std::string>> dispatched;
    for (const win32double::Call& call : win32double::Calls())
        if (call.name == "DispatchMessageA") dispatched.push_back(call.args);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0][1], std::to_string(settingChange));
    EXPECT_EQ(Now(), 1300u);
}

/* The end of the session closes the databases and the runtime at once (the
 * process may end right after) and stops the loop. A query alone changes
 * nothing. */
TEST_F(PollLoopTest, TheEndOfTheSessionClosesTheConnectionAndStops) {
    At(2100, [] {
        win32double::QueueMessage(mainWindow, WM_QUERYENDSESSION, 0, 0);
        win32double::QueueMessage(mainWindow, WM_ENDSESSION, 1, 0);
    });
    RunPollLoop();
    /* The loop itself closes nothing: the handler did. */
    EXPECT_EQ(mailConnection.mailFileDb, 0u);
    EXPECT_TRUE(notesdouble::Open().AllReleased());
    EXPECT_EQ(quitRequested.load(), 1);
    EXPECT_EQ(Now(), 2100u) << "the loop stops at once";
    EXPECT_EQ(CountCalls("NotesShutdown"), 1);
    CloseMailConnection(); /* what the frame does next: nothing left to close */
    EXPECT_EQ(notesdouble::BadHandleUses(), 0);
}

/* The session ends while a dialog is up (the notice, here under its delete
 * question): the icon goes, the connection is closed once, every dialog's
 * loop is told to end, and the question's Yes, should it still come,
 * touches nothing. */
TEST_F(PollLoopTest, TheEndOfTheSessionDuringADialogClosesInOrder) {
    DeliverMail("before");
    trayState.iconWanted.store(1);
    win32double::OnNextMessageBox([] {
        MainWindowProc(mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
        MainWindowProc(mainWindow, WM_ENDSESSION, 1, ENDSESSION_CLOSEAPP);
    });
    win32double::QueueMessageBoxAnswer(IDYES);
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDC_NOTICE_DELETE)});
    At(10500, [] { DeliverMail("announced"); });
    At(60000, [] { RaiseRequest(quitRequested); }); /* a loop that did not stop */
    RunPollLoop();
    EXPECT_LT(Now(), 60000u) << "the loop did not stop";

    EXPECT_EQ(quitRequested.load(), 1);
    EXPECT_EQ(trayState.iconWanted.load(), 0) << "the icon is taken away";
    EXPECT_EQ(CountCalls("NotesShutdown"), 1);
    EXPECT_EQ(CountCalls("DeleteNoteById"), 0) << "nothing done on a closed file";
    EXPECT_EQ(win32double::MessageBoxes().size(), 1u) << "no \"Invalid or closed handle\" box";
    EXPECT_GE(win32double::FindCall("PostQuitMessage"), 0) << "the dialogs' loops end";
    CloseMailConnection(); /* what the frame does next */
    EXPECT_EQ(CountCalls("NotesShutdown"), 1) << "the runtime is ended once";
    EXPECT_EQ(notesdouble::BadHandleUses(), 0);
}

/* At the end of a session the shell may already be gone, and the icon with
 * it: nothing then shows a box, which would hold the end of the session
 * before the mail files are closed and the switch is kept. */
TEST(MainWindowProcTest, TheEndOfTheSessionShowsNoBoxWhenTheShellIsGone) {
    apptest::ResetWorld();
    apptest::OpenConnection();
    appInstance = win32double::TestInstance();
    requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ShowTrayIcon();
    TrayThreadMain(nullptr); /* the icon added, the tray window ready */
    ASSERT_TRUE(win32double::TrayIconPresent(trayState.window, TrayIconId));
    win32double::EndShell();
    MainWindowProc(nullptr, WM_ENDSESSION, 1, ENDSESSION_LOGOFF);
    EXPECT_TRUE(win32double::MessageBoxes().empty()) << win32double::MessageBoxes()[0].text;
    EXPECT_EQ(mailConnection.mailFileDb, 0u) << "the mail file closed";
    EXPECT_EQ(quitRequested.load(), 1);
}

/* Windows' own answer to "may the session end?" is yes. */
TEST(MainWindowProcTest, AnEndThatDoesNotComeIsNoEnd) {
    apptest::ResetWorld();
    apptest::OpenConnection();
    EXPECT_EQ(MainWindowProc(nullptr, WM_QUERYENDSESSION, 0, 0), TRUE);
    MainWindowProc(nullptr, WM_ENDSESSION, 0, 0); /* the session goes on */
    EXPECT_EQ(quitRequested.load(), 0);
    EXPECT_NE(mailConnection.mailFileDb, 0u);
    CloseMailConnection();
}

/* ---- a notice at the right moment ------------------------------------------ */

/* The hours of "No notices from ... to ...": the start is quiet, the end no
 * longer; across midnight; none when either is unset or both are the same. */
TEST(QuietHoursTest, FromIsQuietToIsNot) {
    struct Case {
        int from, to, minute, quiet;
    } cases[] = {
        {18 * 60, 8 * 60, 18 * 60, 1},  {18 * 60, 8 * 60, 17 * 60 + 59, 0},
        {18 * 60, 8 * 60, 0, 1},        {18 * 60, 8 * 60, 7 * 60 + 59, 1},
        {18 * 60, 8 * 60, 8 * 60, 0},   {12 * 60, 13 * 60, 12 * 60 + 30, 1},
        {12 * 60, 13 * 60, 13 * 60, 0}, {12 * 60, 13 * 60, 11 * 60, 0},
        {NoQuietHours, 8 * 60, 0, 0},   {18 * 60, NoQuietHours, 20 * 60, 0},
        {9 * 60, 9 * 60, 9 * 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to) + " at " +
                     std::to_string(c.minute));
        EXPECT_EQ(WithinQuietHours(c.from, c.to, c.minute), c.quiet);
    }
}

/* What Windows says of the user at the poll that finds a mail (at 20 s)
 * and until 45 s, when it accepts notices again. While it must not be
 * disturbed no notice opens and no sound plays, but the envelope counts
 * the mails; two more come at 30 s; the one notice afterwards is for the
 * newest, with the count of all three. */
struct HoldCase {
    const char* name;
    int state; /* 0: Windows cannot tell */
    bool held;
};

void PrintTo(const HoldCase& c, std::ostream* out) {
    *out << c.name;
}

class NoticeHoldTest : public PollLoopTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(NoticeHoldTest, HeldWhileTheUserMustNotBeDisturbedThenOneNoticeForAll) {
    const HoldCase& c = GetParam();
    DeliverMail("before");
    win32double::SetUserNotificationState(c.state);
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    At(12000, [] { DeliverMail("first"); });
    int noticesAt25 = -1, soundsAt25 = -1, waitingAt41 = -1;
    At(25000, [&] {
        noticesAt25 = (int)DialogsOf(IDD_MAIL_NOTICE).size();
        soundsAt25 = win32double::CountCalls("PlaySoundA");
    });
    At(30500, [] {
        DeliverMail("second");
        DeliverMail("third");
    });
    At(41000, [&] { waitingAt41 = (int)newMailCount.load(); });
    At(45000, [] { win32double::SetUserNotificationState(QUNS_ACCEPTS_NOTIFICATIONS); });
    At(60001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();

    std::vector<win32double::DialogRecord> notices = DialogsOf(IDD_MAIL_NOTICE);
    if (!c.held) {
        ASSERT_EQ(notices.size(), 2u) << "a notice at each poll that finds mail";
        EXPECT_EQ(notices[0].openedAt, 20000u);
        EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "first");
        return;
    }
    EXPECT_EQ(noticesAt25, 0) << "a notice while the user must not be disturbed";
    EXPECT_EQ(soundsAt25, 0) << "a sound while the user must not be disturbed";
    EXPECT_EQ(waitingAt41, 3) << "the envelope counts the mails meanwhile";
    ASSERT_EQ(notices.size(), 1u) << "one notice afterwards";
    EXPECT_EQ(notices[0].openedAt, 50000u) << "at the first poll that may show it";
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "third");
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_MORE], "and 2 more new mails");
    EXPECT_EQ(win32double::CountCalls("PlaySoundA"), 1) << "the sound with the notice";
}

INSTANTIATE_TEST_SUITE_P(
    States, NoticeHoldTest,
    ::testing::Values(HoldCase{"Locked", QUNS_NOT_PRESENT, true},
                      HoldCase{"FullScreenOrPresentationSettings", QUNS_BUSY, true},
                      HoldCase{"FullScreenDirect3D", QUNS_RUNNING_D3D_FULL_SCREEN, true},
                      HoldCase{"PresentationMode", QUNS_PRESENTATION_MODE, true},
                      HoldCase{"QuietTimeOfANewAccount", QUNS_QUIET_TIME, true},
                      HoldCase{"AcceptsNotifications", QUNS_ACCEPTS_NOTIFICATIONS, false},
                      HoldCase{"AStoreAppRuns", QUNS_APP, false},
                      HoldCase{"WindowsCannotTell", 0, false}),
    CaseName());

/* Windows broadcasts a change of its settings when presentation mode or the
 * lock ends: a held notice comes then, not ten seconds later. */
TEST_F(PollLoopTest, AHeldNoticeComesWhenWindowsSaysItsSettingsChanged) {
    DeliverMail("before");
    win32double::SetUserNotificationState(QUNS_PRESENTATION_MODE);
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    At(12000, [] { DeliverMail("during the talk"); });
    At(23000, [] {
        win32double::SetUserNotificationState(QUNS_ACCEPTS_NOTIFICATIONS);
        win32double::QueueMessage(mainWindow, WM_SETTINGCHANGE, 0, 0);
    });
    At(40001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();
    std::vector<win32double::DialogRecord> notices = DialogsOf(IDD_MAIL_NOTICE);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].openedAt, 23000u);
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "during the talk");
}

/* notes.ini is the mail client's too: a program that writes the whole file
 * back from an older read puts back an older mark; the next poll writes
 * the mark kept again, and nothing when the file holds it. */
TEST_F(PollLoopTest, AMarkThatAnotherProgramUndidIsWrittenAgain) {
    DeliverMail("before");
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    At(12000, [] { DeliverMail("one"); });
    std::string kept;
    At(25000, [&] {
        kept = notesdouble::IniText("MailNotifierLastMail");
        notesdouble::SetIniText("MailNotifierLastMail", "put:back");
        notesdouble::SetIniText("ClientLine", "7");
    });
    int writesAfter35 = -1;
    At(35000, [&] { writesAfter35 = CountCalls("WriteIniText"); });
    At(50001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();
    EXPECT_NE(kept, "");
    EXPECT_EQ(notesdouble::IniText("MailNotifierLastMail"), kept) << "the older mark stays";
    EXPECT_EQ(notesdouble::IniText("ClientLine"), "7");
    EXPECT_EQ(CountCalls("WriteIniText"), writesAfter35) << "written again with nothing undone";
}

/* The user's rules: an important sender's mail comes while Windows holds
 * notices back (with the sound), and while it waits no other mail puts it
 * aside; a mail that a rule keeps quiet opens nothing and plays nothing,
 * yet counts on the envelope and in the next notice. */
TEST_F(PollLoopTest, TheRulesSayWhichMailOpensANotice) {
    static NotifierSettings rules;
    rules = DefaultSettings();
    snprintf(rules.important, sizeof rules.important, "%s", "Boss/Acme");
    snprintf(rules.ownRules.never, sizeof rules.ownRules.never, "%s", "newsletter; Shop");
    UseSettings(&rules);
    DeliverMail("before");
    auto from = [](const char* sender, const char* subject) {
        notesdouble::AddMail({{"From", notesdouble::Text(sender)},
                              {"SendTo", notesdouble::List({"CN=Jane Roe/OU=Sales/O=Acme"})},
                              {"Subject", notesdouble::Text(subject)},
                              {"Body", notesdouble::Body("Hello")}});
    };
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    int noticesAt25 = -1, soundsAt25 = -1, waitingAt25 = -1;
    At(12000, [&] { from("CN=Shop/O=Other", "Our Newsletter"); });
    At(25000, [&] {
        noticesAt25 = (int)DialogsOf(IDD_MAIL_NOTICE).size();
        soundsAt25 = win32double::CountCalls("PlaySoundA");
        waitingAt25 = (int)newMailCount.load();
    });
    At(26000, [] { win32double::SetUserNotificationState(QUNS_PRESENTATION_MODE); });
    At(32000, [&] { from("CN=Boss/O=Acme", "Come see me"); });
    At(42000, [&] { from("CN=Ann Lee/O=Acme", "Lunch?"); });
    At(60001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();
    EXPECT_EQ(noticesAt25, 0) << "a notice for a newsletter";
    EXPECT_EQ(soundsAt25, 0) << "a sound for a newsletter";
    EXPECT_EQ(waitingAt25, 1) << "the newsletter counts on the envelope";
    std::vector<win32double::DialogRecord> notices = DialogsOf(IDD_MAIL_NOTICE);
    ASSERT_EQ(notices.size(), 1u) << "the boss's, though presenting; Ann's waits";
    EXPECT_EQ(notices[0].openedAt, 40000u);
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "Come see me");
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_MORE], "and 1 more new mail");
    EXPECT_EQ(win32double::CountCalls("PlaySoundA"), 1);
    NotifierSettings defaults = DefaultSettings();
    UseSettings(&defaults);
}

/* The user's own quiet hours hold the notice as Windows' word does, by the
 * local clock; it comes at the first poll after their end, unless the user
 * has looked at the mail meanwhile. */
TEST_F(PollLoopTest, QuietHoursHoldTheNoticeUntilTheirEnd) {
    for (bool lookedAt : {false, true}) {
        SCOPED_TRACE(lookedAt ? "looked at meanwhile" : "not looked at");
        win32double::Reset();
        notesdouble::ClearCalls();
        requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        char errorText[ErrorTextCapacity + 1] = "";
        ASSERT_EQ(CreateMainWindow(appInstance, errorText, ErrorTextCapacity), 1);
        quitRequested.store(0);
        newMailCount.store(0);
        NotifierSettings quiet = DefaultSettings();
        quiet.quietFrom = 18 * 60;
        quiet.quietTo = 8 * 60;
        UseSettings(&quiet);
        win32double::SetLocalNow(2026, 6, 1, 7, 58);
        QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
        At(15000, [] { DeliverMail("overnight"); });
        if (lookedAt) At(25000, [] { NewMailsLookedAt(); });
        At(35000, [] { win32double::SetLocalNow(2026, 6, 1, 8, 0); });
        At(60001, [] { RaiseRequest(quitRequested); });
        RunPollLoop();
        std::vector<win32double::DialogRecord> notices = DialogsOf(IDD_MAIL_NOTICE);
        if (lookedAt) {
            EXPECT_TRUE(notices.empty()) << "a notice for a mail the user has seen";
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].openedAt, 40000u);
            EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "overnight");
        }
        DestroyMainWindow();
        CloseHandle(requestEvent);
        requestEvent = nullptr;
    }
    NotifierSettings defaults = DefaultSettings();
    UseSettings(&defaults);
}

/* While a dialog is open the polls go on at their pace, each no more than
 * a quiet poll (a refresh of the inbox, a wake of the timer): a mail that
 * comes while the user writes shows on the envelope at the next poll, and
 * its notice comes when the form closes, never over it. */
TEST_F(PollLoopTest, PollsGoOnWhileAFormIsOpen) {
    DeliverMail("before");
    QueueDialog(IDD_COMPOSE, IdleThen(60000, Command(IDCANCEL)));
    QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    int waitingAt35 = -1, noticesAt35 = -1;
    At(3000, [] { RaiseRequest(composeRequested); });
    At(25000, [] { DeliverMail("while writing"); });
    At(35000, [&] {
        waitingAt35 = (int)newMailCount.load();
        noticesAt35 = (int)DialogsOf(IDD_MAIL_NOTICE).size();
    });
    At(63500, [] { RaiseRequest(quitRequested); });
    RunPollLoop();
    EXPECT_EQ(waitingAt35, 1) << "the envelope counts the mail at the poll at 30 s";
    EXPECT_EQ(noticesAt35, 0) << "a notice over the form";
    std::vector<win32double::DialogRecord> notices = DialogsOf(IDD_MAIL_NOTICE);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].openedAt, 63000u) << "the notice when the form closed";
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "while writing");
    /* The polls at 10, 20, ... 60 s within the form, none more. */
    EXPECT_EQ(CountCalls("RefreshViewCollection"), 6);
    EXPECT_EQ(win32double::LiveTimers(), 0) << "the timer outlives the form";
}

/* A notice left open while more mail comes says how many came meanwhile,
 * and no second notice follows it for them: the user has seen the count. */
TEST_F(PollLoopTest, AnOpenNoticeCountsTheMailsThatComeMeanwhile) {
    DeliverMail("before");
    QueueDialog(IDD_MAIL_NOTICE, {win32double::Run([](HWND) { Sleep(60000); }), Command(IDCANCEL)});
    At(12000, [] { DeliverMail("first"); });
    At(33000, [] {
        DeliverMail("second");
        DeliverMail("third");
    });
    At(45000, [] { DeliverMail("fourth"); });
    At(100001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();
    std::vector<win32double::DialogRecord> notices = DialogsOf(IDD_MAIL_NOTICE);
    ASSERT_EQ(notices.size(), 1u) << "a second notice after the first";
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_SUBJECT], "first");
    EXPECT_EQ(notices[0].texts[IDC_NOTICE_MORE], "and 3 more new mails");
    EXPECT_EQ(newMailCount.load(), 4u);
}

/* With "Show new mail as a Windows notification" the poll that finds mail
 * shows it as the icon's notification, not in a notice window; a click on
 * it opens the mail's Quick view, and the mail counts as looked at. */
TEST_F(PollLoopTest, NewMailAsAWindowsNotificationOpensTheQuickViewWhenClicked) {
    NotifierSettings balloon = DefaultSettings();
    balloon.showAsBalloon = 1;
    UseSettings(&balloon);
    ShowTrayIcon();
    TrayThreadMain(nullptr); /* the tray window, here on this thread */
    DeliverMail("before");
    QueueDialog(IDD_QUICK_VIEW, {Command(IDCANCEL)});
    At(12000, [] { DeliverMail("as a notification"); });
    std::string shown;
    At(25000, [&] {
        for (const win32double::NotifyRecord& call : win32double::NotifyCalls())
            if (call.data.uFlags & NIF_INFO) shown = call.data.szInfo;
    });
    At(30000, [] { RaiseRequest(mailViewRequested); });
    At(40001, [] { RaiseRequest(quitRequested); });
    RunPollLoop();
    NotifierSettings defaults = DefaultSettings();
    UseSettings(&defaults);

    EXPECT_TRUE(DialogsOf(IDD_MAIL_NOTICE).empty()) << "a notice window as well";
    EXPECT_EQ(shown, "From: Ann Lee\nSubject: as a notification");
    std::vector<win32double::DialogRecord> views = DialogsOf(IDD_QUICK_VIEW);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].openedAt, 30000u);
    EXPECT_EQ(views[0].texts[IDC_VIEW_SUBJECT], "as a notification");
    EXPECT_EQ(newMailCount.load(), 0u) << "the mail was looked at";
    EXPECT_EQ(win32double::CountCalls("PlaySoundA"), 0) << "Windows plays the notification's sound";
}

} // namespace
