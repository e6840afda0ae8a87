/*
 * poll_wine.cpp: the notifier's polls timed under Wine, each beside the
 * least that the system does for the same answer, in one process and in
 * alternating rounds so that both see the same machine.
 *
 *   quiet poll   CheckInbox on the open connection finding nothing new,
 *                against two GetFileAttributesEx calls (the mail file and
 *                its log), the least that tells whether a file was written;
 *   announce     CheckInbox finding the newest mail, reading its summary
 *                (freed again) and keeping the new mark in notes.ini (a
 *                value of the same length written at every poll, as at
 *                every new mail), against SQLite alone on the same file with
 *                the same mapped memory: the newest entry, one range query
 *                over the mail's items, each copied (by a plain translation
 *                when the code page is not UTF-8, as the notifier's is).
 *
 * Run in the setup's folder (notes.ini there, the newest mail the one to
 * announce) with the mail file's path; prints KEY=VALUE lines, medians of
 * the rounds in microseconds per poll.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/app.h"
#include "bench/plain.h"
#include "mail/mail.h"
#include "notes/local/internal.h"

#define Rounds 7
#define QuietPolls 2000
#define Announces 200

static double Microseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    return (double)(to.QuadPart - from.QuadPart) * 1e6 / (double)frequency.QuadPart;
}

static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/* What the floor of the announce reads: the items of the summary. */
static const char* const summaryItems[] = {"From",    "SendTo", "CopyTo", "BlindCopyTo",
                                           "Subject", "Body",   "ReplyTo"};
#define SummaryItemCount 7

