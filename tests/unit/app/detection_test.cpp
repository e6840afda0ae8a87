/*
 * detection_test.cpp: new-mail detection against the Notes double.
 *
 * The rules live in one table: each case starts from a poll state and runs a
 * few polls, each against an inbox and possibly a fault, and says what every
 * poll announces and where it leaves the mark. Every poll is also held to its
 * cost: one refresh, at most one read, no mail opened unless one is due, and
 * no block or note left behind.
 */
#include <cctype>
#include <set>

#include "app_fixture.h"
#include "tests/unit/case_name.h"
#include "mail/mail.h"

namespace {

using notesdouble::CountCalls;

enum class Fault {
    None,
    RefreshFails, /* RefreshViewCollection fails */
    ReadFails,    /* ReadViewEntries fails */
    LockFails,    /* the block cannot be locked */
    NoBlock,      /* an entry is counted but no block comes back */
    SummaryFails, /* the new mail cannot be opened */
    Replaced,     /* the refresh read another mail file than the last one */
    CountFails,   /* the view cannot be read to count the new mails */
};

struct Poll {
    std::vector<NoteId> inbox; /* the inbox at this poll, last entry newest */
    Fault fault;
    NoteId announced; /* the note ID of the returned summary; 0: none */
    NoteId markAfter;
    uint32_t firstPollAfter;
    uint32_t arrived = 0; /* with a mail announced: how many came, it among them */
};

struct DetectionCase {
    const char* name;
    PollState start;
    std::vector<Poll> polls;
};

/* Failures name the case rather than dump its bytes. */
void PrintTo(const DetectionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const DetectionCase kDetectionCases[] = {
    {"first poll records the last entry and announces nothing",
     {0, 1},
     {{{3, 4, 7}, Fault::None, 0, 7, 0}}},
    {"equal last entry: nothing", {7, 0}, {{{3, 7}, Fault::None, 0, 7, 0}}},
    {"lower last entry lowers the mark quietly; a later arrival is announced",
     {9, 0},
     {{{3, 5}, Fault::None, 0, 5, 0}, {{3, 5, 12}, Fault::None, 12, 12, 0, 1}}},
    {"higher last entry is announced",
     {7, 0},
     {{{7, 8}, Fault::None, 8, 8, 0, 1}, {{7, 8}, Fault::None, 0, 8, 0}}},
    {"three mails between two polls: the last, once, counted as three",
     {0, 1},
     {{{1}, Fault::None, 0, 1, 0},
      {{1, 2, 3, 4}, Fault::None, 4, 4, 0, 3},
      {{1, 2, 3, 4}, Fault::None, 0, 4, 0}}},
    {"note IDs compare unsigned: the top bit set is higher",
     {0x7FFFFFFF, 0},
     {{{0x7FFFFFFF, 0x80000001}, Fault::None, 0x80000001, 0x80000001, 0, 1},
      {{0x7FFFFFFF}, Fault::None, 0, 0x7FFFFFFF, 0}}},
    {"a failed refresh changes nothing",
     {7, 0},
     {{{7, 9}, Fault::RefreshFails, 0, 7, 0}, {{7, 9}, Fault::None, 9, 9, 0, 1}}},
    {"a failed first refresh leaves the recording to the next good poll",
     {0, 1},
     {{{5}, Fault::RefreshFails, 0, 0, 1}, {{5}, Fault::None, 0, 5, 0}}},
    {"a failed read changes nothing",
     {7, 0},
     {{{7, 9}, Fault::ReadFails, 0, 7, 0}, {{7, 9}, Fault::None, 9, 9, 0, 1}}},
    {"a failed read does not use up the first poll",
     {0, 1},
     {{{5}, Fault::ReadFails, 0, 0, 1}, {{5}, Fault::None, 0, 5, 0}}},
    {"an entry counted without a block changes nothing, so no old mail comes again",
     {7, 0},
     {{{7, 9}, Fault::NoBlock, 0, 7, 0}, {{7, 9}, Fault::None, 9, 9, 0, 1}}},
    {"a block that cannot be locked changes nothing, so no old mail comes again",
     {7, 0},
     {{{7}, Fault::LockFails, 0, 7, 0}, {{7}, Fault::None, 0, 7, 0}}},
    {"an empty inbox records 0 and the next mail is announced",
     {7, 0},
     {{{}, Fault::None, 0, 0, 0}, {{3}, Fault::None, 3, 3, 0, 1}}},
    {"an empty inbox at the first poll records 0; the first arrival is announced",
     {0, 1},
     {{{}, Fault::None, 0, 0, 0}, {{3}, Fault::None, 3, 3, 0, 1}}},
    {"a new mail that cannot be read advances the mark and is never announced",
     {7, 0},
     {{{7, 9}, Fault::SummaryFails, 0, 9, 0}, {{7, 9}, Fault::None, 0, 9, 0}}},
    {"a mail file moved in with higher IDs is a new start: nothing old, the next mail announced",
     {21, 0},
     {{{30, 41}, Fault::Replaced, 0, 41, 0}, {{30, 41, 42}, Fault::None, 42, 42, 0, 1}}},
    {"a mail file moved in with lower IDs is a new start as well",
     {21, 0},
     {{{3, 5}, Fault::Replaced, 0, 5, 0}, {{3, 5, 6}, Fault::None, 6, 6, 0, 1}}},
    {"only the mails above the mark count, not older ones left in the inbox",
     {7, 0},
     {{{2, 5, 7}, Fault::None, 0, 7, 0}, {{2, 8, 9, 11}, Fault::None, 11, 11, 0, 3}}},
    {"a count that cannot be read is the one mail known to be new",
     {7, 0},
     {{{7, 8, 9}, Fault::CountFails, 9, 9, 0, 1}}},
};

/* Checks what a poll gave: no summary when `announced` is 0, else the
 * summary of mail `announced`, with `arrived` mails counted. */
void ExpectAnnounced(const MailSummary* summary, const PollState& state, NoteId announced,
                     uint32_t arrived) {
    if (announced == 0) {
        EXPECT_EQ(summary, nullptr);
        return;
    }
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->noteId, announced);
    EXPECT_EQ(state.arrived, arrived);
}

/* What a poll with `fault` returns: the failed step's status; NotesOk where
 * the poll goes on (a replaced file is taken up, a count that cannot be
 * read counts the one mail known). */
NotesStatus StatusAfter(Fault fault) {
    switch (fault) {
    case Fault::RefreshFails: return NotesErrDatabaseIo;
    case Fault::ReadFails: return NotesErrDatabaseBusy;
    case Fault::LockFails: return NotesErrBadHandle;
    case Fault::NoBlock: return NotesErrBadHandle;
    case Fault::SummaryFails: return NotesErrNoteNotFound;
    default: return NotesOk;
    }
}

/* A fresh world with the connection open, as the loop polls it. */
class Connected : public ::testing::Test {
  protected:
    void SetUp() override {
        apptest::ResetWorld();
        apptest::OpenConnection();
    }
    void TearDown() override {
        CloseMailConnection();
    }
};

class DetectionTest : public Connected, public ::testing::WithParamInterface<DetectionCase> {};

/* Arms `fault` for the next poll. */
void ArmFault(Fault fault) {
    notesdouble::SetReadViewReturnsNoBlock(fault == Fault::NoBlock);
    switch (fault) {
    case Fault::None: break;
    case Fault::RefreshFails:
        notesdouble::FailCall("RefreshViewCollection", 1, NotesErrDatabaseIo);
        break;
    case Fault::ReadFails: notesdouble::FailCall("ReadViewEntries", 1, NotesErrDatabaseBusy); break;
    case Fault::NoBlock: break;
    case Fault::LockFails: notesdouble::FailCall("LockBlock", 1, NotesErrBadHandle); break;
    case Fault::SummaryFails: notesdouble::FailCall("OpenNoteById", 1, NotesErrNoteNotFound); break;
    case Fault::Replaced:
        notesdouble::FailCall("RefreshViewCollection", 1, NotesErrDatabaseReplaced);
        break;
    case Fault::CountFails:
        notesdouble::FailCall("ReadViewEntries", 2, NotesErrDatabaseBusy);
        break;
    }
}

TEST_P(DetectionTest, PollsFollowTheTable) {
    const DetectionCase& testCase = GetParam();
    std::set<NoteId> mails;
    for (const Poll& poll : testCase.polls) {
        mails.insert(poll.inbox.begin(), poll.inbox.end());
    }
    for (NoteId noteId : mails) {
        notesdouble::AddMail({{"From", notesdouble::Text("CN=Ann Lee/O=Acme")},
                              {"Subject", notesdouble::Text("mail " + std::to_string(noteId))}},
                             noteId);
    }

    PollState state = testCase.start;
    for (size_t i = 0; i < testCase.polls.size(); i++) {
        const Poll& poll = testCase.polls[i];
        SCOPED_TRACE("poll " + std::to_string(i + 1));
        notesdouble::SetInbox(poll.inbox);
        ArmFault(poll.fault);
        notesdouble::ClearCalls();

        MailSummary* summary = nullptr;
        EXPECT_EQ(CheckInbox(&state, &summary), StatusAfter(poll.fault));
        ExpectAnnounced(summary, state, poll.announced, poll.arrived);
        FreeMailSummary(summary);
        EXPECT_EQ(state.lastSeenNoteId, poll.markAfter);
        EXPECT_EQ(state.firstPoll, poll.firstPollAfter);

        EXPECT_EQ(CountCalls("RefreshViewCollection"), 1);
        /* A mail due costs one more read: the count. */
        bool mailDue = poll.announced != 0 || poll.fault == Fault::SummaryFails;
        EXPECT_EQ(CountCalls("ReadViewEntries"), poll.fault == Fault::RefreshFails ? 0
                                                 : mailDue                         ? 2
                                                                                   : 1);
        /* The mail is opened only when it is new, and once more when a poll
         * records the newest of a known file (one moved in): its time is
         * kept with the mark. */
        EXPECT_EQ(CountCalls("OpenNoteById"), (mailDue ? 1 : 0) + (poll.fault == Fault::Replaced));
        notesdouble::Accounting open = notesdouble::Open();
        EXPECT_EQ(open.blocks, 0) << "the poll left a block behind";
        EXPECT_EQ(open.notes, 0) << "the poll left a note open";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DetectionTest, ::testing::ValuesIn(kDetectionCases),
                         [](const ::testing::TestParamInfo<DetectionCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; c++) {
                                 name += std::isalnum((unsigned char)*c) ? *c : '_';
                             }
                             return name;
                         });

/* The count reads back from the newest entry, and no further than the
 * notice and the tip can say: whatever the size of the inbox, a poll reads
 * the same; a burst past "999+" is counted as that many, told by the one
 * entry that far back, with none of those between read. */
TEST(CountTest, TheCountReadsBackFromTheNewestOnly) {
    struct {
        const char* name;
        NoteId inboxSize;
        NoteId mark;
        uint32_t arrived;
        uint32_t mostAsked; /* entries asked for in all, the newest included */
    } cases[] = {
        {"ten new in a large inbox", 200000, 199990, 10, 1 + 16},
        {"one new", 50, 49, 1, 1 + 16},
        {"a burst of 5,000", 6000, 1000, MailCountRead, 1 + 16 + 1},
        {"one more than the notice can name", 3000, 3000 - MailCountRead, MailCountRead,
         1 + 16 + 1},
        {"exactly what the notice can name", 3000, 3000 - MailCountRead + 1, MailCountRead - 1,
         1 + 16 + 1 + MailCountRead},
        {"seventeen new", 3000, 3000 - 17, 17, 1 + 16 + 1 + MailCountRead},
        {"more than the first read, in a small inbox", 40, 0, 40, 1 + 16 + 1 + MailCountRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ResetWorld();
        apptest::OpenConnection();
        std::vector<NoteId> inbox;
        for (NoteId id = 1; id <= c.inboxSize; id++) inbox.push_back(id);
        notesdouble::AddMail({{"Subject", notesdouble::Text("the newest")}}, inbox.back());
        notesdouble::SetInbox(inbox);
        PollState state = {c.mark, 0, 0};
        notesdouble::ClearCalls();
        MailSummary* summary = nullptr;
        EXPECT_EQ(CheckInbox(&state, &summary), NotesOk);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(state.arrived, c.arrived);
        unsigned long asked = 0;
        for (const notesdouble::Call& call : notesdouble::Calls()) {
            if (call.name != "ReadViewEntries") continue;
            EXPECT_NE(call.args[2], "1") << "a read from the first entry";
            EXPECT_LE(std::stoul(call.args[6]), (unsigned long)MailCountRead);
            asked += std::stoul(call.args[6]);
        }
        EXPECT_LE(asked, c.mostAsked);
        FreeMailSummary(summary);
        EXPECT_EQ(notesdouble::Open().blocks, 0);
        CloseMailConnection();
    }
}

/* The read asks for exactly the last entry's note ID, with no optional output
 * it does not use. */
TEST(ReadNewestNoteIdTest, AsksForOneNoteIdFromTheEnd) {
    apptest::ResetWorld();
    apptest::OpenConnection();
    notesdouble::SetInbox({});
    notesdouble::AddMail({{"Subject", notesdouble::Text("one")}}, 41);
    notesdouble::AddMail({{"Subject", notesdouble::Text("two")}}, 42);
    notesdouble::ClearCalls();

    NoteId newest = 0;
    EXPECT_EQ(ReadNewestNoteId(mailConnection.inboxCollection, &newest), NotesOk);
    EXPECT_EQ(newest, 42u);

    ASSERT_EQ(CountCalls("ReadViewEntries"), 1);
    const notesdouble::Call& read = notesdouble::Calls().front();
    ASSERT_EQ(read.name, "ReadViewEntries");
    ASSERT_EQ(read.args.size(), 13u);
    EXPECT_EQ(read.args[0], std::to_string(mailConnection.inboxCollection));
    EXPECT_EQ(read.args[1], "0");          /* top level */
    EXPECT_EQ(read.args[2], "4294967295"); /* past the end: the last entry */
    EXPECT_EQ(read.args[3], "8");          /* skip: stay */
    EXPECT_EQ(read.args[4], "1");
    EXPECT_EQ(read.args[5], "9"); /* return: next */
    EXPECT_EQ(read.args[6], "1"); /* one entry */
    EXPECT_EQ(read.args[7], "1"); /* note IDs only */
    EXPECT_EQ(read.args[9], "null");
    EXPECT_EQ(read.args[10], "null");
    EXPECT_EQ(notesdouble::CallNames(), (std::vector<std::string>{"ReadViewEntries", "LockBlock",
                                                                  "UnlockBlock", "FreeBlock"}));
    CloseMailConnection();
}

} // namespace

namespace {

/* ---- the mark kept for the next start ------------------------------------- */

struct ResumeCase {
    const char* name;
    const char* kept;      /* MailNotifierLastMail at the start; null: none */
    bool announceMissed;   /* the setting */
    NoteId announced;      /* by the first poll; 0: it records */
    uint32_t arrived;      /* with it */
    const char* keptAfter; /* after the first poll */
};

void PrintTo(const ResumeCase& c, std::ostream* out) {
    *out << c.name;
}

/* A mark with more leading zeros than its reader has room for. */
const std::string TooLongMark = "00000000000000aa:" + std::string(120, '0') + "5";

class ResumeTest : public Connected, public ::testing::WithParamInterface<ResumeCase> {};

/* The mail file's identity in the double is 00000000000000aa; its inbox
 * holds the mails 3, 5, 7 and 9 at the start, two of them (7, 9) come
 * while the notifier was not running. */
TEST_P(ResumeTest, AStartTakesUpTheMarkOfItsMailFileOnly) {
    const ResumeCase& c = GetParam();
    for (NoteId id : {3u, 5u, 7u, 9u})
        notesdouble::AddMail({{"Subject", notesdouble::Text("mail " + std::to_string(id))}}, id);
    notesdouble::SetInbox({3, 5, 7, 9});
    if (c.kept) notesdouble::SetIniText("MailNotifierLastMail", c.kept);

    PollState state = NewPollState();
    ResumePollState(&state, c.announceMissed ? 1 : 0);
    MailSummary* summary = nullptr;
    EXPECT_EQ(CheckInbox(&state, &summary), NotesOk);
    ExpectAnnounced(summary, state, c.announced, c.arrived);
    FreeMailSummary(summary);
    EXPECT_EQ(notesdouble::IniText("MailNotifierLastMail"), c.keptAfter);

    /* A quiet poll writes nothing; a new mail is kept at once. */
    notesdouble::ClearCalls();
    EXPECT_EQ(CheckInbox(&state, &summary), NotesOk);
    EXPECT_EQ(summary, nullptr);
    EXPECT_EQ(CountCalls("WriteIniText"), 0) << "notes.ini written at a quiet poll";
    notesdouble::AddMail({{"Subject", notesdouble::Text("later")}}, 0x1f2);
    EXPECT_EQ(CheckInbox(&state, &summary), NotesOk);
    ASSERT_NE(summary, nullptr);
    FreeMailSummary(summary);
    EXPECT_EQ(notesdouble::IniText("MailNotifierLastMail"), "00000000000000aa:000001f2");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResumeTest,
    ::testing::Values(
        ResumeCase{"FirstRunRecords", nullptr, true, 0, 0, "00000000000000aa:00000009"},
        ResumeCase{"MailThatCameMeanwhileIsAnnounced", "00000000000000aa:5", true, 9, 2,
                   "00000000000000aa:00000009"},
        ResumeCase{"NothingCameMeanwhile", "00000000000000aa:9", true, 0, 0, "00000000000000aa:9"},
        ResumeCase{"AnotherMailFilesMarkIsNotTakenUp", "00000000000000bb:5", true, 0, 0,
                   "00000000000000aa:00000009"},
        ResumeCase{"ADamagedMarkIsNotTakenUp", "00000000000000aa:zz", true, 0, 0,
                   "00000000000000aa:00000009"},
        ResumeCase{"ANegativeMarkIsNotTakenUp", "00000000000000aa:-3", true, 0, 0,
                   "00000000000000aa:00000009"},
        ResumeCase{"LeadingZerosAreTheSameNumber", "00000000000000aa:00000000000000000000005", true,
                   9, 2, "00000000000000aa:00000009"},
        ResumeCase{"AMarkTooLongToReadIsNotTakenUp", TooLongMark.c_str(), true, 0, 0,
                   "00000000000000aa:00000009"},
        ResumeCase{"SwitchedOffInTheSettings", "00000000000000aa:5", false, 0, 0,
                   "00000000000000aa:00000009"}),
    CaseName());

/* A mail file restored from a backup keeps its identity while its note IDs
 * start again below what the notifier last saw: the mark keeps the time of
 * its mail, and when that mail is not there as it was, what came after the
 * restore is found by its time. Kept before the restore: mail 9 of 10:09;
 * after it the file holds mails 3 and 5 of the backup and those delivered
 * since, numbered on from the backup's. */
TEST(ResumeRestoredTest, MailAfterARestoreIsAnnouncedAndCountedRight) {
    struct Case {
        const char* name;
        std::vector<NoteId> delivered; /* after the restore, at 11:00, 11:01, ... */
        NoteId announced;
        uint32_t arrived;
    } cases[] = {
        {"RestoreLow", {6, 7, 8}, 8, 3},
        {"RestoreHigh", {6, 7, 8, 9, 10, 11, 12, 13}, 13, 8},
        {"RestoreWithNothingNew", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ResetWorld();
        apptest::OpenConnection();
        notesdouble::AddMail({{"Subject", notesdouble::Text("backup 3")},
                              {"PostedDate", notesdouble::Time(2026, 6, 1, 10, 3, 0)}},
                             3);
        notesdouble::AddMail({{"Subject", notesdouble::Text("backup 5")},
                              {"PostedDate", notesdouble::Time(2026, 6, 1, 10, 5, 0)}},
                             5);
        notesdouble::AddMail({{"Subject", notesdouble::Text("before the restore")},
                              {"PostedDate", notesdouble::Time(2026, 6, 1, 10, 9, 0)}},
                             9);
        notesdouble::SetInbox({3, 5, 9});
        /* The run before the restore keeps its mark, mail 9. */
        PollState before = NewPollState();
        ResumePollState(&before, 1);
        MailSummary* summary = nullptr;
        ASSERT_EQ(CheckInbox(&before, &summary), NotesOk);
        ASSERT_EQ(summary, nullptr);
        std::string kept = notesdouble::IniText("MailNotifierLastMail");
        EXPECT_EQ(kept.rfind("00000000000000aa:00000009:", 0), 0u) << kept;

        /* The restore, then the mails delivered since. */
        ASSERT_EQ(DeleteNoteById(mailConnection.mailFileDb, 9, 0), NotesOk);
        std::vector<NoteId> inbox = {3, 5};
        uint16_t minute = 0;
        for (NoteId id : c.delivered) {
            notesdouble::AddMail({{"Subject", notesdouble::Text("after " + std::to_string(id))},
                                  {"PostedDate", notesdouble::Time(2026, 6, 1, 11, minute++, 0)}},
                                 id);
            inbox.push_back(id);
        }
        notesdouble::SetInbox(inbox);

        PollState after = NewPollState();
        ResumePollState(&after, 1);
        ASSERT_EQ(CheckInbox(&after, &summary), NotesOk);
        ExpectAnnounced(summary, after, c.announced, c.arrived);
        FreeMailSummary(summary);
        NoteId newest = c.delivered.empty() ? 5 : c.delivered.back();
        EXPECT_EQ(after.lastSeenNoteId, newest);
        CloseMailConnection();
    }
}

/* A mail file replaced while the notifier runs starts anew, and its mark is
 * kept under its own identity. */
TEST(ResumeReplacedTest, AReplacedMailFilesMarkIsKeptUnderItsIdentity) {
    apptest::ResetWorld();
    apptest::OpenConnection();
    notesdouble::AddMail({{"Subject", notesdouble::Text("old")}}, 7);
    notesdouble::SetInbox({7});
    PollState state = NewPollState();
    ResumePollState(&state, 1);
    MailSummary* summary = nullptr;
    EXPECT_EQ(CheckInbox(&state, &summary), NotesOk);
    EXPECT_EQ(summary, nullptr);
    EXPECT_EQ(notesdouble::IniText("MailNotifierLastMail"), "00000000000000aa:00000007");

    notesdouble::SetDatabaseId("00000000000000cc");
    notesdouble::AddMail({{"Subject", notesdouble::Text("in the new file")}}, 40);
    notesdouble::SetInbox({40});
    notesdouble::FailCall("RefreshViewCollection", 1, NotesErrDatabaseReplaced);
    EXPECT_EQ(CheckInbox(&state, &summary), NotesOk);
    EXPECT_EQ(summary, nullptr) << "a new start records";
    EXPECT_EQ(notesdouble::IniText("MailNotifierLastMail"), "00000000000000cc:00000028");
    CloseMailConnection();
}

/* A mail file moved away and back (or copied back over its place) keeps
 * its identity: it is polled against its own mark, and a mail delivered
 * into it once it is back is announced. */
TEST(ResumeReplacedTest, AMailFileThatComesBackKeepsItsMark) {
    apptest::ResetWorld();
    apptest::OpenConnection();
    notesdouble::AddMail({{"Subject", notesdouble::Text("old")},
                          {"PostedDate", notesdouble::Time(2026, 6, 1, 10, 7, 0)}},
                         7);
    notesdouble::SetInbox({7});
    PollState state = NewPollState();
    ResumePollState(&state, 1);
    MailSummary* summary = nullptr;
    ASSERT_EQ(CheckInbox(&state, &summary), NotesOk);
    ASSERT_EQ(summary, nullptr);

    /* Back at its path, with a mail delivered since. */
    notesdouble::AddMail({{"Subject", notesdouble::Text("after the return")},
                          {"PostedDate", notesdouble::Time(2026, 6, 1, 11, 0, 0)}},
                         8);
    notesdouble::SetInbox({7, 8});
    notesdouble::FailCall("RefreshViewCollection", 1, NotesErrDatabaseReplaced);
    EXPECT_EQ(CheckInbox(&state, &summary), NotesOk);
    ASSERT_NE(summary, nullptr) << "the mail that came once the file was back";
    EXPECT_EQ(summary->noteId, 8u);
    EXPECT_EQ(state.arrived, 1u);
    FreeMailSummary(summary);
    CloseMailConnection();
}

} // namespace
