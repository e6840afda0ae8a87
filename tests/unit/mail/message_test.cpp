/*
 * message_test.cpp: building and saving an outgoing message in mail.box
 * through the Notes double: the items and their order, the recipients lists,
 * the body, the font table, and the clean-up when any operation fails.
 */
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/case_name.h"
#include "mail_fixture.h"

namespace {

using mailtest::ArgsOf;
namespace nd = notesdouble;
using namespace std::string_literals;

/* The 40 bytes of the "$Fonts" value. */
const std::string kFontTable = "\x8B\xFF\x28\x00\x01\x00\x05\xF1"
                               "Terminal"s +
                               std::string(24, '\0');

/* One step of a message as text: the operation, its code or name, and its
 * value or entries ("|" between entries). */
std::string Describe(const nd::MessageStep& step) {
    // The text shows only what a step of that kind carries: a note item its name and value, the
    // attached body its value alone, a header its code and value, anything else its code and
    // joined entries. Entries alice and bob under code 0 come out as "AddRecipientsItem 0
    // alice|bob". Values are appended as std::string, so zero bytes inside them survive.
    std::string text = step.op + " ";
    if (step.op == "AppendNoteItem") return text + step.name + " " + step.value;
    if (step.op == "AttachBodyItem") return text + step.value;
    text += std::to_string(step.itemCode) + " ";
    if (step.op == "AddHeaderItem") return text + step.value;
    for (size_t i = 0; i < step.entries.size(); i++) text += (i ? "|" : "") + step.entries[i];
    return text;
}

// Keeps the order of the double's log, so one comparison with a list of texts checks both the
// content and the sequence of the steps.
std::vector<std::string> Steps(const nd::Message& message) {
    std::vector<std::string> steps;
    for (const nd::MessageStep& step : message.steps) steps.push_back(Describe(step));
    return steps;
}

/* The recipients items of a message: code and entries, in order. */
typedef std::vector<std::pair<uint16_t, std::vector<std::string>>> RecipientItems;

// Filters the log without sorting or merging: an item added twice or in the wrong place still
// shows up as a difference.
RecipientItems Recipients(const nd::Message& message) {
    RecipientItems items;
    for (const nd::MessageStep& step : message.steps)
        if (step.op == "AddRecipientsItem") items.push_back({step.itemCode, step.entries});
    return items;
}

/* The six fields of the compose form, writable as the send needs them. */
struct Form {
    // Held as char vectors and not as strings because the send writes into them: it trims the
    // address fields and converts the body where they lie.
    std::vector<char> to, cc, bcc, from, subject, body;

    // The closing zero is part of the vector, so an empty text still gives one byte and data()
    // points at a valid empty C string.
    static std::vector<char> Field(const std::string& text) {
        std::vector<char> field(text.begin(), text.end());
        field.push_back('\0');
        return field;
    }

    // The sender is fixed here; a test that needs another one replaces `from` before calling Send.
    Form(const std::string& toText, const std::string& ccText, const std::string& bccText,
         const std::string& subjectText = "Lunch", const std::string& bodyText = "At noon?")
        : to(Field(toText)), cc(Field(ccText)), bcc(Field(bccText)), from(Field("Jane Roe")),
          subject(Field(subjectText)), body(Field(bodyText)) {}

