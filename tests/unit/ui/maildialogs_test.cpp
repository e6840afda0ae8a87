/*
 * maildialogs_test.cpp: "You have a new mail" (102) and "Quick view" (103)
 * run through the Win32 double, with the Notes double behind the delete.
 * Which summary fields fill which controls; each button's steps in order and
 * its answer; Escape closing both; the delete confirmation, and
 * what a delete that fails shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mail/mail.h"
#include "ui/internal.h"
#include "notes/notes.h"
#include "res/resource.h"
#include "testmail.h"
#include "tests/doubles/notes_double.h"
#include "tests/doubles/win32_double.h"
#include "tests/unit/world.h"
#include "tests/unit/case_name.h"

namespace {

using win32double::Command;
using win32double::DialogStep;

const HWND TestOwner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));

/* The index of the first call named `name` at or after `from` in the Win32
 * log; -1 when there is none. */
int IndexOfCall(const std::string& name, int from = 0) {
    const std::vector<win32double::Call>& calls = win32double::Calls();
    for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i)
        if (calls[i].name == name) return static_cast<int>(i);
    return -1;
}

/* The text of control `controlId` of a closed dialog; "<unset>" when the
 * dialog never set it. */
std::string FieldOf(const win32double::DialogRecord& dialog, int controlId) {
    auto found = dialog.texts.find(controlId);
    return found == dialog.texts.end() ? "<unset>" : found->second;
}

/* Every test starts with both doubles fresh, the runtime started and the
 * mail file open as the connection's mailFileDb. */
class MailDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessWorld();
        appInstance = win32double::TestInstance();
        mainWindow = TestOwner;
        ASSERT_EQ(NotesStartup(0, nullptr), NotesOk);
        char path[NotesMaxPath];
        ASSERT_EQ(BuildNetPath(nullptr, "Mail01/Acme", "mail/jroe.nsf", path), NotesOk);
        ASSERT_EQ(NSFDbOpen(path, &mailConnection.mailFileDb), NotesOk);
        mailId = notesdouble::AddMail({{"Subject", notesdouble::Text("Lunch")}});
    }
    void TearDown() override {
        CloseDatabase(mailConnection.mailFileDb);
        mailConnection = MailConnection{};
        NotesShutdown();
        currentSummary = nullptr;
        mainWindow = nullptr;
    }

    /* A typical mail with the note ID of the mail in the double's mail file. */
    TestMailFields Typical() {
        TestMailFields fields;
        fields.from = "Max Mustermann";
        fields.sendTo = {"Jane Roe", "Ann Lee", "Bob Kay"};
        fields.copyTo = {"Cy Dunn"};
        fields.subject = "Lunch";
        fields.body = "Line one\r\nLine two";
        fields.replyTo = {"Max Secretary"};
        fields.noteId = mailId;
        return fields;
    }

    NoteId mailId = 0;
};

/* ---- what the dialogs show ---------------------------------------------- */

/* The common controls of the dialogs are readied before the first dialog,
 * once for the process, and not at start, where a notifier that never shows
 * a dialog would pay for them. */
TEST_F(MailDialogsTest, TheCommonControlsAreReadiedOnceBeforeTheFirstDialog) {
    commonControlsReady = 0;
    TestMail mail(Typical());
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);
    EXPECT_EQ(win32double::CountCalls("InitCommonControlsEx"), 1);
    const std::vector<win32double::Call>& calls = win32double::Calls();
    size_t readied = calls.size(), dialog = calls.size();
    for (size_t i = 0; i < calls.size(); i++) {
        if (calls[i].name == "InitCommonControlsEx" && readied == calls.size()) readied = i;
        if (calls[i].name == "DialogBoxParamA" && dialog == calls.size()) dialog = i;
    }
    EXPECT_LT(readied, dialog) << "readied before the first dialog";
}

TEST_F(MailDialogsTest, NoticeShowsSenderAndSubject) {
    TestMail mail(Typical());
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);

    ASSERT_EQ(win32double::Dialogs().size(), 1u);
    const win32double::DialogRecord& notice = win32double::Dialogs()[0];
    EXPECT_EQ(notice.templateId, IDD_MAIL_NOTICE);
    EXPECT_EQ(notice.owner, TestOwner);
    EXPECT_EQ(FieldOf(notice, IDC_NOTICE_FROM), "Max Mustermann");
    EXPECT_EQ(FieldOf(notice, IDC_NOTICE_SUBJECT), "Lunch");
    EXPECT_EQ(currentSummary, &mail.summary);
}

/* Under the mail on show the notice says how many more came since the
 * user last looked; alone, it says nothing more. */
