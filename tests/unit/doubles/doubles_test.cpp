/*
 * doubles_test.cpp: the test doubles' own tests. Every other room's tests
 * lean on these behaviours (failing the Nth call, accounting, ReadViewEntries
 * as the program calls it, text lists, character translation, dialog
 * scripts, virtual time), so a fault here would hide faults there.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/unit/case_name.h"
#include "notes_double.h"
#include "win32_double.h"

namespace nd = notesdouble;
namespace wd = win32double;

/* ---- the Notes double ---------------------------------------------------- */

class NotesDouble : public ::testing::Test {
  protected:
    // The double keeps its state between calls in one shared place, so it is cleared both before
    // and after a test: handles, queued failures or mail left by one test would shift the counts
    // of the next.
    void SetUp() override {
        nd::Reset();
    }
    void TearDown() override {
        nd::Reset();
    }

    /* Opens a database through the calls the program makes. */
    DatabaseHandle OpenDb() {
        // The checks here are EXPECT, not ASSERT, because gtest's ASSERT returns without a value
        // and cannot stand in a function that returns one. If opening fails, db stays 0 and the
        // later calls get that handle.
        char path[NotesMaxPath];
        EXPECT_EQ(NotesOk, BuildNetPath(nullptr, "Mail01", "mail\\jroe.nsf", path));
        DatabaseHandle db = 0;
        EXPECT_EQ(NotesOk, NSFDbOpen(path, &db));
        return db;
    }

    /* Reads the newest inbox entry exactly as new-mail detection does: 0
     * when no block or no entry came back. */
    uint32_t lastReturned = 0; /* the entry count of the last ReadNewest */
    // A refused read also gives 0, and it leaves lastReturned as the previous read set it, so look
    // at lastReturned only after a read that went through.
    NoteId ReadNewest(CollectionHandle collection) {
        ViewPosition position{};
        // The largest index at the first level asks for a place beyond the end. The double answers
        // with the last entry, so one entry read from there is the newest.
        position.tumbler[0] = 0xFFFFFFFF;
        BlockHandle block = 0;
        // 99 is a count that no test expects, so a call that returns NotesOk without setting the
        // count shows up at once.
        uint32_t returned = 99;
        uint16_t signal = 0;
        if (ReadViewEntries(collection, &position, 8, 1, 9, 1, 1, &block, nullptr, nullptr,
                            &returned, &signal) != NotesOk)
            return 0;
        // Stored before the block is looked at, so that a test can tell an empty inbox (count 0)
        // from an entry counted but not handed back (count 1, no block).
        lastReturned = returned;
        if (block == 0) return 0;
        EXPECT_EQ(1u, returned);
        // The id is copied out while the block is locked, because the pointer leads into the
        // block. Unlocking and freeing follow, which keeps the count of open blocks at 0 for the
        // tests that check it.
        NoteId id = *(NoteId*)LockBlock(block);
        UnlockBlock(block);
        FreeBlock(block);
        return id;
    }
};

TEST_F(NotesDouble, FailsExactlyTheNthCallWithItsStatus) {
    // The failure is aimed at the second NSFDbOpen and is spent by it: "a" opens, "b" is busy, "c"
    // opens again. That leaves two open databases and no pending failure.
    nd::FailCall("NSFDbOpen", 2, NotesErrDatabaseBusy);
    DatabaseHandle db = 0;
    EXPECT_EQ(NotesOk, NSFDbOpen("a", &db));
    EXPECT_EQ(NotesErrDatabaseBusy, NSFDbOpen("b", &db));
    EXPECT_EQ(NotesOk, NSFDbOpen("c", &db));
    EXPECT_EQ(2, nd::Open().databases);
    EXPECT_EQ(0, nd::PendingFailures());
    // The names are case-sensitive: "NsfDbOpen" is not NSFDbOpen. Arming an unknown name is itself
    // a test failure, so a misspelt name cannot leave a test passing without its fault.
    EXPECT_NONFATAL_FAILURE(nd::FailCall("NsfDbOpen", 1, NotesErrDatabaseIo), "cannot fail");

    /* Operations without a status fail in their own way. */
    nd::SetIniText("MailServer", "Mail01");
    // ReadIniText returns a length, not a status, so its failure reads as length 0. The next read
    // finds the value, and under a name in another case, since ini names are matched without
    // regard to case.
    nd::FailCall("ReadIniText", 1, 0);
    char text[256];
    EXPECT_EQ(0, ReadIniText("MailServer", text, 255));
    EXPECT_NE(0, ReadIniText("mailserver", text, 255));
    EXPECT_STREQ("Mail01", text);
}

