/*
 * summary_test.cpp: the notifier's summary reader on the real local runtime:
 * a mail delivered with hierarchical names, a subject with umlauts and a
 * body of 40 KB or 3 MB comes back shortened, translated into the native
 * character set (the fixture's ISO-8859-1) and cut at 32767 body bytes.
 */
#include <gtest/gtest.h>

#include "mail/mail.h"
#include "fixture.h"

class SummaryTest : public RuntimeFixture {
  protected:
    void TearDown() override {
        mailConnection.mailFileDb = 0;
        RuntimeFixture::TearDown();
    }
};

/* The entries of `list` as texts. */
static std::vector<std::string> Entries(const NameList& list) {
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < list.count; i++) entries.push_back(list.entries[i]);
    return entries;
}

/* A body of 40 KB, kept with the other items, and one of 3 MB, kept apart
 * and read only as far as the summary shows it. */
class SummaryOfBody : public SummaryTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(SummaryOfBody, DeliveredMailReadsBackShortenedTranslatedAndCut) {
    std::string body = "Gr\xC3\xBC\xC3\x9F"
                       "e aus M\xC3\xBCnchen";
    for (int line = 0; body.size() < GetParam(); line++)
        body += '\0' + std::string("line ") + std::to_string(line) + " " + std::string(60, 'x');
    NoteHandle note = 0;
    ASSERT_EQ(CreateMessage(mailFile, &note), NotesOk);
    const char* sendTo[] = {"Max Mustermann/Dev/Acme", "CN=Jane Roe/OU=Sales/O=Acme"};
    const char* replyTo[] = {"Max Mustermann/Dev/Acme"};
    const char* from = "CN=Jane Roe/OU=Sales/O=Acme";
    const char* subject = "Gr\xC3\xBC\xC3\x9F"
                          "e aus M\xC3\xBCnchen";
    ASSERT_EQ(LocalSetTextItem(note, "From", from, (uint32_t)strlen(from)), NotesOk);
    ASSERT_EQ(LocalSetTextListItem(note, "SendTo", sendTo, 2), NotesOk);
    ASSERT_EQ(LocalSetTextListItem(note, "CopyTo", replyTo, 1), NotesOk);
    ASSERT_EQ(LocalSetTextListItem(note, "ReplyTo", replyTo, 1), NotesOk);
    ASSERT_EQ(LocalSetTextItem(note, "Subject", subject, (uint32_t)strlen(subject)), NotesOk);
    ASSERT_EQ(
        AppendNoteItem(note, 0, "Body", 4, LocalItemTypeBody, body.data(), (uint32_t)body.size()),
        NotesOk);
    uint64_t sentAt = 1797908645ull * 1000000u; /* 2026-12-22 03:04:05 UTC */
    NotesTimestamp posted = {{(uint32_t)sentAt, (uint32_t)(sentAt >> 32)}};
    ASSERT_EQ(AddHeaderItem(note, MailItemPostedDate, &posted, sizeof posted), NotesOk);
    NoteId id = 0;
    ASSERT_EQ(LocalDeliverNote(note, &id), NotesOk);
    ASSERT_EQ(CloseNote(note), NotesOk);

    mailConnection.mailFileDb = mailFile;
    MailSummary* summary = nullptr;
    ASSERT_EQ(ReadMailSummary(id, &summary), NotesOk);
    ASSERT_NE(summary, nullptr);
    EXPECT_STREQ(summary->from, "Jane Roe");
    EXPECT_EQ(Entries(summary->sendTo), (std::vector<std::string>{"Max Mustermann", "Jane Roe"}));
    EXPECT_EQ(Entries(summary->copyTo), (std::vector<std::string>{"Max Mustermann"}));
    EXPECT_EQ(summary->blindCopyTo.count, 0u);
    EXPECT_EQ(Entries(summary->replyTo), (std::vector<std::string>{"Max Mustermann"}));
    EXPECT_STREQ(summary->subject, "Gr\xFC\xDF"
                                   "e aus M\xFCnchen");
    EXPECT_EQ(summary->noteId, id);
    ASSERT_EQ(summary->hasPosted, 1);
    EXPECT_EQ(
        std::vector<int>({summary->posted.year, summary->posted.month, summary->posted.day,
                          summary->posted.hour, summary->posted.minute, summary->posted.second}),
        std::vector<int>({2026, 12, 22, 3, 4, 5}));