    NotesStatus Send() {
        return SendComposedMail(to.data(), cc.data(), bcc.data(), from.data(), subject.data(),
                                body.data(), nullptr);
    }
};

/* The bytes of the double's current timestamp. */
std::string TimestampBytes() {
    // The raw bytes are copied with an explicit length, since a timestamp may contain zero bytes
    // that would end a C string early. The comparison holds only while the double reports the same
    // time as it did during the send.
    NotesTimestamp now = nd::Timestamp();
    return std::string((const char*)&now, sizeof now);
}

// Adds to the fixture a way to reach the message under test; the parameterized suites for single
// aspects of a send derive from it.
class SendTest : public mailtest::MailFixture {
  protected:
    /* The one message that a send made. */
    const nd::Message& TheMessage() {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one. Call this only after a message was created:
        // back() needs a non-empty list.
        EXPECT_EQ(nd::Messages().size(), 1u);
        return nd::Messages().back();
    }
};

// With all three address fields filled, each possible recipients item appears, which makes this
// the full sequence that the narrower tests take parts of.
TEST_F(SendTest, BuildsEveryItemInOrderAndSaves) {
    Form form("alice, bob", "carol", "dave", "Lunch", "one\r\ntwo");
    ASSERT_EQ(form.Send(), NotesOk);

    std::vector<std::vector<std::string>> create = ArgsOf("CreateMessage");
    ASSERT_EQ(create.size(), 1u);
    // The log keeps arguments as decimal text, hence to_string. The handle must be that of
    // mail.box, not of the mail file, which the fixture opens as well.
    EXPECT_EQ(create[0][0], std::to_string(mailConnection.mailBoxDb));

    const nd::Message& message = TheMessage();
    // The item with code 9 joins the three address lists and comes second, before the copy lists.
    // The line break in the body becomes a blank and a zero byte, so the expected text needs the
    // `s` suffix: as a plain C string it would end after "one ".
    EXPECT_EQ(Steps(message), (std::vector<std::string>{
                                  "AddRecipientsItem 0 alice|bob",
                                  "AddRecipientsItem 9 alice|bob|carol|dave",
                                  "AddRecipientsItem 1 carol",
                                  "AddRecipientsItem 13 dave",
                                  "AddHeaderItem 3 Lunch",
                                  "AddHeaderItem 2 Jane Roe",
                                  "AddHeaderItem 11 Memo",
                                  "AddHeaderItem 14 N",
                                  "AddHeaderItem 15 B",
                                  "AddHeaderItem 4 " + TimestampBytes(),
                                  "AttachBodyItem one \0two"s,
                                  "AppendNoteItem $Fonts " + kFontTable,
                              }));
    EXPECT_TRUE(message.saved);
    EXPECT_TRUE(message.closed);
    EXPECT_FALSE(message.discarded);

    std::vector<std::string> names = nd::CallNames();
    // Guards the `end() - 3` below, which would be invalid on a shorter log.
    ASSERT_GE(names.size(), 3u);
    // The order matters: the note is saved before the message is closed, and the body's block is
    // released last.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"SaveNote", "CloseMessage", "FreeBlock"}));
    EXPECT_EQ(ArgsOf("SaveNote")[0][1], "4");
}

/* The recipients items that the three address fields give. */
struct RecipientsCase {
    const char* to;
    const char* cc;
    const char* bcc;
    RecipientItems items;
};

// gtest finds PrintTo through the type's own namespace, so it has to stay beside the struct.
// Printing the fields as strings puts quotes round them, which makes leading and trailing blanks
// visible in a failure.
void PrintTo(const RecipientsCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::vector<std::string>{c.to, c.cc, c.bcc});
}

class SendRecipients : public SendTest, public ::testing::WithParamInterface<RecipientsCase> {};

TEST_P(SendRecipients, GiveTheseItems) {
    Form form(GetParam().to, GetParam().cc, GetParam().bcc);
    ASSERT_EQ(form.Send(), NotesOk);
    const nd::Message& message = TheMessage();
    // Order counts here too: the code 9 item stands second when there is a To list and first when
    // To is empty.
    EXPECT_EQ(Recipients(message), GetParam().items);
    EXPECT_TRUE(message.saved) << "a mail without recipients is still built and saved";
    // The 8 are six header items, the attached body and the font table. With both To names, a Cc
    // and a Bcc, as in the test of the full sequence, that makes 4 + 8 = 12 steps.
    EXPECT_EQ(message.steps.size(), GetParam().items.size() + 8) << "headers, body and fonts";
}

// A short name for a list of entries, to keep the case tables below readable.
typedef std::vector<std::string> E;

// The cases fix how a field is split. Blank entries vanish: "a, ,b" gives a and b, and " , ,"
// gives no item. Blanks after a comma and at the ends of the field go, but one before a comma
// stays, as in "alice ". Tabs count as ordinary characters and are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendRecipients,
    ::testing::Values(
        RecipientsCase{"alice, bob", "", "", {{0, E{"alice", "bob"}}, {9, E{"alice", "bob"}}}},
        RecipientsCase{
            "", "carol", "dave", {{9, E{"carol", "dave"}}, {1, E{"carol"}}, {13, E{"dave"}}}},
        RecipientsCase{"", "", "", {}}, RecipientsCase{" , ,", "  ", ",", {}},
        RecipientsCase{"a, ,b", "", "", {{0, E{"a", "b"}}, {9, E{"a", "b"}}}},
        RecipientsCase{"alice ,bob", "", "", {{0, E{"alice ", "bob"}}, {9, E{"alice ", "bob"}}}},
        RecipientsCase{" alice, bob ", "", "", {{0, E{"alice", "bob"}}, {9, E{"alice", "bob"}}}},
        RecipientsCase{
            "\talice,bob\t", "", "", {{0, E{"\talice", "bob\t"}}, {9, E{"\talice", "bob\t"}}}},
        RecipientsCase{", , bob", " cy ", "", {{0, E{"bob"}}, {9, E{"bob", "cy"}}, {1, E{"cy"}}}}));

