/*
 * joinnames_test.cpp: JoinNameList as a table of cases: the ordinary joins,
 * and the long lists that do not fit their buffer, where the text must stop
 * at a whole entry with ", …" (or cut a first entry that alone is too long,
 * between two letters), marked as every cut of the program is, and never
 * write past the buffer. The double's code page is Windows-1252 ("…" is
 * one byte, 0x85) unless a case says UTF-8.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/doubles/win32_double.h"
#include "tests/unit/case_name.h"
#include "ui/internal.h"

namespace {

struct JoinCase {
    const char* name;
    std::vector<std::string> entries;
    size_t outSize;
    std::string expected;
    UINT codePage = 1252;
};

/* Names the case in test output instead of dumping its bytes. */
void PrintTo(const JoinCase& test, std::ostream* out) {
    *out << test.name;
}

/* `count` entries "name000", "name001", ... */
std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    char text[16];
    for (int i = 0; i < count; ++i) {
        snprintf(text, sizeof text, "name%03d", i);
        names.push_back(text);
    }
    return names;
}

/* The first `count` of `names` joined by ", ". */
std::string Joined(const std::vector<std::string>& names, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? ", " : "") + names[i];
    return text;
}

const std::vector<std::string> Many = Names(300); /* 7 characters each, 2700 joined */

std::vector<JoinCase> JoinCases() {
    return {
        {"Empty", {}, 2048, ""},
        {"OneEntryAlone", {"Ann"}, 2048, "Ann"},
        {"ThreeInOrderNothingAfterLast", {"Ann", "Bob", "Cy"}, 2048, "Ann, Bob, Cy"},
        {"EmptyEntriesKeepTheirPlace", {"", "Bob"}, 2048, ", Bob"},
        {"ExactlyFitting", {"aaaa", "bbbb"}, 11, "aaaa, bbbb"},
        {"OneByteShort", {"aaaa", "bbbb"}, 10, "aaaa, \x85"},
        {"ThreeOneByteShort", {"aa", "bb", "cc"}, 8, "aa, \x85"},
        {"FirstTooLongWithMark", {"abcdefgh", "ij"}, 8, "abcdef\x85"},
        {"SingleHugeEntry", {std::string(3000, 'x')}, 2048, std::string(2046, 'x') + "\x85"},
        {"SingleEntryExactlyFitting", {std::string(2047, 'x')}, 2048, std::string(2047, 'x')},
        {"SingleEntryOneByteShort",
         {std::string(2048, 'x')},
         2048,
         std::string(2046, 'x') + "\x85"},
        /* k entries take 9k - 2 characters, and ", …" must fit after them. */
        {"LongListCutAtWholeEntry", Many, 2048, Joined(Many, 227) + ", \x85"},
        {"LongListExactlyFitting", Names(2), 17, "name000, name001"},
        {"RoomForTheMarkOnly", {"abc", "def"}, 2, "\x85"},
        {"RoomForTheTerminatorOnly", {"abc"}, 1, ""},
        /* In UTF-8 the mark is three bytes, and a cut never falls inside a
         * letter of more than one. */
        {"Utf8MarkAfterAWholeEntry",
         {"J\xC3\xBCrgen", "Anna"},
         13,
         "J\xC3\xBCrgen, \xE2\x80\xA6",
         65001},
        {"Utf8CutBetweenLetters", {"J\xC3\xBC\xC3\xBC\xC3\xBCrgen"}, 6, "J\xE2\x80\xA6", 65001},
        {"Utf8RoomForLessThanTheMark", {"abcdef"}, 3, "ab", 65001},
    };
}

class JoinNameListCases : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinNameListCases, JoinsWithinTheBuffer) {
    const JoinCase& test = GetParam();
    win32double::Reset();
    win32double::SetAnsiCodePage(test.codePage);
    std::vector<std::string> storage = test.entries;
    std::vector<char*> entries;
    for (std::string& entry : storage) entries.push_back(entry.data());

    /* Guard bytes after the buffer show a write past its end. */
    const size_t guard = 64;
    std::vector<char> out(test.outSize + guard, '\x7f');
    JoinNameList(entries.data(), static_cast<uint32_t>(entries.size()), out.data(), test.outSize);

    ASSERT_NE(memchr(out.data(), '\0', test.outSize), nullptr) << "not terminated in the buffer";
    EXPECT_EQ(std::string(out.data()), test.expected);
    for (size_t i = test.outSize; i < out.size(); ++i)
        ASSERT_EQ(out[i], '\x7f') << "written past the buffer at " << i;
}

INSTANTIATE_TEST_SUITE_P(Joins, JoinNameListCases, ::testing::ValuesIn(JoinCases()), CaseName());

/* A fresh join replaces what the buffer held: the Quick view joins To and Cc
 * one after the other into the same buffer. */
TEST(JoinNameList, ReplacesThePreviousText) {
    char first[] = "a much longer first list";
    char second[] = "Bo";
    char* one[] = {first};
    char* two[] = {second};
    char out[QuickViewBufferSize];
    JoinNameList(one, 1, out, sizeof out);
    JoinNameList(two, 1, out, sizeof out);
    EXPECT_STREQ(out, "Bo");
    JoinNameList(two, 0, out, sizeof out);
    EXPECT_STREQ(out, "");
}

} // namespace
