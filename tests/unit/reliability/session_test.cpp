/*
 * session_test.cpp: a whole working session of the notifier through the Notes
 * and Win32 doubles, in virtual time.
 *
 * The whole process runs from RunNotifier, tray thread included: 200 polls
 * while a mail arrives before every fifth; every mail announced is opened in
 * the Quick view, half of them are answered (Reply, then Send in the compose
 * dialog), a third are deleted (after one refused confirmation); at the tray
 * icon the user asks for new mails now and then, switches notification off
 * for single polls, and at last chooses Quit. Afterwards nothing of
 * the Notes runtime is still open, and the mail file and mail.box hold
 * exactly what the script did to them.
 *
 * The same binary runs under AddressSanitizer (tests/sanitize.sh) and under
 * valgrind's memcheck (also tests/sanitize.sh), so any overrun, use after
 * free or leak on these paths shows there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "notes_double.h"
#include "res/resource.h"
#include "tests/unit/world.h"
#include "ui/internal.h"
#include "session_script.h"
#include "win32_double.h"

namespace {

namespace nd = notesdouble;
namespace wd = win32double;

using namespace sessionscript;

const Shape FullSession = {200, 5, 10};

/* Delivers mail number `n` into the double's inbox, with items of the kinds
 * a real mail carries; every few mails a sender with a hierarchical name, a
 * subject with a letter beyond ASCII and a body of several lines. */
void DeliverMail(int n) {
    std::map<std::string, nd::Item> items;
    std::string sender = n % 3 == 0 ? "CN=Max Mustermann/OU=Dev/O=Acme" : "anna@example.com";
    items["From"] = nd::Text(sender);
    items["SendTo"] = nd::List({"CN=Jane Roe/OU=Sales/O=Acme", "Bob Smith/Acme"});
    if (n % 4 != 0) items["CopyTo"] = nd::List({"Carl/Acme"});
    items["BlindCopyTo"] = nd::List({});
    items["Subject"] = nd::Text("Mail " + std::to_string(n) + (n % 2 ? " caf\xC3\xA9" : ""));
    items["Body"] = nd::Body("Line one of " + std::to_string(n) + "\r\nLine two\r\n");
    if (n % 5 == 1) items["ReplyTo"] = nd::List({"replies@example.com"});
    NoteId noteId = nd::AddMail(items);
    session.delivered.push_back(Delivered{noteId,
                                          n % 3 == 0 ? "Max Mustermann" : "anna@example.com",
                                          "Mail " + std::to_string(n) + (n % 2 ? " caf\xE9" : "")});
}

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessWorld();
        /* The tray thread runs at its start, on this thread: it makes its
         * window and icon; the script then plays the user at the icon. */
        session = Session();
        nd::SetIniText("MailServer", "Mail01/Acme");
        nd::SetIniText("MailFile", "mail/jroe.nsf");
        nd::SetIniNumber("Preferences", 0x40000);
        appInstance = wd::TestInstance();
    }
};

/* Runs a whole session of `shape` on the doubles as they stand: the whole
 * process from RunNotifier on, with its scheduled arrivals and tray
 * actions. */
void RunSession(const Shape& shape) {
    ScheduleSession(shape, DeliverMail);
    EXPECT_EQ(RunNotifier(wd::TestInstance(), 0, nullptr), 1);
}

