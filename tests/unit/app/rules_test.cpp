/*
 * rules_test.cpp: which new mail the user's rules let open a notice, and
 * which only counts on the envelope.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"

namespace {

// The user's name in its labelled form. Some rows put this very string in To and others write the
// same person as "Jane Doe/Sales/Acme" or "jane doe", so the cases depend on JudgeMail treating
// these forms as one user.
const char* const User = "CN=Jane Doe/OU=Sales/O=Acme";

// One row of the table: a mail, the settings it meets and the verdict expected. Rows are filled by
// position, so a field added or moved here shifts the values in every row below.
struct RuleCase {
    // Also becomes the test's name, with each character other than an ASCII letter or digit turned
    // into an underscore. Two names must still differ after that, as gtest refuses duplicates.
    const char* name;
    const char* sender;
    std::vector<const char*> to;
    const char* subject;
    int mailbox;           /* 0 the user's own, 1 the help desk */
    // Set on the settings as a whole and not on one mailbox's rules, unlike the two fields that
    // follow.
    const char* important; /* the important senders */
    int onlyToMe;          /* of the mailbox the mail is in */
    // Entries are separated by semicolons, as in "newsletter;Boss". The rows expect an entry to
    // match either the sender's name or a word of the subject, case aside.
    const char* never;     /* of the mailbox the mail is in */
    MailVerdict verdict;
};

// Gtest finds this overload through the namespace of RuleCase, so it has to stay beside the type.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class Rules : public ::testing::TestWithParam<RuleCase> {};

// Builds settings and a mail summary from one row, makes the rules of the mailbox not under test
// as strict as possible, and compares the single verdict.
TEST_P(Rules, DecideWhichMailOpensANotice) {
    const RuleCase& c = GetParam();
    NotifierSettings settings = DefaultSettings();
    snprintf(settings.important, sizeof settings.important, "%s", c.important);
    // Mailbox 1 corresponds to others[0], so the index in the summary is one higher than the index
    // in the array.
    MailboxRules* rules = c.mailbox == 0 ? &settings.ownRules : &settings.others[0].rules;
    rules->onlyToMe = c.onlyToMe;
    snprintf(rules->never, sizeof rules->never, "%s", c.never);
    /* The other mailbox's rules never apply to this one's mail. */
    MailboxRules* other = c.mailbox == 0 ? &settings.others[0].rules : &settings.ownRules;
    // A decoy that shows up any mix-up of mailboxes. In the last row the mail is in mailbox 1 with
    // the subject "Report" and To "Help Desk": judged by the user's own rules it would be counted
    // only, yet the row expects MailAnnounced.
    other->onlyToMe = 1;
    snprintf(other->never, sizeof other->never, "%s", "Jane;Ann;Report;Boss;a;e");

    MailSummary summary = {};
    // The summary holds plain char pointers, so the strings behind them are locals that live until
    // JudgeMail has returned.
    std::string shortSender = c.sender;
    summary.from = shortSender.data();
    std::string wholeSender = c.sender;
    summary.fromWhole = wholeSender.data();
    std::vector<std::string> to(c.to.begin(), c.to.end());
    std::vector<char*> entries;
    // The reference matters: a copy would die at the end of each pass and leave its pointer
    // dangling. For the same reason the vector must not grow or change once the pointers are
    // taken.
    for (auto& name : to) entries.push_back(name.data());
    summary.sendToWhole =
        NameList{entries.empty() ? nullptr : entries.data(), (uint32_t)entries.size()};
    std::string subject = c.subject;
    summary.subject = subject.data();
    summary.mailbox = c.mailbox;
    EXPECT_EQ(JudgeMail(&settings, &summary, User), c.verdict);
}