TEST_F(NotesDouble, AccountingReturnsToZeroAndCatchesADoubleRelease) {
    ASSERT_EQ(NotesOk, NotesStartup(0, nullptr));
    // The refused second start must not be counted: the single NotesShutdown below brings the
    // runtime count back to zero.
    EXPECT_EQ(NotesErrAlreadyStarted, NotesStartup(0, nullptr));
    DatabaseHandle db = OpenDb();
    NoteId view = 0;
    ASSERT_EQ(NotesOk, NIFFindView(db, "($Inbox)", 8, &view));
    CollectionHandle collection = 0;
    ASSERT_EQ(NotesOk, OpenViewCollection(db, db, view, 0, 0, &collection, nullptr, nullptr,
                                          nullptr, nullptr));
    // The mail arrives after the collection was opened and is still found, so an open collection
    // reads the inbox as it stands at the time of the call.
    NoteId id = nd::AddMail({{"Subject", nd::Text("Hi")}});
    EXPECT_EQ(id, ReadNewest(collection));
    NoteHandle note = 0;
    ASSERT_EQ(NotesOk, OpenNoteById(db, id, 0, &note));
    nd::Accounting open = nd::Open();
    EXPECT_EQ(1, open.runtime);
    EXPECT_EQ(1, open.databases);
    EXPECT_EQ(1, open.collections);
    EXPECT_EQ(1, open.notes);
    // ReadNewest has already freed the block it was given, so just the handles still held here are
    // counted.
    EXPECT_EQ(0, open.blocks);

    EXPECT_EQ(NotesOk, CloseNote(note));
    EXPECT_EQ(NotesOk, CloseViewCollection(collection));
    EXPECT_EQ(NotesOk, CloseDatabase(db));
    NotesShutdown();
    EXPECT_TRUE(nd::Open().AllReleased());
    EXPECT_EQ(0, nd::BadHandleUses());

    // A release of a closed handle, or of handle 0, returns an error and is also counted, so a
    // program that ignores the status is still caught. The database, the note and block 0 make
    // three.
    EXPECT_EQ(NotesErrBadHandle, CloseDatabase(db));
    EXPECT_EQ(NotesErrBadHandle, CloseNote(note));
    EXPECT_EQ(NotesErrBadHandle, FreeBlock(0));
    EXPECT_EQ(3, nd::BadHandleUses());
    // The count goes below zero instead of stopping there, which makes one shutdown too many
    // visible as -1.
    NotesShutdown();
    EXPECT_EQ(-1, nd::Open().runtime);
}

TEST_F(NotesDouble, ReadViewEntriesGivesTheLastInboxEntry) {
    DatabaseHandle db = OpenDb();
    CollectionHandle collection = 0;
    NoteId view = 0;
    ASSERT_EQ(NotesOk, NIFFindView(db, "($Inbox)", 8, &view));
    ASSERT_EQ(NotesOk, OpenViewCollection(db, db, view, 0, 0, &collection, nullptr, nullptr,
                                          nullptr, nullptr));
    EXPECT_EQ(0u, ReadNewest(collection)); /* empty inbox */
    EXPECT_EQ(0u, lastReturned);
    // The ids are deliberately out of numeric order: the answer must be 0x30, the last in the
    // list, and not 0x44, the largest.
    nd::SetInbox({0x20, 0x44, 0x30});
    EXPECT_EQ(0x30u, ReadNewest(collection));
    // From here the read returns NotesOk and a count of 1, but the block handle stays 0. A caller
    // that trusts the count alone would lock handle 0.
    nd::SetReadViewReturnsNoBlock(true);
    EXPECT_EQ(0u, ReadNewest(collection));
    EXPECT_EQ(1u, lastReturned); /* counted, but not handed back */
    EXPECT_EQ(0, nd::Open().blocks);
    EXPECT_EQ(NotesErrNoSuchView, NIFFindView(db, "($Drafts)", 8, &view));
}

TEST_F(NotesDouble, ItemTextsAreCutAtTheCapacityWithoutATerminator) {
    DatabaseHandle db = OpenDb();
    // One item of each kind that ReadItemAsText has to turn into text: a list joined by the
    // separator, a body whose line feed becomes CR LF, and plain text.
    NoteId id = nd::AddMail({{"SendTo", nd::List({"Ann", "Bob Fox"})},
                             {"Body", nd::Body("one\ntwo")},
                             {"Subject", nd::Text("Lunch")}});
    NoteHandle note = 0;
    ASSERT_EQ(NotesOk, OpenNoteById(db, id, 0, &note));
    // The capacity counts text bytes with none kept for a NUL: "Ann,Bob Fox" at 5 gives "Ann,B",
    // and "Lunch" at 3 gives "Lun". An item that the note does not have gives length 0.
    struct Case {
        const char* item;
        uint16_t capacity;
        std::string expected;
    } cases[] = {
        {"SendTo", 100, "Ann,Bob Fox"}, {"SendTo", 5, "Ann,B"}, {"Body", 100, "one\r\ntwo"},
        {"Subject", 3, "Lun"},          {"Missing", 100, ""},
    };
    for (const Case& c : cases) {
        char buffer[128];
        // The filler shows where writing stopped. The largest capacity is 100 and the buffer has
        // 128 bytes, so buffer[n] below stays inside it.
        std::memset(buffer, '#', sizeof buffer);
        uint16_t n = ReadItemAsText(note, c.item, buffer, c.capacity, ',');
        EXPECT_EQ(c.expected, std::string(buffer, n)) << c.item;
        // The byte after the text still holds the filler, so no terminator was written and the
        // returned length is the sole mark of the end. Code that uses the buffer as a C string
        // must add the NUL itself.
        EXPECT_EQ('#', buffer[n]) << c.item << ": wrote past the text";
    }
    char buffer[8];
    // ReadItemText does not convert: for a body it gives 0, where ReadItemAsText above gave the
    // text.
    EXPECT_EQ(0, ReadItemText(note, "Body", buffer, sizeof buffer)); /* not a text item */
    CloseNote(note);
    EXPECT_EQ(NotesErrNoteNotFound, OpenNoteById(db, id + 1000, 0, &note));
    // Deleting takes the mail out of the inbox as well, and a second delete reports that the note
    // is not found instead of succeeding quietly.
    EXPECT_EQ(NotesOk, DeleteNoteById(db, id, 1));
    EXPECT_EQ(NotesErrNoteNotFound, DeleteNoteById(db, id, 1));
    EXPECT_TRUE(nd::Inbox().empty());
}