TEST_F(MailDialogsTest, TheNoticeSaysHowManyMoreMailsCame) {
    struct Case {
        uint32_t count;
        const char* more;
    };
    for (const Case& c :
         {Case{1, "<unset>"}, Case{2, "and 1 more new mail"}, Case{3, "and 2 more new mails"},
          Case{250, "and 249 more new mails"}, Case{1000, "and 999 more new mails"},
          Case{MailCountRead, "and 999+ more new mails"}}) {
        SCOPED_TRACE(c.count);
        win32double::Reset();
        newMailCount.store(c.count);
        TestMail mail(Typical());
        win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
        ShowArrivalDialog(&mail.summary);
        ASSERT_EQ(win32double::Dialogs().size(), 1u);
        EXPECT_EQ(FieldOf(win32double::Dialogs()[0], IDC_NOTICE_MORE), c.more);
    }
}

/* A notice comes while the user works in another program: it shows itself
 * in front of every window but leaves the keyboard where it is (answering
 * WM_INITDIALOG with FALSE, so that the dialog manager gives no control the
 * focus, which would activate it), so that a key typed there never presses
 * its buttons. A click on it gives it the keyboard as on any window. */
TEST_F(MailDialogsTest, TheNoticeComesInFrontWithoutTakingTheKeyboard) {
    TestMail mail(Typical());
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);

    ASSERT_EQ(win32double::Dialogs().size(), 1u);
    const win32double::DialogRecord& notice = win32double::Dialogs()[0];
    EXPECT_EQ(notice.initAnswer, FALSE) << "no control of the notice takes the focus";
    EXPECT_EQ(win32double::CountCalls("SetFocus"), 0);
    EXPECT_EQ(win32double::CountCalls("SetForegroundWindow"), 0);
    ASSERT_EQ(win32double::WindowPositions().size(), 1u);
    const win32double::WindowPosRecord& shown = win32double::WindowPositions()[0];
    EXPECT_EQ(shown.window, notice.window);
    EXPECT_EQ(shown.insertAfter, HWND_TOPMOST);
    EXPECT_EQ(shown.flags, (UINT)(SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW));
    EXPECT_LT(IndexOfCall("SetDlgItemTextA"), IndexOfCall("SetWindowPos"))
        << "shown once it holds the mail";
}

/* When the mail was sent, in the user's own zone and format (as Windows'
 * locale gives them), in both dialogs; a mail without the date leaves the
 * field empty. */
TEST_F(MailDialogsTest, BothDialogsShowWhenTheMailWasSentInTheUsersFormat) {
    struct Case {
        const char* name;
        int zone;
        const char* date;
        const char* time;
        std::optional<NotesTimeParts> posted;
        const char* shown;
        UINT localeCodePage = 1252;          /* the locale's own */
        const char* marks[2] = {"AM", "PM"}; /* its time markers, UTF-8 */
        UINT processCodePage = 1252; /* the process's (UTF-8 where the manifest is granted) */
    } cases[] = {
        {"US", -300, "M/d/yyyy", "h:mm tt", NotesTimeParts{2026, 12, 25, 3, 4, 5},
         "12/24/2026 10:04 PM"},
        {"German", 60, "dd.MM.yyyy", "HH:mm", NotesTimeParts{2026, 12, 25, 23, 30, 0},
         "26.12.2026 00:30"},
        {"no date", 0, "M/d/yyyy", "h:mm tt", std::nullopt, ""},
        /* A Greek or Korean locale in a UTF-8 process: its markers in UTF-8,
         * not in the locale's own code page. */
        {"Greek, UTF-8",
         120,
         "d/M/yyyy",
         "h:mm tt",
         NotesTimeParts{2026, 12, 25, 7, 4, 0},
         "25/12/2026 9:04 \u03C0.\u03BC.",
         1253,
         {"\u03C0.\u03BC.", "\u03BC.\u03BC."},
         CP_UTF8},
        {"Russian, UTF-8",
         180,
         "dd.MM.yyyy",
         "H:mm tt",
         NotesTimeParts{2026, 12, 25, 7, 4, 0},
         "25.12.2026 10:04 \u0434\u043F",
         1251,
         {"\u0434\u043F", "\u043F\u043F"},
         CP_UTF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win32double::Reset();
        win32double::SetUserLocale(c.zone, c.date, c.time);
        win32double::SetUserLocaleLetters(c.localeCodePage, c.marks[0], c.marks[1]);
        win32double::SetAnsiCodePage(c.processCodePage);
        TestMailFields fields = Typical();
        fields.posted = c.posted;
        TestMail mail(fields);
        win32double::QueueDialog(IDD_QUICK_VIEW, {Command(IDC_VIEW_CANCEL)});
        win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDC_NOTICE_QUICK_VIEW)});
        ShowArrivalDialog(&mail.summary);
        ASSERT_EQ(win32double::Dialogs().size(), 2u);
        std::string noticeDate = FieldOf(win32double::Dialogs()[0], IDC_NOTICE_DATE);
        std::string viewDate = FieldOf(win32double::Dialogs()[1], IDC_VIEW_DATE);
        EXPECT_EQ(noticeDate == "<unset>" ? "" : noticeDate, c.shown);
        EXPECT_EQ(viewDate == "<unset>" ? "" : viewDate, c.shown);
    }
}

/* A text wider than its field shows as much as fits, cut at a whole letter
 * and marked "…", so that nobody takes it for the whole; with the keys in
 * the field it is whole and scrolls, marked again when they leave. A text
 * that fits is shown as it is. */
