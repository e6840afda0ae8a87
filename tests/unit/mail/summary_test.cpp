/*
 * summary_test.cpp: reading a mail into a MailSummary through the Notes
 * double, and releasing it again. The double's Notes side is UTF-8 and its
 * native side Latin-1, so every translation shows in the bytes.
 */
#include <map>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mail_fixture.h"

// The linker's wrap option sends calls of free to __wrap_free and gives the C library's own free
// the name __real_free. Both need C linkage, since the linker matches the plain names.
extern "C" void __real_free(void* pointer);
extern "C" void __wrap_free(void* pointer);

namespace {

using mailtest::ArgsOf;
namespace nd = notesdouble;

/* The entries of a NameList as strings. */
std::vector<std::string> Entries(const NameList& list) {
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < list.count; i++) entries.push_back(list.entries[i]);
    // A count of 0 must come with a null array, so a comparison through this helper also catches
    // an allocated array of no entries.
    if (list.count == 0) {
        EXPECT_EQ(list.entries, nullptr) << "an empty list has no array";
    }
    return entries;
}

/* A heap copy of `text`, as the record's own texts are. */
char* HeapText(const char* text) {
    // The memory must come from malloc, because FreeMailSummary gives it back with free; the extra
    // byte holds the NUL.
    char* copy = (char*)malloc(strlen(text) + 1);
    strcpy(copy, text);
    return copy;
}

/* A heap list of heap copies of `texts`. */
NameList HeapList(const std::vector<std::string>& texts) {
    // No texts give a null array and a count of 0, the same form the reader gives a list without
    // entries.
    NameList list{nullptr, 0};
    if (texts.empty()) return list;
    list.entries = (char**)malloc(texts.size() * sizeof(char*));
    // The count serves as the write index and ends at texts.size(), so it never covers a slot that
    // is not yet filled.
    for (const std::string& text : texts) list.entries[list.count++] = HeapText(text.c_str());
    return list;
}

// Read returns a value, so it can only use the EXPECT checks, which do not stop the test. It may
// therefore return null after a failure, and a test that looks into the record asserts the pointer
// first. The caller owns the record and releases it with FreeMailSummary.
class ReadMailSummaryTest : public mailtest::MailFixture {
  protected:
    /* Reads `noteId`, expecting success. */
    MailSummary* Read(NoteId noteId) {
        MailSummary* summary = nullptr;
        EXPECT_EQ(ReadMailSummary(noteId, &summary), NotesOk);
        EXPECT_NE(summary, nullptr);
        return summary;
    }
};

TEST_F(ReadMailSummaryTest, FillsEveryFieldShortenedAndTranslated) {
    NoteId id = nd::AddMail({
        {"From", nd::Text("CN=J\xC3\xBCrgen Gro\xC3\x9F/OU=Dev/O=Acme")},
        {"SendTo",
         nd::List({"CN=Jane Roe/OU=Sales/O=Acme", "Max Mustermann/Dev/Acme", "carol@example.com"})},
        {"CopyTo", nd::List({"CN=Ren\xC3\xA9 Blanc/O=Acme"})},
        {"BlindCopyTo", nd::List({"dave"})},
        {"Subject", nd::Text("Gr\xC3\xBC\xC3\x9F"
                             "e: 1/2 done")},
        {"Body", nd::Body("Hello,\nsee you in M\xC3\xBCnchen.\n")},
        {"ReplyTo", nd::List({"CN=Erin Vogt/OU=Ops/O=Acme"})},
    });
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->from, "J\xFCrgen Gro\xDF");
    EXPECT_EQ(Entries(s->sendTo),
              (std::vector<std::string>{"Jane Roe", "Max Mustermann", "carol@example.com"}));
    EXPECT_EQ(Entries(s->copyTo), (std::vector<std::string>{"Ren\xE9 Blanc"}));
    EXPECT_EQ(Entries(s->blindCopyTo), (std::vector<std::string>{"dave"}));
    // The literal is split before the "e" because a hexadecimal escape takes every hex digit that
    // follows it; unsplit, the letter would become part of the escape. The "1/2" in the subject
    // shows that its slash is not taken for a name separator.
    EXPECT_STREQ(s->subject, "Gr\xFC\xDF"
                             "e: 1/2 done")
        << "the subject is never shortened";
    // The single line feeds given to the double come out as CR LF pairs.
    EXPECT_STREQ(s->body, "Hello,\r\nsee you in M\xFCnchen.\r\n") << "line breaks stay";
    EXPECT_EQ(Entries(s->replyTo), (std::vector<std::string>{"Erin Vogt"}));
    EXPECT_EQ(s->noteId, id);
    FreeMailSummary(s);
}

