/*
 * real_session_test.cpp: the scripted whole session once more, on the real
 * local runtime: notes.ini, the mail file and mail.box on disk, mails
 * delivered by the runtime's own delivery function while the notifier runs,
 * and the whole process from RunNotifier on (only the window system is the
 * Win32 double).
 *
 * Afterwards the inbox holds every mail but the deleted ones, mail.box holds
 * one message for every Send, each addressed as the dialog showed it, both
 * databases pass SQLite's integrity check, and no box but the delete
 * confirmations was shown.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "notes/local/local.h"
#include "session_script.h"
#include "tests/unit/runtime/fixture.h"
#include "win32_double.h"

namespace {

namespace fs = std::filesystem;
using namespace sessionscript;

const char* const SessionIni =
    "[Notes]\nMailServer=CN=Mail01/O=Acme\nMailFile=mail/jroe.nsf\nPreferences=262144\n"
    "UserName=CN=Jane Roe/OU=Sales/O=Acme\nNativeCharset=ISO-8859-1\n";
const char* const MailFileNetPath = "CN=Mail01/O=Acme!!mail/jroe.nsf";
const char* const MailBoxNetPath = "CN=Mail01/O=Acme!!mail.box";

/* Delivers mail number `n` through the runtime the notifier has started, on
 * a database handle of its own, as a router in this process would. */
void DeliverMail(int n) {
    DatabaseHandle db = 0;
    ASSERT_EQ(NSFDbOpen(MailFileNetPath, &db), NotesOk);
    NoteHandle note = 0;
    ASSERT_EQ(CreateMessage(db, &note), NotesOk);
    std::string from = n % 3 == 0 ? "CN=Max Mustermann/OU=Dev/O=Acme" : "anna@example.com";
    std::string subject = "Mail " + std::to_string(n) + (n % 2 ? " caf\xC3\xA9" : "");
    const char* sendTo[] = {"CN=Jane Roe/OU=Sales/O=Acme", "Bob Smith/Acme"};
    const char* copyTo[] = {"Carl/Acme"};
    std::string body = "Line one of " + std::to_string(n) + std::string("\0Line two\0", 10);
    ASSERT_EQ(LocalSetTextItem(note, "From", from.c_str(), (uint32_t)from.size()), NotesOk);
    ASSERT_EQ(LocalSetTextListItem(note, "SendTo", sendTo, 2), NotesOk);
    if (n % 4 != 0) {
        ASSERT_EQ(LocalSetTextListItem(note, "CopyTo", copyTo, 1), NotesOk);
    }
    ASSERT_EQ(LocalSetTextItem(note, "Subject", subject.c_str(), (uint32_t)subject.size()),
              NotesOk);
    ASSERT_EQ(
        AppendNoteItem(note, 0, "Body", 4, LocalItemTypeBody, body.data(), (uint32_t)body.size()),
        NotesOk);
    NoteId noteId = 0;
    ASSERT_EQ(LocalDeliverNote(note, &noteId), NotesOk);
    CloseNote(note);
    CloseDatabase(db);
    session.delivered.push_back(Delivered{noteId,
                                          n % 3 == 0 ? "Max Mustermann" : "anna@example.com",
                                          "Mail " + std::to_string(n) + (n % 2 ? " caf\xE9" : "")});
}

/* The item `name` of note `noteId` in `db` as text, lists joined by ','. */
std::string ItemOf(DatabaseHandle db, NoteId noteId, const char* name) {
    NoteHandle note = 0;
    if (OpenNoteById(db, noteId, 0, &note) != NotesOk) return "(no note)";
    char buffer[8196];
    uint16_t length = ReadItemAsText(note, name, buffer, sizeof buffer - 1, ',');
    CloseNote(note);
    return std::string(buffer, length);
}

/* SQLite's verdict on the database file that `netPath` names. */
std::string IntegrityOfNetPath(const char* netPath) {
    char file[4096];
    if (LocalResolveNetPath(netPath, file, sizeof file) != NotesOk) return "(no path)";
    return IntegrityOf(file);
}