TEST_F(NotesDouble, TranslateCharsetKeepsToItsCapacity) {
    // Here the capacity includes the NUL, and a character that does not fit whole is dropped.
    // "a\xFC" at 3 has two bytes for text; "a" takes one and the u-umlaut needs two, so "a"
    // remains. The literals are split after some \x escapes because a following "e" or "5" is a
    // hex digit and would be read as part of the escape.
    struct Case {
        uint16_t mode;
        std::string in;
        uint16_t capacity;
        std::string expected;
    } cases[] = {
        {NotesTranslateToNative,
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         10,
         "Gr\xFC\xDF"
         "e"},
        {NotesTranslateToNative,
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         3, "Gr"},
        {NotesTranslateToNative,
         "\xE2\x82\xAC"
         "5",
         10, "?5"}, /* no euro sign in Latin-1 */
        {NotesTranslateToNotes, "a\xFC", 10, "a\xC3\xBC"},
        {NotesTranslateToNotes, "a\xFC", 3, "a"}, /* the two bytes of the u-umlaut do not fit */
        {NotesTranslateToNotes, "abc", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        uint16_t n =
            TranslateCharset(c.mode, c.in.data(), (uint16_t)c.in.size(), buffer, c.capacity);
        EXPECT_EQ(c.expected, std::string(buffer, n)) << c.in;
        // Unlike the item readers, this call ends its output with a NUL, which the returned length
        // does not count.
        EXPECT_EQ('\0', buffer[n]);
        EXPECT_EQ('#', buffer[c.capacity]) << c.in << ": wrote past the capacity";
    }
    // Input and output may be the same buffer. Going to the native set, a two-byte letter shrinks
    // to one, so writing never overtakes reading: five bytes become three.
    char inPlace[16] = "\xC3\xA9t\xC3\xA9";
    EXPECT_EQ(3, TranslateCharset(NotesTranslateToNative, inPlace, 5, inPlace, sizeof inPlace));
    EXPECT_STREQ("\xE9t\xE9", inPlace);
}

TEST_F(NotesDouble, NamesAndStatusTexts) {
    struct Case {
        const char* name;
        const char* common;
    } cases[] = {
        {"CN=Jane Roe/OU=Sales/O=Acme", "Jane Roe"},
        {"Jane Roe/Sales/Acme", "Jane Roe"},
        {"Jane Roe", "Jane Roe"},
        {"jane@acme.example", "jane@acme.example"},
    };
    for (const Case& c : cases) {
        NameComponents parts;
        ASSERT_EQ(NotesOk, SplitHierarchicalName(nullptr, 0, c.name, &parts, sizeof parts));
        EXPECT_EQ(std::string(c.common), std::string(parts.commonName, parts.commonNameLength));
        // The common name is a pointer into the caller's string with a length, not a copy and not
        // NUL-terminated. The string must outlive the parts, and the length must be used when
        // copying.
        EXPECT_TRUE(parts.commonName >= c.name && parts.commonName < c.name + std::strlen(c.name));
    }
    char text[8];
    // StatusText fills text while the arguments are evaluated, before the string is built from it.
    // With a size of 5 it gives five characters, "Notes", keeping no room for a NUL.
    EXPECT_EQ(nd::TextOfStatus(0xC123).substr(0, 5),
              std::string(text, StatusText(0, 0xC123, text, 5)));
    // The top two bits of the status do not reach the text: 0xC123 without 0xC000 is 0x0123.
    EXPECT_EQ("Notes error 0x0123", nd::TextOfStatus(0xC123));
}

TEST_F(NotesDouble, ATextListRoundTripsIntoTheMessage) {
    DatabaseHandle box = OpenDb();
    NoteHandle message = 0;
    ASSERT_EQ(NotesOk, CreateMessage(box, &message));
    BlockHandle list = 0;
    void* pointer = nullptr;
    uint16_t size = 0;
    // The new list comes back locked, with a pointer into it. It is unlocked at once because the
    // entries are added through the handle.
    ASSERT_EQ(NotesOk, AllocateTextList(0, 0, 1, &list, &pointer, &size));
    UnlockBlock(list);
    // A successful add changes size to the list's new size, and the next add must pass that value.
    // This copy keeps the size before "Ann", to show that an outdated one is refused.
    uint16_t stale = size;
    ASSERT_EQ(NotesOk, AddTextListEntry(list, 1, &size, 0, "Ann", 3));
    EXPECT_EQ(NotesErrBadArgument, AddTextListEntry(list, 1, &stale, 1, "x", 1));
    ASSERT_EQ(NotesOk, AddTextListEntry(list, 1, &size, 1, "Bob Fox", 7));
    // Entries are added at the next free position. The list holds two, so position 5 would leave a
    // gap and is refused.
    EXPECT_EQ(NotesErrBadArgument, AddTextListEntry(list, 1, &size, 5, "gap", 3));
    // A subject is not a recipients item. The refused call is not recorded on the message either:
    // just two steps are found at the end.
    EXPECT_EQ(NotesErrBadItemCode, AddRecipientsItem(message, MailItemSubject, list, size, 0));
    EXPECT_EQ(1, nd::Open().blocks); /* a failed add leaves the list with the caller */
    // Success hands the list over to the message. The open block count falls to 0, and freeing the
    // list afterwards is a bad handle, so a caller may free it only when this call fails.
    ASSERT_EQ(NotesOk, AddRecipientsItem(message, MailItemSendTo, list, size, 0));
    EXPECT_EQ(0, nd::Open().blocks);
    EXPECT_EQ(NotesErrBadHandle, FreeBlock(list));

    BlockHandle body = 0;
    uint32_t length = 0;
    ASSERT_EQ(NotesOk, CreateBodyItem(&body, &length));
    // The length is passed explicitly, so the NUL in the middle is kept as text: three bytes go
    // in, and the same three are found in the recorded step.
    ASSERT_EQ(NotesOk, AppendBodyText(body, &length, "a\0b", 3));
    ASSERT_EQ(NotesOk, AttachBodyItem(message, body, length, 0));
    ASSERT_EQ(NotesOk, SaveNote(message, 4));
    ASSERT_EQ(NotesOk, CloseMessage(message));
    // A body differs from a recipients list: attaching it does not take the block over, so the
    // caller still frees it. Without this line the AllReleased check below would fail.
    FreeBlock(body);

    ASSERT_EQ(1u, nd::Messages().size());
    const nd::Message& sent = nd::Messages()[0];
    ASSERT_EQ(2u, sent.steps.size());
    EXPECT_EQ("AddRecipientsItem", sent.steps[0].op);
    EXPECT_EQ((std::vector<std::string>{"Ann", "Bob Fox"}), sent.steps[0].entries);
    EXPECT_EQ(std::string("a\0b", 3), sent.steps[1].value);
    EXPECT_TRUE(sent.saved && sent.closed && !sent.discarded);
    CloseDatabase(box);
    EXPECT_TRUE(nd::Open().AllReleased());
}

/* ---- the Win32 double ---------------------------------------------------- */

class Win32Double : public ::testing::Test {
  protected:
    void SetUp() override {
        wd::Reset();
    }
    void TearDown() override {
        wd::Reset();
    }
};

/* Dialog 102 opens 103 from its command 1002 after ending itself; 103 ends
 * with the length of control 1's text on IDOK. */
static INT_PTR CALLBACK InnerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // The script's Command step arrives as an ordinary WM_COMMAND, so the procedure is written as
    // for a real dialog, with the control id in the low word.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        char text[4];
        // Four bytes leave room for three characters and the NUL, so "abcdef" is read as "abc" and
        // the dialog ends with 3.
        EndDialog(dialog, (INT_PTR)GetDlgItemTextA(dialog, 1, text, sizeof text));
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

static INT_PTR CALLBACK OuterProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, 1000, "Ann");
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1002) {
        // EndDialog sets the result but does not leave the procedure, so dialog 103 can still open
        // from here with this window as its owner. The FALSE returned afterwards is what
        // commandAnswers records.
        EndDialog(dialog, 5);
        DialogBoxParamA(wd::TestInstance(), MAKEINTRESOURCEA(103), dialog, InnerProc, 0);
        return FALSE;
    }
    return FALSE;
}