// The order is checked on the double's call log, which also shows that the note is closed once,
// after the last item has been read.
TEST_F(ReadMailSummaryTest, ReadsTheItemsInOrderAndClosesTheNote) {
    NoteId id = nd::AddMail({{"From", nd::Text("x")}});
    FreeMailSummary(Read(id));

    std::vector<std::vector<std::string>> open = ArgsOf("OpenNoteById");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0][0], std::to_string(mailConnection.mailFileDb));
    EXPECT_EQ(open[0][1], std::to_string(id));
    EXPECT_EQ(open[0][2], "0");

    // Only the two text reads and the closing are picked from the log, so translations and name
    // splits may fall between them without breaking the comparison. The second argument of a read
    // is the item's name.
    std::vector<std::string> reads;
    for (const nd::Call& call : nd::Calls()) {
        if (call.name == "ReadItemText" || call.name == "ReadItemAsText")
            reads.push_back(call.name + " " + call.args[1]);
        if (call.name == "CloseNote") reads.push_back("CloseNote");
    }
    EXPECT_EQ(reads, (std::vector<std::string>{
                         "ReadItemText From", "ReadItemAsText SendTo", "ReadItemAsText CopyTo",
                         "ReadItemAsText BlindCopyTo", "ReadItemText Subject",
                         "ReadItemAsText Body", "ReadItemAsText ReplyTo", "CloseNote"}));
    // This looks at the whole log, after the record has been freed as well: neither the rest of
    // the reading nor the release calls the Notes side once the note is closed.
    EXPECT_EQ(nd::CallNames().back(), "CloseNote");
}

