/*
 * recipients_test.cpp: many recipients through the notifier's sender on the
 * real runtime. Every name of To, Cc and Bcc is in Recipients, or the send is
 * refused as having too many recipients with nothing in mail.box; never a
 * list cut short. The largest list that fits is the one docs/runtime.md
 * states: 4 bytes and 2 more a name, 65,535 bytes in all.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mail/mail.h"
#include "fixture.h"

namespace {

/* `count` names of `length` bytes each ("Person 000017/Acme" padded with x). */
std::vector<std::string> Names(size_t count, size_t length) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; i++) {
        std::string name = "Person " + std::to_string(100000 + i) + "/Acme";
        name.resize(length, 'x');
        names.push_back(name);
    }
    return names;
}

/* The documents of `db`, in order. */
std::vector<NoteId> Documents(DatabaseHandle db) {
    NoteId* ids = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(LocalListNotes(db, 0, &ids, &count), NotesOk);
    std::vector<NoteId> documents(ids, ids + count);
    free(ids);
    return documents;
}

/* The entries of the text list item `name` of `note`. */
std::vector<std::string> ReadList(NoteHandle note, const char* name) {
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < LocalItemCount(note); i++) {
        LocalItemView item;
        if (LocalGetItem(note, i, &item) != NotesOk || strcmp(item.name, name) != 0) continue;
        int32_t count = LocalTextListCount(item.value, item.length);
        for (int32_t j = 0; j < count; j++) {
            const char* text = nullptr;
            uint16_t length = 0;
            LocalTextListEntry(item.value, item.length, (uint32_t)j, &text, &length);
            entries.emplace_back(text, length);
        }
    }
    return entries;
}

/* The names joined by ", ", as a user types them. */
std::string Joined(const std::vector<std::string>& names, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; i++) text += (i > from ? ", " : "") + names[i];
    return text;
}

struct RecipientsCase {
    size_t names;
    size_t nameLength;
    bool fits;
};

void PrintTo(const RecipientsCase& c, std::ostream* out) {
    *out << c.names << " names of " << c.nameLength << " bytes";
}

class ManyRecipients : public RuntimeFixture,
                       public ::testing::WithParamInterface<RecipientsCase> {};

TEST_P(ManyRecipients, AllAreInRecipientsOrTheSendIsRefused) {
    mailConnection = MailConnection{mailFile, mailBox, 0};
    const RecipientsCase& c = GetParam();
    std::vector<std::string> names = Names(c.names, c.nameLength);
    /* A third each in To, Cc and Bcc. */
    size_t third = c.names / 3;
    std::string to = Joined(names, 0, third), cc = Joined(names, third, 2 * third),
                bcc = Joined(names, 2 * third, c.names);
    std::string from = "Jane Roe/Sales/Acme", subject = "To all", body = "Hello";
    NotesStatus status =
        SendComposedMail(&to[0], &cc[0], &bcc[0], &from[0], &subject[0], &body[0], nullptr);
    mailConnection = MailConnection{};

    std::vector<NoteId> saved = Documents(mailBox);
    if (!c.fits) {
        EXPECT_EQ(status, SendTooManyRecipients);
        EXPECT_TRUE(saved.empty()) << "nothing half-written in mail.box";
        return;
    }
    ASSERT_EQ(status, NotesOk);
    ASSERT_EQ(saved.size(), 1u);
    NoteHandle note = 0;
    ASSERT_EQ(OpenNoteById(mailBox, saved[0], 0, &note), NotesOk);
    std::vector<std::string> recipients = ReadList(note, "Recipients");
    CloseNote(note);
    EXPECT_EQ(recipients, names) << "every name, in order";
}

/* A list of k names of n bytes takes 4 + k * (n + 2) bytes: for 20-byte names
 * 2,978 fit in the 65,535 and 2,979 do not. */
INSTANTIATE_TEST_SUITE_P(
    Counts, ManyRecipients,
    ::testing::Values(RecipientsCase{10, 20, true}, RecipientsCase{300, 20, true},
                      RecipientsCase{1000, 20, true}, RecipientsCase{2978, 20, true},
                      RecipientsCase{2979, 20, false}, RecipientsCase{5000, 20, false}));

} // namespace
