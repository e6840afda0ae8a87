/*
 * bench.cpp: the benchmarks of the notifier's steady work, on the local
 * runtime and real files in a data folder.
 *
 * Every target is a ratio between two cases run in the same process, because
 * absolute times drift on shared machines:
 *   poll_quiet/N       CheckInbox with nothing new, inbox of N mails
 *   sqlite_newest/N    the plainest read of the newest inbox entry, same file
 *   poll_announce/K    CheckInbox that finds a new mail (50 SendTo, 20 CopyTo,
 *                      a body of K KB: 32 and 8,192), reads and frees its
 *                      summary and keeps the new mark in notes.ini
 *   sqlite_range       the floor of that: one range query over the mail's
 *                      items, the same seven items copied to the heap and
 *                      translated into the code page by a plain loop
 *   sqlite_items       the same items read with one prepared query each
 *   summary_part/K     a part of that poll alone: 0 opening the note,
 *                      1 its body, 2 its SendTo and CopyTo lists, 3 the
 *                      mark kept in notes.ini
 *   send/N             SendComposedMail with N addresses in each of To, Cc
 *                      and Bcc and a 60 KB body, saved into mail.box
 *   send_lists/N       only the four recipients lists of such a send
 *   memory/P           P polls, an arrival every tenth, resident memory
 *                      after the first 1,000 polls and after the last
 * The notifier's code runs as in the product: OpenMailConnection on a setup
 * that NOTES_INI points at, with the Win32 double for the platform calls.
 *
 * Options of its own (before Google Benchmark's):
 *   --smoke          each case once on tiny sizes (the ctest smoke run)
 *   --data-dir=DIR   keep the built setups in DIR and reuse them (default: a
 *                    temporary folder, removed at the end)
 * The exit status is 1 when a case failed its own checks.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/app.h"
#include "bench/fixture.h"
#include "bench/plain.h"
#include "mail/mail.h"
#include "notes/local/local.h"
#include "win32_double.h"

/* Set by --smoke: tiny sizes, one iteration each. */
static int benchSmoke = 0;
/* Set when a case failed a check: the exit status says so. */
static int benchFailed = 0;

/* Ends the case `state` as failed with `reason`. */
static void FailCase(benchmark::State& state, const std::string& reason) {
    benchFailed = 1;
    fprintf(stderr, "FAILED: %s\n", reason.c_str());
    state.SkipWithError(reason.c_str());
}

/* Opens the setup `name` (built on first use; see BenchOpenSetup) and says
 * on stderr how long a build took. Returns 0 after failing the case. */
static int UseSetup(benchmark::State& state, const std::string& name, uint32_t mailCount,
                    const BenchMail* lastMail, int fresh, BenchSetup* setup) {
    auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!BenchOpenSetup(name, mailCount, lastMail, fresh, setup, &error)) {
        FailCase(state, error);
        return 0;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0.5)
        fprintf(stderr, "setup %s: %u mails, ready in %.1f s\n", name.c_str(),
                (unsigned)setup->mailCount, seconds);
    return 1;
}

/* Opens the notifier's connection on `setup`, as WinMain does, with NOTES_INI
 * pointing at the setup's notes.ini. Returns 0 after failing the case. */
static int OpenNotifierConnection(benchmark::State& state, const BenchSetup& setup) {
    BenchSelectSetup(setup);
    char program[] = "notifier.exe";
    char* argv[] = {program, nullptr};
    ConnectionOutcome outcome;
    NotesStatus status = OpenMailConnection(1, argv, &outcome);
    if (status != NotesOk) {
        char errorText[ErrorTextCapacity + 1];
        WriteStatusText(status, errorText, ErrorTextCapacity);
        FailCase(state, "OpenMailConnection, step " + std::to_string(outcome.failedStep) + ": " +
                            errorText);
        return 0;
    }
    /* As the notifier's start ends: mail.box waits for a send. */
    LetMailBoxGo();
    return 1;
}

/* Opens the mail file of `setup` with SQLite, as another reader would, and
 * prepares `sql` on it. Returns 0 after failing the case. */
static int OpenPlainReader(benchmark::State& state, const std::string& path, const char* sql,
                           sqlite3** connection, sqlite3_stmt** statement) {
    *statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(*connection, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) !=
            SQLITE_OK) {
        FailCase(state, std::string("SQLite on ") + path + ": " + sqlite3_errmsg(*connection));
        sqlite3_finalize(*statement);
        sqlite3_close(*connection);
        *connection = nullptr;
        return 0;
    }
    return 1;
}

/* The name of the setup with an inbox of `count` small mails. */
static std::string InboxSetupName(int64_t count) {
    return "inbox-" + std::to_string(count);
}

