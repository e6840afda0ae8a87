/*
 * delivery_test.cpp: mail delivered by another process while the notifier
 * polls, through the real local runtime.
 *
 * A child process delivers RELIABILITY_DELIVERIES mails (10,000 unless the
 * environment says otherwise) into the inbox, one transaction each, while
 * the parent runs the notifier's poll back to back on a connection opened by
 * OpenMailConnection: the refresh and the read of the newest note ID, and
 * every other time the whole CheckInbox with its summary. Afterwards every
 * delivered mail is in the inbox, the newest note ID seen never went down,
 * SQLite's integrity check says "ok", and no run of failing polls lasted as
 * long as the runtime's busy wait.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "mail/mail.h"
#include "notes/local/internal.h"
#include "notes/local/local.h"
#include "win32_double.h"

namespace {

namespace wd = win32double;
using Clock = std::chrono::steady_clock;

const char* const DeliveryIni =
    "[Notes]\nMailServer=CN=Mail01/O=Acme\nMailFile=mail/jroe.nsf\nPreferences=262144\n"
    "UserName=CN=Jane Roe/OU=Sales/O=Acme\n";

/* The number of mails to deliver. */
uint32_t DeliveryCount(void) {
    const char* text = getenv("RELIABILITY_DELIVERIES");
    long count = text && *text ? strtol(text, nullptr, 10) : 10000;
    return count > 0 ? (uint32_t)count : 10000;
}

/* What the delivering child shares with the parent. */
struct Shared {
    std::atomic<uint32_t> delivered;
    std::atomic<uint32_t> failedAt; /* 1 + the mail whose delivery failed, or 0 */
    std::atomic<NotesStatus> failure;
    std::atomic<uint32_t> go; /* the parent's connection is open */
    NoteId noteIds[1];        /* `count` of them in the mapping */
};

/* The child: starts the runtime on the setup and delivers `count` mails,
 * recording each new note ID. */
[[noreturn]] void DeliverAll(const std::string& iniPath, uint32_t count, Shared* shared) {
    if (LocalStartup(iniPath.c_str()) != NotesOk) _exit(2);
    DatabaseHandle db = 0;
    if (NSFDbOpen("CN=Mail01/O=Acme!!mail/jroe.nsf", &db) != NotesOk) _exit(3);
    while (shared->go.load() == 0) sched_yield();
    for (uint32_t n = 0; n < count; n++) {
        std::string subject = "Mail " + std::to_string(n);
        const char* sendTo[] = {"CN=Jane Roe/OU=Sales/O=Acme"};
        NoteHandle note = 0;
        NoteId noteId = 0;
        NotesStatus status = CreateMessage(db, &note);
        if (!status) status = LocalSetTextItem(note, "From", "CN=Max Muster/O=Acme", 20);
        if (!status)
            status = LocalSetTextItem(note, "Subject", subject.c_str(), (uint32_t)subject.size());
        if (!status) status = LocalSetTextListItem(note, "SendTo", sendTo, 1);
        if (!status) status = LocalDeliverNote(note, &noteId);
        if (note) CloseNote(note);
        if (status) {
            shared->failure.store(status);
            shared->failedAt.store(n + 1);
            _exit(4);
        }
        shared->noteIds[n] = noteId;
        shared->delivered.store(n + 1);
    }
    CloseDatabase(db);
    NotesShutdown();
    _exit(0);
}