TEST_F(SendTest, ThreeFullAddressFieldsFitTheAllRecipientsList) {
    // No commas, so each field is one entry of 2046 bytes, and the joined list has to carry 3 x
    // 2046 = 6138 bytes of text.
    std::string to(2046, 't'), cc(2046, 'c'), bcc(2046, 'b');
    Form form(to, cc, bcc);
    ASSERT_EQ(form.Send(), NotesOk);
    RecipientItems items = Recipients(TheMessage());
    // Stops the test before items[1] is read if an item is missing; index 1 is the joined list
    // because To is not empty.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1], (RecipientItems::value_type{9, E{to, cc, bcc}}));
}

TEST_F(SendTest, TrimsTheAddressFieldsAndConvertsTheBodyInPlace) {
    Form form(" alice ", "  carol", "dave  ", "Lunch", "a\r\nb");
    ASSERT_EQ(form.Send(), NotesOk);
    EXPECT_STREQ(form.to.data(), "alice");
    EXPECT_STREQ(form.cc.data(), "carol");
    EXPECT_STREQ(form.bcc.data(), "dave");
    // Compares four bytes by length, since a string comparison would stop at the zero that
    // replaced the line feed. "a\r\nb" becomes a, blank, zero, b: the length stays the same.
    EXPECT_EQ(std::string(form.body.data(), 4), "a \0b"s);
}

/* The subject goes to the Notes character set (UTF-8 in the double), whole
 * even when its letters grow. */
struct SubjectCase {
    std::string subject; /* Latin-1 */
    std::string stored;  /* UTF-8 */
};

// Prints only the size, because the subjects hold bytes outside ASCII and one of them is 2046
// bytes long.
void PrintTo(const SubjectCase& c, std::ostream* os) {
    *os << c.subject.size() << " bytes";
}

class SendSubject : public SendTest, public ::testing::WithParamInterface<SubjectCase> {};

TEST_P(SendSubject, IsTranslatedWhole) {
    Form form("alice", "", "", GetParam().subject);
    ASSERT_EQ(form.Send(), NotesOk);
    std::vector<std::vector<std::string>> headers = ArgsOf("AddHeaderItem");
    ASSERT_FALSE(headers.empty());
    // The subject is the first header that a send adds, so headers[0] is its call; code 3 confirms
    // it.
    EXPECT_EQ(headers[0][1], "3");
    EXPECT_EQ(headers[0][2], GetParam().stored);
    // The length passed must be the one after translation. The five Latin-1 bytes of the third
    // case become seven, so passing the original length would cut off the end of the subject.
    EXPECT_EQ(headers[0][3], std::to_string(GetParam().stored.size()));
}

// The literals are split before "e" because a hex escape takes in each hex digit that follows:
// "\xDFe" would be read as one oversized escape.
INSTANTIATE_TEST_SUITE_P(Cases, SendSubject,
                         ::testing::Values(SubjectCase{"", ""}, SubjectCase{"Lunch", "Lunch"},
                                           SubjectCase{"Gr\xFC\xDF"
                                                       "e",
                                                       "Gr\xC3\xBC\xC3\x9F"
                                                       "e"},
                                           SubjectCase{std::string(2046, '\xE9'), [] {
                                                           // The function is called on the spot to build the
                                                           // expected text: 2046 letters of two bytes each,
                                                           // 4092 bytes in all.
                                                           std::string s;
                                                           for (int i = 0; i < 2046; i++)
                                                               s += "\xC3\xA9";
                                                           return s;
                                                       }()}));

/* Every text of the form reaches the message in the Notes character set,
 * whole: the three address lists entry by entry, the all-recipients list, the
 * subject, the sender and the body. Each case gives the six fields in the
 * workstation's code page and what each item must hold in UTF-8. */
struct EveryTextCase {
    const char* name;
    nd::NativeCharset charset;
    std::string to, cc, bcc, from, subject, body; /* the code page's bytes */
    E sendTo, copyTo, blindCopyTo;                /* UTF-8 */
    std::string storedFrom, storedSubject, storedBody;
};

void PrintTo(const EveryTextCase& c, std::ostream* os) {
    *os << c.name;
}

class SendEveryText : public SendTest, public ::testing::WithParamInterface<EveryTextCase> {};