/* ---- poll when nothing is new ------------------------------------------------ */

/* CheckInbox on the running connection, inbox of range(0) mails, no arrival:
 * one refresh and one read of the last entry's note ID per poll. */
static void PollQuiet(benchmark::State& state) {
    BenchSetup setup;
    if (!UseSetup(state, InboxSetupName(state.range(0)), (uint32_t)state.range(0), nullptr, 0,
                  &setup) ||
        !OpenNotifierConnection(state, setup))
        return;
    PollState poll = NewPollState();
    MailSummary* first = nullptr;
    CheckInbox(&poll, &first); /* only records */
    if (first || poll.lastSeenNoteId != setup.newestNoteId) {
        FreeMailSummary(first);
        CloseMailConnection();
        FailCase(state, "the first poll did not record the newest mail");
        return;
    }
    int announced = 0;
    for (auto _ : state) {
        MailSummary* summary = nullptr;
        CheckInbox(&poll, &summary);
        if (summary) {
            announced++;
            FreeMailSummary(summary);
        }
    }
    CloseMailConnection();
    if (announced) FailCase(state, "a poll announced a mail although nothing arrived");
    state.counters["mails"] = (double)setup.mailCount;
}

/* The plainest read of the newest inbox entry that SQLite can do on the same
 * file: one prepared statement on the view's primary key, stepped once. */
static void SqliteNewest(benchmark::State& state) {
    BenchSetup setup;
    if (!UseSetup(state, InboxSetupName(state.range(0)), (uint32_t)state.range(0), nullptr, 0,
                  &setup))
        return;
    sqlite3* connection = nullptr;
    sqlite3_stmt* newest = nullptr;
    if (!OpenPlainReader(state, setup.mailFilePath,
                         "SELECT note_id FROM view_entries WHERE view_id = ?1 "
                         "ORDER BY note_id DESC LIMIT 1",
                         &connection, &newest))
        return;
    sqlite3_bind_int64(newest, 1, setup.inboxViewId);
    sqlite3_int64 noteId = 0;
    for (auto _ : state) {
        if (sqlite3_step(newest) == SQLITE_ROW) noteId = sqlite3_column_int64(newest, 0);
        benchmark::DoNotOptimize(noteId);
        sqlite3_reset(newest);
    }
    sqlite3_finalize(newest);
    sqlite3_close(connection);
    if ((NoteId)noteId != setup.newestNoteId) FailCase(state, "the newest entry was not read");
    state.counters["mails"] = (double)setup.mailCount;
}

/* ---- poll that announces ----------------------------------------------------- */

/* The mail that the announcing poll finds, with a body of `bodyKilobytes`. */
static BenchMail AnnouncedMail(int64_t bodyKilobytes = 32) {
    return BenchLargeMail(50, 20, (uint32_t)(bodyKilobytes * 1024), 1);
}

/* The setup of the announcing poll with that body. */
static std::string AnnounceSetupName(int64_t bodyKilobytes = 32) {
    return bodyKilobytes == 32 ? std::string("announce")
                               : "announce-" + std::to_string(bodyKilobytes) + "k";
}

/* Mails in the inbox before the announced one. */
static uint32_t AnnounceBackground(void) {
    return benchSmoke ? 10 : 1000;
}

/* Makes the poll state of `setup`'s connection as the notifier's start
 * makes it (the mail file's identity read, so that every announcing poll
 * keeps its mark in notes.ini), with the mark `mark`. */
static PollState AnnouncingPollState(NoteId mark) {
    PollState poll = NewPollState();
    ResumePollState(&poll, 0);
    poll.firstPoll = 0;
    poll.lastSeenNoteId = mark;
    return poll;
}

/* Before the announcing poll number `round`: the mark back at `mark`, and
 * the kept mark made to differ from what the poll will keep, so that every
 * poll writes notes.ini as a poll that finds a new mail does (a value of the
 * same length, another file's identity every other round). */
static void SetBackTheMark(PollState* poll, const char* identity, NoteId mark, uint64_t round) {
    poll->lastSeenNoteId = mark;
    size_t last = strlen(identity) - 1;
    poll->databaseId[last] = round % 2 ? identity[last] : identity[last] == '0' ? '1' : '0';
}

/* Whether notes.ini of `setup` keeps `mark` as the mail mark, as the last
 * announcing poll wrote it (on disk, not only in the runtime's copy). */
