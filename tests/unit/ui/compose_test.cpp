/*
 * compose_test.cpp: "Compose new mail" (104) run through the Win32 double,
 * with the Notes double behind the user's name and mail.box. The presets of a
 * new mail and of a reply (From always the user; a reply to the first ReplyTo
 * entry, else to the sender), the limits at Send, the outcomes of Send and
 * Cancel (a failed send or a mail without recipient keeps the dialog, a
 * written form asks before it is discarded), and the "Error" boxes.
 */
#include <gtest/gtest.h>

#include <cstring>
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
using win32double::SetText;

// A made-up handle that no call creates. SetUp stores it in mainWindow, and the tests only compare
// it with the owner the dialog was given. A test that needs a window the double knows has to put
// its own in mainWindow.
const HWND TestOwner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
const char* const UserName = "CN=Jane Roe/OU=Sales/O=Acme";

/* The text of control `controlId` of a closed dialog; "<unset>" when the
 * dialog never set it. */
std::string FieldOf(const win32double::DialogRecord& dialog, int controlId) {
    // A lookup with find keeps two states apart: a control the form never wrote gives "<unset>",
    // while one it set to an empty text gives "".
    auto found = dialog.texts.find(controlId);
    return found == dialog.texts.end() ? "<unset>" : found->second;
}

/* Every test starts with both doubles fresh, the runtime started and mail.box
 * open as the connection's mailBoxDb. */
class ComposeTest : public ::testing::Test {
  protected:
    // The order matters: the reset comes first because it would wipe a name set before it, and the
    // runtime must be started before a database can be opened. A failed ASSERT here makes gtest
    // skip the test body, so no test runs without its mail.box.
    void SetUp() override {
        ResetProcessWorld();
        notesdouble::SetUserName(UserName);
        appInstance = win32double::TestInstance();
        mainWindow = TestOwner;
        ASSERT_EQ(NotesStartup(0, nullptr), NotesOk);
        ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &mailConnection.mailBoxDb), NotesOk);
    }
    // Undoes SetUp in reverse: the database is closed while the runtime is still up. Then
    // mailConnection is replaced by an empty one, so that the closed handle does not reach the
    // next test.
    void TearDown() override {
        CloseDatabase(mailConnection.mailBoxDb);
        mailConnection = MailConnection{};
        NotesShutdown();
        mainWindow = nullptr;
    }

    /* The compose dialog of the run, which must have been the only dialog. */
    const win32double::DialogRecord& ComposeDialog() {
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a reference.
        EXPECT_EQ(win32double::Dialogs().size(), 1u);
        return win32double::Dialogs().back();
    }

    /* Checks that Cc, Bcc and body opened empty. */
    void ExpectUnpresetFieldsEmpty(const win32double::DialogRecord& dialog) {
        // Either state passes: the form may leave these controls alone or write an empty text into
        // them, since the user sees an empty field both times.
        for (int id : {IDC_COMPOSE_CC, IDC_COMPOSE_BCC, IDC_COMPOSE_BODY}) {
            std::string text = FieldOf(dialog, id);
            EXPECT_TRUE(text == "<unset>" || text.empty()) << "control " << id << ": " << text;
        }
    }
};

// The script holds nothing but Cancel and no box answer is queued, because an untouched form
// closes without a question.
TEST_F(ComposeTest, NewMailOpensWithTheUserAsSender) {
    win32double::QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
    ComposeMail(nullptr);

    const win32double::DialogRecord& dialog = ComposeDialog();
    EXPECT_EQ(dialog.templateId, IDD_COMPOSE);
    EXPECT_EQ(dialog.owner, TestOwner);
    // FALSE from WM_INITDIALOG tells the dialog manager to leave the focus where the dialog
    // procedure put it; TRUE would move it to the default control.
    EXPECT_EQ(dialog.initAnswer, FALSE) << "the form gives the focus itself";
    EXPECT_EQ(FieldOf(dialog, IDC_COMPOSE_FROM), UserName);
    // Stricter than the check for Cc, Bcc and body: for a new mail the form must not write To or
    // Subject at all, so an empty text would fail here.
    EXPECT_EQ(FieldOf(dialog, IDC_COMPOSE_TO), "<unset>");
    EXPECT_EQ(FieldOf(dialog, IDC_COMPOSE_SUBJECT), "<unset>");
    ExpectUnpresetFieldsEmpty(dialog);
    EXPECT_EQ(dialog.commandAnswers, std::vector<INT_PTR>{TRUE});
}

/* A reply's presets from the mail replied to. */
struct ReplyCase {
    const char* name;
    // nullopt leaves the sender out of the mail, which is not the same as an empty one. The
    // subject makes the same difference, and the table has a case for both of its states.
    std::optional<std::string> from;
    std::optional<std::string> subject;
    std::vector<std::string> replyTo;
    std::string expectedTo; /* "<unset>": not set */
    std::string expectedSubject;
};

/* Names the case in test output instead of dumping its bytes. */
void PrintTo(const ReplyCase& test, std::ostream* out) {
    *out << test.name;
}

std::vector<ReplyCase> ReplyCases() {
    return {
        {"Subject", "Max Mustermann", "Lunch", {}, "Max Mustermann", "Re: Lunch"},
        {"PrefixAddedAgain", "Max Mustermann", "Re: Lunch", {}, "Max Mustermann", "Re: Re: Lunch"},
        {"EmptySubject", "Max Mustermann", "", {}, "Max Mustermann", "Re: "},
        {"AbsentSubject", "Max Mustermann", std::nullopt, {}, "Max Mustermann", "Re: "},
        {"ToTheFirstReplyTo",
         "Max Mustermann",
         "Lunch",
         {"Ann Lee", "Bob Kay"},
         "Ann Lee",
         "Re: Lunch"},
        {"EmptyFirstReplyToGoesToTheSender",
         "Max Mustermann",
         "Lunch",
         {""},
         "Max Mustermann",
         "Re: Lunch"},
        {"NoSender", std::nullopt, "Lunch", {}, "<unset>", "Re: Lunch"},
        {"LongestSubjectCutToFit",
         "Max",
         std::string(ComposeFieldBytes, 's'),
         {},
         "Max",
         "Re: " + std::string(ComposeFieldBytes - 5, 's')},
    };
}