TEST_P(SendEveryText, IsStoredTranslatedAndWhole) {
    const EveryTextCase& c = GetParam();
    nd::SetNativeCharset(c.charset);
    // The two doubles hold separate settings that have to agree: Notes' native character set and
    // the code page of Windows. Latin-1 and Windows-1252 both go with code page 1252. The
    // fixture's reset puts the code page back to 1252 before the next test.
    win32double::SetAnsiCodePage(c.charset == nd::NativeUtf8 ? CP_UTF8 : 1252);
    Form form(c.to, c.cc, c.bcc, c.subject, c.body);
    // The constructor has no parameter for the sender, so the case's own is put in before the
    // send.
    form.from = Form::Field(c.from);
    ASSERT_EQ(form.Send(), NotesOk);

    const nd::Message& message = TheMessage();
    // The joined list is To, then Cc, then Bcc, each in its own order. Duplicates are not removed.
    E all = c.sendTo;
    all.insert(all.end(), c.copyTo.begin(), c.copyTo.end());
    all.insert(all.end(), c.blindCopyTo.begin(), c.blindCopyTo.end());
    // Repeats the rule of the send: an item exists only if its list has entries, and the joined
    // item follows To directly. In the "UmlautsAndEuro" case Bcc is empty, so three items are
    // expected.
    RecipientItems want;
    if (!c.sendTo.empty()) want.push_back({MailItemSendTo, c.sendTo});
    if (!all.empty()) want.push_back({MailItemRecipients, all});
    if (!c.copyTo.empty()) want.push_back({MailItemCopyTo, c.copyTo});
    if (!c.blindCopyTo.empty()) want.push_back({MailItemBlindCopyTo, c.blindCopyTo});
    EXPECT_EQ(Recipients(message), want);

    // Keyed by item code, so this test does not depend on the order of the headers. A missing
    // header reads as an empty string, which fails because no case expects an empty subject or
    // sender.
    std::map<uint16_t, std::string> headers;
    std::string body;
    for (const nd::MessageStep& step : message.steps) {
        if (step.op == "AddHeaderItem") headers[step.itemCode] = step.value;
        if (step.op == "AttachBodyItem") body = step.value;
    }
    EXPECT_EQ(headers[MailItemSubject], c.storedSubject);
    EXPECT_EQ(headers[MailItemFrom], c.storedFrom);
    EXPECT_EQ(body, c.storedBody);
    EXPECT_TRUE(message.saved);
}

/* `text` repeated `count` times. */
std::string Times(const std::string& text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; i++) out += text;
    return out;
}