TEST_F(Win32Double, DialogsNestAndReturnTheirEndDialogResults) {
    bool ranAfterEnd = false;
    // Scripts are queued by template id before the dialogs open, and their steps play in order.
    // The Run step stands after the command that ends the dialog, so it must never be reached.
    wd::QueueDialog(102, {wd::Command(MAKEWPARAM(1002, BN_CLICKED)),
                          wd::Run([&](HWND) { ranAfterEnd = true; })});
    wd::QueueDialog(103, {wd::SetText(1, "abcdef"), wd::Command(IDOK)});
    // The result is the 5 given to EndDialog, although another dialog opened and closed after that
    // call. The nested dialog's 3 must not replace it.
    EXPECT_EQ(5, DialogBoxParamA(wd::TestInstance(), MAKEINTRESOURCEA(102), nullptr, OuterProc, 9));
    EXPECT_FALSE(ranAfterEnd);
    ASSERT_EQ(2u, wd::Dialogs().size());
    // Records are kept in the order of opening, so the outer dialog is first even though the inner
    // one finishes before it.
    const wd::DialogRecord& outer = wd::Dialogs()[0];
    const wd::DialogRecord& inner = wd::Dialogs()[1];
    EXPECT_EQ(102, outer.templateId);
    EXPECT_EQ(9, outer.initParam);
    EXPECT_EQ("Ann", outer.texts.at(1000));
    EXPECT_EQ(std::vector<INT_PTR>{FALSE}, outer.commandAnswers);
    EXPECT_EQ(103, inner.templateId);
    EXPECT_EQ(outer.window, inner.owner);
    EXPECT_TRUE(inner.ended);
    EXPECT_EQ(3, inner.result); /* "abc": the limit of 4 leaves room for the NUL */
}

TEST_F(Win32Double, AMissingOrUsedUpScriptFailsTheTest) {
    // EXPECT_NONFATAL_FAILURE wants exactly one failure. If the call returned something other than
    // -1, the inner check would add a second one, so both the report and the result are tested.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(-1, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, InnerProc, 0)),
        "no script");
    // The script sets a text but never ends the dialog. A real dialog would wait for the user; the
    // double reports the script as used up and returns -1, so the test cannot hang.
    wd::QueueDialog(104, {wd::SetText(1, "x")});
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(-1, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, InnerProc, 0)),
        "used up");
    // A failure that was asked for returns -1 without failing the test, unlike the two cases
    // above. This is how a test shows what the program does when a dialog cannot open.
    wd::FailNextDialog();
    EXPECT_EQ(-1, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, InnerProc, 0));
    EXPECT_EQ(2u, wd::Dialogs().size());
}