TEST(DeliveryTest, PollsSeeEveryMailWhileAnotherProcessDelivers) {
    const uint32_t count = DeliveryCount();
    char folderName[] = "/tmp/reliability-delivery-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    std::string folder = folderName;
    std::string iniPath = folder + "/notes.ini";
    ASSERT_EQ(LocalCreateSetup(folder.c_str(), DeliveryIni), NotesOk);
    ASSERT_EQ(LocalStartup(iniPath.c_str()), NotesOk);
    ASSERT_EQ(LocalCreateDatabase("CN=Mail01/O=Acme!!mail/jroe.nsf", 1), NotesOk);
    ASSERT_EQ(LocalCreateDatabase("CN=Mail01/O=Acme!!mail.box", 0), NotesOk);
    char databaseFile[4096];
    ASSERT_EQ(
        LocalResolveNetPath("CN=Mail01/O=Acme!!mail/jroe.nsf", databaseFile, sizeof databaseFile),
        NotesOk);
    NotesShutdown(); /* the child must not inherit open databases */

    size_t sharedSize = sizeof(Shared) + sizeof(NoteId) * count;
    void* memory =
        mmap(nullptr, sharedSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared();

    /* The child starts its own runtime: fork before this process opens
     * anything, and let it deliver once the connection is open. */
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) DeliverAll(iniPath, count, shared);

    wd::Reset();
    setenv("NOTES_INI", iniPath.c_str(), 1);
    ConnectionOutcome outcome;
    bool opened = OpenMailConnection(0, nullptr, &outcome) == NotesOk;
    if (!opened) kill(child, SIGKILL);
    ASSERT_TRUE(opened) << "step " << outcome.failedStep << ", status " << outcome.status;
    Clock::time_point started = Clock::now();
    shared->go.store(1);

    PollState pollState = NewPollState();
    NoteId highest = 0;
    uint64_t polls = 0, failedPolls = 0, summaries = 0, wentDown = 0;
    double longestFailingMs = 0;
    Clock::time_point failingSince{};
    bool failing = false;
    int waitStatus = 0;
    for (;;) {
        bool childDone = waitpid(child, &waitStatus, WNOHANG) == child;
        NotesStatus status = RefreshViewCollection(mailConnection.inboxCollection);
        NoteId newest = 0;
        bool ok = status == NotesOk &&
                  ReadNewestNoteId(mailConnection.inboxCollection, &newest) == NotesOk;
        polls++;
        if (ok) {
            if (newest < highest) wentDown++;
            if (newest > highest) highest = newest;
            if (failing) {
                double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - failingSince).count();
                if (ms > longestFailingMs) longestFailingMs = ms;
                failing = false;
            }
        } else {
            failedPolls++;
            if (!failing) failingSince = Clock::now();
            failing = true;
        }
        if (polls % 2 == 0) {
            /* The notifier's own poll: a mail it announces is one delivered. */
            MailSummary* summary = nullptr;
            CheckInbox(&pollState, &summary);
            if (summary) {
                summaries++;
                EXPECT_NE(summary->subject, nullptr);
                if (summary->subject) {
                    EXPECT_EQ(strncmp(summary->subject, "Mail ", 5), 0);
                }
                EXPECT_NE(summary->noteId, 0u);
                FreeMailSummary(summary);
            }
        }
        if (childDone) break;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    ASSERT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0)
        << "the deliverer failed at mail " << shared->failedAt.load() << " with status "
        << shared->failure.load() << " (wait status " << waitStatus << ")";
    ASSERT_EQ(shared->delivered.load(), count);
    EXPECT_FALSE(failing) << "the polls were still failing at the end";
    EXPECT_EQ(wentDown, 0u) << "the newest note ID went down";
    EXPECT_LT(longestFailingMs, (double)LocalBusyMilliseconds);

    /* Every delivered mail is in the inbox, in delivery order. */
    NoteId* listed = nullptr;
    uint32_t listedCount = 0;
    ASSERT_EQ(LocalListNotes(mailConnection.mailFileDb, 1, &listed, &listedCount), NotesOk);
    ASSERT_EQ(listedCount, count);
    uint32_t mismatches = 0;
    for (uint32_t n = 0; n < count; n++) mismatches += listed[n] != shared->noteIds[n] ? 1 : 0;
    free(listed);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(highest, shared->noteIds[count - 1]);
    CloseMailConnection();

    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databaseFile, &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &check, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ((const char*)sqlite3_column_text(check, 0), "ok");
    sqlite3_finalize(check);
    sqlite3_close(connection);

    std::printf("%u mails delivered in %.1f s during %llu polls (%llu failed, longest failing "
                "%.0f ms, %llu announced)\n",
                count, seconds, (unsigned long long)polls, (unsigned long long)failedPolls,
                longestFailingMs, (unsigned long long)summaries);
    munmap(memory, sharedSize);
    unsetenv("NOTES_INI");
    std::filesystem::remove_all(folder);
}

} // namespace
