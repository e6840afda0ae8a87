/*
 * rules_test.cpp: when two names are the same person, and when a rule's
 * list names a sender or stands in a subject.
 */
#include <gtest/gtest.h>

#include <string>

#include "mail/mail.h"

namespace {

// One pair of names and the answer NamesMatch must give. The answer is compared by EXPECT_EQ, so a
// match has to be exactly 1, not just nonzero.
struct NameCase {
    const char* a;
    const char* b;
    int same;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.a << " | " << c.b;
}

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, MatchAsTheMailSystemComparesThem) {
    EXPECT_EQ(NamesMatch(GetParam().a, GetParam().b), GetParam().same);
    // Swapping the arguments requires a symmetric answer, so a pair needs listing in one order
    // only.
    EXPECT_EQ(NamesMatch(GetParam().b, GetParam().a), GetParam().same) << "either way round";
}

// Two names with parts must agree in all of them, but a bare name is held against the other's
// common name alone: "Jane Doe" matches "Jane Doe/Acme", while "Jane" does not, being only its
// beginning. Two empty names are no match.
INSTANTIATE_TEST_SUITE_P(
    Cases, Names,
    ::testing::Values(NameCase{"CN=Jane Doe/OU=Sales/O=Acme", "Jane Doe/Sales/Acme", 1},
                      NameCase{"CN=Jane Doe/O=Acme", "cn=jane doe/o=ACME", 1},
                      NameCase{"Jane Doe", "CN=Jane Doe/O=Acme",
                               1}, /* a short name: the common name */
                      NameCase{"jane doe", "Jane Doe/Acme@AcmeMail", 1}, /* case and domain aside */
                      NameCase{"Jane Doe/Acme", "CN=Jane Doe/O=Acme@AcmeMail", 1},
                      NameCase{"Jane Doe/Acme", "Jane Doe/Other", 0}, /* another organisation */
                      NameCase{"Jane Doe/Sales/Acme", "Jane Doe/Acme", 0},
                      NameCase{"Jane Doe", "Jane Doerr/Acme", 0},
                      NameCase{"Jane", "Jane Doe/Acme", 0},
                      NameCase{"jane@acme.example", "JANE@acme.example", 1},
                      NameCase{"jane@acme.example", "Jane Doe/Acme", 0},
                      NameCase{"  Jane Doe ", "Jane Doe/Acme", 1}, NameCase{"", "", 0},
                      NameCase{"/Acme", "Jane Doe/Acme", 0}));

TEST(RuleLists, NameASenderOrStandInASubject) {
    // Blanks around entries, the empty entry in ";;" and the closing separator must not disturb
    // the entries beside them.
    const char* list = " newsletter ; Report Bot;; CN=Boss/O=Acme ;";
    EXPECT_TRUE(RuleListNames(list, "CN=Report Bot/O=Acme"));
    EXPECT_TRUE(RuleListNames(list, "Boss/Acme"));
    EXPECT_FALSE(RuleListNames(list, "Boss/Other"));
    EXPECT_FALSE(RuleListNames(list, "Jane Doe/Acme"));
    EXPECT_TRUE(RuleListInText(list, "Our NEWSLETTER for May"));
    // The blank splits the word, so the entry "newsletter" is nowhere in this text in one piece.
    EXPECT_FALSE(RuleListInText(list, "News letter"));
    EXPECT_FALSE(RuleListInText("", "anything"));
    EXPECT_FALSE(RuleListInText(" ; ;", "anything")) << "an empty entry stands in no text";
    EXPECT_FALSE(RuleListNames(nullptr, "Jane"));
}

TEST(RuleLists, AnEntryTooLongIsLeftOutNotCut) {
    std::string list = std::string(RuleEntrySize + 10, 'x') + ";report";
    EXPECT_FALSE(RuleListInText(list.c_str(), "xxxx")) << "cut, it would match more than meant";
    // Leaving out the long entry must not end the search: "report" after it still counts.
    EXPECT_TRUE(RuleListInText(list.c_str(), "daily report"));
}

} // namespace
