/*
 * text_test.cpp: the text routines of the mail room that need no Notes
 * runtime: cutting comma-separated lists, trimming blanks and turning CR LF
 * into the body's line ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/case_name.h"
#include "mail/mail.h"
#include "tests/doubles/win32_double.h"

namespace {

/* All pieces of `text` as NextListPiece finds them. */
std::vector<std::string> Pieces(const char* text) {
    std::vector<std::string> pieces;
    size_t position = 0, start = 0, length = 0;
    while (NextListPiece(text, &position, &start, &length)) {
        pieces.push_back(std::string(text + start, length));
        if (pieces.size() > 100) break; /* a splitter that does not advance */
    }
    EXPECT_EQ(position, strlen(text)) << "the splitter stops at the end of the text";
    return pieces;
}

struct PieceCase {
    const char* text;
    std::vector<std::string> pieces;
};

void PrintTo(const PieceCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class ListPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(ListPieces, CutsAtEveryCommaWithoutEmptyPieces) {
    EXPECT_EQ(Pieces(GetParam().text), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListPieces,
                         ::testing::Values(PieceCase{"", {}}, PieceCase{",", {}},
                                           PieceCase{",,,", {}}, PieceCase{"alice", {"alice"}},
                                           PieceCase{"alice,bob,carol", {"alice", "bob", "carol"}},
                                           PieceCase{"alice,,bob", {"alice", "bob"}},
                                           PieceCase{",alice,bob,", {"alice", "bob"}},
                                           PieceCase{",,alice,,,bob,,", {"alice", "bob"}},
                                           PieceCase{" alice , bob ", {" alice ", " bob "}},
                                           PieceCase{"a, ,b", {"a", " ", "b"}},
                                           PieceCase{"\talice;bob", {"\talice;bob"}}));

TEST(ListPieces, ReportsWhereEachPieceStands) {
    const char* text = ",ab,,cde";
    size_t position = 0, start = 99, length = 99;
    ASSERT_EQ(NextListPiece(text, &position, &start, &length), 1);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(length, 2u);
    ASSERT_EQ(NextListPiece(text, &position, &start, &length), 1);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(NextListPiece(text, &position, &start, &length), 0);
    EXPECT_EQ(NextListPiece(text, &position, &start, &length), 0) << "the end stays the end";
}

struct TrimCase {
    std::string text;
    std::string trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class TrimBlanksCases : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimBlanksCases, InPlaceUpToTheNul) {
    std::string storage = GetParam().text;
    std::vector<char> buffer(storage.begin(), storage.end());
    buffer.push_back('\0');
    EXPECT_EQ(TrimBlanks(buffer.data(), buffer.data(), -1), buffer.data());
    EXPECT_EQ(std::string(buffer.data()), GetParam().trimmed);
}

TEST_P(TrimBlanksCases, IntoAnotherBuffer) {
    std::string source = GetParam().text;
    std::vector<char> destination(source.size() + 1, 'X');
    TrimBlanks(destination.data(), source.c_str(), -1);
    EXPECT_EQ(std::string(destination.data()), GetParam().trimmed);
    EXPECT_EQ(source, GetParam().text) << "the source is left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimBlanksCases,
    ::testing::Values(TrimCase{"", ""}, TrimCase{" ", ""}, TrimCase{"    ", ""},
                      TrimCase{"alice", "alice"}, TrimCase{"  alice", "alice"},
                      TrimCase{"alice   ", "alice"}, TrimCase{"  alice bob  ", "alice bob"},
                      TrimCase{"\talice\t", "\talice\t"}, TrimCase{" \talice\t ", "\talice\t"},
                      TrimCase{" \r\nx\r\n ", "\r\nx\r\n"}, TrimCase{" a ", "a"},
                      TrimCase{" , ", ","}));

TEST(TrimBlanks, TakesOnlyTheGivenLength) {
    const char* source = "  abc  xyz";
    char destination[16];
    memset(destination, 'X', sizeof destination);
    TrimBlanks(destination, source, 7);
    EXPECT_STREQ(destination, "abc");
    TrimBlanks(destination, source, 0);
    EXPECT_STREQ(destination, "");
}

struct LineBreakCase {
    std::string text;      /* before, without its NUL */
    std::string converted; /* the same number of bytes after */
};

void PrintTo(const LineBreakCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class ConvertLineBreaksCases : public ::testing::TestWithParam<LineBreakCase> {};

TEST_P(ConvertLineBreaksCases, KeepsTheLength) {
    const LineBreakCase& c = GetParam();
    ASSERT_EQ(c.text.size(), c.converted.size());
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    buffer.push_back('Z'); /* past the text: never touched */
    ConvertLineBreaks(buffer.data());
    EXPECT_EQ(std::string(buffer.data(), c.text.size()), c.converted);
    EXPECT_EQ(buffer[c.text.size()], '\0');
    EXPECT_EQ(buffer[c.text.size() + 1], 'Z');
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertLineBreaksCases,
    ::testing::Values(LineBreakCase{"", ""}, LineBreakCase{"one line", "one line"},
                      LineBreakCase{"one\r\ntwo", "one \0two"s},
                      LineBreakCase{"one\r\ntwo\r\n", "one \0two \0"s},
                      LineBreakCase{"\r\n\r\n", " \0 \0"s}, LineBreakCase{"a\rb\nc", "a\rb\nc"},
                      LineBreakCase{"a\n\rb", "a\n\rb"}, LineBreakCase{"a\r\r\nb", "a\r \0b"s},
                      LineBreakCase{"end\r", "end\r"}));

} // namespace

/* Texts as they are shown: a character that could make a text pass for
 * another becomes a visible mark, everything else stays as it is. */
namespace shown {

struct ShownCase {
    const char* name;
    UINT codePage;
    std::string text;
    int keepLines;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) {
    *out << c.name;
}

class ShownTexts : public ::testing::TestWithParam<ShownCase> {
  protected:
    void SetUp() override {
        win32double::Reset();
    }
};

TEST_P(ShownTexts, MarkWhatCouldDeceive) {
    const ShownCase& c = GetParam();
    win32double::SetAnsiCodePage(c.codePage);
    char* shown = CopyShownText(c.text.c_str(), c.keepLines);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::string(shown), c.shown);
    free(shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownTexts,
    ::testing::Values(ShownCase{"RightToLeftOverride", CP_UTF8,
                                "Invoice\xE2\x80\xAE"
                                "fdp.exe",
                                0, "Invoice[U+202E]fdp.exe"},
                      ShownCase{"IsolatesAndMarks", CP_UTF8,
                                "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C", 0,
                                "[U+2066]x[U+2069][U+200F][U+061C]"},
                      ShownCase{"ControlCharacters", CP_UTF8,
                                "a\x08"
                                "b\x1B\x07\x7F",
                                0, "a[U+0008]b[U+001B][U+0007][U+007F]"},
                      ShownCase{"TabInAOneLineText", 1252, "a\tb", 0, "a[U+0009]b"},
                      ShownCase{"LinesOfABodyStay", 1252, "one\r\ntwo\tthree\x07", 1,
                                "one\r\ntwo\tthree[U+0007]"},
                      /* The same bytes in Windows-1252 are three letters, "â€®". */
                      ShownCase{"NotBidiOutsideUtf8", 1252, "x\xE2\x80\xAEy", 0, "x\xE2\x80\xAEy"},
                      /* Invisible in a name or a subject: "Boss" with one of
                       * them reads "Boss" and is another name. In a body
                       * they keep their use (a soft hyphen, a joiner in a
                       * word or an emoji). */
                      ShownCase{"InvisibleInAName", CP_UTF8,
                                "B\xC2\xADo\xE2\x80\x8Bs\xE2\x80\x8Cs\xE2\x80\x8D!"
                                "\xE2\x81\xA0\xEF\xBB\xBF\xE2\x81\xA4",
                                0, "B[U+00AD]o[U+200B]s[U+200C]s[U+200D]![U+2060][U+FEFF][U+2064]"},
                      ShownCase{"ControlsOfTheSecondBlockAndSeparators", CP_UTF8,
                                "a\xC2\x80"
                                "b\xC2\x9F"
                                "c\xE2\x80\xA8"
                                "d\xE2\x80\xA9",
                                0, "a[U+0080]b[U+009F]c[U+2028]d[U+2029]"},
                      ShownCase{"HangulFillersAndTags", CP_UTF8,
                                "\xE1\x85\x9F\xE1\x85\xA0\xE3\x85\xA4\xEF\xBE\xA0x"
                                "\xF3\xA0\x80\x81\xF3\xA0\x81\xBF",
                                0, "[U+115F][U+1160][U+3164][U+FFA0]x[U+E0001][U+E007F]"},
                      ShownCase{"InABodyJoinersStaySeparatorsAndControlsAreMarked", CP_UTF8,
                                "co\xC2\xADop \xE2\x80\x8D\xC2\x85\xE2\x80\xA8", 1,
                                "co\xC2\xADop \xE2\x80\x8D[U+0085][U+2028]"},
                      ShownCase{"SoftHyphenOfWindows1252", 1252, "Bo\xADss", 0, "Bo[U+00AD]ss"},
                      ShownCase{"LettersBesideThemStay", CP_UTF8,
                                "\xC2\xA9 \xE1\x84\x80\xE3\x81\x82\xEF\xBC\xA1\xF0\x9F\x98\x80", 0,
                                "\xC2\xA9 \xE1\x84\x80\xE3\x81\x82\xEF\xBC\xA1\xF0\x9F\x98\x80"},
                      ShownCase{"OtherLettersStay", CP_UTF8,
                                "Gr\xC3\xBC\xC3\x9F"
                                "e \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\x94",
                                0,
                                "Gr\xC3\xBC\xC3\x9F"
                                "e \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\x94"}),
    CaseName());

/* Long texts are looked at many bytes at a time: a mark is found wherever
 * it falls, at every place within and across those steps, and a text given
 * to TakeShownText comes out the same as from CopyShownText (itself, when
 * nothing in it is marked). */
TEST(ShownTextsOfLongTexts, AMarkIsFoundWhereverItFalls) {
    struct Special {
        const char* name;
        UINT codePage;
        std::string bytes;
        int keepLines;
        std::string shown;
    };
    const Special specials[] = {
        {"bell", 1252, "\x07", 0, "[U+0007]"},
        {"bell in a body", 1252, "\x07", 1, "[U+0007]"},
        {"CR of a one-line text", 1252, "\r", 0, "[U+000D]"},
        {"CR LF of a body", 1252, "\r\n", 1, "\r\n"},
        {"DEL", 1252, "\x7F", 1, "[U+007F]"},
        {"right-to-left override", CP_UTF8, "\xE2\x80\xAE", 1, "[U+202E]"},
        {"dash, not a mark", CP_UTF8, "\xE2\x80\x94", 1, "\xE2\x80\x94"},
        {"letter of Windows-1252", 1252, "\xE2\xFC", 0, "\xE2\xFC"},
        {"zero width space in a name", CP_UTF8, "\xE2\x80\x8B", 0, "[U+200B]"},
        {"tag character", CP_UTF8, "\xF3\xA0\x80\xA0", 0, "[U+E0020]"},
        {"second block's control in a body", CP_UTF8, "\xC2\x9B", 1, "[U+009B]"},
        {"ideograph, not a mark", CP_UTF8, "\xE3\x80\x81", 0, "\xE3\x80\x81"},
    };
    for (const Special& special : specials) {
        win32double::Reset();
        win32double::SetAnsiCodePage(special.codePage);
        for (size_t at = 0; at < 40; at++) {
            SCOPED_TRACE(std::string(special.name) + " after " + std::to_string(at) + " bytes");
            std::string before(at, 'a'), after(37, 'b');
            std::string text = before + special.bytes + after;
            std::string expected = before + special.shown + after;
            char* copied = CopyShownText(text.c_str(), special.keepLines);
            ASSERT_NE(copied, nullptr);
            EXPECT_EQ(std::string(copied), expected);
            free(copied);
            char* owned = strdup(text.c_str());
            char* taken = TakeShownText(owned, strlen(owned), special.keepLines);
            ASSERT_NE(taken, nullptr);
            EXPECT_EQ(std::string(taken), expected);
            free(taken);
        }
    }
}

/* A body's line ends are counted in the same look for marks: each CR LF
 * once wherever it falls (across the steps of many bytes too), nothing
 * else, and the text comes out as TakeShownText gives it. */
TEST(ShownTextsOfLongTexts, EveryLineEndIsCountedOnce) {
    struct Lines {
        const char* name;
        UINT codePage;
        std::string bytes;
        std::string shown;
        size_t lineEnds;
    };
    const Lines cases[] = {
        {"CR LF", 1252, "\r\n", "\r\n", 1},
        {"CR alone", 1252, "\r", "\r", 0},
        {"LF alone", 1252, "\n", "\n", 0},
        {"LF then CR", 1252, "\n\r", "\n\r", 0},
        {"CR CR LF", 1252, "\r\r\n", "\r\r\n", 1},
        {"two line ends", 1252, "\r\n\r\n", "\r\n\r\n", 2},
        {"a mark between CR and LF", 1252, "\r\x07\n", "\r[U+0007]\n", 0},
        {"after a mark", 1252, "\x07\r\n", "[U+0007]\r\n", 1},
        {"before a mark", 1252, "\r\n\x07", "\r\n[U+0007]", 1},
        {"after a marked letter of UTF-8", CP_UTF8, "\xE2\x80\xAE\r\n", "[U+202E]\r\n", 1},
        {"a tab between", 1252, "\r\t\n", "\r\t\n", 0},
    };
    for (const Lines& c : cases) {
        win32double::Reset();
        win32double::SetAnsiCodePage(c.codePage);
        for (size_t afterLength : {0, 37}) {
            for (size_t at = 0; at < 40; at++) {
                SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(at) +
                             " bytes, before " + std::to_string(afterLength));
                std::string before(at, 'a'), after(afterLength, 'b');
                size_t lineEnds = 99;
                std::string text = before + c.bytes + after;
                char* taken = TakeShownLines(strdup(text.c_str()), text.size(), &lineEnds);
                ASSERT_NE(taken, nullptr);
                EXPECT_EQ(std::string(taken), before + c.shown + after);
                EXPECT_EQ(lineEnds, c.lineEnds);
                free(taken);
            }
        }
    }
}

TEST(MarkNuls, ANulInsideAValueIsMarkedNotACut) {
    const std::string name("Boss\0Mallory/Acme", 17);
    char out[64];
    EXPECT_EQ(MarkNuls(name.data(), name.size(), out, sizeof out), 24u);
    EXPECT_STREQ(out, "Boss[U+0000]Mallory/Acme");
    /* A mark that does not fit whole is left out with what follows. */
    EXPECT_EQ(MarkNuls(name.data(), name.size(), out, 10), 4u);
    EXPECT_STREQ(out, "Boss");
}

} // namespace shown

namespace quickview {

/* The body as the Quick view shows it: as read, with a paragraph longer
 * than the edit control can lay out quickly broken at a blank (the control
 * would wrap there anyway), never inside a letter, and a last line for
 * what was not read. */
struct Case {
    const char* name;
    std::string body;
    uint32_t unread;
    std::string shown;
};

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; i++) out += piece;
    return out;
}