static int KeepsTheMark(const BenchSetup& setup, NoteId mark) {
    FILE* file = fopen(setup.iniPath.c_str(), "rb");
    if (!file) return 0;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    fclose(file);
    char value[32];
    snprintf(value, sizeof value, ":%08lx", (unsigned long)mark);
    size_t line = text.find("MailNotifierLastMail=");
    return line != std::string::npos && text.find(value, line) != std::string::npos;
}

/* CheckInbox that finds the newest mail above its mark, reads it with
 * ReadMailSummary and frees the summary: the mark is set back below the
 * newest mail before each poll. range(0) is the body's size in KB. */
static void PollAnnounce(benchmark::State& state) {
    BenchMail mail = AnnouncedMail(state.range(0));
    BenchSetup setup;
    if (!UseSetup(state, AnnounceSetupName(state.range(0)), AnnounceBackground(), &mail, 0,
                  &setup) ||
        !OpenNotifierConnection(state, setup))
        return;
    PollState poll = AnnouncingPollState(setup.newestNoteId - 1);
    if (poll.databaseId[0] == '\0') {
        CloseMailConnection();
        FailCase(state, "the mail file's identity cannot be read");
        return;
    }
    MailSummary* check = nullptr;
    CheckInbox(&poll, &check);
    std::string wrong;
    if (!check)
        wrong = "the new mail was not announced";
    else if (check->sendTo.count != 50 || check->copyTo.count != 20 || !check->body ||
             strlen(check->body) < (benchSmoke ? 1000 : 30000) ||
             check->noteId != setup.newestNoteId)
        wrong = "the summary does not hold the mail's items";
    FreeMailSummary(check);
    if (!wrong.empty()) {
        CloseMailConnection();
        FailCase(state, wrong);
        return;
    }
    std::string identity = poll.databaseId;
    uint64_t round = 0;
    for (auto _ : state) {
        SetBackTheMark(&poll, identity.c_str(), setup.newestNoteId - 1, round++);
        MailSummary* summary = nullptr;
        CheckInbox(&poll, &summary);
        if (!summary) {
            wrong = "a poll did not announce the mail";
            break;
        }
        FreeMailSummary(summary);
    }
    CloseMailConnection();
    if (wrong.empty() && !KeepsTheMark(setup, setup.newestNoteId))
        wrong = "notes.ini does not keep the mark of the announced mail";
    if (!wrong.empty()) FailCase(state, wrong);
}

/* The announcing poll as the size of the inbox and of the burst grow:
 * CheckInbox with the mark range(1) mails below the newest of an inbox of
 * range(0) small mails; the count of the new mails is part of it. */
static void PollAnnounceCount(benchmark::State& state) {
    BenchSetup setup;
    if (!UseSetup(state, InboxSetupName(state.range(0)), (uint32_t)state.range(0), nullptr, 0,
                  &setup) ||
        !OpenNotifierConnection(state, setup))
        return;
    NoteId mark = setup.newestNoteId - (NoteId)state.range(1);
    PollState poll = AnnouncingPollState(mark);
    uint32_t arrived = 0;
    std::string wrong;
    std::string identity = poll.databaseId;
    uint64_t round = 0;
    for (auto _ : state) {
        SetBackTheMark(&poll, identity.c_str(), mark, round++);
        MailSummary* summary = nullptr;
        CheckInbox(&poll, &summary);
        if (!summary) {
            wrong = "a poll did not announce the mail";
            break;
        }
        arrived = poll.arrived;
        FreeMailSummary(summary);
    }
    CloseMailConnection();
    uint32_t expected = (uint32_t)std::min<int64_t>(state.range(1), MailCountRead);
    if (wrong.empty() && arrived != expected)
        wrong =
            "counted " + std::to_string(arrived) + " new mails, not " + std::to_string(expected);
    if (!wrong.empty()) FailCase(state, wrong);
    state.counters["mails"] = (double)setup.mailCount;
    state.counters["burst"] = (double)state.range(1);
}

/* The parts of the announcing poll, each alone, so that a slow one can be
 * taken apart: range(0) 0 opens and closes the note, 1 reads the body, 2
 * reads the SendTo and CopyTo lists (the note opened once beforehand), 3
 * keeps the new mark in notes.ini as the poll does (another mark each
 * time, of the same length: written in place). */