    /* The body as the reader sees it: CR LF line ends, the first 32767
     * bytes, then translated (each umlaut one byte shorter). */
    std::string expected;
    for (char c : body) expected += c == '\0' ? std::string("\r\n") : std::string(1, c);
    expected = expected.substr(0, 32767);
    expected.replace(0, strlen(subject),
                     "Gr\xFC\xDF"
                     "e aus M\xFCnchen");
    EXPECT_EQ(strlen(summary->body), expected.size());
    EXPECT_EQ(std::string(summary->body), expected);
    /* What was not read: the stored bytes past those the read stood for
     * (each CR LF one stored NUL). */
    std::string read;
    for (char c : body) read += c == '\0' ? std::string("\r\n") : std::string(1, c);
    read = read.substr(0, 32767);
    size_t lineEnds = 0;
    for (size_t i = 0; i + 1 < read.size(); i++)
        if (read[i] == '\r' && read[i + 1] == '\n') lineEnds++;
    EXPECT_EQ(summary->bodyUnread, body.size() - (32767 - lineEnds));
    FreeMailSummary(summary);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SummaryOfBody, ::testing::Values(40 * 1024, 3 * 1024 * 1024));

/* A PostedDate is read as the moment it stands for, or not at all: a year
 * past what a date can hold (67562) is never another date. */
TEST_F(SummaryTest, APostedDateIsThatMomentOrNone) {
    struct Case {
        const char* name;
        uint64_t seconds; /* since 1970 */
        int hasPosted;
        int year;
    } cases[] = {
        {"InTheYear9999", 253402300799ull, 1, 9999},
        {"InTheYear67562", 2069897846400ull, 0, 0},
        {"TheLastMomentOfAnUnsignedYear", 2005949145599ull, 1, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteHandle note = 0;
        ASSERT_EQ(CreateMessage(mailFile, &note), NotesOk);
        ASSERT_EQ(LocalSetTextItem(note, "Subject", "s", 1), NotesOk);
        uint64_t micro = c.seconds * 1000000u;
        NotesTimestamp posted = {{(uint32_t)micro, (uint32_t)(micro >> 32)}};
        ASSERT_EQ(AddHeaderItem(note, MailItemPostedDate, &posted, sizeof posted), NotesOk);
        NoteId id = 0;
        ASSERT_EQ(LocalDeliverNote(note, &id), NotesOk);
        ASSERT_EQ(CloseNote(note), NotesOk);
        mailConnection.mailFileDb = mailFile;
        MailSummary* summary = nullptr;
        ASSERT_EQ(ReadMailSummary(id, &summary), NotesOk);
        EXPECT_EQ(summary->hasPosted, c.hasPosted);
        if (c.hasPosted) EXPECT_EQ(summary->posted.year, c.year);
        FreeMailSummary(summary);
    }
}

TEST_F(SummaryTest, MissingMailGivesTheRuntimesStatus) {
    mailConnection.mailFileDb = mailFile;
    MailSummary* summary = nullptr;
    NotesStatus status = ReadMailSummary(999999, &summary);
    EXPECT_EQ(status & NotesStatusCodeMask, NotesErrNoteNotFound);
    EXPECT_EQ(summary, nullptr);
    char text[2048] = "";
    WriteStatusText(status, text, 2047);
    EXPECT_STREQ(text, "The note does not exist (it may have been deleted)");
}