// The cases go from plain ASCII to letters of two, three and four bytes. The last one holds 21844
// letters of three bytes, 65532 bytes in one line. The body with a line break needs the `s` suffix
// on its expected text, which holds a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SendEveryText,
    ::testing::Values(
        EveryTextCase{"Ascii", nd::NativeLatin1, "alice, bob", "carol", "dave", "Jane Roe", "Lunch",
                      "At noon?", E{"alice", "bob"}, E{"carol"}, E{"dave"}, "Jane Roe", "Lunch",
                      "At noon?"},
        /* Windows-1252: the umlauts take two bytes in UTF-8, the euro three. */
        EveryTextCase{"UmlautsAndEuro", nd::NativeWindows1252, "Zo\xEB \xC4rger/Acme",
                      "J\xFCrgen Roe/Sales/Acme", "", "J\xFCrgen Roe/Sales/Acme",
                      "Gr\xFC\xDF"
                      "e",
                      "Gr\xFC\xDF"
                      "e aus M\xFCnchen, 5 \x80",
                      E{"Zo\xC3\xAB \xC3\x84rger/Acme"}, E{"J\xC3\xBCrgen Roe/Sales/Acme"}, E{},
                      "J\xC3\xBCrgen Roe/Sales/Acme",
                      "Gr\xC3\xBC\xC3\x9F"
                      "e",
                      "Gr\xC3\xBC\xC3\x9F"
                      "e aus M\xC3\xBCnchen, 5 \xE2\x82\xAC"},
        /* With the UTF-8 code page every script passes unchanged. */
        EveryTextCase{
            "Polish", nd::NativeUtf8,
            "\xC5\x81ukasz \xC5\xBB"
            "ak, Ma\xC5\x82gorzata",
            "", "",
            "\xC5\x81ukasz \xC5\xBB"
            "ak",
            "\xC4\x85\xC4\x99\xC5\x82\xC5\x9B\xC5\xBC", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87",
            E{"\xC5\x81ukasz \xC5\xBB"
              "ak",
              "Ma\xC5\x82gorzata"},
            E{}, E{},
            "\xC5\x81ukasz \xC5\xBB"
            "ak",
            "\xC4\x85\xC4\x99\xC5\x82\xC5\x9B\xC5\xBC", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        EveryTextCase{
            "GreekCyrillicCjk", nd::NativeUtf8, "\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82",
            "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xE5\xB1\xB1\xE7\x94\xB0",
            "\xE5\xB1\xB1\xE7\x94\xB0",
            "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
            "\xE6\x97\xA5\xE6\x9C\xAC",
            "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\r\n"
            "\xD0\x94\xD0\xB0",
            E{"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82"}, E{"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},
            E{"\xE5\xB1\xB1\xE7\x94\xB0"}, "\xE5\xB1\xB1\xE7\x94\xB0",
            "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
            "\xE6\x97\xA5\xE6\x9C\xAC",
            "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF \0"
            "\xD0\x94\xD0\xB0"s},
        EveryTextCase{"FourByteEmoji", nd::NativeUtf8, "Ann", "", "", "Jane Roe",
                      "Party \xF0\x9F\x8E\x89", "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x82", E{"Ann"}, E{},
                      E{}, "Jane Roe", "Party \xF0\x9F\x8E\x89",
                      "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x82"},
        /* Full fields of euro signs triple in size: the subject of 2046
         * letters becomes 6138 bytes, the body of 65534 letters 196602, and
         * every byte arrives. */
        EveryTextCase{"GrowsPastItsBuffer", nd::NativeWindows1252, std::string(2046, '\x80'), "",
                      "", "Jane Roe", std::string(2046, '\x80'), std::string(65534, '\x80'),
                      E{Times("\xE2\x82\xAC", 2046)}, E{}, E{}, "Jane Roe",
                      Times("\xE2\x82\xAC", 2046), Times("\xE2\x82\xAC", 65534)},
        /* A long line of letters without a blank is still cut only between
         * letters. */
        EveryTextCase{"LongLineOfCjk", nd::NativeUtf8, "Ann", "", "", "Jane Roe", "x",
                      Times("\xE6\x97\xA5", 21844), E{"Ann"}, E{}, E{}, "Jane Roe", "x",
                      Times("\xE6\x97\xA5", 21844)}));

/* A long body is translated in pieces, and each piece must end between two
 * letters of the workstation's code page: a double-byte letter cut in two
 * turns into "?" and wrong letters after it. */
struct BodyPieceCase {
    const char* name;
    UINT codePage;
    std::string body;
    size_t letterLength; /* every letter after `lead` bytes of ASCII */
    size_t lead;
};

void PrintTo(const BodyPieceCase& c, std::ostream* os) {
    *os << c.name;
}

class SendBodyPieces : public SendTest, public ::testing::WithParamInterface<BodyPieceCase> {};

TEST_P(SendBodyPieces, EndBetweenLetters) {
    const BodyPieceCase& c = GetParam();
    win32double::SetAnsiCodePage(c.codePage);
    Form form("alice", "", "", "Lunch", c.body);
    ASSERT_EQ(form.Send(), NotesOk);
    // The offset in the body where the latest piece ended, summed from the logged lengths.
    size_t at = 0;
    int pieces = 0;
    for (const std::vector<std::string>& call : ArgsOf("TranslateCharset")) {
        // Only translations towards Notes count; calls in the other direction say nothing about
        // how the body was cut.
        if (call[0] != std::to_string(NotesTranslateToNotes)) continue;
        size_t length = std::stoul(call[2]);
        // The texts of the other fields are at most 8 bytes long here. A body piece under 100
        // bytes would be skipped as well, and the sum checked after the loop would then come out
        // short.
        if (length < 100) continue; /* the address and the subject */
        at += length;
        pieces++;
        // After the ASCII lead, a boundary must lie a whole number of letters further on. With a
        // lead of 1 and letters of 3 bytes, an end at 301 passes (300 % 3 = 0) and one at 302
        // fails. The subtraction cannot wrap, since `at` is at least 100 by now.
        EXPECT_EQ((at - c.lead) % c.letterLength, 0u) << "piece " << pieces << " ends at " << at;
    }
    // The pieces add up to the whole body, so no byte was left out or translated twice.
    EXPECT_EQ(at, c.body.size());
    // A body sent in one piece would meet the boundary check without testing it; the cases must be
    // long enough to be cut.
    EXPECT_GE(pieces, 2);
}

// The ASCII lead shifts the letters. Without it, two-byte letters end at even offsets; after one
// "a" they end at odd ones, so a cut at a fixed even length that passes "Gbk" would split a letter
// in "GbkAfterOneAsciiLetter". The bodies run from 20000 to 24002 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendBodyPieces,
    ::testing::Values(
        /* 10,000 x U+7684 in GBK: no byte below 0x80 anywhere. */
        BodyPieceCase{"Gbk", 936, Times("\xB5\xC4", 10000), 2, 0},
        BodyPieceCase{"GbkAfterOneAsciiLetter", 936, "a" + Times("\xB5\xC4", 10000), 2, 1},
        /* Trail bytes that look like ASCII ("@", "\\"). */
        BodyPieceCase{"GbkAsciiTrailBytes", 936, "a" + Times("\x81\x40\x81\x5C", 6000), 2, 1},
        BodyPieceCase{"ShiftJis", 932, "ab" + Times("\x82\xA0", 12000), 2, 2},
        BodyPieceCase{"Utf8", CP_UTF8, "a" + Times("\xE7\x9A\x84", 8000), 3, 1}),
    CaseName());