TEST_F(MailDialogsTest, ATextWiderThanItsFieldIsMarkedUntilTheFieldHasTheKeys) {
    win32double::SetAnsiCodePage(CP_UTF8);
    win32double::SetByteWidth(6);
    win32double::SetControlClientWidth(IDC_NOTICE_SUBJECT, 24); /* four letters */
    TestMailFields fields = Typical();
    fields.subject = "Gr\xC3\xBC\xC3\x9F"
                     "e an alle"; /* a two-byte letter where it is cut */
    TestMail mail(fields);
    std::vector<std::string> shown;
    auto look = [&](HWND dialog) {
        shown.push_back(win32double::ControlText(dialog, IDC_NOTICE_SUBJECT));
    };
    win32double::QueueDialog(
        IDD_MAIL_NOTICE,
        {win32double::Run(look), Command(MAKEWPARAM(IDC_NOTICE_SUBJECT, EN_SETFOCUS)),
         win32double::Run(look), Command(MAKEWPARAM(IDC_NOTICE_SUBJECT, EN_KILLFOCUS)),
         win32double::Run(look), Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);

    ASSERT_EQ(shown.size(), 3u);
    /* Three letters and the mark fill the four; measured as letters, not
     * as the bytes that UTF-8 spends on them. */
    EXPECT_EQ(shown[0], "Gr\xC3\xBC\xE2\x80\xA6");
    EXPECT_EQ(shown[1], "Gr\xC3\xBC\xC3\x9F"
                        "e an alle");
    EXPECT_EQ(shown[2], shown[0]);
    EXPECT_EQ(FieldOf(win32double::Dialogs()[0], IDC_NOTICE_FROM), "Max Mustermann")
        << "a text that fits its field is shown whole";
    EXPECT_EQ(win32double::OpenDeviceContexts(), 0);
}

/* A mail announced plays Windows' own new-mail sound event (which the user
 * chooses or silences in Windows' sound settings), without waiting for it
 * and without the default beep when none is chosen, before the notice. */
TEST_F(MailDialogsTest, ANoticeComesWithWindowsNewMailSound) {
    TestMail mail(Typical());
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);
    int played = IndexOfCall("PlaySoundA");
    ASSERT_GE(played, 0);
    EXPECT_EQ(win32double::Calls()[played].args,
              (std::vector<std::string>{"MailBeep", "0",
                                        std::to_string(SND_ALIAS | SND_ASYNC | SND_NODEFAULT)}));
    EXPECT_LT(played, IndexOfCall("DialogBoxParamA"));
    EXPECT_EQ(win32double::CountCalls("PlaySoundA"), 1);
}

/* A screen reader hears the notice, which comes without the keyboard: its
 * window raises the alert event, with the alert role and a name that says
 * "You have a new mail" with sender and subject; COM is left as it was. */
TEST_F(MailDialogsTest, AScreenReaderHearsTheNotice) {
    TestMail mail(Typical());
    HWND notice = nullptr;
    long role = 0;
    std::string name;
    win32double::QueueDialog(IDD_MAIL_NOTICE, {win32double::Run([&](HWND dialog) {
                                                   notice = dialog;
                                                   role = win32double::AccessibleRoleOf(dialog);
                                                   name = win32double::AccessibleNameOf(dialog);
                                               }),
                                               Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(win32double::RaisedAlerts(), std::vector<HWND>{notice});
    EXPECT_EQ(role, ROLE_SYSTEM_ALERT);
    EXPECT_EQ(name, "You have a new mail\nFrom: " + std::string(mail.summary.from) +
                        "\nSubject: " + std::string(mail.summary.subject));
    EXPECT_EQ(win32double::LiveComObjects(), 0);
    EXPECT_EQ(win32double::OpenComApartments(), 0);
}

TEST_F(MailDialogsTest, NoticeLeavesAbsentFieldsUnset) {
    TestMailFields fields;
    TestMail mail(fields);
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDCANCEL)});
    ShowArrivalDialog(&mail.summary);

    ASSERT_EQ(win32double::Dialogs().size(), 1u);
    EXPECT_EQ(win32double::CountCalls("SetDlgItemTextA"), 0);
}

/* Opens the Quick view of `summary` from the notice and runs `steps` in it. */
void RunQuickView(MailSummary* summary, std::vector<DialogStep> steps) {
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDC_NOTICE_QUICK_VIEW)});
    win32double::QueueDialog(IDD_QUICK_VIEW, std::move(steps));
    ShowArrivalDialog(summary);
}