TEST_F(SessionTest, TwoHundredPollsLeaveNothingOpenAndEveryActionDone) {
    const int PollCount = FullSession.polls, ArrivalEvery = FullSession.arrivalEvery,
              ComposeEvery = FullSession.composeEvery;
    RunSession(FullSession);
    if (HasFatalFailure()) return;

    const int arrivals = PollCount / ArrivalEvery;
    EXPECT_EQ((int)session.delivered.size(), arrivals);
    EXPECT_EQ(session.announced, arrivals);
    EXPECT_EQ(nd::CountCalls("RefreshViewCollection"), PollCount - SwitchedOffPolls(FullSession));
    EXPECT_EQ(wd::QueuedDialogs(IDD_MAIL_NOTICE), 0);
    EXPECT_EQ(wd::QueuedDialogs(IDD_QUICK_VIEW), 0);
    EXPECT_EQ(wd::QueuedDialogs(IDD_COMPOSE), 0);

    /* Every new-mail dialog showed the mail that had just arrived. */
    std::vector<const wd::DialogRecord*> notices;
    for (const wd::DialogRecord& dialog : wd::Dialogs())
        if (dialog.templateId == IDD_MAIL_NOTICE) notices.push_back(&dialog);
    ASSERT_EQ((int)notices.size(), arrivals);
    for (int n = 0; n < arrivals; ++n) {
        SCOPED_TRACE("mail " + std::to_string(n));
        EXPECT_EQ(notices[n]->texts.at(IDC_NOTICE_FROM), session.delivered[n].from);
        EXPECT_EQ(notices[n]->texts.at(IDC_NOTICE_SUBJECT), session.delivered[n].subject);
        EXPECT_EQ(notices[n]->openedAt, (uint64_t)(n + 1) * ArrivalEvery * CycleMs);
    }

    /* Half answered, a third deleted, the tray's every other compose sent:
     * exactly that many messages saved in mail.box, none left half made. */
    EXPECT_EQ(session.repliesSent, arrivals / 2);
    EXPECT_EQ(session.deletes, 13);
    EXPECT_EQ(session.composesRequested, PollCount / ComposeEvery);
    EXPECT_EQ(session.composesSent, PollCount / ComposeEvery / 2);
    int saved = 0;
    for (const nd::Message& message : nd::Messages()) {
        EXPECT_TRUE(message.saved && message.closed && !message.discarded);
        saved += message.saved ? 1 : 0;
    }
    EXPECT_EQ(saved, session.repliesSent + session.composesSent);

    /* The deleted mails are gone, every other one is still in the inbox. */
    for (const Delivered& mail : session.delivered)
        EXPECT_EQ(nd::MailExists(mail.noteId), session.deletedIds.count(mail.noteId) == 0)
            << "note " << mail.noteId;
    EXPECT_EQ((int)nd::Inbox().size(), arrivals - session.deletes);

    /* No error box in the whole session; only the refused and the accepted
     * delete confirmations. */
    for (const wd::MessageBoxRecord& box : wd::MessageBoxes())
        EXPECT_EQ(box.caption, "Warning") << box.text;
    EXPECT_EQ((int)wd::MessageBoxes().size(), 2 * session.deletes);

    /* Nothing of the runtime is left open, and no handle was used twice. */
    nd::Accounting open = nd::Open();
    EXPECT_TRUE(open.AllReleased())
        << "runtime " << open.runtime << ", databases " << open.databases << ", collections "
        << open.collections << ", notes " << open.notes << ", blocks " << open.blocks;
    EXPECT_EQ(nd::BadHandleUses(), 0);
    EXPECT_EQ(nd::CountCalls("NotesShutdown"), 1);
    EXPECT_EQ(mainWindow, nullptr);

    /* The tray's Quit took the icon away last. */
    ASSERT_FALSE(wd::NotifyCalls().empty());
    EXPECT_EQ(wd::NotifyCalls().back().message, (DWORD)NIM_DELETE);
    EXPECT_EQ(notifyActive.load(), 1);
    /* Each switch off showed the grey envelope once; the other changes
     * of the image tell of new mail and of mail looked at. */
    int switchedOff = 0;
    for (const wd::NotifyRecord& record : wd::NotifyCalls())
        switchedOff += record.message == NIM_MODIFY && record.data.hIcon == trayState.inactiveIcon ? 1 : 0;
    EXPECT_EQ(switchedOff, SwitchedOffPolls(FullSession));
}

/* The Notes operations that a session's polls, reads, deletes and sends
 * call and whose failure the program must survive. Closing and freeing are
 * left out: their statuses are not examined, so a close that fails leaves
 * its handle to the runtime by design. */
const char* const SessionFaults[] = {
    "RefreshViewCollection", "ReadViewEntries",       "LockBlock",
    "UnlockBlock",           "OpenNoteById",          "ReadItemText",
    "ReadItemAsText",        "SplitHierarchicalName", "TranslateCharset",
    "DeleteNoteById",        "CurrentUserName",       "CreateMessage",
    "AllocateTextList",      "AddTextListEntry",      "AddRecipientsItem",
    "AddHeaderItem",         "CreateBodyItem",        "AppendBodyText",
    "AttachBodyItem",        "AppendNoteItem",        "SaveNote",
};

/* A shorter session with one Notes call failing: its first, middle or last
 * call in the session. Whatever fails, the session goes on to its Quit, and
 * afterwards nothing is left open and no handle was used twice. */
TEST_F(SessionTest, AnyFailingCallStillLeavesNothingOpen) {
    const Shape shortSession = {30, 2, 5};
    int runs = 0;
    for (const char* op : SessionFaults) {
        /* How often the session calls it, from a run without failures. */
        SetUp();
        RunSession(shortSession);
        int calls = nd::CountCalls(op);
        ASSERT_GT(calls, 0) << op << " is never called in a session";
        std::set<int> nths = {1, (calls + 1) / 2, calls};
        for (int nth : nths) {
            SCOPED_TRACE(std::string(op) + " failing at call " + std::to_string(nth) + " of " +
                         std::to_string(calls));
            SetUp();
            runs++;
            nd::FailCall(op, nth, NotesErrDatabaseIo);
            RunSession(shortSession);
            EXPECT_EQ(nd::PendingFailures(), 0);
            nd::Accounting open = nd::Open();
            EXPECT_TRUE(open.AllReleased())
                << "runtime " << open.runtime << ", databases " << open.databases
                << ", collections " << open.collections << ", notes " << open.notes << ", blocks "
                << open.blocks;
            EXPECT_EQ(nd::BadHandleUses(), 0);
            for (const nd::Message& message : nd::Messages())
                EXPECT_TRUE(message.closed || message.discarded) << "a message left open";
            for (const wd::MessageBoxRecord& box : wd::MessageBoxes())
                EXPECT_TRUE(box.caption == "Warning" || box.caption == "Error") << box.caption;
        }
    }
    std::printf("%d sessions, each with one failing call\n", runs);
}

} // namespace