/* A text that the library gives back empty is a failure of its own, said
 * as such, never "Invalid argument", and nothing is saved. */
TEST_F(SendTest, AnEmptyTranslationIsRefusedWithItsOwnText) {
    Form form("alice", "", "", "Lunch", "At noon?");
    // The first translation of a send is that of the subject.
    nd::FailCall("TranslateCharset", 1, 1);
    NotesStatus status = form.Send();
    EXPECT_EQ(status, MailErrUntranslatable);
    char text[ErrorTextCapacity + 1];
    WriteStatusText(status, text, ErrorTextCapacity);
    EXPECT_STREQ(text, "A text of the mail could not be translated into the mail's character set. "
                       "Nothing was sent.");
    // The message already exists when the subject is translated, so there is one to look at, and
    // it must not have been saved.
    EXPECT_FALSE(TheMessage().saved);
}

TEST_F(SendTest, AFieldTooLongToTranslateIsRefusedAndNothingIsSaved) {
    /* More than one translation can carry in the 16-bit lengths of a header. */
    Form form("alice", "", "", std::string(30000, '\xE9'));
    EXPECT_EQ(form.Send(), NotesErrTooLarge);
    EXPECT_FALSE(TheMessage().saved);
    // The refusal comes after the message was created, so the send also has to throw that message
    // away.
    EXPECT_TRUE(TheMessage().discarded);
}

/* The body after conversion, as appended and attached. */
struct BodyCase {
    std::string body;
    std::string attached;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.body);
}

class SendBody : public SendTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(SendBody, IsAppendedWholeInOneCall) {
    Form form("alice", "", "", "Lunch", GetParam().body);
    ASSERT_EQ(form.Send(), NotesOk);
    std::vector<std::vector<std::string>> appends = ArgsOf("AppendBodyText");
    ASSERT_EQ(appends.size(), 1u);
    // The length equals that of the input even where line breaks are converted, because two bytes
    // replace two: "one\r\ntwo" and "one \0two" are both 8 bytes. A length taken with strlen would
    // stop at the first zero.
    EXPECT_EQ(appends[0][3], std::to_string(GetParam().body.size()));
    std::vector<std::vector<std::string>> attach = ArgsOf("AttachBodyItem");
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0][2], std::to_string(GetParam().body.size()));
    EXPECT_EQ(attach[0][3], "0");
    std::vector<std::string> steps = Steps(TheMessage());
    // The font table is the last step, which puts the attached body second to last.
    EXPECT_EQ(steps[steps.size() - 2], "AttachBodyItem " + GetParam().attached);
}

// Only the pair CR LF is converted; a lone CR or LF passes unchanged. A break at the very end is
// converted too, leaving a blank and a zero as the last two bytes.
INSTANTIATE_TEST_SUITE_P(Cases, SendBody,
                         ::testing::Values(BodyCase{"", ""}, BodyCase{"hello", "hello"},
                                           BodyCase{"one\r\ntwo", "one \0two"s},
                                           BodyCase{"one\r\ntwo\r\n", "one \0two \0"s},
                                           BodyCase{"a\nb\rc", "a\nb\rc"}));

// Calls AddFontTable on a message of its own, without the rest of a send.
TEST_F(SendTest, TheFontTableIsExactlyItsFortyBytes) {
    NoteHandle message = 0;
    ASSERT_EQ(CreateMessage(mailConnection.mailBoxDb, &message), NotesOk);
    nd::ClearCalls();
    ASSERT_EQ(AddFontTable(message), NotesOk);
    std::vector<std::vector<std::string>> appends = ArgsOf("AppendNoteItem");
    ASSERT_EQ(appends.size(), 1u);
    // The length 40 is 8 leading bytes, the 8 letters of "Terminal" and 24 zeros. It has to be
    // passed explicitly, because the value contains zeros from its fourth byte on.
    EXPECT_EQ(appends[0], (std::vector<std::string>{std::to_string(message), "0", "$Fonts", "6",
                                                    "1", kFontTable, "40"}));
    // The test made this message itself and has to close it, or the fixture's TearDown counts a
    // note left open.
    CloseNote(message);
}

/* WriteAddressList on its own: which entries at which indexes, and when no
 * list is made at all. */