TEST_F(MailDialogsTest, QuickViewShowsTheWholeMail) {
    TestMail mail(Typical());
    RunQuickView(&mail.summary, {Command(IDC_VIEW_CANCEL)});

    ASSERT_EQ(win32double::Dialogs().size(), 2u);
    const win32double::DialogRecord& view = win32double::Dialogs()[1];
    EXPECT_EQ(view.templateId, IDD_QUICK_VIEW);
    EXPECT_EQ(view.owner, TestOwner);
    EXPECT_EQ(view.initAnswer, TRUE);
    EXPECT_EQ(FieldOf(view, IDC_VIEW_TO), "Jane Roe, Ann Lee, Bob Kay");
    EXPECT_EQ(FieldOf(view, IDC_VIEW_CC), "Cy Dunn");
    EXPECT_EQ(FieldOf(view, IDC_VIEW_FROM), "Max Mustermann");
    EXPECT_EQ(FieldOf(view, IDC_VIEW_SUBJECT), "Lunch");
    EXPECT_EQ(FieldOf(view, IDC_VIEW_BODY), "Line one\r\nLine two");
}

/* A mail longer than what was read ends at its last whole line, with a line
 * that says how much more there is and where to read it all. */
TEST_F(MailDialogsTest, QuickViewSaysHowMuchOfALongMailIsNotShown) {
    TestMailFields fields = Typical();
    fields.body = "Line one\r\nLine two\r\nLine thr";
    TestMail mail(fields);
    mail.summary.bodyUnread = 5000;
    win32double::QueueDialog(IDD_QUICK_VIEW, {Command(IDC_VIEW_CANCEL)});
    win32double::QueueDialog(IDD_MAIL_NOTICE, {Command(IDC_NOTICE_QUICK_VIEW)});
    ShowArrivalDialog(&mail.summary);
    ASSERT_EQ(win32double::Dialogs().size(), 2u);
    EXPECT_EQ(FieldOf(win32double::Dialogs()[1], IDC_VIEW_BODY),
              "Line one\r\nLine two\r\n\r\n[About 5 KB more of this mail is not shown here. "
              "Choose Open mail to read it all in Notes.]");
}

TEST_F(MailDialogsTest, QuickViewSaysADamagedTextCannotBeRead) {
    TestMailFields fields = Typical();
    fields.body = "";
    TestMail mail(fields);
    mail.summary.bodyUnreadable = 1;
    RunQuickView(&mail.summary, {Command(IDC_VIEW_CANCEL)});
    ASSERT_EQ(win32double::Dialogs().size(), 2u);
    EXPECT_EQ(FieldOf(win32double::Dialogs()[1], IDC_VIEW_BODY),
              "The text of this mail cannot be read: it is damaged in the mail file.");
    EXPECT_EQ(FieldOf(win32double::Dialogs()[1], IDC_VIEW_SUBJECT), "Lunch");
}

TEST_F(MailDialogsTest, QuickViewWithoutCopyToLeavesCcEmpty) {
    TestMailFields fields = Typical();
    fields.copyTo.clear();
    TestMail mail(fields);
    RunQuickView(&mail.summary, {Command(IDC_VIEW_CANCEL)});

    ASSERT_EQ(win32double::Dialogs().size(), 2u);
    const win32double::DialogRecord& view = win32double::Dialogs()[1];
    std::string cc = FieldOf(view, IDC_VIEW_CC);
    EXPECT_TRUE(cc == "<unset>" || cc.empty()) << cc;
    EXPECT_EQ(FieldOf(view, IDC_VIEW_TO), "Jane Roe, Ann Lee, Bob Kay");
    EXPECT_EQ(FieldOf(view, IDC_VIEW_FROM), "Max Mustermann");
}

TEST_F(MailDialogsTest, QuickViewCutsALongToListAtAWholeName) {
    TestMailFields fields = Typical();
    fields.sendTo.assign(400, "Somebody Else"); /* 15 characters with ", " */
    TestMail mail(fields);
    win32double::SetControlClientWidth(IDC_VIEW_TO, 100000); /* the whole join fits */
    RunQuickView(&mail.summary, {Command(IDC_VIEW_CANCEL)});

    ASSERT_EQ(win32double::Dialogs().size(), 2u);
    std::string to = FieldOf(win32double::Dialogs()[1], IDC_VIEW_TO);
    EXPECT_LE(to.size(), QuickViewBufferSize - 1u);
    EXPECT_GT(to.size(), QuickViewBufferSize - 20u);
    const std::string tail = "Somebody Else, \x85"; /* "…" in Windows-1252 */
    ASSERT_GE(to.size(), tail.size());
    EXPECT_EQ(to.substr(to.size() - tail.size()), tail);
}

/* ---- the buttons ------------------------------------------------------- */

/* One command of a dialog's table: what it sends and what must follow. */
struct CommandCase {
    const char* name;
    int templateId;
    WPARAM wParam;
    bool ends;      /* the command ends its dialog */
    INT_PTR result; /* with this result */
    INT_PTR answer; /* what the procedure answers */
    bool launches;  /* the Notes client is started, before the dialog ends */
    bool looks;     /* the user looked at the new mails: their count goes */
};

/* Names the case in test output instead of dumping its bytes. */
void PrintTo(const CommandCase& test, std::ostream* out) {
    *out << test.name;
}

/* The command that closes each dialog after a command that must leave it open. */
WPARAM CloseCommand(int templateId) {
    return templateId == IDD_MAIL_NOTICE ? IDCANCEL : IDC_VIEW_CANCEL;
}