// Texts and lists differ when their item is missing: a text becomes an allocated empty string and
// is never null, while a list has a null array and a count of 0. Code that shows the subject or
// body can rely on this.
TEST_F(ReadMailSummaryTest, MissingItemsGiveEmptyTextsAndLists) {
    NoteId id = nd::AddMail({{"From", nd::Text("Bob/Acme")}, {"SendTo", nd::List({"ann"})}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->from, "Bob");
    EXPECT_EQ(Entries(s->sendTo), (std::vector<std::string>{"ann"}));
    EXPECT_EQ(s->copyTo.count, 0u);
    EXPECT_EQ(s->copyTo.entries, nullptr);
    EXPECT_EQ(s->blindCopyTo.entries, nullptr);
    EXPECT_EQ(s->replyTo.entries, nullptr);
    ASSERT_NE(s->subject, nullptr);
    ASSERT_NE(s->body, nullptr);
    EXPECT_STREQ(s->subject, "");
    EXPECT_STREQ(s->body, "");
    FreeMailSummary(s);
}

/* When the mail was sent comes with it when it has the date; a text in
 * its place is no date. */
TEST_F(ReadMailSummaryTest, TheSendingTimeComesWithTheMail) {
    NoteId dated =
        nd::AddMail({{"From", nd::Text("x")}, {"PostedDate", nd::Time(2026, 12, 25, 10, 42, 7)}});
    NoteId undated = nd::AddMail({{"From", nd::Text("x")}});
    NoteId wrong = nd::AddMail({{"From", nd::Text("x")}, {"PostedDate", nd::Text("yesterday")}});
    MailSummary* s = Read(dated);
    ASSERT_NE(s, nullptr);
    // hasPosted says whether the fields of posted mean anything, so it is checked before them. The
    // seconds given to the double, 7, are not compared.
    EXPECT_EQ(s->hasPosted, 1);
    EXPECT_EQ(s->posted.year, 2026);
    EXPECT_EQ(s->posted.month, 12);
    EXPECT_EQ(s->posted.day, 25);
    EXPECT_EQ(s->posted.hour, 10);
    EXPECT_EQ(s->posted.minute, 42);
    FreeMailSummary(s);
    // A missing date and an item of the wrong type end the same way: the read still succeeds, and
    // only hasPosted tells that there is no time.
    for (NoteId id : {undated, wrong}) {
        s = Read(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->hasPosted, 0);
        FreeMailSummary(s);
    }
}

/* A body that the note has but cannot give is told from a mail without
 * text, so that the Quick view can say so. */
TEST_F(ReadMailSummaryTest, ADamagedBodyIsToldFromAnEmptyOne) {
    struct Case {
        const char* name;
        std::map<std::string, nd::Item> items;
        int unreadable;
    };
    // Only the damaged body sets the flag. An empty body, a missing one and one with text all
    // leave it at 0, so an empty text alone does not tell the cases apart.
    const Case cases[] = {
        {"damaged", {{"From", nd::Text("Bob")}, {"Body", nd::DamagedBody()}}, 1},
        {"empty", {{"From", nd::Text("Bob")}, {"Body", nd::Body("")}}, 0},
        {"missing", {{"From", nd::Text("Bob")}}, 0},
        {"text", {{"From", nd::Text("Bob")}, {"Body", nd::Body("Hi")}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailSummary* s = Read(nd::AddMail(c.items));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bodyUnreadable, c.unreadable);
        // The damage stays confined to the body: the read succeeds and the sender is still filled
        // in.
        EXPECT_STREQ(s->from, "Bob");
        FreeMailSummary(s);
    }
}

/* A sender or subject cannot pass for another: a NUL is marked, not a cut,
 * in names, texts and the body. */
TEST_F(ReadMailSummaryTest, ANulInsideAValueIsShownMarked) {
    // The lengths are given because a string built from a bare literal would end at its first NUL.
    // "Boss", the NUL, "Mallory" and "/Acme" make 4 + 1 + 7 + 5 = 17 bytes.
    NoteId id = nd::AddMail({{"From", nd::Text(std::string("Boss\0Mallory/Acme", 17))},
                             {"SendTo", nd::List({std::string("ann\0eve", 7)})},
                             {"Subject", nd::Text(std::string("Pay\0now", 7))},
                             {"Body", nd::Body(std::string("one\0two", 7))}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    // The mark takes the place of the NUL before the name is cut at its slash, so both halves of
    // the name stay visible and only "/Acme" goes.
    EXPECT_STREQ(s->from, "Boss[U+0000]Mallory");
    EXPECT_EQ(Entries(s->sendTo), (std::vector<std::string>{"ann[U+0000]eve"}));
    EXPECT_STREQ(s->subject, "Pay[U+0000]now");
    EXPECT_STREQ(s->body, "one[U+0000]two");
    FreeMailSummary(s);
}

TEST_F(ReadMailSummaryTest, PassesTheWholeBufferToEachTranslation) {
    NoteId id = nd::AddMail({{"From", nd::Text("Ann")},
                             {"SendTo", nd::List({"CN=Bo/O=Acme", "carol"})},
                             {"Subject", nd::Text("Hi")},
                             {"Body", nd::Body("text")}});
    FreeMailSummary(Read(id));

    std::vector<std::vector<std::string>> texts = ArgsOf("ReadItemText");
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& args : texts) EXPECT_EQ(args[3], "2047");
    for (const auto& args : ArgsOf("ReadItemAsText")) {
        EXPECT_EQ(args[3], args[1] == "Body" ? "32767" : "8195") << args[1];
        EXPECT_EQ(args[4], ",") << args[1];
    }

    /* From, SendTo's two entries in one call (each ended by a NUL), Subject,
     * Body: input, length, capacity. */
    std::vector<std::vector<std::string>> translations = ArgsOf("TranslateCharset");
    std::vector<std::vector<std::string>> seen;
    for (const auto& args : translations) seen.push_back({args[0], args[1], args[2], args[4]});
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{
                        {"1", "Ann", "3", "2048"},
                        {"1", std::string("CN=Bo/O=Acme\0carol\0", 19), "19", "16392"},
                        {"1", "Hi", "2", "2048"},
                        {"1", "text", "4", "32768"}}));
}

// The texts have 2047 letters, the most that a read takes, so a translation buffer even one byte
// short would show. In the list, the short names on both sides of the long entry show that the
// boundaries between entries survive.
TEST_F(ReadMailSummaryTest, TranslationNeverCutsAnAsciiText) {
    std::string from(2047, 'f'), subject(2047, 's'), entry(600, 'e');
    NoteId id = nd::AddMail({{"From", nd::Text(from)},
                             {"Subject", nd::Text(subject)},
                             {"SendTo", nd::List({"bob", entry, "x"})}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->from), from);
    EXPECT_EQ(std::string(s->subject), subject);
    EXPECT_EQ(Entries(s->sendTo), (std::vector<std::string>{"bob", entry, "x"}));
    FreeMailSummary(s);
}

TEST_F(ReadMailSummaryTest, ShorteningAndTranslationComeInEachReadersOrder) {
    /* A text item is translated, then shortened; a list entry is shortened
     * as read, then translated with the others of its list; ReplyTo, kept
     * whole for a reply, is shortened after its translation, as From. */
    NoteId id = nd::AddMail({{"From", nd::Text("CN=\xC3\xA9mile/O=Acme")},
                             {"ReplyTo", nd::List({"CN=\xC3\xA9mile/O=Acme"})}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->from, "\xE9mile");
    EXPECT_EQ(Entries(s->replyTo), (std::vector<std::string>{"\xE9mile"}));
    std::vector<std::vector<std::string>> splits = ArgsOf("SplitHierarchicalName");
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_EQ(splits[0][2], "CN=\xE9mile/O=Acme") << "From is split after translation";
    EXPECT_EQ(splits[1][2], "CN=\xE9mile/O=Acme") << "ReplyTo is split after translation";
    EXPECT_EQ(splits[0][4], "88");
    FreeMailSummary(s);
}

// A value over its limit is cut without an error: Read still expects NotesOk. For the body this
// keeps the first 32767 of 40000 bytes.
TEST_F(ReadMailSummaryTest, TextsAreCutAtTheirLimits) {
    std::string longText(3000, 'a');
    std::string longBody(40000, 'b');
    NoteId id = nd::AddMail({{"From", nd::Text(longText)},
                             {"Subject", nd::Text(longText)},
                             {"Body", nd::Body(longBody)}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(strlen(s->from), 2047u);
    EXPECT_EQ(strlen(s->subject), 2047u);
    EXPECT_EQ(std::string(s->body), longBody.substr(0, 32767));
    FreeMailSummary(s);
}

TEST_F(ReadMailSummaryTest, AListIsCutAfter8195Bytes) {
    /* Eight names of 1000 letters and the comma after each take 8008 bytes;
     * the ninth name is cut to the 187 letters left and the tenth is lost. */
    std::vector<std::string> names;
    // Each name repeats its own letter, so a cut or misplaced entry can be told by its content;
    // the ninth is made of "i". At 1000 letters the names are also too long to be shortened.
    for (char c = 'a'; c < 'a' + 10; c++) names.push_back(std::string(1000, c));
    NoteId id = nd::AddMail({{"CopyTo", nd::List(names)}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    std::vector<std::string> expected(names.begin(), names.begin() + 8);
    expected.push_back(std::string(187, 'i'));
    EXPECT_EQ(Entries(s->copyTo), expected);
    FreeMailSummary(s);
}

// Empty names leave neighbouring separators in the joined text, and these are skipped instead of
// becoming empty entries. Blanks are content: " spaced /Acme" loses its tail but keeps the blanks
// around the name.
TEST_F(ReadMailSummaryTest, EmptyPiecesOfAListGiveNoEntries) {
    NoteId id = nd::AddMail({{"SendTo", nd::List({"", "ann", "", "", "bob", ""})},
                             {"CopyTo", nd::List({"", "", ""})},
                             {"ReplyTo", nd::List({" spaced /Acme"})}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Entries(s->sendTo), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(s->copyTo.count, 0u) << "only separators give an empty list";
    EXPECT_EQ(s->copyTo.entries, nullptr);
    EXPECT_EQ(Entries(s->replyTo), (std::vector<std::string>{" spaced "})) << "blanks stay";
    FreeMailSummary(s);
}

// The two readers are called directly on an open note, with their last argument switching the
// shortening on or off.
TEST_F(ReadMailSummaryTest, TheReadersShortenOnlyWhenAsked) {
    NoteId id = nd::AddMail(
        {{"From", nd::Text("CN=Ann/O=Acme")}, {"SendTo", nd::List({"CN=Bob/O=Acme", "Cy/Acme"})}});
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailConnection.mailFileDb, id, 0, &note), NotesOk);
    char* whole = ReadSummaryText(note, "From", 0);
    char* shortened = ReadSummaryText(note, "From", 1);
    // The counts start at 99 so that the 0 for the missing item must have been written by the
    // reader, not left from before.
    uint32_t count = 99;
    char** entries = ReadSummaryList(note, "SendTo", &count, 0);
    uint32_t missingCount = 99;
    EXPECT_EQ(ReadSummaryList(note, "CopyTo", &missingCount, 1), nullptr);
    EXPECT_EQ(missingCount, 0u);
    // The note is closed before the results are looked at, which shows that they are copies that
    // do not depend on the open note.
    CloseNote(note);

    EXPECT_STREQ(whole, "CN=Ann/O=Acme");
    EXPECT_STREQ(shortened, "Ann");
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(entries[0], "CN=Bob/O=Acme");
    EXPECT_STREQ(entries[1], "Cy/Acme");
    free(whole);
    free(shortened);
    // The caller owns each entry as well as the array, and the entries go first because their
    // pointers are stored in it.
    free(entries[0]);
    free(entries[1]);
    free(entries);
}

/* An entry to be shortened: up to 511 characters it goes through the work
 * buffer and is shortened; longer ones are kept whole. */
struct LongEntryCase {
    size_t length;
    bool shortened;
};

// GoogleTest finds this by its name and prints the length in place of the raw bytes of the
// parameter.
void PrintTo(const LongEntryCase& c, std::ostream* os) {
    *os << c.length << " characters";
}

class LongListEntry : public ReadMailSummaryTest,
                      public ::testing::WithParamInterface<LongEntryCase> {};

TEST_P(LongListEntry, IsShortenedOnlyWhenItFitsTheWorkBuffer) {
    const std::string tail = "/O=Acme";
    // The letters fill what the 3 bytes of "CN=" and the 7 of the tail leave: a length of 510 gets
    // 500 of them.
    std::string name = "CN=" + std::string(GetParam().length - 3 - tail.size(), 'n') + tail;
    ASSERT_EQ(name.size(), GetParam().length);
    // The second, short name shows that an entry kept whole does not stop the shortening of the
    // one after it.
    NoteId id = nd::AddMail({{"SendTo", nd::List({name, "CN=Ann/O=Acme"})}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    std::string expected =
        GetParam().shortened ? name.substr(3, name.size() - 3 - tail.size()) : name;
    EXPECT_EQ(Entries(s->sendTo), (std::vector<std::string>{expected, "Ann"}));
    FreeMailSummary(s);
}

// 511 is the last length that is shortened and 512 the first kept whole, so the limit is held from
// both sides. Even 4000 stays well below the 8195 bytes of a list, so no other cut interferes.
INSTANTIATE_TEST_SUITE_P(Lengths, LongListEntry,
                         ::testing::Values(LongEntryCase{510, true}, LongEntryCase{511, true},
                                           LongEntryCase{512, false}, LongEntryCase{513, false},
                                           LongEntryCase{4000, false}));

/* A mail that does not open gives its status as the library gave it, and
 * no record; the words for it are made where it is shown. */
TEST_F(ReadMailSummaryTest, AFailedOpenGivesTheStatusAndHoldsNothing) {
    struct {
        const char* name;
        NoteId noteId;
        NotesStatus failWith; /* OpenNoteById's; 0: the mail is simply not there */
        NotesStatus expected;
    } cases[] = {
        {"open fails", 0x104, 0xC131, 0xC131},
        {"no such mail", 0x9999, 0, NotesErrNoteNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls of the earlier case are dropped, so the zero counts below speak for this case
        // alone.
        nd::ClearCalls();
        if (c.failWith != 0) nd::FailCall("OpenNoteById", 1, c.failWith);
        // The pointer starts out non-null so that a reader which leaves it untouched on failure is
        // caught. It points to a local record, which must never reach FreeMailSummary.
        MailSummary before{};
        MailSummary* summary = &before; /* whatever it held: it must be cleared */
        EXPECT_EQ(ReadMailSummary(c.noteId, &summary), c.expected);
        EXPECT_EQ(summary, nullptr);
        EXPECT_EQ(nd::CountCalls("StatusText"), 0) << "no text is made below the top";
        EXPECT_EQ(nd::CountCalls("ReadItemText") + nd::CountCalls("ReadItemAsText"), 0);
        // The open failed, so there is no handle to close.
        EXPECT_EQ(nd::CountCalls("CloseNote"), 0);
    }
}

// A failed split does not fail the read; the name is used as it stands. The splits run in reading
// order, From, then Bob, then Cy, so failing the first and third leaves only Bob shortened.
TEST_F(ReadMailSummaryTest, ANameThatCannotBeSplitIsTakenWhole) {
    NoteId id = nd::AddMail({{"From", nd::Text("CN=Ann/O=Acme")},
                             {"SendTo", nd::List({"CN=Bob/O=Acme", "CN=Cy/O=Acme"})}});
    nd::FailCall("SplitHierarchicalName", 1, 0x0111);
    nd::FailCall("SplitHierarchicalName", 3, 0x0111);
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->from, "CN=Ann/O=Acme");
    EXPECT_EQ(Entries(s->sendTo), (std::vector<std::string>{"Bob", "CN=Cy/O=Acme"}));
    FreeMailSummary(s);
}

/* ShortenToCommonName on its own: the common-name component up to its
 * first "/". */
struct ShortenCase {
    const char* name;
    const char* shortened;
};

void PrintTo(const ShortenCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.name));
}

class ShortenCases : public mailtest::MailFixture,
                     public ::testing::WithParamInterface<ShortenCase> {};

TEST_P(ShortenCases, GivesTheCommonName) {
    // The result is a heap string that the caller frees, even when the name comes back unchanged.
    char* shortened = ShortenToCommonName(GetParam().name);
    ASSERT_NE(shortened, nullptr);
    EXPECT_STREQ(shortened, GetParam().shortened);
    free(shortened);
}

// Without a slash the whole name stays, and an empty name gives an empty string, not null.
INSTANTIATE_TEST_SUITE_P(Cases, ShortenCases,
                         ::testing::Values(ShortenCase{"CN=Jane Roe/OU=Sales/O=Acme", "Jane Roe"},
                                           ShortenCase{"Max Mustermann/Dev/Acme", "Max Mustermann"},
                                           ShortenCase{"Jane Roe", "Jane Roe"},
                                           ShortenCase{"jane@example.com", "jane@example.com"},
                                           ShortenCase{"", ""}));

/* FreeMailSummary, watched through the C library's free: the test links
 * with free wrapped, so every pointer that reaches free while a test listens
 * is noted, in order. */
struct FreedPointers {
    // The pointers go into a fixed array because they are noted inside free itself: a growing
    // vector would release its old storage there and could enter the wrapper again.
    bool listening = false;
    size_t count = 0;
    void* pointers[256];
} freed;

std::vector<void*> StopListening() {
    // Listening ends before the result vector is built, so what is freed from here on is not
    // counted.
    freed.listening = false;
    return std::vector<void*>(freed.pointers, freed.pointers + freed.count);
}

// The count is reset before listening starts. Only the call under test should stand between this
// and StopListening, as any other free there would be noted too.
void Listen() {
    freed.count = 0;
    freed.listening = true;
}

/* The pointers of a record that FreeMailSummary must free, in field order
 * and the record last. */
/* What a record owns, taken before it is released. */
struct Owned {
    std::vector<void*> parts;                                /* every pointer, the record's too */
    std::vector<std::pair<void*, std::vector<void*>>> lists; /* each array with its names */
    void* record;
};

Owned OwnedPointers(MailSummary* s) {
    Owned owned;
    auto text = [&](char* t) {
        if (t) owned.parts.push_back(t);
    };
    auto list = [&](const NameList& l) {
        std::vector<void*> names(l.entries, l.entries + l.count);
        owned.parts.insert(owned.parts.end(), names.begin(), names.end());
        if (l.entries) {
            owned.parts.push_back(l.entries);
            owned.lists.push_back({l.entries, names});
        }
    };
    text(s->from);
    text(s->fromWhole);
    list(s->sendTo);
    list(s->sendToWhole);
    list(s->copyTo);
    list(s->blindCopyTo);
    text(s->subject);
    text(s->body);
    list(s->replyTo);
    text(s->replyAddress);
    owned.parts.push_back(s);
    owned.record = s;
    return owned;
}

/* What a release must do, in whatever order it takes the fields: free every
 * part exactly once, a list's names before the array that holds them, and
 * the record last (its fields are read until then). */
void ExpectReleasedWhole(const std::vector<void*>& freed, const Owned& owned) {
    std::vector<void*> sortedFreed = freed, sortedOwned = owned.parts;
    // Sorting both sides makes the comparison independent of the order but not of the number: a
    // part freed twice or left out makes the lists differ.
    std::sort(sortedFreed.begin(), sortedFreed.end());
    std::sort(sortedOwned.begin(), sortedOwned.end());
    EXPECT_EQ(sortedFreed, sortedOwned) << "every part freed once, nothing else";
    // The position stands for the moment of release; a pointer that was never freed gets the
    // position past the end.
    auto at = [&](void* p) { return std::find(freed.begin(), freed.end(), p) - freed.begin(); };
    for (const auto& [array, names] : owned.lists)
        for (void* name : names) EXPECT_LT(at(name), at(array)) << "a name freed after its list";
    // This check stops the function, because taking the last element of an empty vector is
    // undefined.
    ASSERT_FALSE(freed.empty());
    EXPECT_EQ(freed.back(), owned.record) << "the record is freed last";
}

TEST(FreeMailSummary, ReleasesOnlyTheRecordWhenNothingIsInIt) {
    // calloc gives a record of null texts and empty lists, so the record itself is the only
    // pointer to free. The call with null that follows must add nothing to the list.
    MailSummary* s = (MailSummary*)calloc(1, sizeof(MailSummary));
    Listen();
    FreeMailSummary(s);
    FreeMailSummary(nullptr);
    EXPECT_EQ(StopListening(), std::vector<void*>{s});
}

TEST(FreeMailSummary, ReleasesEveryPartOnceAndThenTheRecord) {
    MailSummary* s = (MailSummary*)calloc(1, sizeof(MailSummary));
    s->from = HeapText("Ann");
    s->sendTo = HeapList({"Bob", "Cy", "Dee"});
    s->copyTo = HeapList({"Eve"});
    s->blindCopyTo = HeapList({"Fay", "Gus"});
    s->subject = HeapText("Lunch");
    s->body = HeapText("At noon?");
    s->replyTo = HeapList({"Hal", "Ivy"});
    s->noteId = 7;
    Owned owned = OwnedPointers(s);
    // Three texts, 3 + 1 + 2 + 2 = 8 names, four arrays and the record make 16. The count guards
    // the helper itself, since a field it missed would weaken the check after it.
    ASSERT_EQ(owned.parts.size(), 16u);
    Listen();
    FreeMailSummary(s);
    ExpectReleasedWhole(StopListening(), owned);
}

// Here the fields in use alternate with null ones, so the release has to pass over the empty ones
// without stopping at them.
TEST(FreeMailSummary, ReleasesAPartlyFilledRecord) {
    MailSummary* s = (MailSummary*)calloc(1, sizeof(MailSummary));
    s->from = HeapText("Ann");
    s->copyTo = HeapList({"Eve", "Fay"});
    Owned owned = OwnedPointers(s);
    Listen();
    FreeMailSummary(s);
    ExpectReleasedWhole(StopListening(), owned);
}

TEST_F(ReadMailSummaryTest, ARecordAsReadIsReleasedWhole) {
    NoteId id = nd::AddMail({{"From", nd::Text("CN=Ann/O=Acme")},
                             {"SendTo", nd::List({"Bob", "Cy"})},
                             {"CopyTo", nd::List({"Dee"})},
                             {"BlindCopyTo", nd::List({"Eve"})},
                             {"Subject", nd::Text("s")},
                             {"Body", nd::Body("b")},
                             {"ReplyTo", nd::List({"Fay"})}});
    MailSummary* s = Read(id);
    ASSERT_NE(s, nullptr);
    Owned owned = OwnedPointers(s);
    EXPECT_EQ(owned.parts.size(),
              18u); /* the whole From and the whole SendTo (two and their array) too */
    Listen();
    FreeMailSummary(s);
    ExpectReleasedWhole(StopListening(), owned);
}

} // namespace

/* Every free of the test program comes here first (see mail.cmake). */
extern "C" void __wrap_free(void* pointer) {
    // Past 256 pointers nothing more is noted, so the array cannot overflow; the memory itself is
    // still released below.
    if (freed.listening && pointer != nullptr && freed.count < 256)
        freed.pointers[freed.count++] = pointer;
    // This runs whether or not a test is listening, since the rest of the program depends on it to
    // release its memory.
    __real_free(pointer);
}