struct AddressCase {
    const char* text;
    std::vector<std::string> entries; /* empty: no list and no item */
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class AddressLists : public SendTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressLists, GiveTheseEntries) {
    NoteHandle message = 0;
    ASSERT_EQ(CreateMessage(mailConnection.mailBoxDb, &message), NotesOk);
    nd::ClearCalls();
    // Starts as a non-zero value so that the check for 0 below proves that the function wrote to
    // it, also when no list was made.
    BlockHandle list = 0xDEAD;
    EXPECT_EQ(WriteAddressList(message, MailItemCopyTo, GetParam().text, &list), NotesOk);
    // A zero handle on success tells the caller that there is no list left to free.
    EXPECT_EQ(list, 0u);

    const std::vector<std::string>& entries = GetParam().entries;
    if (entries.empty()) {
        EXPECT_EQ(nd::CallNames(), std::vector<std::string>{}) << "nothing is allocated";
    } else {
        std::vector<std::vector<std::string>> added = ArgsOf("AddTextListEntry");
        ASSERT_EQ(added.size(), entries.size());
        for (size_t i = 0; i < added.size(); i++) {
            // The index counts the entries kept, not the commas passed: "a, ,b" must give 0 and 1,
            // not 0 and 2.
            EXPECT_EQ(added[i][3], std::to_string(i)) << "indexes leave no gaps";
            EXPECT_EQ(added[i][4], entries[i]);
            EXPECT_EQ(added[i][5], std::to_string(entries[i].size()));
        }
        RecipientItems items = Recipients(nd::Messages().back());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], (RecipientItems::value_type{MailItemCopyTo, entries}));
        std::vector<std::string> names = nd::CallNames();
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[0], "AllocateTextList");
        // The unlock comes before the first entry is added, so the list is not held locked while
        // it grows.
        EXPECT_EQ(names[1], "UnlockBlock") << "the list is unlocked at once";
    }
    CloseNote(message);
}

// Here the function works on untrimmed text. The first entry keeps its leading blank, as " alice
// ", because in a send the field is trimmed beforehand. The final entry loses its trailing blank:
// " bob " gives "bob".
INSTANTIATE_TEST_SUITE_P(Cases, AddressLists,
                         ::testing::Values(AddressCase{"", {}}, AddressCase{",", {}},
                                           AddressCase{",,,", {}}, AddressCase{" , ,  ", {}},
                                           AddressCase{"alice", {"alice"}},
                                           AddressCase{"alice, bob", {"alice", "bob"}},
                                           AddressCase{"a, ,b", {"a", "b"}},
                                           AddressCase{"alice ,bob", {"alice ", "bob"}},
                                           AddressCase{" alice , bob ", {" alice ", "bob"}},
                                           AddressCase{",,alice,, bob ,", {"alice", "bob"}},
                                           AddressCase{" , bob", {"bob"}},
                                           AddressCase{"\talice,\tbob ", {"\talice", "\tbob"}}));

/* Each operation of a send failing in turn: the status comes back whole,
 * nothing is saved, and the calls after the failing one are exactly the
 * clean-up. The fields give every address list an allocation. */
struct FailureCase {
    const char* op;
    // Counted from 1 over the whole send, not for each list.
    int nth;
    // The calls expected after the failing one, in order; empty when nothing is held yet.
    std::vector<std::string> cleanUp;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.op << " call " << c.nth;
}

class SendFailure : public SendTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SendFailure, ReturnsItsStatusAndReleasesWhatIsHeld) {
    // The two top bits are set on purpose of the check: a status masked to its lower 14 bits would
    // come back as 0x02A7 and fail the comparison.
    const NotesStatus failure = 0xC2A7;
    nd::FailCall(GetParam().op, GetParam().nth, failure);
    Form form("alice, bob", "carol", "dave");
    EXPECT_EQ(form.Send(), failure);

    std::vector<std::string> names = nd::CallNames();
    // Also proves that the failing call was reached: if the send made fewer calls of this
    // operation, the count would fall short.
    ASSERT_EQ(nd::CountCalls(GetParam().op), GetParam().nth) << "no later call of it";
    // Walks back from the end to just past the last call of the operation. If the log ends in
    // AddHeaderItem, CloseNote, the walk stops with only CloseNote after it, and that is compared
    // with the expected clean-up.
    size_t failed = names.size();
    while (failed > 0 && names[failed - 1] != GetParam().op) failed--;
    ASSERT_GT(failed, 0u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + failed, names.end()), GetParam().cleanUp);

    // No message was made in this case, so TheMessage must not be called.
    if (std::string(GetParam().op) == "CreateMessage") {
        EXPECT_TRUE(nd::Messages().empty());
        return;
    }
    const nd::Message& message = TheMessage();
    EXPECT_FALSE(message.saved);
    // The clean-up depends on how far the send got: once the save has been tried the message is
    // closed with CloseMessage, before that it is discarded through CloseNote.
    if (std::string(GetParam().op) == "SaveNote") {
        EXPECT_TRUE(message.closed);
    } else {
        EXPECT_TRUE(message.discarded);
        EXPECT_EQ(nd::CountCalls("SaveNote"), 0);
    }
}