std::vector<Case> Cases() {
    std::string words = Repeat("word ", 400);       /* 2,000 bytes, one paragraph */
    std::string umlauts = Repeat("\xC3\xBC", 1500); /* 3,000 bytes of two-byte letters */
    return {
        {"AShortMailAsItIs", "Hello\r\nBye", 0, "Hello\r\nBye"},
        {"ALongParagraphBrokenAtABlank", words, 0,
         Repeat("word ", 204) + "\r\n" + Repeat("word ", 196)},
        {"NoBlankAndNoSafePlaceLeavesItWhole", umlauts, 0, umlauts},
        {"AShortUnreadRestIsSaidInKilobytes", "Start", 3000,
         "Start\r\n\r\n[About 3 KB more of this mail is not shown here. Choose Open mail to read "
         "it all in Notes.]"},
        /* A mail read in part ends at its last whole line: the piece of a
         * line after it belongs to what is not shown. */
        {"AMailReadInPartEndsAtAWholeLine", "Line 01\r\nLine 02\r\nLine 0", 3000,
         "Line 01\r\nLine 02\r\n\r\n[About 3 KB more of this mail is not shown here. Choose "
         "Open mail to read it all in Notes.]"},
        {"ALongUnreadRestIsSaidInMegabytes", "Start", 3 * 1024 * 1024 + 100,
         "Start\r\n\r\n[About 3.0 MB more of this mail is not shown here. Choose Open mail to "
         "read it all in Notes.]"},
    };
}