static void SummaryPart(benchmark::State& state) {
    BenchMail mail = AnnouncedMail();
    BenchSetup setup;
    if (!UseSetup(state, "announce", AnnounceBackground(), &mail, 0, &setup) ||
        !OpenNotifierConnection(state, setup))
        return;
    NoteHandle note = 0;
    if (OpenNoteById(mailConnection.mailFileDb, setup.newestNoteId, 0, &note) != NotesOk) {
        CloseMailConnection();
        FailCase(state, "the announced mail cannot be opened");
        return;
    }
    int64_t part = state.range(0);
    std::string identity = AnnouncingPollState(setup.newestNoteId).databaseId;
    uint64_t round = 0;
    for (auto _ : state) {
        if (part == 0) {
            NoteHandle opened = 0;
            OpenNoteById(mailConnection.mailFileDb, setup.newestNoteId, 0, &opened);
            CloseNote(opened);
        } else if (part == 1) {
            uint32_t unread = 0; /* as the announce reads it: what is left unread too */
            free(ReadSummaryBody(note, "Body", &unread));
        } else if (part == 3) {
            KeepMailMark(0, identity.c_str(), setup.newestNoteId - (round++ % 2), nullptr);
        } else {
            NameList lists[2] = {};
            lists[0].entries = ReadSummaryList(note, "SendTo", &lists[0].count, 1);
            lists[1].entries = ReadSummaryList(note, "CopyTo", &lists[1].count, 1);
            for (NameList& list : lists) {
                for (uint32_t i = 0; i < list.count; i++) free(list.entries[i]);
                free(list.entries);
            }
        }
    }
    CloseNote(note);
    CloseMailConnection();
}

/* The items that ReadMailSummary reads, in its order. */
static const char* const summaryItems[] = {"From",    "SendTo", "CopyTo", "BlindCopyTo",
                                           "Subject", "Body",   "ReplyTo"};
#define SummaryItemCount 7

/* Steps the plain reader's `newest` statement once: the newest inbox entry's
 * note ID, or 0. */
static sqlite3_int64 NewestNoteId(sqlite3_stmt* newest) {
    sqlite3_int64 noteId = 0;
    if (sqlite3_step(newest) == SQLITE_ROW) noteId = sqlite3_column_int64(newest, 0);
    sqlite3_reset(newest);
    return noteId;
}

/* Prepares `sql` as a second statement on the plain reader's `connection`
 * beside `first`; on failure fails the case, closes both and returns 0. */
static int PrepareBeside(benchmark::State& state, sqlite3* connection, sqlite3_stmt* first,
                         const char* sql, sqlite3_stmt** statement) {
    if (sqlite3_prepare_v3(connection, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) ==
        SQLITE_OK)
        return 1;
    FailCase(state, std::string("prepare: ") + sqlite3_errmsg(connection));
    sqlite3_finalize(first);
    sqlite3_close(connection);
    return 0;
}

/* The announced mail's setup opened by a plain SQLite reader: `newest`
 * reads the newest inbox entry, `second` is `sql` beside it. Returns 0
 * after failing the case. */
static int OpenAnnounceReader(benchmark::State& state, const char* sql, sqlite3** connection,
                              sqlite3_stmt** newest, sqlite3_stmt** second) {
    BenchMail mail = AnnouncedMail();
    BenchSetup setup;
    if (!UseSetup(state, AnnounceSetupName(), AnnounceBackground(), &mail, 0, &setup)) return 0;
    if (!OpenPlainReader(state, setup.mailFilePath,
                         "SELECT note_id FROM view_entries WHERE view_id = ?1 "
                         "ORDER BY note_id DESC LIMIT 1",
                         connection, newest) ||
        !PrepareBeside(state, *connection, *newest, sql, second))
        return 0;
    sqlite3_bind_int64(*newest, 1, setup.inboxViewId);
    return 1;
}

/* The same work done plainly with SQLite: the newest entry, then each of the
 * summary's items by one prepared query, each value copied to the heap, and
 * everything freed again. */
static void SqliteItems(benchmark::State& state) {
    sqlite3* connection = nullptr;
    sqlite3_stmt* newest = nullptr;
    sqlite3_stmt* item = nullptr;
    if (!OpenAnnounceReader(state, "SELECT value FROM items WHERE note_id = ?1 AND name = ?2",
                            &connection, &newest, &item))
        return;
    size_t bytesRead = 0;
    for (auto _ : state) {
        sqlite3_int64 noteId = NewestNoteId(newest);
        char* values[SummaryItemCount] = {};
        bytesRead = 0;
        for (int i = 0; i < SummaryItemCount; i++) {
            sqlite3_bind_int64(item, 1, noteId);
            sqlite3_bind_text(item, 2, summaryItems[i], -1, SQLITE_STATIC);
            if (sqlite3_step(item) == SQLITE_ROW) {
                size_t length = (size_t)sqlite3_column_bytes(item, 0);
                values[i] = (char*)malloc(length + 1);
                if (values[i]) {
                    if (length) memcpy(values[i], sqlite3_column_blob(item, 0), length);
                    values[i][length] = '\0';
                    bytesRead += length;
                }
            }
            sqlite3_reset(item);
        }
        benchmark::DoNotOptimize(values);
        for (int i = 0; i < SummaryItemCount; i++) free(values[i]);
    }
    sqlite3_finalize(item);
    sqlite3_finalize(newest);
    sqlite3_close(connection);
    if (bytesRead < 32 * 1024) FailCase(state, "the mail's items were not read");
}