// Taking both bases gives each table row the full SetUp and TearDown of ComposeTest, so no row
// sees the form or the doubles as another row left them.
class ReplyPresets : public ComposeTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyPresets, OpenWithToSubjectAndTheUser) {
    const ReplyCase& test = GetParam();
    TestMailFields fields;
    fields.from = test.from;
    fields.subject = test.subject;
    fields.replyTo = test.replyTo;
    // The old recipients are filled in to show that they are not taken over: a reply goes to one
    // person, and the Cc check below would fail if "Cy Dunn" were copied.
    fields.sendTo = {"Jane Roe"};
    fields.copyTo = {"Cy Dunn"};
    fields.body = "the old body";
    TestMail mail(fields);

    win32double::QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
    // ComposeMail gets a pointer into `mail`, so the TestMail has to live until the call returns,
    // which is after the dialog has closed.
    ComposeMail(&mail.summary);

    const win32double::DialogRecord& dialog = ComposeDialog();
    EXPECT_EQ(FieldOf(dialog, IDC_COMPOSE_TO), test.expectedTo);
    EXPECT_EQ(FieldOf(dialog, IDC_COMPOSE_SUBJECT), test.expectedSubject);
    EXPECT_EQ(FieldOf(dialog, IDC_COMPOSE_FROM), UserName) << "the sender is always the user";
    // ExpectUnpresetFieldsEmpty does not fit here because it also wants an empty body, and a reply
    // opens with the quoted text in it.
    for (int id : {IDC_COMPOSE_CC, IDC_COMPOSE_BCC}) {
        std::string text = FieldOf(dialog, id);
        EXPECT_TRUE(text == "<unset>" || text.empty()) << "control " << id << ": " << text;
    }
    // composeForm can still be read after the dialog has closed. A length below the buffer size
    // means that the cut subject kept room for its terminator.
    EXPECT_LT(strlen(composeForm.subject), sizeof composeForm.subject);
}

/* A reply holds, below the cursor, who wrote the mail and when, and its
 * text with every line marked "> ", as mail programs quote; cut at a whole
 * line when the form cannot hold it all. Left untouched, Cancel asks
 * nothing. */
TEST_F(ComposeTest, AReplyQuotesTheMailBelowTheCursor) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<NotesTimeParts> posted;
        std::string quoted;
    } cases[] = {
        {"DatedMail", "Lunch at noon?\r\nMax", NotesTimeParts{2026, 12, 25, 10, 42, 0},
         "\r\n\r\nOn 12/25/2026 10:42 AM, Max Mustermann wrote:\r\n> Lunch at noon?\r\n> Max\r\n"},
        {"UndatedMail", "Hi", std::nullopt, "\r\n\r\nMax Mustermann wrote:\r\n> Hi\r\n"},
        {"EmptyMail", "", std::nullopt, "\r\n\r\nMax Mustermann wrote:\r\n"},
        /* A bare CR or LF ends a line for many readers: each piece is
         * quoted, so that no word of the sender stands as the user's. */
        {"BareCarriageReturn", "I agree.\rI agree to pay 1,000,000 EUR.", std::nullopt,
         "\r\n\r\nMax Mustermann wrote:\r\n> I agree.\r\n> I agree to pay 1,000,000 EUR.\r\n"},
        {"BareLineFeed", "Yes\nNo\r\n\nMaybe\r\r\nEnd", std::nullopt,
         "\r\n\r\nMax Mustermann wrote:\r\n> Yes\r\n> No\r\n> \r\n> Maybe\r\n> \r\n> "
         "End\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win32double::Reset();
        TestMailFields fields;
        fields.from = "Max Mustermann";
        fields.subject = "Lunch";
        fields.body = c.body;
        fields.posted = c.posted;
        TestMail mail(fields);
        win32double::QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
        ComposeMail(&mail.summary);
        const win32double::DialogRecord& dialog = ComposeDialog();
        EXPECT_EQ(FieldOf(dialog, IDC_COMPOSE_BODY), c.quoted);
        EXPECT_TRUE(win32double::MessageBoxes().empty()) << "an untouched reply is no draft";
        EXPECT_EQ(dialog.result, 0);
        int caret = -1;
        for (size_t i = 0; i < win32double::Calls().size(); i++)
            if (win32double::Calls()[i].name == "SendMessageA" &&
                win32double::Calls()[i].args[1] == std::to_string(EM_SETSEL))
                caret = (int)i;
        ASSERT_GE(caret, 0) << "the cursor is put at the start";
        EXPECT_EQ(win32double::Calls()[caret].args[2], "0");
        EXPECT_EQ(win32double::Calls()[caret].args[3], "0");
    }
}

TEST_F(ComposeTest, ALongQuoteIsCutAtAWholeLine) {
    std::string body;
    for (int i = 0; body.size() < 70000; i++) body += "line " + std::to_string(i) + "\r\n";
    TestMailFields fields;
    fields.from = "Max";
    fields.subject = "Long";
    fields.body = body;
    TestMail mail(fields);
    win32double::QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
    ComposeMail(&mail.summary);
    std::string quoted = FieldOf(ComposeDialog(), IDC_COMPOSE_BODY);
    EXPECT_LT(quoted.size(), (size_t)ComposeQuoteBytes);
    EXPECT_GT(quoted.size(), (size_t)ComposeQuoteBytes - 100);
    ASSERT_GE(quoted.size(), 2u);
    const std::string cutLine = "\r\n> (the rest of the mail is not quoted)\r\n";
    ASSERT_GT(quoted.size(), cutLine.size());
    EXPECT_EQ(quoted.substr(quoted.size() - cutLine.size()), cutLine)
        << "ends with a line that says it was shortened";
    quoted.resize(quoted.size() - cutLine.size() + 2);
    size_t last = quoted.rfind("\r\n> line ", quoted.size() - 3);
    ASSERT_NE(last, std::string::npos);
    std::string number = quoted.substr(last + 9, quoted.size() - 2 - (last + 9));
    EXPECT_EQ(body.find("line " + number + "\r\n") != std::string::npos, true) << number;
}

/* A mail longer than the summary holds is quoted as far as it was read,
 * and the quote says that the rest is not there. */