/* The last line's texts, as the English string table has them. */
const char KilobytesLine[] =
    "[About %1 KB more of this mail is not shown here. Choose Open mail to read it all in Notes.]";
const char MegabytesLine[] =
    "[About %1 MB more of this mail is not shown here. Choose Open mail to read it all in Notes.]";

class QuickViewBody : public ::testing::TestWithParam<Case> {};

TEST_P(QuickViewBody, IsTheReadTextLaidOutQuickly) {
    const Case& c = GetParam();
    char* shown = QuickViewBodyText(c.body.c_str(), c.unread, KilobytesLine, MegabytesLine);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::string(shown), c.shown);
    free(shown);
}

INSTANTIATE_TEST_SUITE_P(Bodies, QuickViewBody, ::testing::ValuesIn(Cases()), CaseName());

/* No paragraph of the shown text is longer than the limit wherever a blank
 * or a plain letter allows a break, whatever the text around it. */
TEST(QuickViewBodyOfLongTexts, NoParagraphIsLongerThanTheLimit) {
    std::string body;
    for (int i = 0; body.size() < 32000; i++)
        body += (i % 7 == 0 ? "\xC3\xA9t\xC3\xA9" : "x") + std::string(i % 13 == 0 ? " " : "");
    char* shown = QuickViewBodyText(body.c_str(), 0, KilobytesLine, MegabytesLine);
    ASSERT_NE(shown, nullptr);
    std::string text = shown;
    free(shown);
    size_t run = 0, longest = 0;
    for (size_t i = 0; i < text.size(); i++) {
        run = text[i] == '\n' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, (size_t)QuickViewParagraphLimit + 1);
    std::string joined;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') &&
            !(text[i] == '\n' && i > 0 && text[i - 1] == '\r'))
            joined += text[i];
    EXPECT_EQ(joined, body) << "only line breaks were added";
}

} // namespace quickview