TEST_F(Win32Double, SleepRunsScheduledActionsInVirtualTime) {
    std::vector<std::string> order;
    // The later action is scheduled first, to show that due time decides the order and not the
    // order of scheduling.
    wd::At(1000, [&] { order.push_back("at1000@" + std::to_string(wd::Now())); });
    wd::At(600, [&] { order.push_back("at600@" + std::to_string(wd::Now())); });
    // This one counts calls to Sleep, not milliseconds: it runs at the end of the second Sleep,
    // after the timed actions that fell due in it.
    wd::AfterSleep(2, [&] { order.push_back("after2"); });
    Sleep(500);
    EXPECT_TRUE(order.empty());
    // The clock moves from 500 to 1000 in one step before the due actions run, so the action for
    // 600 also reads 1000 from Now().
    Sleep(500);
    EXPECT_EQ((std::vector<std::string>{"at600@1000", "at1000@1000", "after2"}), order);
    // The actions are spent once they have run: a third Sleep moves the clock to 1500 and adds
    // nothing to the list.
    Sleep(500);
    EXPECT_EQ(3u, order.size());
    EXPECT_EQ(1500u, wd::Now());
}

TEST_F(Win32Double, MessageBoxesAndFailures) {
    int seen = 0;
    // The hook runs while the box is up. The box is already recorded by then, hence the count of 1
    // seen from inside it.
    wd::OnNextMessageBox([&] { seen = (int)wd::MessageBoxes().size(); });
    // With no answer queued, a Yes/No box is answered No, so a test must queue IDYES before the
    // program goes on with something that asks first.
    EXPECT_EQ(IDNO, MessageBoxA(nullptr, "Delete?", "Warning", MB_YESNO | MB_TOPMOST));
    EXPECT_EQ(1, seen);
    wd::QueueMessageBoxAnswer(IDYES);
    EXPECT_EQ(IDYES, MessageBoxA(nullptr, "Delete?", "Warning", MB_YESNO));
    EXPECT_EQ(IDOK, MessageBoxA(nullptr, "Bad", "Error", MB_OK));
    EXPECT_EQ("Error", wd::MessageBoxes()[2].caption);

    wd::FailCall("CreateThread", 2, 8);
    int runs = 0;
    // The lambda captures nothing, so it converts to a thread routine and reaches the counter
    // through its parameter. The expression increments the int behind that pointer and returns the
    // new value, 1, as the exit code.
    auto routine = [](LPVOID count) -> DWORD { return (DWORD)++ * (int*)count; };
    EXPECT_NE(nullptr, CreateThread(nullptr, 0, routine, &runs, 0, nullptr));
    EXPECT_EQ(nullptr, CreateThread(nullptr, 0, routine, &runs, 0, nullptr));
    EXPECT_EQ(8u, GetLastError());
    // The counter is read without waiting for the thread, so this relies on the double having run
    // the routine by the time CreateThread returns. The refused second call runs nothing.
    EXPECT_EQ(1, runs);
    EXPECT_EQ(1u, wd::Threads()[0].exitCode);
    EXPECT_NONFATAL_FAILURE(wd::FailCall("Sleep", 1), "cannot fail");
}

TEST_F(Win32Double, EnvironmentLikeWindows) {
    char buffer[8];
    EXPECT_EQ(0u, GetEnvironmentVariableA("PATH", buffer, sizeof buffer));
    wd::SetEnvironment("PATH", "C:\\bin");
    // Names are matched without regard to case, as on Windows. On success the result is the length
    // without the NUL: 6 for C:\bin.
    EXPECT_EQ(6u, GetEnvironmentVariableA("Path", buffer, sizeof buffer));
    EXPECT_STREQ("C:\\bin", buffer);
    // Six bytes cannot hold six characters and a NUL. The result is then the size needed, NUL
    // included, so a result not below the buffer size means that the text did not fit.
    EXPECT_EQ(7u, GetEnvironmentVariableA("PATH", buffer, 6)); /* too small: the size needed */
}

/* Counts WM_COMMANDs with command 40001 that reach the tray window. */
static int commands = 0;
static LRESULT CALLBACK TrayProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == 40001) ++commands;
    return 0;
}

TEST_F(Win32Double, MenusAndMessagesReachTheWindowProcedure) {
    // The counter is static and outlives a test, so a repeated run in the same process must start
    // it from zero.
    commands = 0;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = TrayProc;
    windowClass.lpszClassName = "Corvane_UserInterface";
    ASSERT_NE(0, RegisterClassA(&windowClass));
    HWND window = CreateWindowExA(0, "Corvane_UserInterface", "w", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(105));
    // One choice is queued for two menus. The first sends command 40001 to the window; the second
    // has no choice left and closes like a dismissed menu, still returning TRUE, so the count
    // stays at 1.
    wd::QueueMenuChoice(40001);
    EXPECT_TRUE(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, 1, 2, 0, window, nullptr));
    EXPECT_TRUE(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, 1, 2, 0, window, nullptr));
    EXPECT_EQ(1, commands);
    // The loaded menu counts once; the submenus taken from it add nothing and go with it in
    // DestroyMenu.
    EXPECT_EQ(1, wd::OpenMenus());
    DestroyMenu(menu);
    EXPECT_EQ(0, wd::OpenMenus());

    // Nothing here posts a quit message: when the queue is empty, the double's GetMessageA gives
    // WM_QUIT, so a program's message loop ends by itself once the queued messages are handled.
    wd::QueueMessage(window, WM_COMMAND, 40001, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    EXPECT_EQ(WM_QUIT, msg.message);
    EXPECT_EQ(2, commands);
}

TEST_F(Win32Double, ASecondThreadDoesNotTearTheLog) {
    // Both threads make 2000 logged calls at the same time. The total must be exactly 4000, since
    // unguarded writes to the log could lose entries or corrupt it.
    std::thread other([] {
        for (int i = 0; i < 2000; ++i) GetLastError();
    });
    for (int i = 0; i < 2000; ++i) GetLastError();
    other.join();
    EXPECT_EQ(4000, wd::CountCalls("GetLastError"));
}