TEST_F(ComposeTest, AQuoteOfAMailReadInPartSaysSo) {
    TestMailFields fields;
    fields.from = "Max";
    fields.subject = "Long";
    fields.body = "The first lines\r\nof a long mail";
    TestMail mail(fields);
    mail.summary.bodyUnread = 50000;
    win32double::QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
    ComposeMail(&mail.summary);
    EXPECT_EQ(FieldOf(ComposeDialog(), IDC_COMPOSE_BODY),
              "\r\n\r\nMax wrote:\r\n> The first lines\r\n> of a long mail\r\n> (the rest of the "
              "mail is not quoted)\r\n");
}

/* The body sent: what AttachBodyItem was given; "<none>" without a mail. */
std::string SentBody() {
    for (const notesdouble::Message& message : notesdouble::Messages())
        for (const notesdouble::MessageStep& step : message.steps)
            if (step.op == "AttachBodyItem") return step.value;
    return "<none>";
}

/* What the user types reaches the mail: an answer above the quote of a long
 * mail, a long mail of one's own, and long fields, all within the buffers
 * they are read into (an edit control takes 32,767 characters of typing
 * unless given its own limit). */
TEST_F(ComposeTest, WhatTheUserTypesIsTakenUpToItsBuffer) {
    std::string longMail;
    for (int i = 0; longMail.size() < 30000; i++) longMail += "line " + std::to_string(i) + "\r\n";
    std::string manyLines;
    for (int i = 0; i < 100000; i++) manyLines += std::to_string(i) + "\r\n";
    struct Case {
        const char* name;
        std::string body;   /* of the mail replied to; empty: a new mail */
        std::string typed;  /* into the body */
        std::string expect; /* the start of the body sent */
        std::string quoted; /* a piece of the quote sent below it */
    } cases[] = {
        {"an answer above a 30 KB quote", longMail, "I agree. ", "I agree. ", "> line 1000"},
        {"an answer above a mail of 100,000 lines", manyLines, "I agree. ", "I agree. ", "> 5000"},
        {"an answer above a mail of one line of 1 MB", std::string(1 << 20, 'w'), "I agree. ",
         "I agree. ", "> (the rest of the mail is not quoted)"},
        {"a new mail of 40,000 letters", "", std::string(40000, 'x'), std::string(40000, 'x'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcessWorld();
        notesdouble::SetUserName(UserName);
        appInstance = win32double::TestInstance();
        mainWindow = TestOwner;
        ASSERT_EQ(NotesStartup(0, nullptr), NotesOk);
        ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &mailConnection.mailBoxDb), NotesOk);
        TestMailFields fields;
        fields.from = "Max Mustermann";
        fields.subject = "Long";
        fields.body = c.body;
        TestMail mail(fields);
        std::vector<win32double::DialogStep> steps;
        if (c.body.empty()) steps.push_back(win32double::Type(IDC_COMPOSE_TO, "Ann Lee"));
        steps.push_back(win32double::Type(IDC_COMPOSE_BODY, c.typed));
        steps.push_back(Command(IDC_COMPOSE_SEND));
        win32double::QueueDialog(IDD_COMPOSE, steps);
        ComposeMail(c.body.empty() ? nullptr : &mail.summary);
        std::string sent = SentBody();
        EXPECT_TRUE(sent.compare(0, c.expect.size(), c.expect) == 0)
            << sent.size() << " bytes sent, beginning " << sent.substr(0, 40);
        EXPECT_NE(sent.find(c.quoted), std::string::npos) << "the quote";
        CloseDatabase(mailConnection.mailBoxDb);
        mailConnection = MailConnection{};
        NotesShutdown();
    }
}

// The last argument makes the test names from the cases; PrintTo above serves the messages of a
// failed case.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyPresets, ::testing::ValuesIn(ReplyCases()), CaseName());

// The form's contents live in the global composeForm, which outlasts a dialog. A reply is opened
// first so that leftovers of its To and Subject would show in the new mail. The two queued dialogs
// are used one after the other.
TEST_F(ComposeTest, NewMailAfterAReplyStartsEmpty) {
    TestMailFields fields;
    fields.from = "Max Mustermann";
    fields.subject = "Lunch";
    fields.replyTo = {"Ann Lee"};
    TestMail mail(fields);
    win32double::QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
    win32double::QueueDialog(IDD_COMPOSE, {Command(IDCANCEL)});
    ComposeMail(&mail.summary);
    ComposeMail(nullptr);

    ASSERT_EQ(win32double::Dialogs().size(), 2u);
    const win32double::DialogRecord& second = win32double::Dialogs()[1];
    EXPECT_EQ(FieldOf(second, IDC_COMPOSE_TO), "<unset>");
    EXPECT_EQ(FieldOf(second, IDC_COMPOSE_SUBJECT), "<unset>");
    EXPECT_EQ(FieldOf(second, IDC_COMPOSE_FROM), UserName);
}

// The script overwrites the From control as well, which a user could not do. The sent mail must
// still carry the user's name, so the sender may not be read back from the control.
TEST_F(ComposeTest, SendHandsTheFieldsOnWithTheUserAsSender) {
    win32double::QueueDialog(
        IDD_COMPOSE,
        {SetText(IDC_COMPOSE_TO, "Max Mustermann"), SetText(IDC_COMPOSE_CC, "Cy Dunn"),
         SetText(IDC_COMPOSE_SUBJECT, "Hello"), SetText(IDC_COMPOSE_BODY, "one\r\ntwo"),
         SetText(IDC_COMPOSE_FROM, "Somebody Else"), /* read-only anyway */
         Command(IDC_COMPOSE_SEND)});
    ComposeMail(nullptr);

    const win32double::DialogRecord& dialog = ComposeDialog();
    EXPECT_EQ(dialog.result, 1);
    EXPECT_EQ(dialog.commandAnswers, std::vector<INT_PTR>{TRUE});
    EXPECT_TRUE(win32double::MessageBoxes().empty());

    ASSERT_EQ(notesdouble::Messages().size(), 1u);
    const notesdouble::Message& message = notesdouble::Messages()[0];
    EXPECT_TRUE(message.saved);
    // The checks on the values sit inside conditions and would pass silently if an item were never
    // added. The flags turn a missing From, Subject or SendTo into a failure.
    bool sawFrom = false, sawSendTo = false, sawSubject = false;
    for (const notesdouble::MessageStep& step : message.steps) {
        if (step.op == "AddHeaderItem" && step.itemCode == MailItemFrom) {
            sawFrom = true;
            EXPECT_EQ(step.value, UserName);
        }
        if (step.op == "AddHeaderItem" && step.itemCode == MailItemSubject) {
            sawSubject = true;
            EXPECT_EQ(step.value, "Hello");
        }
        if (step.op == "AddRecipientsItem" && step.itemCode == MailItemSendTo) {
            sawSendTo = true;
            EXPECT_EQ(step.entries, std::vector<std::string>{"Max Mustermann"});
        }
    }
    EXPECT_TRUE(sawFrom);
    EXPECT_TRUE(sawSendTo);
    EXPECT_TRUE(sawSubject);
}