/* ---- FormatText ----------------------------------------------------------- */

/* A pattern's %1 %2 %3 take their arguments wherever the language puts
 * them, any number of times; a missing argument is empty; what does not
 * fit is cut at a whole letter, never inside one. */
TEST(FormatText, PutsTheArgumentsWhereThePatternHasThem) {
    struct Case {
        const char* pattern;
        const char* first;
        const char* second;
        size_t size;
        const char* out;
    } cases[] = {
        {"On %1, %2 wrote:", "5/1", "Max", 64, "On 5/1, Max wrote:"},
        {"Am %1 schrieb %2:", "1.5.", "Max", 64, "Am 1.5. schrieb Max:"},
        {"%2 a \xC3\xA9"
         "crit le %1 :",
         "1/5", "Max", 64,
         "Max a \xC3\xA9"
         "crit le 1/5 :"},
        {"%1 and %1", "x", nullptr, 64, "x and x"},
        {"with %2", "x", nullptr, 64, "with "},
        {"100% sure, %4 stays", "x", nullptr, 64, "100% sure, %4 stays"},
        {"abc%1", "def", nullptr, 5, "abcd"},
        {"ab%1", "\xC3\xA9\xC3\xA9", nullptr, 6, "ab\xC3\xA9"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", nullptr, nullptr, 6, "\xC3\xA9\xC3\xA9"},
    };
    win32double::SetAnsiCodePage(CP_UTF8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        char out[64];
        size_t length = FormatText(out, c.size, c.pattern, c.first, c.second);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(length, strlen(c.out));
    }
    win32double::SetAnsiCodePage(1252);
}