/* The floor of the announcing poll: the newest entry, then one range query
 * over the mail's items in their order, each of the seven summary items
 * translated (at most the 32,767 bytes that are shown) into a heap copy by
 * PlainUtf8ToCp1252, and everything freed again. */
static void SqliteRange(benchmark::State& state) {
    sqlite3* connection = nullptr;
    sqlite3_stmt* newest = nullptr;
    sqlite3_stmt* items = nullptr;
    if (!OpenAnnounceReader(state, "SELECT name, value FROM items WHERE note_id = ?1", &connection,
                            &newest, &items))
        return;
    size_t bytesRead = 0;
    for (auto _ : state) {
        sqlite3_int64 noteId = NewestNoteId(newest);
        char* values[SummaryItemCount] = {};
        bytesRead = 0;
        sqlite3_bind_int64(items, 1, noteId);
        while (sqlite3_step(items) == SQLITE_ROW) {
            const char* name = (const char*)sqlite3_column_text(items, 0);
            int wanted = 0;
            while (wanted < SummaryItemCount && strcasecmp(name, summaryItems[wanted]) != 0)
                wanted++;
            if (wanted == SummaryItemCount || values[wanted]) continue;
            size_t length = (size_t)sqlite3_column_bytes(items, 1);
            if (length > 32767) length = 32767;
            values[wanted] = (char*)malloc(length + 1);
            if (values[wanted])
                bytesRead += PlainUtf8ToCp1252((const unsigned char*)sqlite3_column_blob(items, 1),
                                               length, values[wanted]);
        }
        sqlite3_reset(items);
        benchmark::DoNotOptimize(values);
        for (int i = 0; i < SummaryItemCount; i++) free(values[i]);
    }
    sqlite3_finalize(items);
    sqlite3_finalize(newest);
    sqlite3_close(connection);
    if (bytesRead < (benchSmoke ? 1000u : 32u * 1024u))
        FailCase(state, "the mail's items were not read");
}

/* ---- sending -------------------------------------------------------------------- */

/* The compose form's buffers, as the compose dialog hands them over. */
struct SendTexts {
    char to[2048];
    char cc[2048];
    char bcc[2048];
    char from[512];
    char subject[2048];
    char body[65536];
};

/* A comma-separated list of `count` addresses "<letter>NNNN". Five letters
 * each, so that 300 of them fit the form's 2046 characters. */
static std::string AddressText(char letter, int64_t count) {
    std::string text;
    char address[16];
    for (int64_t i = 0; i < count; i++) {
        snprintf(address, sizeof address, "%c%04u", letter, (unsigned)(i % 10000));
        if (i) text += ',';
        text += address;
    }
    return text;
}

/* The form of a send with `count` addresses in each of To, Cc and Bcc and a
 * 60 KB body in CR LF lines. */
static void MakeSendTexts(int64_t count, SendTexts* texts) {
    snprintf(texts->to, sizeof texts->to, "%s", AddressText('t', count).c_str());
    snprintf(texts->cc, sizeof texts->cc, "%s", AddressText('c', count).c_str());
    snprintf(texts->bcc, sizeof texts->bcc, "%s", AddressText('b', count).c_str());
    snprintf(texts->from, sizeof texts->from, "Jane Roe/Sales/Acme");
    snprintf(texts->subject, sizeof texts->subject, "Figures of the quarter, please read");
    std::string body;
    for (unsigned line = 0; body.size() < 60 * 1024; line++)
        body += "Line " + std::to_string(line) + " of the message that goes out to everybody.\r\n";
    body.resize(60 * 1024);
    snprintf(texts->body, sizeof texts->body, "%s", body.c_str());
}

/* The number of entries of the "Recipients" item of the last message saved
 * in mail.box at `path`, or -1. */