/* ---- Windows' rules ------------------------------------------------------ */

/* One call that breaks a rule: what the program might pass, and how Windows
 * refuses it. */
struct BrokenRuleCase {
    // CaseName makes this the test's name, so it must be unique in the table and hold just
    // letters, digits or underscores, as gtest requires.
    const char* name;
    // The call is stored and made later, in the test body. The table is built before SetUp has
    // created a window, so the lambdas must read Win32Rules::window when they run. A refusal must
    // come out as 0, whatever the function's own failing value is.
    std::function<long long()> call; /* returns the call's result */
    wd::Rule rule;
    DWORD error;
};

// gtest finds this by the argument's type and prints the case's name; otherwise it would print the
// raw bytes of the struct.
void PrintTo(const BrokenRuleCase& c, std::ostream* os) {
    *os << c.name;
}

class Win32Rules : public ::testing::TestWithParam<BrokenRuleCase> {
  public:
    void SetUp() override {
        wd::Reset();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "RulesWindow";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "RulesWindow", "w", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    // Static and public because the table's lambdas use it without a fixture object. SetUp gives
    // it a new value for each test, so a handle must not be kept from one test to the next.
    static HWND window;
};
HWND Win32Rules::window = nullptr;

static const char16_t kWide[] = u"Gr\u00FC\u00DFe";
static char narrow[64];

/* A record that the shell takes: the whole layout, a message and a tip. */
static NOTIFYICONDATAA IconRecord(HWND window) {
    // Zeroing the record also sets the icon's id to 0, which is the id the tip checks ask for.
    NOTIFYICONDATAA record{};
    record.cbSize = TrayNotifyRecordSize;
    record.hWnd = window;
    record.uFlags = NIF_MESSAGE | NIF_TIP;
    strcpy(record.szTip, "tip");
    return record;
}

/* A window made on a thread of its own, which then ends. */
static HWND WindowOfAnotherThread() {
    static HWND made;
    // Cleared first, because the static would otherwise hand back the window of an earlier call if
    // this creation failed. It is static so that the lambda, which may capture nothing, can reach
    // it.
    made = nullptr;
    CloseHandle(CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            made = CreateWindowExA(0, "RulesWindow", "other", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, nullptr, nullptr);
            return 0;
        },
        nullptr, 0, nullptr));
    return made;
}

TEST_P(Win32Rules, RefuseAsWindowsDoes) {
    const BrokenRuleCase& c = GetParam();
    // Without this announcement a broken rule fails the running test, as the next test proves. It
    // must come before the call.
    wd::ExpectBrokenRules();
    EXPECT_EQ(c.call(), 0) << "the failing result";
    // The last error must be read straight after the call, before another call to the double can
    // change it.
    EXPECT_EQ(GetLastError(), c.error);
    // Exactly one rule may be reported, so a call that breaks a second rule by accident is
    // noticed. ASSERT also keeps the index below within the list.
    ASSERT_EQ(wd::BrokenRules().size(), 1u);
    EXPECT_EQ(wd::BrokenRules()[0], c.rule);
    EXPECT_NE(std::string(wd::RulePage(c.rule)).find("learn.microsoft.com"), std::string::npos);
}