typedef std::vector<std::string> Ops;
const Ops kClose{"CloseNote"};
// While a recipients list is being filled or added, its block is still held and is freed before
// the note is closed.
const Ops kFreeListAndClose{"FreeBlock", "CloseNote"};
// The body's block goes the other way round: it is freed after the note is closed.
const Ops kCloseAndFreeBody{"CloseNote", "FreeBlock"};

// The entries are numbered through the lists: To makes calls 1 and 2, the joined list 3 to 6, Cc 7
// and Bcc 8. A failed allocation leaves no block, so only the note is closed; the same holds for
// headers and CreateBodyItem. From AppendBodyText on, the body's block has to be freed as well.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, SendFailure,
    ::testing::Values(
        FailureCase{"CreateMessage", 1, {}}, FailureCase{"AllocateTextList", 1, kClose},
        FailureCase{"AllocateTextList", 2, kClose}, FailureCase{"AllocateTextList", 3, kClose},
        FailureCase{"AllocateTextList", 4, kClose},
        FailureCase{"AddTextListEntry", 1, kFreeListAndClose},
        FailureCase{"AddTextListEntry", 2, kFreeListAndClose},
        FailureCase{"AddTextListEntry", 3, kFreeListAndClose},
        FailureCase{"AddTextListEntry", 6, kFreeListAndClose},
        FailureCase{"AddTextListEntry", 7, kFreeListAndClose},
        FailureCase{"AddTextListEntry", 8, kFreeListAndClose},
        FailureCase{"AddRecipientsItem", 1, kFreeListAndClose},
        FailureCase{"AddRecipientsItem", 2, kFreeListAndClose},
        FailureCase{"AddRecipientsItem", 3, kFreeListAndClose},
        FailureCase{"AddRecipientsItem", 4, kFreeListAndClose},
        FailureCase{"AddHeaderItem", 1, kClose}, FailureCase{"AddHeaderItem", 2, kClose},
        FailureCase{"AddHeaderItem", 3, kClose}, FailureCase{"AddHeaderItem", 4, kClose},
        FailureCase{"AddHeaderItem", 5, kClose}, FailureCase{"AddHeaderItem", 6, kClose},
        FailureCase{"CreateBodyItem", 1, kClose},
        FailureCase{"AppendBodyText", 1, kCloseAndFreeBody},
        FailureCase{"AttachBodyItem", 1, kCloseAndFreeBody},
        FailureCase{"AppendNoteItem", 1, kCloseAndFreeBody},
        FailureCase{"SaveNote", 1, {"CloseMessage", "FreeBlock"}}));

/* A status that a send does not examine: its failure changes nothing that
 * matters, and the mail is still saved. */
TEST_F(SendTest, AFailedUnlockIsIgnoredAndTheMailSaved) {
    // The first unlock belongs to the To list, the first block that a send locks for its
    // recipients.
    nd::FailCall("UnlockBlock", 1, 0x0999);
    Form form("alice", "carol", "");
    EXPECT_EQ(form.Send(), NotesOk);
    EXPECT_TRUE(TheMessage().saved);
}

/* A translation that gives nothing back for a text would lose it: each one
 * failing in turn (subject, sender, an entry, the body) refuses the send. */
class SendTranslationFails : public SendTest, public ::testing::WithParamInterface<int> {};

TEST_P(SendTranslationFails, RefusesTheSend) {
    nd::FailCall("TranslateCharset", GetParam(), 0x0999);
    // One address in To and none elsewhere keeps the number of translations at five: "alice" is
    // translated twice, once for its own list and once for the joined one.
    Form form("alice", "", "", "Lunch", "At noon?");
    // Checks only that the send fails, without tying the test to one particular status.
    EXPECT_NE(form.Send(), NotesOk);
    EXPECT_FALSE(TheMessage().saved);
    EXPECT_TRUE(TheMessage().discarded);
}

/* Subject, From, the To entry, the all-recipients entry, the body. */
INSTANTIATE_TEST_SUITE_P(EachText, SendTranslationFails, ::testing::Values(1, 2, 3, 4, 5));

} // namespace
