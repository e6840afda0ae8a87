/*
 * mailctl_test.cpp: mailctl run as a program: init, deliver, list (for a
 * reader and as JSON), route, and its answers to bad arguments and bad
 * setups.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "notes/local/local.h"
#include "notes/notes.h"

/* What one run of mailctl gave. */
struct RunResult {
    // The exit status, or -1 if the run ended without one.
    int exitCode;
    std::string out;
    std::string err;
};

/* The whole file at `path`. */
static std::string ReadFile(const std::string& path) {
    // Read in binary, so line ends and null bytes arrive as written. A file that cannot be opened
    // gives an empty string, which then fails the caller's comparison or search.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

/* `text` quoted for the shell. */
static std::string Quote(const std::string& text) {
    // Within single quotes the shell leaves all characters alone but the quote itself, so that one
    // closes the quoting, is written escaped and opens it again: it's becomes 'it'\''s'. Subjects
    // with spaces, backslashes or line breaks thus reach mailctl unchanged.
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Gives each test a scratch folder and runs the built mailctl in it through the shell. Some tests
// also start the runtime in their own process on the same setup, to save outgoing messages or to
// hold a view open while mailctl works.
class MailctlTest : public ::testing::Test {
  protected:
    std::string folder; /* scratch folder of the test */
    std::string dir;    /* the setup folder, made by init */

    void SetUp() override {
        // A writable array, because mkdtemp puts the name it chose in place of the X's.
        char name[] = "/tmp/mailctl-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        // The path is only composed here; the folder must not exist yet, since a plain init
        // refuses one that holds a setup.
        dir = folder + "/setup";
    }

    void TearDown() override {
        // Shutdown comes first, so that database files a test has left open are let go before they
        // are removed. It runs after each test, also after one that stopped at a failed assertion
        // with the runtime started.
        NotesShutdown();
        std::filesystem::remove_all(folder);
    }

    /* Runs mailctl with `arguments`. */
    RunResult Run(const std::vector<std::string>& arguments) {
        std::string command = Quote(MAILCTL_PATH);
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        // Both outputs go to files that the next run overwrites, so a result is read back at once.
        // Standard input is empty, so a command that tried to read from it could not hang the
        // test.
        command += " >" + Quote(folder + "/out") + " 2>" + Quote(folder + "/err") + " </dev/null";
        int status = system(command.c_str());
        RunResult result;
        // A run that did not exit by itself has no exit status; -1 keeps it from being taken for 0
        // or for one of the statuses the tests expect.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(folder + "/out");
        result.err = ReadFile(folder + "/err");
        return result;
    }

    /* Runs mailctl with `arguments` and its output into `output` (a path
     * such as /dev/full). */
    RunResult RunInto(const std::vector<std::string>& arguments, const std::string& output) {
        std::string command = Quote(MAILCTL_PATH);
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        // Standard output is not read back, as the target may be a device, so the result's out
        // stays empty and callers judge by the status and the error text.
        command += " >" + Quote(output) + " 2>" + Quote(folder + "/err") + " </dev/null";
        int status = system(command.c_str());
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = ReadFile(folder + "/err");
        return result;
    }

    /* `mailctl list DIR which --json`, parsed. */
    nlohmann::json ListJson(const char* which) {
        RunResult result = Run({"list", dir, which, "--json"});
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one. If the output is no JSON, parse throws and the test fails
        // there.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return nlohmann::json::parse(result.out);
    }

    /* Saves a message in mail.box the way the notifier's sender does. */
    void SaveOutgoing(const std::vector<std::string>& recipients, const std::string& subject,
                      const std::string& bodyLines = std::string("one \0two", 8)) {
        // The setup must have been made by init before this. The runtime is started in the test's
        // own process and shut down at the end, so the mailctl runs that follow find the message
        // saved and the database closed.
        ASSERT_EQ(LocalStartup((dir + "/notes.ini").c_str()), NotesOk);
        DatabaseHandle mailBox = 0;
        ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail.box", &mailBox), NotesOk);
        NoteHandle message = 0;
        ASSERT_EQ(CreateMessage(mailBox, &message), NotesOk);
        // The same names go into both items, each from a list of its own.
        for (uint16_t code : {MailItemSendTo, MailItemRecipients}) {
            BlockHandle list = 0;
            uint16_t size = 0;
            // The list starts with no entries, and size follows it: each added entry updates it,
            // and AddRecipientsItem needs the final value.
            ASSERT_EQ(AllocateTextList(0, 0, 1, &list, nullptr, &size), NotesOk);
            for (size_t i = 0; i < recipients.size(); i++)
                ASSERT_EQ(AddTextListEntry(list, 1, &size, (uint16_t)i, recipients[i].data(),
                                           (uint16_t)recipients[i].size()),
                          NotesOk);
            ASSERT_EQ(AddRecipientsItem(message, code, list, size, 0), NotesOk);
        }
        ASSERT_EQ(AddHeaderItem(message, MailItemSubject, subject.data(), (uint16_t)subject.size()),
                  NotesOk);
        ASSERT_EQ(AddHeaderItem(message, MailItemFrom, "Jane Roe/Sales/Acme", 19), NotesOk);
        BlockHandle body = 0;
        uint32_t bodyLength = 0;
        ASSERT_EQ(CreateBodyItem(&body, &bodyLength), NotesOk);
        // Lines in the body are separated by null bytes, so the length is passed explicitly;
        // mailctl lists each null byte as a line break.
        ASSERT_EQ(AppendBodyText(body, &bodyLength, bodyLines.data(), (uint32_t)bodyLines.size()),
                  NotesOk);
        ASSERT_EQ(AttachBodyItem(message, body, bodyLength, 0), NotesOk);
        // The body block still belongs to the caller after it was attached, and it is freed here.
        ASSERT_EQ(FreeBlock(body), NotesOk);
        // A raw item of 40 bytes: 8 given, 8 of text and 24 left zero. It stands for data that
        // mailctl has to carry and list byte for byte.
        unsigned char fonts[40] = {0x8B, 0xFF, 0x28, 0x00, 0x01, 0x00, 0x05, 0xF1};
        memcpy(fonts + 8, "Terminal", 8);
        ASSERT_EQ(AppendNoteItem(message, 0, "$Fonts", 6, NotesItemTypeRaw, fonts, 40), NotesOk);
        ASSERT_EQ(SaveNote(message, 4), NotesOk);
        ASSERT_EQ(CloseMessage(message), NotesOk);
        NotesShutdown();
    }
};

TEST_F(MailctlTest, InitMakesAWorkingOwnerOnlySetup) {
    RunResult result = Run({"init", dir, "--preferences", "0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The whole file is compared, so this also pins the defaults that init uses for the server,
    // the mail file and the user when they are not given.
    EXPECT_EQ(
        ReadFile(dir + "/notes.ini"),
        "[Notes]\nMailServer=Mail01/Acme\nMailFile=mail/jroe.nsf\nUserName=Jane Roe/Sales/Acme\n"
        "Preferences=0\n");
    struct stat info;
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    // The mask drops the file type and leaves the permission bits: the folder is open to its owner
    // alone, and so is the mail file below.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The server's folder is its common name in lower case: Mail01/Acme becomes mail01.
    ASSERT_EQ(stat((dir + "/mail01/mail/jroe.nsf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::exists(dir + "/mail01/mail.box"));
    EXPECT_EQ(ListJson("inbox"), nlohmann::json::array());
    EXPECT_EQ(ListJson("outbox"), nlohmann::json::array());

    // Without --mail-in, a second init on the same folder is refused, so an existing setup is not
    // overwritten.
    result = Run({"init", dir});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("already exists"), std::string::npos) << result.err;
}

/* A user's first setup goes into a data folder whose parents may not exist
 * yet (Notes\\Data in the local application data): init makes them. */
TEST_F(MailctlTest, InitMakesTheFoldersAboveTheSetup) {
    std::string deep = folder + "/AppData/Local/Notes/Data";
    RunResult result = Run({"init", deep});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(deep + "/notes.ini"));
    EXPECT_TRUE(std::filesystem::exists(deep + "/mail01/mail/jroe.nsf"));
}

TEST_F(MailctlTest, InitTakesItsOptions) {
    RunResult result = Run({"init", dir, "--user", "Max Mustermann/Dev/Acme", "--server",
                            "CN=Srv2/O=Acme", "--mail-file", "mail\\max.nsf"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The server and the mail file are written just as given, while on disk CN=Srv2/O=Acme becomes
    // srv2 and the backslash becomes a folder separator. Without --preferences, init writes
    // 262144.
    EXPECT_EQ(ReadFile(dir + "/notes.ini"),
              "[Notes]\nMailServer=CN=Srv2/O=Acme\nMailFile=mail\\max.nsf\n"
              "UserName=Max Mustermann/Dev/Acme\nPreferences=262144\n");
    EXPECT_TRUE(std::filesystem::exists(dir + "/srv2/mail/max.nsf"));
    // A new folder is used, so that the refusal comes from the path and not from a setup that
    // exists already.
    result = Run({"init", folder + "/other", "--mail-file", "../escape.nsf"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("leaves the server's folder"), std::string::npos) << result.err;
}

/* A team's mail-in file beside the user's, with the setup or added to one
 * there already: made on the same server, written into notes.ini as a mail
 * file the notifier watches (the first free number), and filled and listed
 * apart from the user's own. */
TEST_F(MailctlTest, InitMakesMailInFilesThatDeliverAndListAlone) {
    RunResult result = Run({"init", dir, "--mail-in", "mail/helpdesk.nsf", "--label", "Help desk"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("watched as \"Help desk\" (MailNotifierMailbox1)"), std::string::npos)
        << result.out;
    // Run on the setup just made: with --mail-in, an existing setup is added to, not refused. As
    // no label is given, the file name without folder and extension serves, and as number 1 is
    // taken, this file gets 2.
    result = Run({"init", dir, "--mail-in", "mail/sales.nsf"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string ini = ReadFile(dir + "/notes.ini");
    // The fields of an entry are separated by "|", which is why a label that holds one is refused
    // further down.
    EXPECT_NE(ini.find("MailNotifierMailbox1=Help desk|Mail01/Acme|mail/helpdesk.nsf|0|\n"),
              std::string::npos)
        << ini;
    EXPECT_NE(ini.find("MailNotifierMailbox2=sales|Mail01/Acme|mail/sales.nsf|0|\n"),
              std::string::npos)
        << ini;
    // One bracket means one section heading: the second init added a line and did not write the
    // setup a second time.
    EXPECT_EQ(std::count(ini.begin(), ini.end(), '['), 1) << "the setup itself not made again";

    struct Refused {
        std::vector<std::string> arguments;
        const char* said;
    } refused[] = {
        {{"init", dir, "--mail-in", "mail/sales.nsf"}, "watched already (MailNotifierMailbox2)"},
        {{"init", dir, "--mail-in", "mail/x.nsf", "--label", "a|b"}, "may not hold"},
        {{"init", dir, "--mail-in", "mail/x.nsf", "--label", std::string(41, 'L')},
         "longer than 40"},
    };
    for (const Refused& c : refused) {
        RunResult run = Run(c.arguments);
        // These refusals count as a bad setup, status 2, and not as bad usage, which is 64.
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }

    // The --mail-file option alone decides where the mail goes; the name in --to is just an item
    // of it, as the empty inbox of the user shows below.
    result = Run({"deliver", dir, "--mail-file", "mail/helpdesk.nsf", "--from", "Ann Lee/Acme",
                  "--to", "Help Desk", "--subject", "Printer"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    RunResult desk = Run({"list", dir, "inbox", "--mail-file", "mail/helpdesk.nsf", "--json"});
    ASSERT_EQ(desk.exitCode, 0) << desk.err;
    nlohmann::json mails = nlohmann::json::parse(desk.out);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["items"]["Subject"], "Printer");
    EXPECT_TRUE(ListJson("inbox").empty()) << "nothing in the user's own";
    // Deliver does not create a missing mail file; it fails with 1 and names the file.
    result = Run({"deliver", dir, "--mail-file", "mail/none.nsf", "--from", "a", "--subject", "b"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("open mail file mail/none.nsf"), std::string::npos) << result.err;
}

TEST_F(MailctlTest, DeliveredMailsListWithEveryItem) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    const std::string subject = "Gr\xC3\xBC\xC3\x9F"
                                "e aus M\xC3\xBCnchen";
    // The input is untidy on purpose: --to has a space after its comma and an empty last entry,
    // which must come out as two clean names, and the body mixes LF with CRLF, which must come out
    // as LF.
    RunResult first =
        Run({"deliver", dir, "--from", "CN=Max Mustermann/OU=Dev/O=Acme", "--subject", subject,
             "--to", "Jane Roe/Sales/Acme, Bob ,", "--cc", "Carol", "--bcc", "Dave", "--reply-to",
             "Max Mustermann/Dev/Acme", "--body", "one\ntwo\r\nthree"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before mailctl reads it.
    std::ofstream(folder + "/body.txt", std::ios::binary) << "from a file\n";
    RunResult second = Run({"deliver", dir, "--from", "Bob", "--subject", "Second", "--body-file",
                            folder + "/body.txt"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    unsigned long firstId = std::stoul(first.out), secondId = std::stoul(second.out);
    // Rebuilding the line from the number shows that deliver prints the ID and a line break and
    // nothing else, so that a script can use it directly.
    EXPECT_EQ(first.out, std::to_string(firstId) + "\n");
    EXPECT_GT(secondId, firstId);

    nlohmann::json inbox = ListJson("inbox");
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[0]["noteId"], firstId);
    EXPECT_EQ(inbox[1]["noteId"], secondId);
    const nlohmann::json& items = inbox[0]["items"];
    EXPECT_EQ(items["From"], "CN=Max Mustermann/OU=Dev/O=Acme");
    EXPECT_EQ(items["Subject"], subject);
    EXPECT_EQ(items["SendTo"], nlohmann::json({"Jane Roe/Sales/Acme", "Bob"}));
    EXPECT_EQ(items["CopyTo"], nlohmann::json({"Carol"}));
    EXPECT_EQ(items["BlindCopyTo"], nlohmann::json({"Dave"}));
    EXPECT_EQ(items["ReplyTo"], nlohmann::json({"Max Mustermann/Dev/Acme"}));
    EXPECT_EQ(items["Body"], "one\ntwo\nthree");
    EXPECT_EQ(items["Form"], "Memo");
    EXPECT_EQ(inbox[1]["items"]["Body"], "from a file\n");
    // A list that was not given is shown as an empty array, not left out, so readers of the JSON
    // need not test for it.
    EXPECT_EQ(inbox[1]["items"]["CopyTo"], nlohmann::json::array());

    RunResult text = Run({"list", dir, "inbox"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Note " + std::to_string(firstId)), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  Subject: " + subject), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  SendTo: [Jane Roe/Sales/Acme, Bob]"), std::string::npos) << text.out;
}

TEST_F(MailctlTest, OpenInboxSeesMailThatAnotherProcessDelivers) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    // The inbox is opened in this process before the deliveries and stays open through them, as in
    // a notifier that runs while mail arrives.
    ASSERT_EQ(LocalStartup((dir + "/notes.ini").c_str()), NotesOk);
    DatabaseHandle mailFile = 0;
    ASSERT_EQ(NSFDbOpen("Mail01/Acme!!mail/jroe.nsf", &mailFile), NotesOk);
    NoteId view = 0;
    ASSERT_EQ(NIFFindView(mailFile, "($Inbox)", NotesDesignClassView, &view), NotesOk);
    CollectionHandle inbox = 0;
    ASSERT_EQ(OpenViewCollection(mailFile, mailFile, view, 0, 0, &inbox, nullptr, nullptr, nullptr,
                                 nullptr),
              NotesOk);
    for (int i = 0; i < 3; i++) {
        RunResult result = Run({"deliver", dir, "--from", "Bob", "--subject", std::to_string(i)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The view takes in what the other process has saved when it is refreshed, so this must
        // come before the read.
        ASSERT_EQ(RefreshViewCollection(inbox), NotesOk);
        ViewPosition position = {};
        // The largest position, read with "current", leads to the last entry, so a single read
        // finds the newest mail without counting the entries.
        position.tumbler[0] = 0xFFFFFFFFu;
        BlockHandle block = 0;
        uint32_t returned = 0;
        ASSERT_EQ(ReadViewEntries(inbox, &position, NotesNavigateCurrent, 1, NotesNavigateNext, 1,
                                  NotesReturnNoteId, &block, nullptr, nullptr, &returned, nullptr),
                  NotesOk);
        ASSERT_EQ(returned, 1u);
        NoteId last = 0;
        // The block is plain bytes, so the ID is copied out, and this must happen before the block
        // is freed.
        memcpy(&last, LockBlock(block), sizeof last);
        FreeBlock(block);
        EXPECT_EQ(std::to_string(last) + "\n", result.out);
    }
}

/* --count delivers many mails in one process, each its own note in its own
 * transaction, and prints their IDs in order. A delivery opens only the
 * mail file: mail.box may be missing. */
TEST_F(MailctlTest, DeliverWithACountPutsThatManyMailsInOneProcess) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    // Removed after init made it, so a delivery that opened mail.box would fail or create it
    // again; the last check looks for the latter.
    std::filesystem::remove(dir + "/mail01/mail.box");
    RunResult result = Run({"deliver", dir, "--from", "Bob", "--subject", "Bulk", "--to",
                            "Jane Roe/Sales/Acme", "--body", "text", "--count", "5"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream printed(result.out);
    std::vector<unsigned> ids;
    unsigned id = 0;
    while (printed >> id) ids.push_back(id);
    ASSERT_EQ(ids.size(), 5u) << result.out;
    // Strictly rising IDs also prove that none was printed twice.
    for (size_t i = 1; i < ids.size(); i++) EXPECT_GT(ids[i], ids[i - 1]);

    nlohmann::json inbox = ListJson("inbox");
    ASSERT_EQ(inbox.size(), 5u);
    for (size_t i = 0; i < inbox.size(); i++) {
        EXPECT_EQ(inbox[i]["noteId"], ids[i]);
        EXPECT_EQ(inbox[i]["items"]["Subject"], "Bulk");
        EXPECT_EQ(inbox[i]["items"]["SendTo"], nlohmann::json::array({"Jane Roe/Sales/Acme"}));
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/mail01/mail.box")) << "deliver made mail.box";
}

TEST_F(MailctlTest, RouteDeliversWhatIsForTheUserAndEmptiesMailBox) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    // The recipient is written in lower case and without the organisation, and must still be
    // matched to Jane Roe/Sales/Acme. The second message names somebody else.
    SaveOutgoing({"jane roe", "Bob"}, "Re: Lunch");
    SaveOutgoing({"CN=Someone Else/O=Acme"}, "Not yours");

    nlohmann::json outbox = ListJson("outbox");
    ASSERT_EQ(outbox.size(), 2u);
    const nlohmann::json& items = outbox[0]["items"];
    EXPECT_EQ(items["SendTo"], nlohmann::json({"jane roe", "Bob"}));
    EXPECT_EQ(items["Recipients"], nlohmann::json({"jane roe", "Bob"}));
    EXPECT_EQ(items["Subject"], "Re: Lunch");
    EXPECT_EQ(items["Body"], "one \ntwo");
    // The 16 bytes that were set, in hex, followed by 48 zeros for the 24 bytes left zero.
    EXPECT_EQ(items["$Fonts"], "8bff2800010005f15465726d696e616c" + std::string(48, '0'));

    RunResult route = Run({"route", dir});
    ASSERT_EQ(route.exitCode, 0) << route.err;
    EXPECT_NE(route.out.find("delivered to the inbox of Jane Roe"), std::string::npos) << route.out;
    EXPECT_NE(route.out.find("is not for Jane Roe"), std::string::npos) << route.out;
    EXPECT_NE(route.out.find("Routed 2 messages, 1 delivered"), std::string::npos) << route.out;

    // Route takes both messages out of mail.box, also the one that was for nobody here, though
    // just one reaches the inbox.
    EXPECT_EQ(ListJson("outbox"), nlohmann::json::array());
    nlohmann::json inbox = ListJson("inbox");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0]["items"]["Subject"], "Re: Lunch");
    EXPECT_EQ(inbox[0]["items"]["From"], "Jane Roe/Sales/Acme");
    EXPECT_EQ(inbox[0]["items"]["$Fonts"], items["$Fonts"]);

    // A second run finds nothing to do, which counts as success, and shows that no message is
    // delivered twice.
    route = Run({"route", dir});
    ASSERT_EQ(route.exitCode, 0) << route.err;
    EXPECT_NE(route.out.find("Routed 0 messages"), std::string::npos) << route.out;
}

TEST_F(MailctlTest, RouteAndListCarryALongBodyWhole) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    std::string lines, shown;
    // Two megabytes are far more than a 16-bit length can count, so a length cut to 16 bits
    // anywhere on the way would lose text. The lines are numbered, so that a part lost or out of
    // place changes the result.
    for (int line = 0; lines.size() < 2 * 1024 * 1024; line++) {
        std::string text = "Line " + std::to_string(line) + " of the minutes";
        // The separator goes before each line but the first, so neither text ends in one. The two
        // differ just in that separator: a null byte in what is sent, a line break in what is
        // listed.
        lines += (line ? std::string(1, '\0') : std::string()) + text;
        shown += (line ? "\n" : "") + text;
    }
    SaveOutgoing({"Jane Roe"}, "Minutes", lines);
    RunResult route = Run({"route", dir});
    ASSERT_EQ(route.exitCode, 0) << route.err;
    nlohmann::json inbox = ListJson("inbox");
    ASSERT_EQ(inbox.size(), 1u);
    std::string body = inbox[0]["items"]["Body"];
    EXPECT_EQ(body.size(), shown.size());
    // Compared inside EXPECT_TRUE, so that a failure does not print both texts of two megabytes.
    EXPECT_TRUE(body == shown) << "the routed body differs from the one sent";
}

/* A long body whose value is missing or cut in mail.box is an error: list
 * says so and exits 1, route keeps the message where it is. */
TEST_F(MailctlTest, ADamagedLongValueIsAnErrorEverywhere) {
    // The value is missing, cut to its first 1000 bytes, or complete but of the wrong type in the
    // database; the last can be told by its type alone.
    for (const char* damage :
         {"DELETE FROM long_values", "UPDATE long_values SET value = substr(value, 1, 1000)",
          "UPDATE long_values SET value = CAST(value AS TEXT)"}) {
        SCOPED_TRACE(damage);
        // Each damage starts from a new setup, since the one before leaves a message that cannot
        // be routed.
        std::filesystem::remove_all(dir);
        ASSERT_EQ(Run({"init", dir}).exitCode, 0);
        // The body has to be long enough to be kept in long_values; a short one would leave the
        // statement nothing to damage.
        SaveOutgoing({"Jane Roe"}, "Minutes", std::string(200 * 1024, 'm'));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir + "/mail01/mail.box").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, damage, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before mailctl runs, so that this connection cannot hold a lock on the database.
        sqlite3_close(db);

        RunResult list = Run({"list", dir, "outbox", "--json"});
        EXPECT_EQ(list.exitCode, 1) << list.out;
        EXPECT_NE(list.err.find("missing or damaged"), std::string::npos) << list.err;
        RunResult route = Run({"route", dir});
        EXPECT_EQ(route.exitCode, 1) << route.out;
        EXPECT_EQ(ListJson("inbox"), nlohmann::json::array()) << "nothing delivered without it";
        ASSERT_EQ(sqlite3_open((dir + "/mail01/mail.box").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        // Counted in the database itself, because list fails on a damaged message and could not
        // show that it is still there.
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM notes WHERE class = 1", -1, &count,
                                     nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), 1) << "the message stays in mail.box";
        // The statement goes first, as sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(count);
        sqlite3_close(db);
    }
}

/* The exit status and the printed IDs are all a script gets: output that
 * cannot be written is a failure, which says how many mails went in; a
 * deliver stops at the first ID it cannot print, so that every mail in the
 * inbox but at most the last has its ID told. */
TEST_F(MailctlTest, OutputThatCannotBeWrittenIsAFailure) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    // The rows run in order on one inbox. Deliver is asked for 50 mails but stops after the first,
    // whose ID it cannot print, so the inbox holds 1; list and init add none, so it stays at 1.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
        size_t inbox; /* mails in the inbox after it */
    } cases[] = {
        {"Deliver",
         {"deliver", dir, "--from", "Bob", "--subject", "s", "--count", "50"},
         "1 mail was delivered",
         1},
        {"List", {"list", dir, "inbox"}, "cannot write", 1},
        {"Init", {"init", folder + "/second"}, "cannot write", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes to /dev/full fail as on a full disk, even though opening it succeeds.
        RunResult result = RunInto(c.arguments, "/dev/full");
        EXPECT_NE(result.exitCode, 0) << "a failed write reported as success";
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(ListJson("inbox").size(), c.inbox);
    }
}

/* A deliver killed at any moment leaves at most one delivered mail whose ID
 * was not printed, and every printed ID is a mail in the inbox: an ID is
 * out before the next mail is begun. */
TEST_F(MailctlTest, AKilledDeliverHasPrintedTheIdsOfItsMails) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    std::mt19937 random(20270103);
    // The delay varies so that the kill lands at different points of the work, while the fixed
    // seed keeps the planned delays the same from run to run.
    std::uniform_int_distribution<int> delayMs(20, 400);
    size_t before = 0;
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's output goes into the pipe directly, without a shell in between, so that
            // the signal hits mailctl itself.
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execl(MAILCTL_PATH, MAILCTL_PATH, "deliver", dir.c_str(), "--from", "Bob", "--subject",
                  "s", "--count", "30000", (char*)nullptr);
            // Reached only if mailctl could not be started; _exit leaves without running the test
            // program's own cleanup in the child.
            _exit(127);
        }
        // The parent must close its copy of the writing end, or the read loop below would never
        // see the end of the data.
        close(pipeEnds[1]);
        usleep((useconds_t)delayMs(random) * 1000);
        // SIGKILL cannot be caught, so mailctl gets no chance to print what it still holds. What
        // it had written stays in the pipe and is read afterwards.
        kill(child, SIGKILL);
        std::string printed;
        char chunk[4096];
        ssize_t got;
        while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
            printed.append(chunk, (size_t)got);
        close(pipeEnds[0]);
        int status = 0;
        // Collects the ended child, so that it does not remain as a zombie and has surely ended
        // before the inbox is listed.
        waitpid(child, &status, 0);
        std::set<unsigned> ids;
        std::istringstream lines(printed);
        unsigned id = 0;
        while (lines >> id) ids.insert(id);
        nlohmann::json inbox = ListJson("inbox");
        std::set<unsigned> there;
        for (const auto& mail : inbox) there.insert(mail["noteId"].get<unsigned>());
        for (unsigned printedId : ids) EXPECT_TRUE(there.count(printedId)) << printedId;
        // The inbox grows over the rounds, so the count from the round before is taken off. With
        // 12 IDs printed, 12 or 13 new mails are right: the one extra was saved just before the
        // kill.
        size_t delivered = inbox.size() - before;
        EXPECT_LE(delivered, ids.size() + 1) << "mails delivered without their IDs printed";
        before = inbox.size();
    }
}

/* A body file is text in UTF-8 (its byte-order mark left out), or UTF-16
 * with its mark, as Windows PowerShell writes files; anything else is
 * refused, and no mail is made of its bytes. */
TEST_F(MailctlTest, ABodyFileIsReadAsTextOrRefused) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    // The UTF-16 rows give their length explicitly, because their bytes include zeros. The 12
    // bytes of the little-endian row are the mark and five units, whose CR and LF are listed as a
    // single line break; the 5 bytes of the last row end in the middle of a unit.
    struct Case {
        const char* name;
        std::string bytes;
        int exitCode;
        std::string body; /* as listed; for a refusal, the message */
    } cases[] = {
        {"Utf8",
         "Gr\xC3\xBC\xC3\x9F"
         "e\nzwei",
         0,
         "Gr\xC3\xBC\xC3\x9F"
         "e\nzwei"},
        {"Utf8WithItsMark", "\xEF\xBB\xBFHallo", 0, "Hallo"},
        {"Utf16LittleEndian", std::string("\xFF\xFEH\0i\0\r\0\n\0\xFC\0", 12), 0, "Hi\n\xC3\xBC"},
        {"Utf16BigEndian", std::string("\xFE\xFF\0H\0i", 6), 0, "Hi"},
        {"Latin1",
         "Gr\xFC\xDF"
         "e",
         1, "not UTF-8"},
        {"Utf16CutInAHalf", std::string("\xFF\xFEH\0i", 5), 1, "UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder + "/body.txt", std::ios::binary | std::ios::trunc) << c.bytes;
        RunResult result = Run({"deliver", dir, "--from", "Bob", "--subject", c.name, "--body-file",
                                folder + "/body.txt"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.exitCode != 0) {
            EXPECT_NE(result.err.find(c.body), std::string::npos) << result.err;
            // A refused file has no mail to look at; its row ends with the message.
            continue;
        }
        nlohmann::json inbox = ListJson("inbox");
        ASSERT_FALSE(inbox.empty());
        // The subject is the name of the row, so this proves that the last mail is the one just
        // delivered before its body is compared.
        EXPECT_EQ(inbox.back()["items"]["Subject"], c.name);
        EXPECT_EQ(inbox.back()["items"]["Body"], c.body);
    }
}

TEST_F(MailctlTest, BadArgumentsAndSetupsFailClearly) {
    ASSERT_EQ(Run({"init", dir}).exitCode, 0);
    std::ofstream(folder + "/body.txt") << "x";
    // A folder can be named where a file is expected, and it must be reported as such rather than
    // read as an empty body.
    std::filesystem::create_directory(folder + "/a-folder");
    /* The exit status says what kind of failure it was: 64 for arguments
     * that make no command (with the usage printed), 2 for a bad setup, 1 for
     * what the command could not do; the text says which. */
    struct Case {
        // The arguments after the program name; the first row has none at all and gets the usage.
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, 64, "Usage: mailctl"},
        {{"frobnicate"}, 64, "there is no command \"frobnicate\""},
        {{"frobnicate"}, 64, "Usage: mailctl"},
        {{"list", dir, "sideways"}, 64, "sideways"},
        {{"deliver", dir, "--subject", "s"}, 64, "--from"},
        {{"deliver", dir, "--from", "f", "--subject", "s", "--body", "b", "--body-file",
          folder + "/body.txt"},
         64,
         "excludes"},
        {{"init", dir + "/x", "--preferences", "lots"}, 64, "preferences"},
        {{"deliver", dir, "--from", "f", "--subject", "s", "--count", "0"}, 64, "--count"},
        {{"deliver", dir, "--from", "f", "--subject", "s", "--count", "many"}, 64, "--count"},
        {{"deliver", folder + "/nowhere", "--from", "f", "--subject", "s"}, 2, "bad setup"},
        {{"list", folder + "/nowhere", "inbox"}, 2, "notes.ini was not found"},
        {{"deliver", dir, "--from", "f", "--subject", "s", "--body-file", folder + "/none"},
         1,
         "cannot read"},
        {{"deliver", dir, "--from", "f", "--subject", "s", "--body-file", folder + "/a-folder"},
         1,
         "not a file"},
    };
    for (const Case& c : cases) {
        RunResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        // Both outputs are searched, so a row does not depend on which of them carries the
        // message.
        EXPECT_NE((result.err + result.out).find(c.message), std::string::npos)
            << c.message << ": " << result.err << result.out;
    }
    // Listed after all the failures, so a single mail left behind by any of them would show.
    RunResult inbox = Run({"list", dir, "inbox", "--json"});
    EXPECT_EQ(inbox.out.find("\"noteId\""), std::string::npos) << "a failed deliver left a mail";
    // Replaces the setup with one that names no mail file, so this has to come after the checks
    // that need the good one.
    std::ofstream(dir + "/notes.ini", std::ios::trunc) << "MailServer=Mail01/Acme\n";
    RunResult result = Run({"list", dir, "inbox"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("no MailFile"), std::string::npos) << result.err;

    // Help that was asked for is a success and goes to standard output, whereas the usage shown
    // after a wrong command comes with 64.
    result = Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* command : {"init", "deliver", "list", "route"})
        EXPECT_NE(result.out.find(command), std::string::npos) << command;
}