TEST_P(Win32Rules, FailTheTestUnlessExpected) {
    const BrokenRuleCase& c = GetParam();
    // The same table is run without the announcement: the call must raise one failure, and its
    // message must contain the rule's quotation, so that a failing test tells the reader what
    // Windows demands.
    EXPECT_NONFATAL_FAILURE(c.call(), wd::RuleQuote(c.rule));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Win32Rules,
    ::testing::Values(
        BrokenRuleCase{"Utf8WithNoBestFit",
                       [] {
                           return (long long)WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS,
                                                                 kWide, 5, narrow, 64, nullptr,
                                                                 nullptr);
                       },
                       wd::Rule::ConvertUtf8WideFlags, ERROR_INVALID_FLAGS},
        /* CP_ACP is UTF-8 where Windows grants the manifest's code page. */
        BrokenRuleCase{"AnsiUtf8WithDefaultChar",
                       [] {
                           wd::SetAnsiCodePage(CP_UTF8);
                           return (long long)WideCharToMultiByte(CP_ACP, 0, kWide, 5, narrow, 64,
                                                                 "?", nullptr);
                       },
                       wd::Rule::ConvertUtf8DefaultChar, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"InvalidCharsOutsideUtf8",
                       [] {
                           return (long long)WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, kWide,
                                                                 5, narrow, 64, nullptr, nullptr);
                       },
                       wd::Rule::ConvertInvalidCharsFlag, ERROR_INVALID_FLAGS},
        BrokenRuleCase{"Utf8NarrowFlags",
                       [] {
                           char16_t out[8];
                           return (long long)MultiByteToWideChar(CP_UTF8, 1 /* precomposed */,
                                                                 "abc", 3, out, 8);
                       },
                       wd::Rule::ConvertUtf8NarrowFlags, ERROR_INVALID_FLAGS},
        BrokenRuleCase{"EmptyInput",
                       [] {
                           char16_t out[8];
                           // A length of 0 is refused although the text is not empty; the
                           // documented way to ask for the length up to the NUL is -1.
                           return (long long)MultiByteToWideChar(1252, 0, "abc", 0, out, 8);
                       },
                       wd::Rule::ConvertEmptyInput, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"UnknownCodePage",
                       [] {
                           char16_t out[8];
                           return (long long)MultiByteToWideChar(4242, 0, "abc", 3, out, 8);
                       },
                       wd::Rule::ConvertUnknownCodePage, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"NotifyRecordOfNoLayout",
                       [] {
                           NOTIFYICONDATAA record = IconRecord(Win32Rules::window);
                           // The shell tells the versions of this record apart by cbSize, so a
                           // size that matches none of the layouts is refused.
                           record.cbSize = sizeof record + 4;
                           return (long long)Shell_NotifyIconA(NIM_ADD, &record);
                       },
                       wd::Rule::NotifyIconRecordSize, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"NotifyFlagOfALaterLayout",
                       [] {
                           NOTIFYICONDATAA record = IconRecord(Win32Rules::window);
                           // This size ends the record after a tip of 64 characters. NIF_INFO then
                           // announces balloon fields that lie beyond the stated end.
                           record.cbSize = offsetof(NOTIFYICONDATAA, szTip) + 64; /* the first */
                           record.uFlags |= NIF_INFO;
                           return (long long)Shell_NotifyIconA(NIM_MODIFY, &record);
                       },
                       wd::Rule::NotifyIconFlags, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"NotifyTipWithoutItsEnd",
                       [] {
                           NOTIFYICONDATAA record = IconRecord(Win32Rules::window);
                           // The whole array is filled, so no NUL is left inside it and the tip
                           // has no end.
                           memset(record.szTip, 'x', sizeof record.szTip);
                           return (long long)Shell_NotifyIconA(NIM_MODIFY, &record);
                       },
                       wd::Rule::NotifyIconTipUnterminated, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"NotifyWithoutAWindow",
                       [] {
                           NOTIFYICONDATAA record = IconRecord((HWND)(uintptr_t)0x4242);
                           return (long long)Shell_NotifyIconA(NIM_ADD, &record);
                       },
                       wd::Rule::NotifyIconWindow, 1400},
        BrokenRuleCase{"MenuWithAnUnknownFlag",
                       [] {
                           HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(105));
                           return (long long)TrackPopupMenu(GetSubMenu(menu, 0), 0x80000000u, 0, 0,
                                                            0, Win32Rules::window, nullptr);
                       },
                       wd::Rule::TrackPopupMenuFlags, ERROR_INVALID_FLAGS},
        BrokenRuleCase{"MenuOwnedByNoWindow",
                       [] {
                           HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(105));
                           // With TPM_RETURNCMD a result of 0 can also mean that nothing was
                           // chosen, so here the last error and the recorded rule are what prove
                           // the refusal.
                           return (long long)TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 0,
                                                            0, 0, (HWND)(uintptr_t)0x4242, nullptr);
                       },
                       wd::Rule::TrackPopupMenuOwner, 1400},
        BrokenRuleCase{
            "BoxOwnedByNoWindow",
            [] { return (long long)MessageBoxA((HWND)(uintptr_t)0x4242, "t", "c", MB_OK); },
            wd::Rule::MessageBoxOwner, 1400},
        BrokenRuleCase{"BoxOfTwoModalities",
                       [] { return (long long)MessageBoxA(nullptr, "t", "c", MB_OK | 0x3000); },
                       wd::Rule::MessageBoxType, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"ShutdownBlockFromAnotherThread",
                       [] {
                           // The text is spelt out unit by unit because an L"" literal is made of
                           // wchar_t, which need not be the 16-bit type used for WCHAR here.
                           const WCHAR reason[] = {'x', 0};
                           return (long long)ShutdownBlockReasonCreate(WindowOfAnotherThread(),
                                                                       reason);
                       },
                       wd::Rule::ShutdownBlockReasonOfOtherThread, 5},
        BrokenRuleCase{
            "DllDirectoriesWithAnUnknownFlag",
            [] { return (long long)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | 0x10); },
            wd::Rule::DllDirectoriesFlags, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"RestartWithAnUnknownFlag",
                       [] {
                           /* S_OK is 0: the refusal's non-zero HRESULT reads as a failure. */
                           return RegisterApplicationRestart(nullptr, 0x100) == 0 ? 1LL : 0LL;
                       },
                       wd::Rule::RestartFlags, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"RestartWithALongCommandLine",
                       [] {
                           // 1100 characters are more than the 1024 that Windows accepts for a
                           // restart command line.
                           std::u16string line(1100, u'a');
                           return RegisterApplicationRestart(line.c_str(), 0) == 0 ? 1LL : 0LL;
                       },
                       wd::Rule::RestartCommandLineTooLong, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"MsgWaitForTooManyHandles",
                       [] {
                           HANDLE handles[64] = {};
                           // The raw result would mislead the table: WAIT_FAILED is not 0, while 0
                           // is the first handle's success. The refusal is therefore turned into
                           // 0. The count of 64 is one too many because the message queue takes
                           // one of the 64 places.
                           return MsgWaitForMultipleObjects(64, handles, FALSE, 0, QS_ALLINPUT) ==
                                          WAIT_FAILED
                                      ? 0LL
                                      : 1LL;
                       },
                       wd::Rule::MsgWaitHandles, ERROR_INVALID_PARAMETER},
        BrokenRuleCase{"DestroyAnotherThreadsWindow",
                       [] { return (long long)DestroyWindow(WindowOfAnotherThread()); },
                       wd::Rule::DestroyWindowOfOtherThread, 5}),
    CaseName());

/* Every rule of the double stands on a sentence of Microsoft's
 * documentation, quoted with the address of its page, so that a rule
 * written from memory cannot pass for Windows' own. */