std::vector<CommandCase> CommandCases() {
    return {
        {"NoticeOpenMail", IDD_MAIL_NOTICE, IDOK, true, 1, TRUE, true, true},
        {"NoticeCancel", IDD_MAIL_NOTICE, IDCANCEL, true, 0, TRUE, false, false},
        {"NoticeOtherId", IDD_MAIL_NOTICE, 1004, false, 0, FALSE, false, false},
        {"NoticeOpenMailWithNotificationCode", IDD_MAIL_NOTICE, MAKEWPARAM(IDOK, 1), false, 0,
         FALSE, false, false},
        {"ViewOpenMail", IDD_QUICK_VIEW, IDC_VIEW_OPEN_MAIL, true, 1, TRUE, true, true},
        {"ViewCancel", IDD_QUICK_VIEW, IDC_VIEW_CANCEL, true, 0, TRUE, false, false},
        {"ViewEscapeCloses", IDD_QUICK_VIEW, IDCANCEL, true, 0, TRUE, false, false},
        {"ViewEnterDoesNothing", IDD_QUICK_VIEW, IDOK, false, 0, FALSE, false, false},
        {"ViewNoticeIdDoesNothing", IDD_QUICK_VIEW, IDC_NOTICE_QUICK_VIEW, false, 0, FALSE, false,
         false},
    };
}

class DialogCommands : public MailDialogsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(DialogCommands, FollowTheTable) {
    const CommandCase& test = GetParam();
    win32double::AddFile(
        "C:\\Program Files\\Notes mail notifier\\notes.exe"); /* beside the notifier */
    TestMail mail(Typical());

    /* Three new mails wait when the command comes. */
    std::vector<DialogStep> steps = {win32double::Run([](HWND) { newMailCount.store(3); }),
                                     Command(test.wParam)};
    if (!test.ends) {
        steps.push_back(win32double::Run([](HWND) {
            EXPECT_FALSE(win32double::Dialogs().back().ended) << "the command closed the dialog";
        }));
        steps.push_back(Command(CloseCommand(test.templateId)));
    }
    if (test.templateId == IDD_MAIL_NOTICE) {
        win32double::QueueDialog(IDD_MAIL_NOTICE, steps);
        ShowArrivalDialog(&mail.summary);
    } else {
        RunQuickView(&mail.summary, steps);
    }

    const win32double::DialogRecord& dialog = win32double::Dialogs().back();
    ASSERT_EQ(dialog.templateId, test.templateId);
    ASSERT_FALSE(dialog.commandAnswers.empty());
    EXPECT_EQ(dialog.commandAnswers[0], test.answer);
    EXPECT_TRUE(dialog.ended);
    if (test.ends) {
        EXPECT_EQ(dialog.result, test.result);
    }
    EXPECT_EQ(win32double::Dialogs().size(), test.templateId == IDD_MAIL_NOTICE ? 1u : 2u);

    if (test.launches) {
        ASSERT_EQ(win32double::Processes().size(), 1u);
        EXPECT_EQ(win32double::Processes()[0].commandLine, "notes.exe mail");
        int started = IndexOfCall("CreateProcessA");
        int ended = IndexOfCall("EndDialog", started);
        EXPECT_GE(started, 0);
        EXPECT_GT(ended, started) << "the client starts before the dialog ends";
    } else {
        EXPECT_TRUE(win32double::Processes().empty());
    }
    EXPECT_TRUE(win32double::MessageBoxes().empty());
    EXPECT_TRUE(notesdouble::MailExists(mailId));
    EXPECT_EQ(newMailCount.load(), test.looks ? 0u : 3u)
        << (test.looks ? "the mail was looked at" : "the mails still wait");
}

INSTANTIATE_TEST_SUITE_P(Commands, DialogCommands, ::testing::ValuesIn(CommandCases()), CaseName());

/* "Open mail" that cannot start the mail client (notes.exe missing, or
 * refusing to start) has said so in a box: the dialog stays and the mails
 * still wait, since nobody has seen them. */
TEST_F(MailDialogsTest, AnOpenMailThatFailsLeavesTheMailWaiting) {
    struct Case {
        const char* name;
        int templateId;
        WPARAM command;
        bool programThere; /* notes.exe there, but it does not start */
    } cases[] = {
        {"NoticeWithoutTheClient", IDD_MAIL_NOTICE, IDOK, false},
        {"NoticeWithAClientThatDoesNotStart", IDD_MAIL_NOTICE, IDOK, true},
        {"QuickViewWithoutTheClient", IDD_QUICK_VIEW, IDC_VIEW_OPEN_MAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.programThere) {
            win32double::AddFile("C:\\Program Files\\Notes mail notifier\\notes.exe");
            win32double::FailCall("CreateProcessA", 1, 193);
        }
        TestMail mail(Typical());
        int templateId = c.templateId;
        std::vector<DialogStep> steps = {win32double::Run([](HWND) { newMailCount.store(3); }),
                                         Command(c.command), win32double::Run([templateId](HWND) {
                                             EXPECT_FALSE(win32double::Dialogs().back().ended)
                                                 << "the dialog closed on a failed Open mail";
                                         }),
                                         Command(CloseCommand(c.templateId))};
        if (c.templateId == IDD_MAIL_NOTICE) {
            win32double::QueueDialog(IDD_MAIL_NOTICE, steps);
            ShowArrivalDialog(&mail.summary);
        } else {
            RunQuickView(&mail.summary, steps);
        }
        EXPECT_EQ(win32double::MessageBoxes().size(), 1u) << "the failure is said";
        EXPECT_EQ(newMailCount.load(), 3u) << "the mails still wait";
    }
}

