/*
 * mailboxes_test.cpp: a team's mail file watched beside the user's own, on
 * the real local runtime (only the window system is the Win32 double), with
 * the user's rules: which mails open a notice and which only count, what the
 * notice says of where a mail came, Delete in the mail file the mail is in,
 * and each file's mark across a restart.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "notes/local/local.h"
#include "res/resource.h"
#include "session_script.h"
#include "ui/internal.h"
#include "win32_double.h"

namespace {

namespace fs = std::filesystem;
namespace wd = win32double;
using sessionscript::CycleMs;
using sessionscript::TrayMenuChoice;

const char* const OwnNetPath = "CN=Mail01/O=Acme!!mail/jroe.nsf";
const char* const DeskNetPath = "CN=Mail01/O=Acme!!mail/helpdesk.nsf";
const char* const BoxNetPath = "CN=Mail01/O=Acme!!mail.box";

const char* const Ini =
    "[Notes]\nMailServer=CN=Mail01/O=Acme\nMailFile=mail/jroe.nsf\nPreferences=262144\n"
    "UserName=CN=Jane Roe/OU=Sales/O=Acme\nNativeCharset=ISO-8859-1\n"
    "MailNotifierMailbox1=Help desk|CN=Mail01/O=Acme|mail/helpdesk.nsf|0|newsletter\n"
    "MailNotifierOnlyToMe=1\nMailNotifierImportant=Boss/Acme\n";

/* Delivers a mail into the mail file at `netPath` through the runtime the
 * notifier has started, as a router would. Returns its note ID. */
NoteId Deliver(const char* netPath, const char* from, std::vector<const char*> to,
               const char* subject) {
    DatabaseHandle db = 0;
    NoteId noteId = 0;
    EXPECT_EQ(NSFDbOpen(netPath, &db), NotesOk);
    NoteHandle note = 0;
    EXPECT_EQ(CreateMessage(db, &note), NotesOk);
    LocalSetTextItem(note, "From", from, (uint32_t)strlen(from));
    LocalSetTextListItem(note, "SendTo", to.data(), (uint32_t)to.size());
    LocalSetTextItem(note, "Subject", subject, (uint32_t)strlen(subject));
    EXPECT_EQ(LocalDeliverNote(note, &noteId), NotesOk);
    CloseNote(note);
    CloseDatabase(db);
    return noteId;
}

/* The inbox of the mail file at `netPath`, with the runtime started. */
std::vector<NoteId> InboxOf(const char* netPath) {
    DatabaseHandle db = 0;
    EXPECT_EQ(NSFDbOpen(netPath, &db), NotesOk);
    NoteId* ids = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(LocalListNotes(db, 1, &ids, &count), NotesOk);
    std::vector<NoteId> inbox(ids, ids + count);
    free(ids);
    CloseDatabase(db);
    return inbox;
}

class MailboxesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/reliability-mailboxes-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        top = name;
        folder = top / "data";
        ASSERT_EQ(LocalCreateSetup(folder.c_str(), Ini), NotesOk);
        ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
        ASSERT_EQ(LocalCreateDatabase(OwnNetPath, 1), NotesOk);
        ASSERT_EQ(LocalCreateDatabase(DeskNetPath, 1), NotesOk);
        ASSERT_EQ(LocalCreateDatabase(BoxNetPath, 0), NotesOk);
        NotesShutdown();
    }
    void TearDown() override {
        fs::remove_all(top);
    }

    /* Runs the notifier until Quit at `quitAt` (virtual milliseconds). */
    void Run(uint64_t quitAt) {
        /* As a new process has them: nothing waiting yet. */
        newMailCount.store(0);
        for (auto& waiting : mailboxNewMails) waiting.store(0);
        setenv("NOTES_INI", (folder / "notes.ini").c_str(), 1);
        wd::At(quitAt, [] { TrayMenuChoice(IDM_TRAY_QUIT); });
        char program[] = "notifier.exe";
        char* argv[] = {program, nullptr};
        EXPECT_EQ(RunNotifier(wd::TestInstance(), 1, argv), 1);
        unsetenv("NOTES_INI");
    }

    /* The notices shown so far, in order. */
    std::vector<wd::DialogRecord> Notices() {
        std::vector<wd::DialogRecord> notices;
        for (const wd::DialogRecord& dialog : wd::Dialogs())
            if (dialog.templateId == IDD_MAIL_NOTICE) notices.push_back(dialog);
        return notices;
    }

    fs::path top, folder;
};

