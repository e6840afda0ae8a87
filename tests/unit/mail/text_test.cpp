/*
 * text_test.cpp: the text routines of the mail room that need no Notes
 * runtime: cutting comma-separated lists, trimming blanks and turning CR LF
 * into the body's line ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mail/mail.h"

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