TEST_F(MailDialogsTest, QuickViewEndsTheNoticeFirstThenRuns) {
    TestMail mail(Typical());
    RunQuickView(&mail.summary,
                 {win32double::Run([](HWND) {
                      const win32double::DialogRecord& notice = win32double::Dialogs()[0];
                      EXPECT_TRUE(notice.ended) << "the notice ends before the Quick view runs";
                      EXPECT_EQ(notice.result, 1);
                  }),
                  Command(IDC_VIEW_CANCEL)});

    ASSERT_EQ(win32double::Dialogs().size(), 2u);
    EXPECT_EQ(win32double::Dialogs()[0].commandAnswers, std::vector<INT_PTR>{FALSE});
    int endNotice = IndexOfCall("EndDialog");
    int openView = IndexOfCall("DialogBoxParamA", IndexOfCall("DialogBoxParamA") + 1);
    EXPECT_GE(endNotice, 0);
    EXPECT_GT(openView, endNotice);
    EXPECT_EQ(win32double::Dialogs()[1].templateId, IDD_QUICK_VIEW);
}

TEST_F(MailDialogsTest, ReplyEndsTheQuickViewThenComposesToTheSameMail) {
    TestMail mail(Typical());
    win32double::QueueDialog(IDD_COMPOSE,
                             {win32double::Run([](HWND) {
                                  const win32double::DialogRecord& view = win32double::Dialogs()[1];
                                  EXPECT_TRUE(view.ended) << "the Quick view ends before composing";
                                  EXPECT_EQ(view.result, 1);
                                  EXPECT_TRUE(win32double::Dialogs()[0].commandAnswers.empty())
                                      << "the notice's command is still being handled";
                              }),
                              Command(IDCANCEL)});
    RunQuickView(&mail.summary, {Command(IDC_VIEW_REPLY)});

    ASSERT_EQ(win32double::Dialogs().size(), 3u);
    const win32double::DialogRecord& view = win32double::Dialogs()[1];
    const win32double::DialogRecord& compose = win32double::Dialogs()[2];
    EXPECT_EQ(view.commandAnswers, std::vector<INT_PTR>{FALSE});
    EXPECT_EQ(compose.templateId, IDD_COMPOSE);
    EXPECT_EQ(FieldOf(compose, IDC_COMPOSE_TO), "Max Secretary");
    EXPECT_EQ(FieldOf(compose, IDC_COMPOSE_SUBJECT), "Re: Lunch");
    EXPECT_TRUE(notesdouble::Messages().empty()) << "cancelled: nothing sent";
}

/* Messages the procedures do not name are left to the dialog manager and
 * change nothing. */
TEST_F(MailDialogsTest, UnnamedMessagesAnswerFalseAndDoNothing) {
    TestMail mail(Typical());
    currentSummary = &mail.summary;
    HWND dialog = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7000));
    for (DLGPROC procedure : {MailNoticeDialogProc, QuickViewDialogProc, ComposeDialogProc}) {
        for (UINT message : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_KILLFOCUS),
                             static_cast<UINT>(WM_MOUSEMOVE)}) {
            EXPECT_EQ(procedure(dialog, message, IDOK, 0), FALSE) << "message " << message;
        }
    }
    EXPECT_TRUE(win32double::Calls().empty());
    EXPECT_EQ(notesdouble::CountCalls("DeleteNoteById"), 0);
}

/* ---- delete ------------------------------------------------------------ */

struct DeleteDialog {
    const char* name;
    int templateId;
    WPARAM deleteCommand;
};

/* Names the case in test output instead of dumping its bytes. */
void PrintTo(const DeleteDialog& test, std::ostream* out) {
    *out << test.name;
}

class DeleteMail : public MailDialogsTest, public ::testing::WithParamInterface<DeleteDialog> {
  protected:
    /* Runs the dialog of this case for `mail` with `steps`. */
    void RunDialog(TestMail& mail, std::vector<DialogStep> steps) {
        if (GetParam().templateId == IDD_MAIL_NOTICE) {
            win32double::QueueDialog(IDD_MAIL_NOTICE, std::move(steps));
            ShowArrivalDialog(&mail.summary);
        } else {
            RunQuickView(&mail.summary, std::move(steps));
        }
    }
    /* The dialog of this case, after it ran. */
    const win32double::DialogRecord& Dialog() {
        return win32double::Dialogs().back();
    }

