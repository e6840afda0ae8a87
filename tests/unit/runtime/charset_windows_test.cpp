/*
 * charset_windows_test.cpp: the Windows code-page layer of the runtime,
 * compiled against the Win32 double, whose conversions keep Windows' rules
 * for each code page (UTF-8 takes neither the flags nor the default
 * character of the others). Wine accepts both, so only here can a call that
 * Windows refuses show.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/case_name.h"
#include "notes/local/internal.h"
#include "win32_double.h"

struct CodePageCase {
    const char* name;
    UINT codePage;
    std::string utf8;   /* the runtime's side */
    std::string native; /* the code page's side */
    std::string back;   /* utf8 after the round trip through the code page */
};

class CharsetWindowsTest : public ::testing::TestWithParam<CodePageCase> {
  protected:
    void SetUp() override {
        win32double::Reset();
    }
};

/* Translates `in` with CharsetConvert into a buffer of `room` bytes. */
static std::string Convert(int toNative, const std::string& in, size_t room = 256) {
    std::string out(room, '\0');
    size_t written = CharsetConvert(toNative, "", in.data(), in.size(), &out[0], room);
    out.resize(written);
    return out;
}

TEST_P(CharsetWindowsTest, TextsGoThereAndBackWhole) {
    const CodePageCase& c = GetParam();
    win32double::SetAnsiCodePage(c.codePage);
    EXPECT_EQ(Convert(1, c.utf8), c.native);
    EXPECT_EQ(Convert(0, c.native), c.back);
    EXPECT_TRUE(win32double::BrokenRules().empty());
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, CharsetWindowsTest,
    ::testing::Values(CodePageCase{"utf8_german", CP_UTF8,
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e aus M\xC3\xBCnchen, 5 \xE2\x82\xAC",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e aus M\xC3\xBCnchen, 5 \xE2\x82\xAC",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e aus M\xC3\xBCnchen, 5 \xE2\x82\xAC"},
                      CodePageCase{"utf8_polish", CP_UTF8,
                                   "\xC5\x81\xC3\xB3"
                                   "d\xC5\xBA",
                                   "\xC5\x81\xC3\xB3"
                                   "d\xC5\xBA",
                                   "\xC5\x81\xC3\xB3"
                                   "d\xC5\xBA"},
                      CodePageCase{"utf8_chinese", CP_UTF8, "\xE4\xB8\x9C\xE4\xBA\xAC",
                                   "\xE4\xB8\x9C\xE4\xBA\xAC", "\xE4\xB8\x9C\xE4\xBA\xAC"},
                      CodePageCase{"utf8_emoji", CP_UTF8, "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80",
                                   "a\xF0\x9F\x98\x80"},
                      CodePageCase{"cp1252_german", 1252,
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e aus M\xC3\xBCnchen, 5 \xE2\x82\xAC",
                                   "Gr\xFC\xDF"
                                   "e aus M\xFCnchen, 5 \x80",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e aus M\xC3\xBCnchen, 5 \xE2\x82\xAC"},
                      /* Letters that 1252 lacks become "?", never a look-alike ("L"). */
                      CodePageCase{"cp1252_polish", 1252,
                                   "\xC5\x81\xC3\xB3"
                                   "d\xC5\xBA",
                                   "?\xF3"
                                   "d?",
                                   "?\xC3\xB3"
                                   "d?"},
                      CodePageCase{"cp1252_emoji_is_one_mark", 1252, "a\xF0\x9F\x98\x80", "a?",
                                   "a?"},
                      /* Pairs among longer text, where it is looked at four
                       * units at a time: the first half at the end of four,
                       * a pair at the start of four, two in a row, and none
                       * but a letter whose unit lies just below the pairs'. */
                      CodePageCase{"cp1252_emojis_among_words", 1252,
                                   "abc\xF0\x9F\x98\x80"
                                   "defghij\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                                   "klmnopq\xC3\xBC",
                                   "abc?defghij??klmnopq\xFC", "abc?defghij??klmnopq\xC3\xBC"},
                      CodePageCase{"cp1252_hangul_is_no_pair", 1252,
                                   "abcdefg\xED\x9F\xBB"
                                   "hijk",
                                   "abcdefg?hijk", "abcdefg?hijk"},
                      CodePageCase{"cp936_chinese", 936, "\xE4\xB8\x9C\xE4\xBA\xAC",
                                   "\xB6\xAB\xBE\xA9", "\xE4\xB8\x9C\xE4\xBA\xAC"},
                      CodePageCase{"cp932_japanese", 932, "\xE6\x9D\xB1\xE4\xBA\xAC",
                                   "\x93\x8C\x8B\x9E", "\xE6\x9D\xB1\xE4\xBA\xAC"}),
    CaseName());

struct CutCase {
    const char* name;
    UINT codePage;
    int toNative;
    std::string in;
    size_t room;
    std::string expected;
};

class CharsetWindowsCutTest : public ::testing::TestWithParam<CutCase> {
  protected:
    void SetUp() override {
        win32double::Reset();
    }
};

/* A result that does not fit is cut after its last whole letter. */
TEST_P(CharsetWindowsCutTest, ATextThatDoesNotFitIsCutAtAWholeLetter) {
    const CutCase& c = GetParam();
    win32double::SetAnsiCodePage(c.codePage);
    EXPECT_EQ(Convert(c.toNative, c.in, c.room), c.expected);
    EXPECT_TRUE(win32double::BrokenRules().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CharsetWindowsCutTest,
    ::testing::Values(CutCase{"utf8_copy", CP_UTF8, 1, "\xE4\xB8\x9C\xE4\xBA\xAC", 5,
                              "\xE4\xB8\x9C"},
                      CutCase{"cp936_to_native", 936, 1, "\xE4\xB8\x9C\xE4\xBA\xAC", 3, "\xB6\xAB"},
                      CutCase{"cp936_to_notes", 936, 0, "\xB6\xAB\xBE\xA9", 5, "\xE4\xB8\x9C"},
                      CutCase{"cp1252_to_notes", 1252, 0, "a\xFC", 2, "a"}),
    CaseName());