TEST_F(MailboxesTest, EachMailFileAnnouncesItsOwnMailByTheRules) {
    wd::Reset();
    NoteId ticket = 0, kept = 0;
    /* Poll 1 records both files. Before poll 2: a ticket in the help desk,
     * deleted from its notice. */
    wd::At(CycleMs + CycleMs / 2, [&] {
        ticket = Deliver(DeskNetPath, "CN=Ann Lee/O=Acme", {"Help Desk/Acme"}, "Printer broken");
        kept = Deliver(OwnNetPath, "CN=Bob/O=Acme", {"CN=Jane Roe/OU=Sales/O=Acme"}, "Lunch?");
        wd::QueueDialog(IDD_MAIL_NOTICE, {wd::Run([](HWND) { wd::QueueMessageBoxAnswer(IDYES); }),
                                          wd::Command(IDC_NOTICE_DELETE)});
    });
    /* Before poll 3: mail the rules keep quiet: to a group only (the own
     * file announces only mail to the user), a newsletter in the help desk. */
    wd::At(2 * CycleMs + CycleMs / 2, [&] {
        Deliver(OwnNetPath, "CN=Carl/O=Acme", {"Sales Team"}, "Figures");
        Deliver(DeskNetPath, "CN=Shop/O=Other", {"Help Desk/Acme"}, "Our Newsletter");
    });
    /* Before poll 4: the boss writes to the group: an important sender. */
    wd::At(3 * CycleMs + CycleMs / 2, [&] {
        Deliver(OwnNetPath, "CN=Boss/O=Acme", {"Sales Team"}, "Come see me");
        wd::QueueDialog(IDD_MAIL_NOTICE, {wd::Command(IDCANCEL)});
    });
    Run(4 * CycleMs + CycleMs / 2);

    std::vector<wd::DialogRecord> notices = Notices();
    ASSERT_EQ(notices.size(), 2u) << "the ticket or Bob's mail, and the boss's; nothing quiet";
    /* Poll 2 found one mail in each file: the notice is of the last file
     * polled, and says where it came and what came elsewhere. */
    EXPECT_EQ(notices[0].texts.at(IDC_NOTICE_FROM), "Ann Lee");
    EXPECT_EQ(notices[0].texts.at(IDC_NOTICE_MAILBOX), "Mail file: Help desk");
    EXPECT_EQ(notices[0].texts.at(IDC_NOTICE_MORE), "and 1 in My mail");
    EXPECT_EQ(notices[1].texts.at(IDC_NOTICE_FROM), "Boss");
    EXPECT_EQ(notices[1].texts.at(IDC_NOTICE_MAILBOX), "Mail file: My mail");
    /* Carl's and the boss's here, the newsletter there; the notice of the
     * ticket was deleted, which counted as looked at. */
    EXPECT_EQ(notices[1].texts.at(IDC_NOTICE_MORE), "and 1 more here, 1 in Help desk");
    for (const wd::MessageBoxRecord& box : wd::MessageBoxes())
        EXPECT_EQ(box.text, "Do you want to delete this mail?");

    ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
    std::vector<NoteId> desk = InboxOf(DeskNetPath), own = InboxOf(OwnNetPath);
    EXPECT_EQ(desk.size(), 1u) << "the ticket deleted from the help desk, the newsletter kept";
    EXPECT_EQ(std::count(desk.begin(), desk.end(), ticket), 0);
    EXPECT_EQ(own.size(), 3u) << "nothing deleted from the user's own file";
    EXPECT_EQ(std::count(own.begin(), own.end(), kept), 1);
    /* While the notifier is not running, a mail comes into the help desk. */
    Deliver(DeskNetPath, "CN=Dee/O=Acme", {"Help Desk/Acme"}, "While you were out");
    NotesShutdown();

    wd::Reset();
    wd::QueueDialog(IDD_MAIL_NOTICE, {wd::Command(IDCANCEL)});
    Run(CycleMs + CycleMs / 2);
    notices = Notices();
    ASSERT_EQ(notices.size(), 1u) << "the help desk's own mark was kept across the restart";
    EXPECT_EQ(notices[0].texts.at(IDC_NOTICE_FROM), "Dee");
    EXPECT_EQ(notices[0].texts.at(IDC_NOTICE_MAILBOX), "Mail file: Help desk");
    EXPECT_EQ(notices[0].texts.count(IDC_NOTICE_MORE) ? notices[0].texts.at(IDC_NOTICE_MORE) : "",
              "");
}

TEST_F(MailboxesTest, AMailFileThatCannotBeOpenedIsSaidOnceAndTheOthersGoOn) {
    wd::Reset();
    ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
    char path[4096];
    ASSERT_EQ(LocalResolveNetPath(DeskNetPath, path, sizeof path), NotesOk);
    NotesShutdown();
    fs::rename(path, std::string(path) + ".away");
    wd::At(CycleMs + CycleMs / 2, [] {
        Deliver(OwnNetPath, "CN=Bob/O=Acme", {"Jane Roe/Sales/Acme"}, "Still here");
        wd::QueueDialog(IDD_MAIL_NOTICE, {wd::Command(IDCANCEL)});
    });
    /* Back before poll 3: opened then, and its first poll records. */
    wd::At(2 * CycleMs + CycleMs / 2, [&] { fs::rename(std::string(path) + ".away", path); });
    wd::At(3 * CycleMs + CycleMs / 2, [] {
        Deliver(DeskNetPath, "CN=Ann Lee/O=Acme", {"Help Desk/Acme"}, "Back again");
        wd::QueueDialog(IDD_MAIL_NOTICE, {wd::Command(IDCANCEL)});
    });
    Run(4 * CycleMs + CycleMs / 2);

    int said = 0;
    for (const wd::MessageBoxRecord& box : wd::MessageBoxes()) {
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_NE(box.text.find("Help desk"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("(CN=Mail01/O=Acme!!mail/helpdesk.nsf) could not be opened"),
                  std::string::npos)
            << box.text;
        said++;
    }
    EXPECT_EQ(said, 1) << "once, though every poll tried it again";
    std::vector<wd::DialogRecord> notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].texts.at(IDC_NOTICE_FROM), "Bob");
    EXPECT_EQ(notices[1].texts.at(IDC_NOTICE_FROM), "Ann Lee");
}

} // namespace