static int32_t LastRecipientsCount(const std::string& path) {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    int32_t count = -1;
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(connection,
                           "SELECT value FROM items WHERE name = 'Recipients' AND "
                           "note_id = (SELECT max(id) FROM notes WHERE class = 1)",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = LocalTextListCount((const unsigned char*)sqlite3_column_blob(statement, 0),
                                   (uint32_t)sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return count;
}

/* SendComposedMail into mail.box with range(0) addresses in each of To, Cc
 * and Bcc and a 60 KB body. The form is filled afresh before every send
 * (the send changes its texts in place). */
static void Send(benchmark::State& state) {
    BenchSetup setup;
    if (!UseSetup(state, "send", 0, nullptr, 0, &setup) || !OpenNotifierConnection(state, setup))
        return;
    static SendTexts pristine, form;
    MakeSendTexts(state.range(0), &pristine);
    NotesStatus status = 0;
    for (auto _ : state) {
        memcpy(&form, &pristine, sizeof form);
        status = SendComposedMail(form.to, form.cc, form.bcc, form.from, form.subject, form.body,
                                  nullptr);
        if (status) break;
    }
    CloseMailConnection();
    if (status) {
        FailCase(state, "SendComposedMail failed with status " + std::to_string(status));
        return;
    }
    int32_t recipients = LastRecipientsCount(setup.mailBoxPath);
    if (recipients != 3 * state.range(0))
        FailCase(state, "the saved message names " + std::to_string(recipients) +
                            " recipients, not " + std::to_string(3 * state.range(0)));
    state.counters["addresses"] = (double)(3 * state.range(0));
}

/* Only the recipients lists of such a send: a new message, the four
 * WriteAddressList calls that SendComposedMail makes, the message discarded. */
static void SendLists(benchmark::State& state) {
    BenchSetup setup;
    if (!UseSetup(state, "send", 0, nullptr, 0, &setup) || !OpenNotifierConnection(state, setup))
        return;
    static SendTexts form;
    MakeSendTexts(state.range(0), &form);
    static char all[3 * 2048];
    snprintf(all, sizeof all, "%s,%s,%s", form.to, form.cc, form.bcc);
    const char* texts[4] = {form.to, all, form.cc, form.bcc};
    const uint16_t codes[4] = {MailItemSendTo, MailItemRecipients, MailItemCopyTo,
                               MailItemBlindCopyTo};
    DatabaseHandle mailBox = 0;
    NotesStatus status = OpenedMailBox(&mailBox);
    for (auto _ : state) {
        if (status) break;
        NoteHandle message = 0;
        status = CreateMessage(mailBox, &message);
        for (int i = 0; i < 4 && !status; i++) {
            BlockHandle list = 0;
            status = WriteAddressList(message, codes[i], texts[i], &list);
            if (list) FreeBlock(list);
        }
        if (message) CloseNote(message);
        if (status) break;
    }
    CloseMailConnection();
    if (status) FailCase(state, "WriteAddressList failed with status " + std::to_string(status));
}

/* ---- deliveries ------------------------------------------------------------------ */

/* The mail of every delivery case: a sender, one recipient, a subject, a
 * form and a short body, as a mail of a busy inbox looks. */
static BenchMail DeliveredMail(void) {
    return BenchSmallMail(7);
}

/* Deliveries through the runtime, in one process, into a mail file that
 * grows: each its own note and transaction, as mailctl delivers. */
static void DeliverRuntime(benchmark::State& state) {
    BenchSetup setup;
    if (!UseSetup(state, "deliver-runtime", 0, nullptr, 1, &setup)) return;
    NotesStatus status = LocalStartup(setup.iniPath.c_str());
    DatabaseHandle db = 0;
    if (!status) status = NSFDbOpen(BenchMailFileNetPath, &db);
    BenchMail mail = DeliveredMail();
    for (auto _ : state) {
        if (status) break;
        status = BenchDeliverWithRuntime(db, mail);
    }
    NotesShutdown();
    if (status) FailCase(state, "a delivery failed with status " + std::to_string(status));
}

/* The same rows written by SQLite alone, one transaction each, as durable
 * as the runtime's (WAL, SQLite's default synchronous). */
static void DeliverSqlite(benchmark::State& state) {
    BenchSetup setup;
    if (!UseSetup(state, "deliver-sqlite", 0, nullptr, 1, &setup)) return;
    BenchWriter writer;
    std::string error;
    if (!BenchOpenWriter(setup.mailFilePath, 0, &writer, &error)) {
        FailCase(state, error);
        return;
    }
    BenchExec(writer.connection, "PRAGMA synchronous=FULL");
    BenchMail mail = DeliveredMail();
    int ok = 1;
    for (auto _ : state) {
        NoteId noteId = 0;
        ok = BenchExec(writer.connection, "BEGIN IMMEDIATE") &&
             BenchInsertMail(&writer, mail, &noteId) && BenchExec(writer.connection, "COMMIT");
        if (!ok) break;
    }
    BenchCloseWriter(&writer);
    if (!ok) FailCase(state, "a delivery with SQLite failed");
}

/* The mailctl program, for the bulk delivery (--mailctl=PATH). */
static std::string mailctlPath;

/* `mailctl deliver --count N` (range(0) mails) into a new setup, timed from
 * the start of the process to its end; the time is given per mail. */
static void MailctlBulk(benchmark::State& state) {
    if (mailctlPath.empty()) {
        state.SkipWithError("no --mailctl=PATH given");
        return;
    }
    const int64_t count = state.range(0);
    std::string folder = BenchDataFolder() + "/mailctl-bulk";
    std::string quiet = " >/dev/null 2>&1";
    for (auto _ : state) {
        std::string reset =
            "rm -rf '" + folder + "' && '" + mailctlPath + "' init '" + folder + "'" + quiet;
        if (system(reset.c_str()) != 0) {
            state.SkipWithError("mailctl init failed");
            return;
        }
        std::string deliver = "'" + mailctlPath + "' deliver '" + folder +
                              "' --from 'CN=Sender 7/OU=Sales/O=Acme' --to "
                              "'CN=Jane Roe/OU=Sales/O=Acme' --subject 'Weekly report 7' "
                              "--body 'Short note number 7.' --count " +
                              std::to_string(count) + quiet;
        auto start = std::chrono::steady_clock::now();
        int rc = system(deliver.c_str());
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0) {
            state.SkipWithError("mailctl deliver failed");
            return;
        }
        state.SetIterationTime(seconds / (double)count);
    }
    std::string cleanup = "rm -rf '" + folder + "'";
    if (system(cleanup.c_str()) != 0) fprintf(stderr, "bench: cannot remove %s\n", folder.c_str());
    state.counters["mails"] = (double)count;
}

/* ---- memory over a long life ---------------------------------------------------- */

/* range(0) polls in one process, with a mail delivered before every tenth
 * (by a child process, as a server would), each summary read and freed.
 * Reports the resident memory after the first range(1) polls and after the
 * last one. */
static void Memory(benchmark::State& state) {
    int64_t polls = state.range(0), early = state.range(1);
    BenchSetup setup;
    if (!UseSetup(state, "memory", 100, nullptr, 1, &setup)) return;
    BenchDeliverer deliverer{};
    std::string error;
    if (!BenchStartDeliverer(setup, 20, 10, 16 * 1024, &deliverer, &error)) {
        FailCase(state, error);
        return;
    }
    if (!OpenNotifierConnection(state, setup)) {
        BenchStopDeliverer(&deliverer);
        return;
    }
    long residentEarly = -1, residentLast = -1;
    int64_t delivered = 0, announced = 0;
    for (auto _ : state) {
        PollState poll = NewPollState();
        for (int64_t i = 1; i <= polls; i++) {
            if (i % 10 == 0) {
                if (!BenchDeliver(&deliverer)) {
                    error = "a delivery failed";
                    break;
                }
                delivered++;
            }
            MailSummary* summary = nullptr;
            CheckInbox(&poll, &summary);
            if (summary) {
                announced++;
                FreeMailSummary(summary);
            }
            if (i == early) residentEarly = BenchResidentKilobytes();
        }
        residentLast = BenchResidentKilobytes();
    }
    CloseMailConnection();
    BenchStopDeliverer(&deliverer);
    if (error.empty() && announced != delivered)
        error =
            std::to_string(announced) + " of " + std::to_string(delivered) + " arrivals announced";
    if (error.empty() && (residentEarly < 0 || residentLast < 0))
        error = "cannot read VmRSS from /proc/self/status";
    if (!error.empty()) {
        FailCase(state, error);
        return;
    }
    state.counters["rss_early_kb"] = (double)residentEarly;
    state.counters["rss_last_kb"] = (double)residentLast;
    state.counters["rss_growth_kb"] = (double)(residentLast - residentEarly);
    state.counters["arrivals"] = (double)delivered;
}

/* ---- notes.ini ------------------------------------------------------------------ */

/* The start of the runtime on a notes.ini of the setup's lines and then
 * `range(0)` lines more, each three bytes, with an "=" in each
 * (`range(1)` 0: "a=" lines) or in none (1: a pasted block, a comment
 * style), and one look for a variable that is not there: what a start and
 * every setting read cost in such a file. */
static void IniStart(benchmark::State& state) {
    std::string folder = BenchDataFolder() + "/ini-lines-" + std::to_string(state.range(0)) + "-" +
                         std::to_string(state.range(1));
    std::string iniPath = folder + "/notes.ini";
    std::string text = "[Notes]\nMailServer=Mail01/Acme\nMailFile=mail/jroe.nsf\n";
    text.reserve(text.size() + 3 * (size_t)state.range(0));
    for (int64_t i = 0; i < state.range(0); i++) text += state.range(1) ? "ab\n" : "a=\n";
    std::string made = "mkdir -p '" + folder + "'";
    FILE* file = system(made.c_str()) == 0 ? fopen(iniPath.c_str(), "wb") : nullptr;
    if (file == nullptr || fwrite(text.data(), 1, text.size(), file) != text.size()) {
        if (file) fclose(file);
        FailCase(state, "cannot write " + iniPath);
        return;
    }
    fclose(file);
    for (auto _ : state) {
        NotesStatus status = LocalStartup(iniPath.c_str());
        char value[64];
        int found = status == NotesOk && ReadIniText("MailNotifierInterval", value, 63);
        NotesShutdown();
        if (status != NotesOk || found) {
            FailCase(state, "the runtime did not start on " + iniPath);
            break;
        }
    }
}

/* ---- main ------------------------------------------------------------------------- */

/* Registers every case, with tiny sizes and one iteration under --smoke. */
static void RegisterCases(void) {
    const int64_t inboxes[3] = {benchSmoke ? 10 : 1000, benchSmoke ? 100 : 1000000,
                                benchSmoke ? 1000 : 10000000};
    const int64_t addresses[2] = {benchSmoke ? 3 : 30, benchSmoke ? 30 : 300};
    benchmark::internal::Benchmark* cases[] = {
        benchmark::RegisterBenchmark("poll_quiet", PollQuiet)
            ->Arg(inboxes[0])
            ->Arg(inboxes[1])
            ->Arg(inboxes[2]),
        benchmark::RegisterBenchmark("sqlite_newest", SqliteNewest)
            ->Arg(inboxes[0])
            ->Arg(inboxes[1])
            ->Arg(inboxes[2]),
        benchmark::RegisterBenchmark("poll_announce", PollAnnounce)
            ->Arg(32)
            ->Arg(benchSmoke ? 64 : 8192),
        benchmark::RegisterBenchmark("poll_announce_count", PollAnnounceCount)
            ->Args({inboxes[0], 1})
            ->Args({benchSmoke ? 50 : 100000, 1})
            ->Args({inboxes[1], 1})
            ->Args({inboxes[1], benchSmoke ? 5 : 10})
            ->Args({inboxes[1], benchSmoke ? 50 : 10000}),
        benchmark::RegisterBenchmark("sqlite_range", SqliteRange),
        benchmark::RegisterBenchmark("sqlite_items", SqliteItems),
        benchmark::RegisterBenchmark("summary_part", SummaryPart)->Arg(0)->Arg(1)->Arg(2)->Arg(3),
        benchmark::RegisterBenchmark("send", Send)->Arg(addresses[0])->Arg(addresses[1]),
        benchmark::RegisterBenchmark("send_lists", SendLists)->Arg(addresses[0])->Arg(addresses[1]),
        benchmark::RegisterBenchmark("deliver_runtime", DeliverRuntime),
        benchmark::RegisterBenchmark("deliver_sqlite", DeliverSqlite),
        benchmark::RegisterBenchmark("ini_start", IniStart)
            ->Args({benchSmoke ? 1000 : 200000, 0})
            ->Args({benchSmoke ? 1000 : 200000, 1}),
    };
    for (benchmark::internal::Benchmark* registered : cases) {
        registered->Unit(benchmark::kMicrosecond);
        if (benchSmoke) registered->Iterations(1);
    }
    /* Per mail, from the wall clock of one mailctl process. */
    benchmark::RegisterBenchmark("mailctl_bulk", MailctlBulk)
        ->Arg(benchSmoke ? 20 : 10000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    /* One long run: it is a life, not a repeated step. */
    benchmark::RegisterBenchmark("memory", Memory)
        ->Args({benchSmoke ? 200 : 100000, benchSmoke ? 100 : 1000})
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
}

/* Takes this program's own options out of argv, registers the cases and
 * hands the rest of the command line to Google Benchmark. */
int main(int argc, char** argv) {
    std::string dataDir;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--smoke") == 0)
            benchSmoke = 1;
        else if (strncmp(argv[i], "--data-dir=", 11) == 0)
            dataDir = argv[i] + 11;
        else if (strncmp(argv[i], "--mailctl=", 10) == 0)
            mailctlPath = argv[i] + 10;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    std::string error;
    if (!BenchUseDataFolder(dataDir, &error)) {
        fprintf(stderr, "bench: %s\n", error.c_str());
        return 2;
    }
    /* The system calls go to the Win32 double, which would keep a log of
     * every one of them (millions over a run). */
    win32double::KeepNoLog();
    RegisterCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchRemoveDataFolder();
    return benchFailed ? 1 : 0;
}