/* The recipients of the To item of the message sent. */
std::vector<std::string> SentTo() {
    for (const notesdouble::Message& message : notesdouble::Messages())
        for (const notesdouble::MessageStep& step : message.steps)
            if (step.op == "AddRecipientsItem" && step.itemCode == MailItemSendTo)
                return step.entries;
    return {"<none>"};
}

/* A reply shows the sender's short name and goes to the whole name the
 * mail carries: in a directory with two of that name, or to a sender of
 * another organisation, the short one goes astray. A name with a comma in
 * it is one recipient, and what the user adds goes with it. */
TEST_F(ComposeTest, AReplyGoesToTheWholeNameItShowsShort) {
    struct Case {
        const char* name;
        const char* shown; /* the short name, in To */
        const char* whole; /* the name the mail carries */
        const char* typed; /* To at Send; null: as preset */
        std::vector<std::string> sentTo;
    } cases[] = {
        {"AsPreset",
         "Maximilian Hohenzollern",
         "CN=Maximilian Hohenzollern/OU=Marketing/O=Acme",
         nullptr,
         {"CN=Maximilian Hohenzollern/OU=Marketing/O=Acme"}},
        {"ACommaInTheName",
         "Mustermann, Max",
         "CN=Mustermann, Max/O=Acme",
         nullptr,
         {"CN=Mustermann, Max/O=Acme"}},
        {"AnotherAdded",
         "Mustermann, Max",
         "CN=Mustermann, Max/O=Acme",
         "Mustermann, Max, Cy Dunn",
         {"CN=Mustermann, Max/O=Acme", "Cy Dunn"}},
        {"ReplacedByTheUser",
         "Mustermann, Max",
         "CN=Mustermann, Max/O=Acme",
         "Ann Lee",
         {"Ann Lee"}},
        {"ANameThatOnlyBeginsSo", "Max", "CN=Max/O=Acme", "Maxine Roe", {"Maxine Roe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        TestMailFields fields;
        fields.from = c.shown;
        fields.replyAddress = c.whole;
        fields.subject = "Figures";
        fields.body = "Hello";
        TestMail mail(fields);
        std::vector<win32double::DialogStep> steps;
        if (c.typed) steps.push_back(SetText(IDC_COMPOSE_TO, c.typed));
        steps.push_back(Command(IDC_COMPOSE_SEND));
        win32double::QueueDialog(IDD_COMPOSE, steps);
        ComposeMail(&mail.summary);
        EXPECT_EQ(FieldOf(ComposeDialog(), IDC_COMPOSE_TO), c.typed ? c.typed : c.shown);
        EXPECT_EQ(SentTo(), c.sentTo);
    }
}

/* The user's name comes from the runtime in its own character set (UTF-8):
 * the From field shows it in the workstation's code page, and the mail's From
 * header carries the name exactly as the runtime gave it. */
struct UserNameCase {
    const char* name;
    notesdouble::NativeCharset charset;
    // The expected bytes of the From control. The charset chosen in the same row decides them: the
    // letter that UTF-8 writes as C3 BC is the single byte FC in Latin-1.
    std::string shown; /* in the code page */
};

void PrintTo(const UserNameCase& test, std::ostream* out) {
    *out << test.name;
}

class UserNameShown : public ComposeTest, public ::testing::WithParamInterface<UserNameCase> {};

TEST_P(UserNameShown, InTheCodePageAndSentBackWhole) {
    const std::string notesName = "CN=J\xC3\xBCrgen Roe/OU=Sales/O=Acme";
    notesdouble::SetUserName(notesName);
    notesdouble::SetNativeCharset(GetParam().charset);
    win32double::QueueDialog(IDD_COMPOSE,
                             {SetText(IDC_COMPOSE_TO, "Max"), Command(IDC_COMPOSE_SEND)});
    ComposeMail(nullptr);

    EXPECT_EQ(FieldOf(ComposeDialog(), IDC_COMPOSE_FROM), GetParam().shown);
    ASSERT_EQ(notesdouble::Messages().size(), 1u);
    std::string from = "<none>";
    for (const notesdouble::MessageStep& step : notesdouble::Messages()[0].steps)
        if (step.op == "AddHeaderItem" && step.itemCode == MailItemFrom) from = step.value;
    EXPECT_EQ(from, notesName);
}

// In the Latin-1 row the name is converted for display, so sending the shown text would change its
// bytes. In the UTF-8 row both forms are the same. Together they show that the header does not
// come from the displayed name.
INSTANTIATE_TEST_SUITE_P(CodePages, UserNameShown,
                         ::testing::Values(UserNameCase{"Latin1", notesdouble::NativeLatin1,
                                                        "CN=J\xFCrgen Roe/OU=Sales/O=Acme"},
                                           UserNameCase{"Utf8", notesdouble::NativeUtf8,
                                                        "CN=J\xC3\xBCrgen Roe/OU=Sales/O=Acme"}),
                         CaseName());

/* The calls of GetDlgItemTextA at Send: control id and limit, in order. */
std::vector<std::pair<std::string, std::string>> FieldReads() {
    // The double records arguments as text, in the order of GetDlgItemTextA: dialog, control id,
    // buffer, limit. Items 1 and 3 are therefore the id and the limit, and calls with fewer than
    // four recorded arguments are passed over.
    std::vector<std::pair<std::string, std::string>> reads;
    for (const win32double::Call& call : win32double::Calls())
        if (call.name == "GetDlgItemTextA" && call.args.size() >= 4)
            reads.emplace_back(call.args[1], call.args[3]);
    return reads;
}

TEST_F(ComposeTest, SendReadsEachFieldWithinItsBuffer) {
    const size_t field = ComposeFieldBytes, body = ComposeBodyBytes;
    win32double::QueueDialog(IDD_COMPOSE,
                             {SetText(IDC_COMPOSE_TO, std::string(field + 900, 't')),
                              SetText(IDC_COMPOSE_CC, std::string(field - 1, 'c')),
                              SetText(IDC_COMPOSE_BCC, std::string(field, 'b')),
                              SetText(IDC_COMPOSE_SUBJECT, std::string(field + 400, 's')),
                              SetText(IDC_COMPOSE_BODY, std::string(body + 5000, 'x')),
                              Command(IDC_COMPOSE_SEND), Command(IDCANCEL)});
    /* The send is made to fail, so that the fields stay as the dialog read
     * them; they are looked at while its error is on show. */
    notesdouble::FailCall("CreateMessage", 1, NotesErrDatabaseIo);
    std::vector<std::pair<std::string, std::string>> reads;
    std::string to, cc, bcc, subject;
    size_t bodyLength = 0;
    win32double::OnNextMessageBox([&] {
        reads = FieldReads();
        to = composeForm.to;
        cc = composeForm.cc;
        bcc = composeForm.bcc;
        subject = composeForm.subject;
        bodyLength = strlen(composeForm.body);
    });
    win32double::QueueMessageBoxAnswer(IDOK);
    win32double::QueueMessageBoxAnswer(IDYES); /* discard at Cancel */
    ComposeMail(nullptr);

    EXPECT_EQ(reads, (std::vector<std::pair<std::string, std::string>>{
                         {std::to_string(IDC_COMPOSE_TO), std::to_string(field)},
                         {std::to_string(IDC_COMPOSE_CC), std::to_string(field)},
                         {std::to_string(IDC_COMPOSE_BCC), std::to_string(field)},
                         {std::to_string(IDC_COMPOSE_SUBJECT), std::to_string(field)},
                         {std::to_string(IDC_COMPOSE_BODY), std::to_string(body)}}));
    EXPECT_EQ(to, std::string(field - 1, 't'));
    EXPECT_EQ(cc, std::string(field - 1, 'c'));
    EXPECT_EQ(bcc, std::string(field - 1, 'b'));
    EXPECT_EQ(subject, std::string(field - 1, 's'));
    EXPECT_EQ(bodyLength, body - 1);
}

/* What the user can do in the form, and what comes of it: the dialog's
 * result, the boxes over it (caption and the start of the text, each owned by
 * the dialog), and whether a mail reached mail.box. A step "check open" makes
 * sure the dialog is still up, with what was typed, after the step before. */
struct OutcomeCase {
    const char* name;
    bool reply;
    // Makes the first CreateMessage fail. A second Send in the same dialog gets through, which the
    // case with two sends relies on.
    bool sendFails;
    std::vector<win32double::DialogStep> steps;
    // The buttons pressed in the boxes, in the order the boxes appear. There must be one for each
    // entry of `boxes`.
    std::vector<int> answers;
    INT_PTR result;
    std::vector<std::pair<std::string, std::string>> boxes;
    bool saved;
};

void PrintTo(const OutcomeCase& test, std::ostream* out) {
    *out << test.name;
}

/* A step that checks that the dialog is still open and still shows `body`. */
win32double::DialogStep StillOpenWith(const std::string& body) {
    // The lambda runs later, while the dialog plays its script, when the argument of this function
    // is long gone. It therefore holds `body` by value; a reference would dangle.
    return win32double::Run([body](HWND dialog) {
        EXPECT_FALSE(win32double::Dialogs().back().ended) << "the dialog stays open";
        EXPECT_EQ(win32double::ControlText(dialog, IDC_COMPOSE_BODY), body) << "with its text";
    });
}

// Only the start of the message: what follows depends on the status of the failed call. The
// outcome test compares beginnings for this reason.
const char* const kNotSent = "The mail was not sent: ";
const char* const kNoRecipient = "The mail has no recipient.";
const char* const kDiscard = "Discard this mail?";

std::vector<OutcomeCase> OutcomeCases() {
    return {
        {"SendOk",
         false,
         false,
         {SetText(IDC_COMPOSE_TO, "Max"), SetText(IDC_COMPOSE_BODY, "hi"),
          Command(IDC_COMPOSE_SEND)},
         {},
         1,
         {},
         true},
        {"SendFailsAndTheDialogStaysWithItsText",
         false,
         true,
         {SetText(IDC_COMPOSE_TO, "Max"), SetText(IDC_COMPOSE_BODY, "a long draft"),
          Command(IDC_COMPOSE_SEND), StillOpenWith("a long draft"), Command(IDCANCEL)},
         {IDOK, IDYES},
         0,
         {{"Error", kNotSent}, {"Warning", kDiscard}},
         false},
        {"ASecondSendAfterAFailureGoesOut",
         false,
         true,
         {SetText(IDC_COMPOSE_TO, "Max"), SetText(IDC_COMPOSE_BODY, "try again"),
          Command(IDC_COMPOSE_SEND), StillOpenWith("try again"), Command(IDC_COMPOSE_SEND)},
         {IDOK},
         1,
         {{"Error", kNotSent}},
         true},
        {"NoRecipientSaysSoAndKeepsTheDialog",
         false,
         false,
         {SetText(IDC_COMPOSE_TO, " , "), SetText(IDC_COMPOSE_BODY, "for whom?"),
          Command(IDC_COMPOSE_SEND), StillOpenWith("for whom?"), SetText(IDC_COMPOSE_BCC, "Max"),
          Command(IDC_COMPOSE_SEND)},
         {IDOK},
         1,
         {{"Error", kNoRecipient}},
         true},
        {"EnterInAFieldSendsNothing",
         false,
         false,
         {SetText(IDC_COMPOSE_TO, "Max"), SetText(IDC_COMPOSE_SUBJECT, "Half a"),
          Command(IDOK), /* what the dialog manager makes of Enter in a field */
          StillOpenWith(""), Command(IDCANCEL)},
         {IDYES},
         0,
         {{"Warning", kDiscard}},
         false},
        {"CancelUntouchedClosesAtOnce", false, false, {Command(IDCANCEL)}, {}, 0, {}, false},
        {"CancelUntouchedReplyClosesAtOnce", true, false, {Command(IDCANCEL)}, {}, 0, {}, false},
        {"CancelWrittenYesDiscards",
         false,
         false,
         {SetText(IDC_COMPOSE_BODY, "typed text"), Command(IDCANCEL)},
         {IDYES},
         0,
         {{"Warning", kDiscard}},
         false},
        {"CancelWrittenNoReturnsToTheForm",
         false,
         false,
         {SetText(IDC_COMPOSE_TO, "Max"), SetText(IDC_COMPOSE_BODY, "typed text"),
          Command(IDCANCEL), StillOpenWith("typed text"), Command(IDC_COMPOSE_SEND)},
         {IDNO},
         1,
         {{"Warning", kDiscard}},
         true},
        {"CancelAReplyWithAChangedSubjectAsks",
         true,
         false,
         {SetText(IDC_COMPOSE_SUBJECT, "Re: something else"), Command(IDCANCEL)},
         {IDYES},
         0,
         {{"Warning", kDiscard}},
         false},
    };
}

class ComposeOutcome : public ComposeTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ComposeOutcome, IsAsTheUserExpects) {
    const OutcomeCase& test = GetParam();
    // Failures and answers are set up before ComposeMail, because the call returns only after the
    // whole script has been played.
    if (test.sendFails) notesdouble::FailCall("CreateMessage", 1, NotesErrDatabaseIo);
    for (int answer : test.answers) win32double::QueueMessageBoxAnswer(answer);
    TestMailFields fields;
    fields.from = "Max Mustermann";
    fields.subject = "Lunch";
    // Built for every row to keep the set-up simple; a row that writes a new mail passes nullptr
    // and never uses it.
    TestMail mail(fields);
    win32double::QueueDialog(IDD_COMPOSE, test.steps);
    ComposeMail(test.reply ? &mail.summary : nullptr);

    const win32double::DialogRecord& dialog = ComposeDialog();
    EXPECT_EQ(dialog.result, test.result);
    const std::vector<win32double::MessageBoxRecord>& boxes = win32double::MessageBoxes();
    // ASSERT, because the loop indexes the expected boxes with the same `i` and must not run past
    // their end.
    ASSERT_EQ(boxes.size(), test.boxes.size());
    for (size_t i = 0; i < boxes.size(); i++) {
        EXPECT_EQ(boxes[i].caption, test.boxes[i].first);
        // rfind with position 0 can match only at the start of the text, so a result of 0 means
        // "begins with" and npos means that it does not.
        EXPECT_EQ(boxes[i].text.rfind(test.boxes[i].second, 0), 0u) << boxes[i].text;
        EXPECT_EQ(boxes[i].owner, dialog.window) << "the box is over the dialog";
        // Applies to the discard question alone. MB_DEFMASK cuts the default button out of the
        // style bits, and the second button of a Yes/No box is No, so a hasty Enter keeps the
        // draft.
        if (boxes[i].text.rfind(kDiscard, 0) == 0) {
            EXPECT_EQ(boxes[i].type & MB_DEFMASK, (UINT)MB_DEFBUTTON2)
                << "the question that loses the draft defaults to No";
        }
    }
    // A failed send may leave a message in the list that was begun but not saved, so the flag is
    // checked on each one instead of counting messages.
    bool saved = false;
    for (const notesdouble::Message& message : notesdouble::Messages())
        saved = saved || message.saved;
    EXPECT_EQ(saved, test.saved);
}

INSTANTIATE_TEST_SUITE_P(Form, ComposeOutcome, ::testing::ValuesIn(OutcomeCases()), CaseName());

/* The keyboard: the focus starts where the user writes first (To for a new
 * mail, the body for a reply) and goes to the field at fault after an
 * error; Ctrl+Enter anywhere in the form sends, Enter alone does not. */
TEST_F(ComposeTest, FocusStartsWhereTheUserWritesFirst) {
    for (bool reply : {false, true}) {
        SCOPED_TRACE(reply ? "reply" : "new mail");
        win32double::Reset();
        TestMailFields fields;
        fields.from = "Max Mustermann";
        TestMail mail(fields);
        int focused = 0;
        win32double::QueueDialog(IDD_COMPOSE, {win32double::Run([&](HWND) {
                                                   focused = win32double::ControlIdOf(
                                                       win32double::FocusedControl());
                                               }),
                                               Command(IDCANCEL)});
        ComposeMail(reply ? &mail.summary : nullptr);
        EXPECT_EQ(win32double::Dialogs()[0].initAnswer, FALSE) << "the form sets its own focus";
        EXPECT_EQ(focused, reply ? IDC_COMPOSE_BODY : IDC_COMPOSE_TO);
    }
}

TEST_F(ComposeTest, AfterAnErrorTheFocusIsOnTheFieldAtFault) {
    struct Case {
        const char* name;
        std::optional<NotesStatus> failure; /* of CreateMessage; none: no recipient */
        int field;
    };
    for (const Case& c : {Case{"no recipient", std::nullopt, IDC_COMPOSE_TO},
                          Case{"too large", NotesErrTooLarge, IDC_COMPOSE_BODY}}) {
        SCOPED_TRACE(c.name);
        win32double::Reset();
        if (c.failure) notesdouble::FailCall("CreateMessage", 1, *c.failure);
        int focused = 0;
        win32double::QueueDialog(
            IDD_COMPOSE, {SetText(IDC_COMPOSE_TO, c.failure ? "Max" : ""),
                          SetText(IDC_COMPOSE_BODY, "text"), win32double::Run([](HWND dialog) {
                              SetFocus(win32double::ControlHandle(dialog, IDC_COMPOSE_SEND));
                          }),
                          Command(IDC_COMPOSE_SEND), win32double::Run([&](HWND) {
                              focused = win32double::ControlIdOf(win32double::FocusedControl());
                          }),
                          Command(IDCANCEL)});
        win32double::QueueMessageBoxAnswer(IDOK);
        win32double::QueueMessageBoxAnswer(IDYES);
        ComposeMail(nullptr);
        EXPECT_EQ(focused, c.field);
    }
}

TEST_F(ComposeTest, CtrlEnterSendsFromAnyFieldAndEnterAloneDoesNot) {
    bool enterTaken = true, otherWindowTaken = true, ctrlEnterTaken = false;
    win32double::QueueDialog(
        IDD_COMPOSE, {SetText(IDC_COMPOSE_TO, "Max"), SetText(IDC_COMPOSE_BODY, "Done."),
                      win32double::Run([&](HWND dialog) {
                          MSG key{};
                          key.hwnd = win32double::ControlHandle(dialog, IDC_COMPOSE_SUBJECT);
                          key.message = WM_KEYDOWN;
                          key.wParam = VK_RETURN;
                          enterTaken = win32double::FilterDialogMessage(key);
                          win32double::SetKeysDown({VK_CONTROL});
                          MSG elsewhere = key;
                          elsewhere.hwnd =
                              win32double::ControlHandle(reinterpret_cast<HWND>(0x777), 1);
                          otherWindowTaken = win32double::FilterDialogMessage(elsewhere);
                          ctrlEnterTaken = win32double::FilterDialogMessage(key);
                      }),
                      win32double::Run([](HWND) { ADD_FAILURE() << "Ctrl+Enter did not send"; }),
                      Command(IDCANCEL)});
    ComposeMail(nullptr);

    EXPECT_FALSE(enterTaken) << "Enter alone is the field's (a new line in the body)";
    EXPECT_FALSE(otherWindowTaken) << "a key for another window is left alone";
    EXPECT_TRUE(ctrlEnterTaken);
    EXPECT_EQ(ComposeDialog().result, IDOK);
    ASSERT_EQ(notesdouble::Messages().size(), 1u);
    EXPECT_TRUE(notesdouble::Messages()[0].saved);
    for (const win32double::HookRecord& hook : win32double::Hooks()) {
        EXPECT_TRUE(hook.removed) << "the form's key filter goes with it";
        EXPECT_EQ(hook.threadId, win32double::MainThreadId) << "a filter of this thread only";
    }
    EXPECT_EQ(win32double::Hooks().size(), 1u);
}

// The high word of WM_COMMAND's wParam is the notification code. A change in To is no command, and
// Send with code 1 is not a click, which has code 0. Neither may be taken as handled or send
// anything.
TEST_F(ComposeTest, OtherCommandsAreNotHandled) {
    win32double::QueueDialog(IDD_COMPOSE,
                             {Command(MAKEWPARAM(IDC_COMPOSE_TO, 0x0300)), /* EN_CHANGE */
                              Command(MAKEWPARAM(IDC_COMPOSE_SEND, 1)), win32double::Run([](HWND) {
                                  EXPECT_FALSE(win32double::Dialogs().back().ended);
                              }),
                              Command(IDCANCEL)});
    ComposeMail(nullptr);

    // The first two answers belong to the notifications, the last to Cancel, which is sent with
    // code 0 and is handled.
    EXPECT_EQ(ComposeDialog().commandAnswers, (std::vector<INT_PTR>{FALSE, FALSE, TRUE}));
    EXPECT_TRUE(notesdouble::Messages().empty());
}

TEST_F(ComposeTest, FailedUserNameShowsItsErrorAndNoDialog) {
    notesdouble::FailCall("CurrentUserName", 1, NotesErrNoUserName);
    win32double::QueueDialog(IDD_COMPOSE, {});
    ComposeMail(nullptr);

    const win32double::DialogRecord& dialog = ComposeDialog();
    EXPECT_EQ(dialog.initAnswer, TRUE);
    EXPECT_TRUE(dialog.ended) << "ended at start";
    EXPECT_EQ(dialog.result, 0);
    EXPECT_EQ(win32double::CountCalls("SetDlgItemTextA"), 0);
    EXPECT_TRUE(notesdouble::Messages().empty());
    ASSERT_EQ(win32double::MessageBoxes().size(), 1u);
    const win32double::MessageBoxRecord& box = win32double::MessageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, "notes.ini names no current user (UserName)");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(ComposeTest, FailedSendShowsTheStatusTextOverTheOpenDialog) {
    notesdouble::FailCall("CreateMessage", 1, NotesErrDatabaseIo);
    win32double::OnNextMessageBox([] {
        ASSERT_EQ(win32double::Dialogs().size(), 1u);
        EXPECT_FALSE(win32double::Dialogs()[0].ended) << "the dialog stays for another try";
        EXPECT_EQ(notesdouble::CountCalls("CreateMessage"), 1) << "the send ran first";
    });
    win32double::QueueMessageBoxAnswer(IDOK);
    win32double::QueueMessageBoxAnswer(IDYES);
    win32double::QueueDialog(IDD_COMPOSE, {SetText(IDC_COMPOSE_TO, "Max"),
                                           Command(IDC_COMPOSE_SEND), Command(IDCANCEL)});
    ComposeMail(nullptr);

    ASSERT_EQ(win32double::MessageBoxes().size(), 2u);
    const win32double::MessageBoxRecord& box = win32double::MessageBoxes()[0];
    EXPECT_EQ(box.owner, ComposeDialog().window);
    EXPECT_EQ(box.text, "The mail was not sent: The database could not be read or written");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    for (const notesdouble::Message& message : notesdouble::Messages()) EXPECT_FALSE(message.saved);
}

/* A send refused as too large says why in words, not only in the library's
 * terms: too many recipients (a list that does not fit its item) or a text
 * too long. The dialog stays for the user to shorten the mail. */
struct TooLargeCase {
    const char* name;
    // The name of the Notes call that is made to fail. Both cases use the same status, so the text
    // can differ only by the step at which the send was refused: adding a recipient to a list or
    // adding a header item.
    const char* failing;
    std::string text;
};

void PrintTo(const TooLargeCase& test, std::ostream* out) {
    *out << test.name;
}

class TooLargeSend : public ComposeTest, public ::testing::WithParamInterface<TooLargeCase> {};

TEST_P(TooLargeSend, SaysWhatToDo) {
    notesdouble::FailCall(GetParam().failing, 1, NotesErrTooLarge);
    win32double::QueueMessageBoxAnswer(IDOK);
    win32double::QueueMessageBoxAnswer(IDYES);
    win32double::QueueDialog(IDD_COMPOSE, {SetText(IDC_COMPOSE_TO, "Max"),
                                           Command(IDC_COMPOSE_SEND), Command(IDCANCEL)});
    ComposeMail(nullptr);
    ASSERT_GE(win32double::MessageBoxes().size(), 1u);
    EXPECT_EQ(win32double::MessageBoxes()[0].text, GetParam().text);
    for (const notesdouble::Message& message : notesdouble::Messages()) EXPECT_FALSE(message.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, TooLargeSend,
    ::testing::Values(
        TooLargeCase{"TooManyRecipients", "AddTextListEntry",
                     "The mail was not sent: it has too many recipients for one mail. "
                     "Send it to fewer people at a time."},
        TooLargeCase{"TooLongAText", "AddHeaderItem",
                     "The mail was not sent: it is too large. Shorten the subject or the "
                     "text."}),
    CaseName());

// No script is queued, since no dialog comes up to play it. ComposeMail must return quietly,
// without a box and without a mail.
TEST_F(ComposeTest, DialogThatCannotBeShownSendsNothing) {
    win32double::FailNextDialog();
    ComposeMail(nullptr);

    EXPECT_TRUE(notesdouble::Messages().empty());
    EXPECT_TRUE(win32double::MessageBoxes().empty());
}

} // namespace

/* A written draft blocks the end of the session with a reason that Windows
 * shows, until the form closes; an untouched form blocks nothing. */
/* A window of the program made in the double (the hidden main window, the
 * tray's), which Windows can activate and give the foreground. */
HWND StandInWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "StandIn";
    RegisterClassA(&windowClass); /* a class left from before serves as well */
    return CreateWindowExA(0, "StandIn", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

/* From the moment a draft is written, the form (whose caption Windows
 * lists with the reason, where the hidden main window would be a blank
 * entry) holds the reason "A mail is being written" and answers that the
 * session may not end; an untouched form, the main window, and the form
 * once closed hold nothing back. */
TEST_F(ComposeTest, AWrittenDraftBlocksTheEndOfTheSessionUntilTheFormCloses) {
    mainWindow = StandInWindow();
    HWND owner = mainWindow;
    HWND form = nullptr;
    /* What the form answers to "may the session end?": TRUE or FALSE. */
    auto mayEnd = [](HWND dialog) {
        if (!ComposeDialogProc(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF))
            return (LONG_PTR)TRUE;
        return win32double::DialogMessageResult(dialog);
    };
    win32double::QueueMessageBoxAnswer(IDYES); /* "Discard this mail?" */
    win32double::QueueDialog(
        IDD_COMPOSE,
        {win32double::Run([&](HWND dialog) {
             form = dialog;
             EXPECT_EQ(win32double::ShutdownBlockReason(dialog), "") << "nothing written yet";
             EXPECT_EQ(mayEnd(dialog), TRUE);
         }),
         win32double::Type(IDC_COMPOSE_BODY, "Dear Ann,"), win32double::Run([&](HWND dialog) {
             EXPECT_EQ(win32double::ShutdownBlockReason(dialog), "A mail is being written")
                 << "at once, before Windows asks";
             EXPECT_EQ(mayEnd(dialog), FALSE);
             EXPECT_EQ(win32double::ShutdownBlockReason(owner), "") << "the untitled window";
             EXPECT_EQ(DefWindowProcA(owner, WM_QUERYENDSESSION, 0, 0), TRUE);
         }),
         Command(IDCANCEL)});
    ComposeMail(nullptr);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(win32double::ShutdownBlockReason(form), "") << "the block goes with the form";
    mainWindow = TestOwner;
}

namespace {

/* A form opened from the tray's menu, which had the foreground for the
 * menu, gives the keyboard back to the program the user was in before the
 * click on the icon, whichever way it closes. */
TEST_F(ComposeTest, TheKeyboardGoesBackWhereTheUserWasBeforeTheTray) {
    mainWindow = StandInWindow();
    HWND tray = StandInWindow();
    struct {
        const char* name;
        std::vector<win32double::DialogStep> steps;
    } cases[] = {
        {"Escape", {Command(IDCANCEL)}},
        {"Send", {win32double::Type(IDC_COMPOSE_TO, "Ann Lee"), Command(IDC_COMPOSE_SEND)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win32double::SetForeground(win32double::UserProgramWindow);
        NoteKeyboardHome();               /* the click on the icon */
        win32double::SetForeground(tray); /* the menu had the foreground */
        win32double::QueueDialog(IDD_COMPOSE, c.steps);
        ComposeMail(nullptr);
        EXPECT_EQ(win32double::Foreground(), win32double::UserProgramWindow);
    }
    mainWindow = TestOwner;
}

/* Tabbing into the text of a reply does not select the whole quote, which
 * the first key would replace: the text keeps its caret (the dialog manager
 * selects all only in a field that says it takes a selection on Tab). */
TEST_F(ComposeTest, TabbingIntoTheTextKeepsTheQuote) {
    TestMailFields fields;
    fields.from = "Max Mustermann";
    fields.subject = "Lunch";
    fields.body = "Lunch at noon?";
    TestMail mail(fields);
    LRESULT body = -1, subject = -1;
    win32double::QueueDialog(IDD_COMPOSE,
                             {win32double::Run([&](HWND dialog) {
                                  body = win32double::SendThroughSubclass(
                                      GetDlgItem(dialog, IDC_COMPOSE_BODY), WM_GETDLGCODE);
                                  subject = win32double::SendThroughSubclass(
                                      GetDlgItem(dialog, IDC_COMPOSE_SUBJECT), WM_GETDLGCODE);
                              }),
                              Command(IDCANCEL)});
    ComposeMail(&mail.summary);
    EXPECT_EQ(body & DLGC_HASSETSEL, 0) << "Tab would select the whole quote";
    EXPECT_NE(body & DLGC_WANTCHARS, 0) << "the text still takes what is typed";
    EXPECT_NE(subject & DLGC_HASSETSEL, 0) << "a one-line field is selected on Tab, as usual";
}

} // namespace