// Most rows change one thing against a neighbour. The row where an important sender wins has three
// grounds for silence, as To names only Bob while onlyToMe is 1, and both the subject and the
// sender are on the never list; it still expects MailImportant.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    ::testing::Values(RuleCase{"no rule: announced",
                               "Ann Lee/Acme",
                               {"Jane Doe/Sales/Acme"},
                               "Hi",
                               0,
                               "",
                               0,
                               "",
                               MailAnnounced},
                      RuleCase{"a sender never announced, by common name",
                               "CN=Report Bot/O=Acme",
                               {User},
                               "Daily figures",
                               0,
                               "",
                               0,
                               "report bot",
                               MailCountedOnly},
                      RuleCase{"a word of the subject, case aside",
                               "Ann Lee/Acme",
                               {User},
                               "Our NEWSLETTER for May",
                               0,
                               "",
                               0,
                               "Newsletter",
                               MailCountedOnly},
                      RuleCase{"a sender of another organisation is not the one named",
                               "Report Bot/Other",
                               {User},
                               "Daily figures",
                               0,
                               "",
                               0,
                               "Report Bot/Acme",
                               MailAnnounced},
                      RuleCase{"only to me: named in To",
                               "Ann Lee/Acme",
                               {"Bob/Acme", "Jane Doe/Sales/Acme"},
                               "Hi",
                               0,
                               "",
                               1,
                               "",
                               MailAnnounced},
                      RuleCase{"only to me: the short name in To",
                               "Ann Lee/Acme",
                               {"jane doe"},
                               "Hi",
                               0,
                               "",
                               1,
                               "",
                               MailAnnounced},
                      RuleCase{"only to me: only in Cc (not in To) keeps it quiet",
                               "Ann Lee/Acme",
                               {"Bob/Acme"},
                               "Hi",
                               0,
                               "",
                               1,
                               "",
                               MailCountedOnly},
                      RuleCase{"only to me: a group in To keeps it quiet",
                               "Ann Lee/Acme",
                               {"Sales Team"},
                               "Hi",
                               0,
                               "",
                               1,
                               "",
                               MailCountedOnly},
                      RuleCase{"only to me: a namesake of another organisation is not the user",
                               "Ann Lee/Acme",
                               {"Jane Doe/Other"},
                               "Hi",
                               0,
                               "",
                               1,
                               "",
                               MailCountedOnly},
                      RuleCase{"an important sender wins over never",
                               "CN=Boss/O=Acme",
                               {"Bob/Acme"},
                               "Newsletter",
                               0,
                               "Boss",
                               1,
                               "newsletter;Boss",
                               MailImportant},
                      RuleCase{"important by the whole name",
                               "CN=Boss/O=Acme@AcmeMail",
                               {User},
                               "Hi",
                               0,
                               "Boss/Acme",
                               0,
                               "",
                               MailImportant},
                      RuleCase{"another mailbox's own rules",
                               "CN=Report Bot/O=Acme",
                               {"Help Desk"},
                               "Ticket 7",
                               1,
                               "",
                               0,
                               "ticket",
                               MailCountedOnly},
                      RuleCase{
                          "another mailbox without rules: announced, whatever the own rules say",
                          "Ann Lee/Acme",
                          {"Help Desk"},
                          "Report",
                          1,
                          "",
                          0,
                          "",
                          MailAnnounced}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        // Gtest accepts only ASCII letters, digits and underscores in a parameter name. "no rule:
        // announced" becomes "no_rule__announced", the colon and the space giving one underscore
        // each.
        std::string name;
        for (const char* c = info.param.name; *c; c++)
            name +=
                ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
                    ? *c
                    : '_';
        return name;
    });

// With an empty user name there is nothing to look for in To, so onlyToMe must not silence the
// mail. This is a plain TEST because the table always passes User; it runs under "Rules", apart
// from the table's "Cases/Rules".
TEST(Rules, AUserWhoseNameIsNotKnownGetsTheMailAnnounced) {
    NotifierSettings settings = DefaultSettings();
    settings.ownRules.onlyToMe = 1;
    // Zeroing leaves mailbox at 0, which selects ownRules, and leaves the To list empty and
    // fromWhole null.
    MailSummary summary = {};
    // Arrays and not pointers to literals, because the summary's fields are pointers to non-const
    // char.
    char from[] = "Ann Lee/Acme", subject[] = "Hi";
    summary.from = from;
    summary.subject = subject;
    EXPECT_EQ(JudgeMail(&settings, &summary, ""), MailAnnounced);
}

} // namespace
