/*
 * mail_fixture.h: the common ground of the mail room's tests: a fresh Notes
 * double with the mail file and mail.box open in the connection, and checks
 * that a test left nothing open behind it.
 */
#ifndef TESTS_UNIT_MAIL_MAIL_FIXTURE_H
#define TESTS_UNIT_MAIL_MAIL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/mail.h"
#include "tests/doubles/notes_double.h"
#include "tests/doubles/win32_double.h"

namespace mailtest {

/* A double with both databases of the connection open and an empty log. */
class MailFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        notesdouble::Reset();
        win32double::Reset(); /* the workstation's code page: 1252 */
        mailConnection = MailConnection{0, 0, 0};
        ASSERT_EQ(NSFDbOpen("Mercury/Acme!!mail/jroe.nsf", &mailConnection.mailFileDb), NotesOk);
        ASSERT_EQ(NSFDbOpen("Mercury/Acme!!mail.box", &mailConnection.mailBoxDb), NotesOk);
        notesdouble::ClearCalls();
    }

    void TearDown() override {
        notesdouble::Accounting open = notesdouble::Open();
        EXPECT_EQ(open.notes, 0) << "a note or message was left open";
        EXPECT_EQ(open.blocks, 0) << "a block was left allocated";
        EXPECT_EQ(notesdouble::BadHandleUses(), 0) << "a handle was used after its release";
        CloseDatabase(mailConnection.mailFileDb);
        CloseDatabase(mailConnection.mailBoxDb);
        mailConnection = MailConnection{0, 0, 0};
        EXPECT_TRUE(notesdouble::Open().AllReleased());
    }
};

/* The arguments of every logged call of `op`, in order. */
inline std::vector<std::vector<std::string>> ArgsOf(const std::string& op) {
    std::vector<std::vector<std::string>> found;
    for (const notesdouble::Call& call : notesdouble::Calls())
        if (call.name == op) found.push_back(call.args);
    return found;
}

} // namespace mailtest

#endif