/* The floor of the announce, once: returns the bytes read (0: it failed). */
static size_t RangeQuery(sqlite3_stmt* newest, sqlite3_stmt* items) {
    static const int utf8 = GetACP() == CP_UTF8; /* the code page of the manifest */
    if (sqlite3_step(newest) != SQLITE_ROW) return 0;
    sqlite3_int64 noteId = sqlite3_column_int64(newest, 0);
    sqlite3_reset(newest);
    char* values[SummaryItemCount] = {};
    size_t bytes = 0;
    sqlite3_bind_int64(items, 1, noteId);
    while (sqlite3_step(items) == SQLITE_ROW) {
        const char* name = (const char*)sqlite3_column_text(items, 0);
        int wanted = 0;
        while (wanted < SummaryItemCount && lstrcmpiA(name, summaryItems[wanted]) != 0) wanted++;
        if (wanted == SummaryItemCount || values[wanted]) continue;
        size_t length = (size_t)sqlite3_column_bytes(items, 1);
        if (length > 32767) length = 32767;
        values[wanted] = (char*)malloc(length + 1);
        if (values[wanted] == nullptr) continue;
        const unsigned char* value = (const unsigned char*)sqlite3_column_blob(items, 1);
        if (utf8) {
            /* The items are UTF-8 already: the least is a copy. */
            memcpy(values[wanted], value, length);
            values[wanted][length] = '\0';
            bytes += length;
        } else {
            bytes += PlainUtf8ToCp1252(value, length, values[wanted]);
        }
    }
    sqlite3_reset(items);
    for (char* value : values) free(value);
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: poll-wine.exe MAILFILE (in the setup's folder)\n");
        return 2;
    }
    std::string mailFile = argv[1], log = mailFile + "-wal";
    char program[] = "notifier.exe";
    char* runtimeArgs[] = {program, nullptr};
    ConnectionOutcome outcome;
    NotesStatus status = OpenMailConnection(1, runtimeArgs, &outcome);
    if (status != NotesOk) {
        char errorText[ErrorTextCapacity + 1];
        WriteStatusText(status, errorText, ErrorTextCapacity);
        fprintf(stderr, "poll-wine: the connection, step %d: %s\n", (int)outcome.failedStep,
                errorText);
        return 1;
    }
    LetMailBoxGo(); /* as the notifier's start ends: mail.box waits for a send */
    /* The state as the notifier's start makes it: the mail file's identity
     * read, so that an announcing poll keeps its mark. */
    PollState state = NewPollState();
    ResumePollState(&state, 0);
    std::string identity = state.databaseId;
    size_t last = identity.empty() ? 0 : identity.size() - 1;
    if (identity.empty()) {
        fprintf(stderr, "poll-wine: the mail file's identity cannot be read\n");
        return 1;
    }
    /* Every other announce keeps the mark under another identity, so that
     * each one writes notes.ini as a poll that finds a new mail does. */
    char otherLast = identity[last] == '0' ? '1' : '0';
    MailSummary* first = nullptr;
    CheckInbox(&state, &first); /* records the newest */
    FreeMailSummary(first);
    NoteId newest = state.lastSeenNoteId;

    sqlite3* connection = nullptr;
    sqlite3_stmt* newestEntry = nullptr;
    sqlite3_stmt* items = nullptr;
    if (sqlite3_open_v2(mailFile.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(connection, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(connection,
                           "SELECT note_id FROM view_entries WHERE view_id = (SELECT note_id FROM "
                           "views WHERE name = '($Inbox)') ORDER BY note_id DESC LIMIT 1",
                           -1, &newestEntry, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(connection, "SELECT name, value FROM items WHERE note_id = ?1", -1,
                           &items, nullptr) != SQLITE_OK) {
        fprintf(stderr, "poll-wine: SQLite on %s: %s\n", mailFile.c_str(),
                sqlite3_errmsg(connection));
        return 1;
    }

    std::vector<double> quiet, stats, announce, range, openClose, texts, mark;
    for (int round = 0; round < Rounds; round++) {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        for (int i = 0; i < QuietPolls; i++) {
            MailSummary* summary = nullptr;
            CheckInbox(&state, &summary);
            if (summary) {
                fprintf(stderr, "poll-wine: a quiet poll announced a mail\n");
                return 1;
            }
        }
        QueryPerformanceCounter(&b);
        quiet.push_back(Microseconds(a, b) / QuietPolls);

        QueryPerformanceCounter(&a);
        for (int i = 0; i < QuietPolls; i++) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            GetFileAttributesExA(mailFile.c_str(), GetFileExInfoStandard, &data);
            GetFileAttributesExA(log.c_str(), GetFileExInfoStandard, &data);
        }
        QueryPerformanceCounter(&b);
        stats.push_back(Microseconds(a, b) / QuietPolls);

        QueryPerformanceCounter(&a);
        for (int i = 0; i < Announces; i++) {
            state.lastSeenNoteId = newest - 1;
            state.databaseId[last] = i % 2 ? identity[last] : otherLast;
            MailSummary* summary = nullptr;
            CheckInbox(&state, &summary);
            if (!summary || summary->noteId != newest) {
                fprintf(stderr, "poll-wine: the newest mail was not announced\n");
                return 1;
            }
            FreeMailSummary(summary);
        }
        QueryPerformanceCounter(&b);
        announce.push_back(Microseconds(a, b) / Announces);

        /* Where the announce's time goes: the mark kept in notes.ini (with
         * the time of its mail, as an announce keeps it), */
        const NotesTimeParts sent = {2027, 1, 3, 12, 0, 0};
        QueryPerformanceCounter(&a);
        for (int i = 0; i < Announces; i++) {
            state.databaseId[last] = i % 2 ? identity[last] : otherLast;
            KeepMailMark(0, state.databaseId, newest, &sent);
        }
        QueryPerformanceCounter(&b);
        mark.push_back(Microseconds(a, b) / Announces);
        state.databaseId[last] = identity[last];

        /* the opening and closing of the
         * mail alone (the file's identity checked, its items read). */
        QueryPerformanceCounter(&a);
        for (int i = 0; i < Announces; i++) {
            NoteHandle note = 0;
            if (OpenNoteById(mailConnection.mailFileDb, newest, 0, &note) != NotesOk) {
                fprintf(stderr, "poll-wine: the newest mail cannot be opened\n");
                return 1;
            }
            CloseNote(note);
        }
        QueryPerformanceCounter(&b);
        openClose.push_back(Microseconds(a, b) / Announces);

        /* And the texts of the open mail alone: read, translated, marked. */
        NoteHandle note = 0;
        OpenNoteById(mailConnection.mailFileDb, newest, 0, &note);
        QueryPerformanceCounter(&a);
        for (int i = 0; i < Announces; i++) {
            uint32_t count = 0, unread = 0;
            free(ReadSummaryText(note, "From", 1));
            free(ReadSummaryText(note, "Subject", 0));
            free(ReadSummaryBody(note, "Body", &unread));
            char** names = ReadSummaryList(note, "SendTo", &count, 1);
            for (uint32_t k = 0; k < count; k++) free(names[k]);
            free(names);
            names = ReadSummaryList(note, "CopyTo", &count, 1);
            for (uint32_t k = 0; k < count; k++) free(names[k]);
            free(names);
        }
        QueryPerformanceCounter(&b);
        CloseNote(note);
        texts.push_back(Microseconds(a, b) / Announces);

        QueryPerformanceCounter(&a);
        for (int i = 0; i < Announces; i++) {
            if (RangeQuery(newestEntry, items) < 30000) {
                fprintf(stderr, "poll-wine: the range query did not read the mail\n");
                return 1;
            }
        }
        QueryPerformanceCounter(&b);
        range.push_back(Microseconds(a, b) / Announces);
    }
    sqlite3_finalize(items);
    sqlite3_finalize(newestEntry);
    sqlite3_close(connection);
    CloseMailConnection();
    /* Whether the runtime reads this file through mapped memory, as the
     * floor does. */
    printf("runtime_maps_the_file=%d\n", FsMapsSafely(mailFile.c_str()));
    /* The code page that the texts were made in (the manifest's: 65001). */
    printf("code_page=%u\n", GetACP());
    printf(
        "rounds=%d\nquiet_poll_us=%.2f\ntwo_stats_us=%.2f\nannounce_us=%.2f\nrange_mmap_us=%.2f\n"
        "open_close_us=%.2f\ntexts_us=%.2f\nmark_us=%.2f\n",
        Rounds, Median(quiet), Median(stats), Median(announce), Median(range), Median(openClose),
        Median(texts), Median(mark));
    return 0;
}