TEST(Win32RulesKept, EveryRuleQuotesMicrosoftsDocumentation) {
    // The loop relies on the rules being numbered from 0 without gaps and on EndOfRules staying
    // last; a rule added after it would not be checked.
    for (int r = 0; r < (int)wd::Rule::EndOfRules; r++) {
        SCOPED_TRACE(r);
        wd::Rule rule = (wd::Rule)r;
        EXPECT_GT(strlen(wd::RuleQuote(rule)), 20u) << wd::RuleText(rule);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the page begins with the address, not merely that it contains it.
        EXPECT_EQ(std::string(wd::RulePage(rule)).rfind("https://learn.microsoft.com/", 0), 0u)
            << wd::RuleText(rule);
    }
}

/* What the program passes is taken, on every code page it may meet. */
TEST(Win32RulesKept, TheProgramsOwnCallsPass) {
    // This test has no fixture, so it clears the double itself; broken rules recorded by an
    // earlier test would otherwise spoil the last check.
    wd::Reset();
    for (UINT codePage : {1252u, 936u, (UINT)CP_UTF8}) {
        wd::SetAnsiCodePage(codePage);
        // The flag and the default character are wanted on the older code pages, but UTF-8 refuses
        // both, so they must be dropped together when CP_ACP means UTF-8.
        UINT flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const char* defaultChar = codePage == CP_UTF8 ? nullptr : "?";
        EXPECT_GT(WideCharToMultiByte(CP_ACP, flags, kWide, 5, narrow, 64, defaultChar, nullptr),
                  0);
        char16_t out[8];
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, 8), 3);
    }
    EXPECT_TRUE(wd::BrokenRules().empty());
}

/* The shell keeps what it knows of each icon: a record for an icon it does
 * not have fails, and with version 4 a tip sent without NIF_SHOWTIP is
 * taken but never shown. */
TEST_F(Win32Rules, TheShellKnowsItsIconsAndTheirTips) {
    NOTIFYICONDATAA record = IconRecord(window);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &record)) << "never added";
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &record)) << "never added";
    // The flag is set from the start because version 4 hides the standard tip without it, and the
    // check below needs a tip that is shown.
    record.uFlags |= NIF_SHOWTIP;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &record));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &record)) << "added twice";
    record.uVersion = NOTIFYICON_VERSION_4;
    // The version belongs to an icon the shell already has, so it can be set only after NIM_ADD.
    ASSERT_TRUE(Shell_NotifyIconA(NIM_SETVERSION, &record));
    EXPECT_EQ(wd::ShownTrayTip(window, 0), "tip");

    // Announced only now: the refusals above are ordinary failures and not broken rules, and the
    // count of 1 below confirms that they recorded nothing.
    wd::ExpectBrokenRules();
    // Assigned and not added to the old flags, so that NIF_SHOWTIP is really gone.
    record.uFlags = NIF_TIP;
    strcpy(record.szTip, "lost");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &record)) << "Windows takes it";
    // The earlier "tip" is no longer shown either. The call's TRUE does not reveal this, which is
    // why the double records it as a broken rule.
    EXPECT_EQ(wd::ShownTrayTip(window, 0), "");
    ASSERT_EQ(wd::BrokenRules().size(), 1u);
    EXPECT_EQ(wd::BrokenRules()[0], wd::Rule::NotifyIconTipSuppressed);

    // A shell that ends takes its icons with it, as when Explorer restarts: deleting then fails,
    // and the same icon can be added afresh.
    wd::EndShell();
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &record)) << "the shell that had it ended";
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &record));
}

/* Windows' sharing rules, both ways: an open is refused when it asks for
 * what a handle open already does not share, or shares less than that
 * handle uses; moving a file over one that is held without delete sharing
 * (as SQLite holds a database on Windows) is refused. */
TEST(Win32Files, SharingIsKeptBothWays) {
    const char* const path = "C:\\data\\mail.nsf";
    // The held pair belongs to the handle already open, the other pair to the new open. In the
    // third case the held handle writes, and the newcomer asks just to read but shares only
    // reading, so it is refused although the holder shares both.
    struct {
        const char* name;
        DWORD heldAccess, heldShare, access, share;
        bool opens;
    } cases[] = {
        {"reader beside a reader", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ,
         true},
        {"writer beside a reader that does not share writing", GENERIC_READ, FILE_SHARE_READ,
         GENERIC_WRITE, FILE_SHARE_READ, false},
        {"reader that does not share the held writing", GENERIC_READ | GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_READ, false},
        {"delete beside SQLite's handle", GENERIC_READ | GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, DELETE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
        {"delete beside a handle that shares it", GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, DELETE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start for each case, so that no handle or file of the case before takes part in
        // the decision.
        wd::Reset();
        wd::PutFile(path, "x");
        HANDLE held = wd::HoldFile(path, c.heldAccess, c.heldShare);
        HANDLE file = CreateFileA(path, c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        if (file == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
        else
            CloseHandle(file);
        // The held handle is released only after the open has been judged, since the decision
        // depends on its still being there.
        wd::ReleaseFile(held);
    }
    wd::Reset();
    wd::PutFile(path, "old");
    wd::PutFile("C:\\backup\\mail.nsf", "restored");
    HANDLE sqlite =
        wd::HoldFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // Replacing a file needs the right to delete it, which the held handle does not share. The
    // refused move must leave the source in place, because the same call succeeds once the handle
    // is released.
    EXPECT_FALSE(MoveFileExA("C:\\backup\\mail.nsf", path, MOVEFILE_REPLACE_EXISTING));
    wd::ReleaseFile(sqlite);
    EXPECT_TRUE(MoveFileExA("C:\\backup\\mail.nsf", path, MOVEFILE_REPLACE_EXISTING));
    std::string data;
    // Reading the contents back shows that the target was really replaced and not merely that the
    // call returned TRUE.
    ASSERT_TRUE(wd::FileData(path, &data));
    EXPECT_EQ(data, "restored");
}