TEST(RealSessionTest, AHundredPollsOnDiskKeepEveryMailAndEverySend) {
    char name[] = "/tmp/reliability-session-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    fs::path folder = fs::path(name) / "data";
    ASSERT_EQ(LocalCreateSetup(folder.c_str(), SessionIni), NotesOk);
    ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
    ASSERT_EQ(LocalCreateDatabase(MailFileNetPath, 1), NotesOk);
    ASSERT_EQ(LocalCreateDatabase(MailBoxNetPath, 0), NotesOk);
    NotesShutdown();

    wd::Reset();
    session = Session();
    setenv("NOTES_INI", (folder / "notes.ini").c_str(), 1);
    const Shape shape = {100, 5, 10};
    ScheduleSession(shape, DeliverMail);
    char program[] = "notifier.exe";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(RunNotifier(wd::TestInstance(), 1, argv), 1);
    unsetenv("NOTES_INI");
    EXPECT_STREQ(LocalDataDirectory(), ""); /* the runtime has ended */

    const int arrivals = shape.polls / shape.arrivalEvery;
    ASSERT_EQ((int)session.delivered.size(), arrivals);
    EXPECT_EQ(session.announced, arrivals);
    for (const wd::MessageBoxRecord& box : wd::MessageBoxes())
        EXPECT_EQ(box.caption, "Warning") << box.text;

    ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
    DatabaseHandle mailFile = 0, mailBox = 0;
    ASSERT_EQ(NSFDbOpen(MailFileNetPath, &mailFile), NotesOk);
    ASSERT_EQ(NSFDbOpen(MailBoxNetPath, &mailBox), NotesOk);

    NoteId* ids = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(LocalListNotes(mailFile, 1, &ids, &count), NotesOk);
    std::set<NoteId> inbox(ids, ids + count);
    free(ids);
    EXPECT_EQ((int)count, arrivals - session.deletes);
    for (const Delivered& mail : session.delivered)
        EXPECT_EQ(inbox.count(mail.noteId), session.deletedIds.count(mail.noteId) ? 0u : 1u)
            << "note " << mail.noteId;

    /* One message per Send: the replies to the senders, the tray's mails
     * to the names typed in. */
    ASSERT_EQ(LocalListNotes(mailBox, 0, &ids, &count), NotesOk);
    EXPECT_EQ((int)count, session.repliesSent + session.composesSent);
    int replies = 0, fresh = 0;
    for (uint32_t i = 0; i < count; i++) {
        std::string subject = ItemOf(mailBox, ids[i], "Subject");
        std::string sendTo = ItemOf(mailBox, ids[i], "SendTo");
        /* " Carl/Acme , ,Dora ": the field is trimmed whole, then each piece
         * after the first; the first keeps the blank before its comma. */
        EXPECT_EQ(ItemOf(mailBox, ids[i], "CopyTo"), "Carl/Acme ,Dora");
        EXPECT_EQ(ItemOf(mailBox, ids[i], "From"), "CN=Jane Roe/OU=Sales/O=Acme");
        if (subject.rfind("Re: Mail ", 0) == 0) {
            int n = atoi(subject.c_str() + 9);
            ASSERT_LT(n, arrivals);
            /* To the whole name the mail carries, which the dialogs show
             * shortened. */
            EXPECT_EQ(sendTo, n % 3 == 0 ? "CN=Max Mustermann/OU=Dev/O=Acme" : "anna@example.com")
                << subject;
            replies++;
        } else {
            EXPECT_EQ(subject, "");
            EXPECT_EQ(sendTo, "John Doe/Sales/Acme,mary@example.com");
            fresh++;
        }
    }
    free(ids);
    EXPECT_EQ(replies, session.repliesSent);
    EXPECT_EQ(fresh, session.composesSent);
    CloseDatabase(mailBox);
    CloseDatabase(mailFile);
    EXPECT_EQ(IntegrityOfNetPath(MailFileNetPath), "ok");
    EXPECT_EQ(IntegrityOfNetPath(MailBoxNetPath), "ok");
    NotesShutdown();
    fs::remove_all(name);
}

} // namespace