    /* Checks that the first message box was the delete confirmation. */
    void ExpectConfirmation() {
        ASSERT_FALSE(win32double::MessageBoxes().empty());
        const win32double::MessageBoxRecord& box = win32double::MessageBoxes()[0];
        EXPECT_EQ(box.owner, Dialog().window) << "the question is the dialog's own";
        EXPECT_EQ(box.text, "Do you want to delete this mail?");
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.type,
                  static_cast<UINT>(MB_TOPMOST | MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
            << "a question that deletes defaults to No";
    }
};

TEST_P(DeleteMail, NoKeepsTheMailAndTheDialog) {
    TestMail mail(Typical());
    win32double::QueueMessageBoxAnswer(IDNO);
    WPARAM close = CloseCommand(GetParam().templateId);
    RunDialog(mail, {Command(GetParam().deleteCommand), win32double::Run([](HWND) {
                         EXPECT_FALSE(win32double::Dialogs().back().ended);
                     }),
                     Command(close)});

    ExpectConfirmation();
    EXPECT_EQ(win32double::MessageBoxes().size(), 1u);
    EXPECT_EQ(notesdouble::CountCalls("DeleteNoteById"), 0);
    EXPECT_TRUE(notesdouble::MailExists(mailId));
    EXPECT_EQ(Dialog().commandAnswers, (std::vector<INT_PTR>{FALSE, TRUE}));
    EXPECT_EQ(Dialog().result, 0) << "closed by its Cancel, still usable";
}

TEST_P(DeleteMail, YesAsksFirstThenDeletesByNoteIdAndEnds) {
    TestMail mail(Typical());
    NoteId id = mailId;
    win32double::OnNextMessageBox(
        [id] { EXPECT_TRUE(notesdouble::MailExists(id)) << "deleted before the user was asked"; });
    win32double::QueueMessageBoxAnswer(IDYES);
    RunDialog(mail, {win32double::Run([](HWND) { newMailCount.store(2); }),
                     Command(GetParam().deleteCommand)});

    ExpectConfirmation();
    EXPECT_EQ(win32double::MessageBoxes().size(), 1u);
    EXPECT_FALSE(notesdouble::MailExists(mailId));
    EXPECT_EQ(newMailCount.load(), 0u) << "a mail deleted from its notice was looked at";
    bool found = false;
    for (const notesdouble::Call& call : notesdouble::Calls()) {
        if (call.name != "DeleteNoteById") continue;
        found = true;
        ASSERT_EQ(call.args.size(), 3u);
        EXPECT_EQ(call.args[0], std::to_string(mailConnection.mailFileDb));
        EXPECT_EQ(call.args[1], std::to_string(mailId));
        EXPECT_EQ(call.args[2], "1");
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(Dialog().ended);
    EXPECT_EQ(Dialog().result, 1);
    EXPECT_EQ(Dialog().commandAnswers, std::vector<INT_PTR>{FALSE});
}

TEST_P(DeleteMail, AlreadyGoneEndsSilently) {
    TestMailFields fields = Typical();
    fields.noteId = mailId + 1000; /* no such mail */
    TestMail mail(fields);
    win32double::QueueMessageBoxAnswer(IDYES);
    RunDialog(mail, {Command(GetParam().deleteCommand)});

    ExpectConfirmation();
    EXPECT_EQ(notesdouble::CountCalls("DeleteNoteById"), 1);
    EXPECT_EQ(win32double::MessageBoxes().size(), 1u) << "no message beyond the confirmation";
    EXPECT_TRUE(Dialog().ended);
    EXPECT_EQ(Dialog().result, 1);
}

/* The mail file was replaced while the dialog was up: the ID on show is
 * another mail's in the new file, which the runtime refuses to touch. The
 * user is told, and the dialog of a mail that is not there any more ends. */
TEST_P(DeleteMail, AReplacedMailFileIsSaidAndDeletesNothing) {
    TestMail mail(Typical());
    notesdouble::FailCall("DeleteNoteById", 1, NotesErrDatabaseReplaced);
    win32double::QueueMessageBoxAnswer(IDYES);
    RunDialog(mail, {Command(GetParam().deleteCommand)});

    ExpectConfirmation();
    ASSERT_EQ(win32double::MessageBoxes().size(), 2u);
    const win32double::MessageBoxRecord& said = win32double::MessageBoxes()[1];
    EXPECT_EQ(said.owner, Dialog().window);
    EXPECT_EQ(said.text, "The mail is no longer in the mail file");
    EXPECT_EQ(said.caption, "Error");
    EXPECT_TRUE(notesdouble::MailExists(mailId));
    EXPECT_TRUE(Dialog().ended);
}

TEST_P(DeleteMail, OtherFailureIsShownAndTheDialogStays) {
    TestMail mail(Typical());
    notesdouble::FailCall("DeleteNoteById", 1, NotesErrDatabaseIo);
    win32double::QueueMessageBoxAnswer(IDYES);
    WPARAM close = CloseCommand(GetParam().templateId);
    RunDialog(mail, {Command(GetParam().deleteCommand), win32double::Run([](HWND) {
                         EXPECT_FALSE(win32double::Dialogs().back().ended);
                     }),
                     Command(close)});

    ExpectConfirmation();
    ASSERT_EQ(win32double::MessageBoxes().size(), 2u);
    const win32double::MessageBoxRecord& error = win32double::MessageBoxes()[1];
    EXPECT_EQ(error.owner, Dialog().window);
    EXPECT_EQ(error.text, "The database could not be read or written");
    EXPECT_EQ(error.caption, "Error");
    EXPECT_EQ(error.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(notesdouble::MailExists(mailId));
    EXPECT_EQ(Dialog().result, 0) << "closed by its Cancel afterwards";
}

/* While the question is up, the dialog under it takes no command: Delete
 * again and Cancel (a click that gets through, or a posted command) are
 * swallowed, and the Yes then deletes the mail of the dialog, which is still
 * open, once. */
TEST_P(DeleteMail, TheDialogUnderTheQuestionTakesNoCommand) {
    TestMail mail(Typical());
    WPARAM close = GetParam().templateId == IDD_MAIL_NOTICE ? IDCANCEL : IDC_VIEW_CANCEL;
    DLGPROC procedure =
        GetParam().templateId == IDD_MAIL_NOTICE ? MailNoticeDialogProc : QuickViewDialogProc;
    WPARAM again = GetParam().deleteCommand;
    std::vector<INT_PTR> answers;
    win32double::OnNextMessageBox([&] {
        HWND dialog = win32double::Dialogs().back().window;
        answers.push_back(procedure(dialog, WM_COMMAND, again, 0));
        answers.push_back(procedure(dialog, WM_COMMAND, close, 0));
        EXPECT_FALSE(win32double::Dialogs().back().ended) << "not closed under the question";
    });
    win32double::QueueMessageBoxAnswer(IDYES);
    RunDialog(mail, {Command(GetParam().deleteCommand)});

    EXPECT_EQ(answers, (std::vector<INT_PTR>{TRUE, TRUE}));
    EXPECT_EQ(win32double::MessageBoxes().size(), 1u) << "one question only";
    EXPECT_EQ(notesdouble::CountCalls("DeleteNoteById"), 1);
    EXPECT_FALSE(notesdouble::MailExists(mailId));
    EXPECT_EQ(Dialog().result, 1) << "ended by the delete, not by the Cancel";
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DeleteMail,
    ::testing::Values(DeleteDialog{"Notice", IDD_MAIL_NOTICE, IDC_NOTICE_DELETE},
                      DeleteDialog{"QuickView", IDD_QUICK_VIEW, IDC_VIEW_DELETE}),
    CaseName());

} // namespace

/* ---- the keyboard after a dialog ----------------------------------------- */

/* Windows gives the keyboard to the owner of a dialog that ends, here the
 * hidden main window, where every key would be lost: it goes back to the
 * program the user was in, whichever way the dialogs ended; a user who has
 * gone to another program meanwhile stays there. */
TEST_F(MailDialogsTest, TheKeyboardGoesBackToTheUsersProgram) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "HiddenOwner";
    RegisterClassA(&windowClass);
    mainWindow = CreateWindowExA(0, "HiddenOwner", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                 nullptr, nullptr, nullptr, nullptr);
    const HWND elsewhere = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5EEF));
    /* The user clicks the notice, which then has the keyboard. */
    DialogStep clicked = win32double::Run([](HWND notice) { win32double::SetForeground(notice); });
    struct Case {
        const char* name;
        std::vector<DialogStep> notice, view, compose;
        HWND expected;
    } cases[] = {
        {"notice left unclicked", {Command(IDCANCEL)}, {}, {}, win32double::UserProgramWindow},
        {"notice clicked, cancelled",
         {clicked, Command(IDCANCEL)},
         {},
         {},
         win32double::UserProgramWindow},
        {"Quick view, Escape",
         {Command(IDC_NOTICE_QUICK_VIEW)},
         {Command(IDC_VIEW_CANCEL)},
         {},
         win32double::UserProgramWindow},
        {"reply cancelled",
         {Command(IDC_NOTICE_QUICK_VIEW)},
         {Command(IDC_VIEW_REPLY)},
         {Command(IDCANCEL)},
         win32double::UserProgramWindow},
        {"the user went elsewhere",
         {Command(IDC_NOTICE_QUICK_VIEW)},
         {win32double::Run([&](HWND) { win32double::SetForeground(elsewhere); }),
          Command(IDC_VIEW_CANCEL)},
         {},
         elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win32double::SetForeground(win32double::UserProgramWindow);
        TestMail mail(Typical());
        win32double::QueueDialog(IDD_MAIL_NOTICE, c.notice);
        if (!c.view.empty()) win32double::QueueDialog(IDD_QUICK_VIEW, c.view);
        if (!c.compose.empty()) win32double::QueueDialog(IDD_COMPOSE, c.compose);
        ShowArrivalDialog(&mail.summary);
        EXPECT_EQ(win32double::Foreground(), c.expected);
    }
}
