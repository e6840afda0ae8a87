/*
 * text_test.cpp: character-set translation within its bounds, splitting
 * hierarchical names, the texts of the statuses, the current user and the
 * runtime's timestamps.
 */
#include <gtest/gtest.h>

#include <set>

#include "fixture.h"
#include "notes/local/internal.h"

/* The fixture's native character set is ISO-8859-1. */
class TextTest : public RuntimeFixture {};

// One row of the table: the input, the room given to it and the text that must come out. The
// expected text leaves out the terminator, so it is at most capacity - 1 bytes long.
struct TranslateCase {
    const char* what;
    uint16_t mode;
    std::string input;
    uint16_t capacity; /* terminator included */
    std::string expected;
};

TEST_F(TextTest, TranslationStaysWithinItsCapacity) {
    // The literal is split before "e" because a hex escape takes in all hex digits that follow it:
    // "\x9Fe" would be read as one escape, not as a byte and a letter.
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F"
                             "e";
    const std::string latin1 = "Gr\xFC\xDF"
                               "e";
    // The word is 5 bytes in ISO-8859-1 and 7 in UTF-8, so capacities 6 and 8 just hold it with
    // its terminator. Capacity 4 leaves three bytes: "Gr" and half of the next letter, so that
    // letter is dropped whole; capacity 5 holds it. A malformed sequence gives one "?" however
    // many bytes it has, as F4 90 80 80 does, and so does a run of stray continuation bytes such
    // as 80 BF.
    const TranslateCase cases[] = {
        {"to_native", NotesTranslateToNative, utf8, 16, latin1},
        {"to_native_exact", NotesTranslateToNative, utf8, 6, latin1},
        {"to_native_cut", NotesTranslateToNative, utf8, 3, "Gr"},
        {"to_native_one_byte", NotesTranslateToNative, utf8, 1, ""},
        {"to_notes", NotesTranslateToNotes, latin1, 16, utf8},
        {"to_notes_exact", NotesTranslateToNotes, latin1, 8, utf8},
        {"to_notes_cut_whole_letter", NotesTranslateToNotes, latin1, 4, "Gr"},
        {"to_notes_cut_after_letter", NotesTranslateToNotes, latin1, 5, "Gr\xC3\xBC"},
        {"not_in_native", NotesTranslateToNative, "1\xE2\x82\xAC", 16, "1?"},
        {"broken_utf8", NotesTranslateToNative,
         "a\xFF"
         "b\xC3",
         16, "a?b?"},
        {"overlong_slash", NotesTranslateToNative,
         "a\xC0\xAF"
         "b",
         16, "a?b"},
        {"surrogate_half", NotesTranslateToNative,
         "a\xED\xA0\x80"
         "b",
         16, "a?b"},
        {"beyond_unicode", NotesTranslateToNative,
         "a\xF4\x90\x80\x80"
         "b",
         16, "a?b"},
        {"emoji_not_in_native", NotesTranslateToNative,
         "a\xF0\x9F\x98\x80"
         "b",
         16, "a?b"},
        {"lone_continuation", NotesTranslateToNative,
         "a\x80\xBF"
         "b",
         16, "a?b"},
        {"letters_again_and_again", NotesTranslateToNative,
         "\xC3\xBC\xC3\xBC x \xC3\xBC\xC3\x9F \xC3\xBC", 16, "\xFC\xFC x \xFC\xDF \xFC"},
        {"cut_before_a_letter", NotesTranslateToNative, "ab\xC3\xBC", 3, "ab"},
        {"empty", NotesTranslateToNative, "", 16, ""},
        {"unknown_mode", 7, "abc", 16, ""},
    };
    for (const TranslateCase& c : cases) {
        char out[64];
        // The buffer is larger than the capacities in the table and filled with a marker, so a
        // byte written past the stated capacity shows up in the loop below.
        memset(out, '#', sizeof out);
        uint16_t length =
            TranslateCharset(c.mode, c.input.data(), (uint16_t)c.input.size(), out, c.capacity);
        EXPECT_EQ(std::string(out, length), c.expected) << c.what;
        EXPECT_EQ(out[length], '\0') << c.what;
        // Strictly less, since the terminator needs a byte of the capacity too; an equal length
        // would put it one past the end.
        EXPECT_LT(length, c.capacity) << c.what;
        for (size_t i = c.capacity; i < sizeof out; i++)
            ASSERT_EQ(out[i], '#') << c.what << " at " << i;
    }
    // With capacity 0 there is no room even for the terminator, so the call must return 0 and
    // leave the byte alone.
    char untouched = '#';
    EXPECT_EQ(TranslateCharset(NotesTranslateToNative, "abc", 3, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

TEST_F(TextTest, TranslationInPlaceMayGrowAndShrink) {
    // Source and destination are the same array here. The 17 bytes grow to 20, since three letters
    // take two bytes each in UTF-8, so a plain forward write would overwrite the second of two
    // adjacent letters before it was read.
    char text[32] = "Gr\xFC\xDF"
                    "e aus M\xFCnchen";
    uint16_t length =
        TranslateCharset(NotesTranslateToNotes, text, (uint16_t)strlen(text), text, sizeof text);
    EXPECT_EQ(std::string(text, length), "Gr\xC3\xBC\xC3\x9F"
                                         "e aus M\xC3\xBCnchen");
    // The way back reads the length the first call returned and shrinks the text from 20 bytes to
    // 17, again over itself.
    length = TranslateCharset(NotesTranslateToNative, text, length, text, sizeof text);
    EXPECT_EQ(std::string(text, length), "Gr\xFC\xDF"
                                         "e aus M\xFCnchen");
}

/* A native set whose letters take two bytes: each letter is translated
 * whole, the same on a second pass as on the first. */
TEST(TranslateMultiByteTest, EachLetterWholeAndTheSameEveryTime) {
    // This test makes its own folder and setup instead of using the fixture, because it needs
    // another native character set, which has to stand in notes.ini before the runtime is started.
    std::string folder = MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    WriteBytes(folder + "/notes.ini",
               "[Notes]\nMailServer=Mail01/Acme\nMailFile=mail/jroe.nsf\nNativeCharset=EUC-JP\n");
    ASSERT_EQ(LocalStartup((folder + "/notes.ini").c_str()), NotesOk);
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC abc \xE6\x97\xA5 \xC3\xA4\xE2\x82\xAC";
    // The first two letters take two bytes each, the a-umlaut takes three (8F AB A3), and the euro
    // sign, which this set lacks, becomes "?".
    const std::string eucJp = "\xC6\xFC\xCB\xDC abc \xC6\xFC \x8F\xAB\xA3?";
    // The second pass would show any conversion state left behind by the first, including by its
    // cut translation.
    for (int pass = 0; pass < 2; pass++) {
        char out[64];
        uint16_t length = TranslateCharset(NotesTranslateToNative, utf8.data(),
                                           (uint16_t)utf8.size(), out, sizeof out);
        EXPECT_EQ(std::string(out, length), eucJp) << "pass " << pass;
        // Capacity 4 leaves three bytes beside the terminator: the first letter takes two, and the
        // second, needing two more, must not be halved.
        length =
            TranslateCharset(NotesTranslateToNative, utf8.data(), (uint16_t)utf8.size(), out, 4);
        EXPECT_EQ(std::string(out, length), "\xC6\xFC") << "pass " << pass << ", cut";
    }
    NotesShutdown();
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw.
    std::filesystem::remove_all(folder, ignored);
}

struct NameCase {
    const char* name;
    const char* common;
};

TEST(SplitNameTest, CommonNameOfEachForm) {
    // The common name is the first component, with its label in either case or with none. A name
    // without a slash is taken whole, an Internet address included, and a name that begins with a
    // slash has an empty common name.
    const NameCase cases[] = {
        {"CN=Jane Roe/OU=Sales/O=Acme", "Jane Roe"},
        {"Jane Roe/Sales/Acme", "Jane Roe"},
        {"cn=Jane Roe/O=Acme", "Jane Roe"},
        {"CN=Solo", "Solo"},
        {"Jane Roe", "Jane Roe"},
        {"jane.roe@acme.example", "jane.roe@acme.example"},
        {"Jane Roe/Sales/Acme@AcmeMail", "Jane Roe"},
        {"", ""},
        {"/Acme", ""},
    };
    for (const NameCase& c : cases) {
        NameComponents parts;
        // Filled with junk rather than zeros, so that a pointer or length the split failed to set
        // cannot pass for an empty result.
        memset(&parts, 0xA5, sizeof parts);
        ASSERT_EQ(SplitHierarchicalName(nullptr, 0, c.name, &parts, sizeof parts), NotesOk)
            << c.name;
        const char* common = parts.commonName; /* a packed field: copied, not bound */
        uint16_t length = parts.commonNameLength;
        // The text has to be taken by its length: the pointer leads into the full name, where
        // "/OU=Sales" may follow instead of a terminator.
        EXPECT_EQ(std::string(common, length), c.common) << c.name;
        EXPECT_GE(common, c.name) << c.name; /* it points into the name */
        // The end may equal the end of the name but not pass it; this holds for the empty names
        // too, whose pointer must still lie in the name.
        EXPECT_LE(common + length, c.name + strlen(c.name)) << c.name;
    }
    NameComponents parts;
    // Both kinds of bad argument come back as a status: a structure size of 87, then a null name.
    EXPECT_EQ(SplitHierarchicalName(nullptr, 0, "a/b", &parts, 87), NotesErrBadArgument);
    EXPECT_EQ(SplitHierarchicalName(nullptr, 0, nullptr, &parts, 88), NotesErrBadArgument);
}

TEST(StatusTextTest, EveryStatusHasItsOwnTextWithinTheCapacity) {
    const NotesStatus statuses[] = {
        NotesErrNotStarted,     NotesErrAlreadyStarted, NotesErrIniMissing,
        NotesErrIniUnreadable,  NotesErrIniWrite,       NotesErrBadHandle,
        NotesErrBadArgument,    NotesErrNoMemory,       NotesErrTooLarge,
        NotesErrBadPath,        NotesErrBadServerName,  NotesErrPathTooLong,
        NotesErrNoSuchDatabase, NotesErrNotADatabase,   NotesErrDatabaseBusy,
        NotesErrDatabaseIo,     NotesErrNoSuchView,     NotesErrNoteNotFound,
        NotesErrNoUserName,     NotesErrBadItemCode,    LocalErrDatabaseExists,
        LocalErrIniExists,
    };
    // Collects the texts so far; insert reports false for a text that is there already, which
    // means two statuses read the same.
    std::set<std::string> seen;
    for (NotesStatus status : statuses) {
        char buffer[256];
        uint16_t length = StatusText(0, status, buffer, 255);
        std::string text(buffer, length);
        EXPECT_GT(length, 10) << status;
        // Uniqueness alone would not catch a status without a text, because the fallback names the
        // number and so differs from status to status.
        EXPECT_EQ(text.find("Unknown"), std::string::npos) << status;
        EXPECT_TRUE(seen.insert(text).second) << "two statuses share " << text;
        /* The bits above the code do not change the text. */
        length = StatusText(0, (NotesStatus)(status | 0x8000), buffer, 255);
        EXPECT_EQ(std::string(buffer, length), text);
        /* A small capacity cuts the text and writes nothing past it. */
        char small[16];
        memset(small, '#', sizeof small);
        // Unlike in TranslateCharset, the capacity counts text alone: with 8, eight bytes come
        // back and the ninth keeps its marker. No terminator is written, so callers must go by the
        // length.
        length = StatusText(0, status, small, 8);
        EXPECT_EQ(length, 8);
        EXPECT_EQ(std::string(small, 8), text.substr(0, 8));
        for (size_t i = 8; i < sizeof small; i++) ASSERT_EQ(small[i], '#');
    }
    char buffer[64];
    // A code without a text of its own still gives a readable line with its number in hex, and a
    // capacity of 0 gives length 0.
    uint16_t length = StatusText(0, 0x3FFE, buffer, 63);
    EXPECT_EQ(std::string(buffer, length), "Unknown error (status 0x3FFE)");
    EXPECT_EQ(StatusText(0, NotesErrBadHandle, buffer, 0), 0);
}

TEST_F(TextTest, CurrentUserComesFromNotesIni) {
    char name[NotesMaxUserName];
    ASSERT_EQ(CurrentUserName(name), NotesOk);
    EXPECT_STREQ(name, "Jane Roe/Sales/Acme");
    // The runtime is stopped before the file is replaced and then started again on the new one.
    NotesShutdown();
    // A setup without a user name still starts; the lack is reported when the name is asked for,
    // not at startup.
    WriteBytes(folder + "/notes.ini", "MailServer=Mail01\n");
    ASSERT_EQ(LocalStartup((folder + "/notes.ini").c_str()), NotesOk);
    EXPECT_EQ(CurrentUserName(name), NotesErrNoUserName);
}

TEST(TimestampTest, FormatsAsUtcAndMovesForward) {
    // The rows are the epoch itself, the last second of a leap day in a century year, and a date
    // whose fields all differ, so that swapped fields would show.
    struct {
        uint64_t seconds;
        const char* text;
    } cases[] = {{0, "1970-01-01T00:00:00Z"},
                 {951868799, "2000-02-29T23:59:59Z"},
                 {1797908645, "2026-12-22T03:04:05Z"}};
    for (const auto& c : cases) {
        // The largest fraction of a second is added to show that it is cut off, not rounded:
        // 999999 microseconds after the epoch still reads 00:00:00.
        uint64_t micro = c.seconds * 1000000u + 999999u;
        // The 64-bit count of microseconds is held as two 32-bit words, the low one first.
        NotesTimestamp timestamp = {{(uint32_t)micro, (uint32_t)(micro >> 32)}};
        char text[64];
        LocalFormatTimestamp(&timestamp, text);
        EXPECT_STREQ(text, c.text);
    }
    NotesTimestamp first, second;
    CurrentTimestamp(&first);
    CurrentTimestamp(&second);
    uint64_t a = ((uint64_t)first.innards[1] << 32) | first.innards[0];
    uint64_t b = ((uint64_t)second.innards[1] << 32) | second.innards[0];
    // Equal is allowed, since two calls can fall within the same microsecond.
    EXPECT_LE(a, b);
    EXPECT_GT(a, 1797000000ull * 1000000u); /* microseconds of the present, not seconds */
}

/* A native set that is UTF-8 itself is a copy, not a call of iconv for every
 * letter, and gives what iconv gives: every well-formed letter, "?" for
 * what is not, cut at a whole letter. Held against iconv itself under an
 * alias of UTF-8 that the copy does not take for its own; only where iconv
 * passes what is no Unicode (past U+10FFFF, five- and six-byte forms) does
 * the copy mark it. */
TEST(CharsetCopyTest, Utf8ToUtf8IsWhatIconvGives) {
    const char* const alias = "ISO-10646/UTF8/";
    for (const char* beyond : {"\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"}) {
        char out[16];
        size_t length = CharsetConvert(1, "UTF-8", beyond, strlen(beyond), out, sizeof out);
        // The result may hold nothing but "?"; how many there are is left open.
        EXPECT_EQ(std::string(out, length).find_first_not_of('?'), std::string::npos)
            << ::testing::PrintToString(std::string(beyond));
    }
    /* What iconv passes although it is no Unicode: left out of the match. */
    auto beyondUnicode = [](const std::string& text) {
        for (size_t i = 0; i < text.size(); i++) {
            unsigned char byte = (unsigned char)text[i];
            // Bytes F5 to FD would lead sequences past U+10FFFF or of five and six bytes. FE and
            // FF lead none, so texts with them stay in the comparison.
            if (byte >= 0xF5 && byte <= 0xFD) return true;
            // F4 is a valid lead up to F4 8F; from F4 90 on, the value is past U+10FFFF. An F4 at
            // the very end is just a cut letter and is still compared.
            if (byte == 0xF4 && i + 1 < text.size() && (unsigned char)text[i + 1] >= 0x90)
                return true;
        }
        return false;
    };
    std::vector<std::string> inputs = {
        "plain",
        "J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xA7",
        "\xC0\x80 overlong",
        "\xE0\x80\x80",
        "\xED\xA0\x80 surrogate",
        "stray \x80\xBF",
        "cut \xE6\x97",
        "\xC3",
        "\xFF\xFE",
        "\xEF\xBF\xBE nonchar",
    };
    // A fixed seed and a generator written out here give the same texts in each run, so a mismatch
    // can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 300; i++) {
        std::string random;
        for (int j = 0; j < 24; j++) {
            seed = seed * 1103515245u + 12345u;
            unsigned char byte = (unsigned char)(seed >> 16);
            /* Lead and continuation bytes often, and no byte of the forms
             * past Unicode, which iconv lets through. */
            if (byte >= 0xF5) byte = (unsigned char)(0x80 | (byte & 0x3F));
            // Every third byte gets its top bit set. Among the others, multiples of 0x20, zero
            // included, become "a", so no text holds a null byte.
            random += (char)(j % 3 == 0 ? (byte | 0x80) : byte % 0x20 == 0 ? 'a' : byte);
        }
        inputs.push_back(random);
    }
    size_t compared = 0;
    for (const std::string& input : inputs) {
        // The random texts need this as well: 0x75 with its top bit set becomes 0xF5.
        if (beyondUnicode(input)) continue;
        compared++;
        for (int toNative : {1, 0}) {
            // 64 has room for a whole text, while 5 and 2 force cuts, where both ways must stop at
            // the same letter.
            for (size_t room : {size_t(64), size_t(5), size_t(2)}) {
                char copied[64], converted[64];
                size_t copiedLength =
                    CharsetConvert(toNative, "UTF-8", input.data(), input.size(), copied, room);
                size_t convertedLength =
                    CharsetConvert(toNative, alias, input.data(), input.size(), converted, room);
                ASSERT_EQ(std::string(copied, copiedLength),
                          std::string(converted, convertedLength))
                    << ::testing::PrintToString(input) << " toNative " << toNative << " room "
                    << room;
            }
        }
    }
    // Guards against a filter that skips nearly everything and leaves the test passing on almost
    // no input.
    EXPECT_GT(compared, 100u) << "too few random texts held against iconv";
}
