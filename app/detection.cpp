/*
 * detection.cpp: has a new mail arrived since the last poll?
 *
 * The answer comes from one number, the note ID of the inbox view's last
 * entry, held against the ID that the previous good poll saw. A poll costs
 * one refresh of the collection and one read of a single note ID; the mail
 * itself is opened only when its ID is above the mark. A poll that cannot
 * read the inbox leaves the mark alone, so a passing error never makes an old
 * mail look new again. Note IDs mean something only within one file: when
 * the mail file at the path was replaced by another, detection starts anew
 * on it, as at start (the first look records), so that none of its old
 * mails is announced.
 *
 * The mark is kept in notes.ini with the identity of its mail file (see
 * remembered.cpp), so that a start can take it up: the first poll then
 * announces what came while the notifier was not running. A mark kept for
 * another file is never taken up. A file restored from a backup keeps its
 * identity while its IDs begin again below the mark: the mark keeps the time
 * its mail was sent, and when that mail is not there as it was at the
 * first poll, what came since is found by its time.
 *
 * When a mail is due, the poll also counts the entries above the mark (the
 * view is in the order of the note IDs), so that the notice can say how
 * many came; only then is more of the view read.
 */
#include <cstring>

#include "app/app.h"
#include "mail/mail.h"

PollState NewPollState(void) {
    PollState state;
    state.lastSeenNoteId = 0;
    state.firstPoll = 1;
    state.arrived = 0;
    return state;
}

/* The identity of the mail file open now into state->databaseId; empty
 * when it cannot be read. */
static void ReadMailFileId(PollState* state) {
    if (GetDatabaseId(MailboxDatabase(state->mailbox), state->databaseId,
                      sizeof state->databaseId) != NotesOk)
        state->databaseId[0] = '\0';
}

void ResumePollState(PollState* state, int announceMissed) {
    ReadMailFileId(state);
    NoteId mark = 0;
    int hasPosted = 0;
    if (ReadRememberedMark(state->mailbox, state->databaseId, &mark, &state->markPosted,
                           &hasPosted) &&
        announceMissed) {
        state->lastSeenNoteId = mark;
        state->firstPoll = 0;
        state->checkRestore = hasPosted;
        state->markHasPosted = hasPosted;
    }
}

/* When the mail `noteId` of mail file `db` was sent, into *posted; 0 when
 * there is no such mail or it says no time. */
static int ReadPostedOf(DatabaseHandle db, NoteId noteId, NotesTimeParts* posted) {
    NoteHandle note = 0;
    if (noteId == 0 || OpenNoteById(db, noteId, 0, &note) != NotesOk) return 0;
    int known = ReadItemTime(note, "PostedDate", posted);
    CloseNote(note);
    return known;
}

/* How `a` stands to `b`: below 0 earlier, 0 the same moment, above 0 later. */
static int CompareTimes(const NotesTimeParts& a, const NotesTimeParts& b) {
    const uint16_t left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const uint16_t right[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; i++)
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    return 0;
}

/* Keeps `mark` for the next start, with the time of its mail: the summary's
 * when the mail was read, else looked up (at the rare polls that record or
 * follow the mark down). */
static void KeepMark(PollState* state, NoteId mark, const MailSummary* summary) {
    if (state->databaseId[0] == '\0') return; /* nothing is kept for a file not known */
    NotesTimeParts posted;
    int known = 0;
    if (summary != nullptr) {
        known = summary->hasPosted;
        posted = summary->posted;
    } else {
        known = ReadPostedOf(MailboxDatabase(state->mailbox), mark, &posted);
    }
    state->markHasPosted = known;
    if (known) state->markPosted = posted;
    KeepMailMark(state->mailbox, state->databaseId, mark, known ? &posted : nullptr);
}

/* A position past the last entry of a view, which stands for the last one. */
static ViewPosition PastTheLastEntry(void) {
    ViewPosition position = {};
    position.level = 0;
    position.tumbler[0] = 0xFFFFFFFFu;
    return position;
}

NotesStatus ReadNewestNoteId(CollectionHandle collection, NoteId* noteId) {
    ViewPosition position = PastTheLastEntry();

    BlockHandle block = 0;
    uint32_t entriesReturned = 0;
    uint16_t signal = 0;
    NotesStatus status =
        ReadViewEntries(collection, &position, NotesNavigateCurrent, 1, NotesNavigateNext, 1,
                        NotesReturnNoteId, &block, nullptr, nullptr, &entriesReturned, &signal);
    if (status != NotesOk) {
        return status;
    }
    if (entriesReturned == 0) {
        /* An empty view: the runtime hands back no block, or an empty one. */
        if (block != 0) {
            FreeBlock(block);
        }
        *noteId = 0;
        return NotesOk;
    }
    if (block == 0) {
        return NotesErrBadHandle; /* an entry was counted but not delivered: nothing to trust */
    }
    const void* data = LockBlock(block);
    if (data == nullptr) {
        FreeBlock(block);
        return NotesErrBadHandle;
    }
    NoteId newest = 0;
    std::memcpy(&newest, data, sizeof newest); /* the block begins with the ID */
    UnlockBlock(block);
    FreeBlock(block);
    *noteId = newest;
    return NotesOk;
}

/* The entries that the count reads first. */
#define CountFirstRead 16

/* The note IDs of up to `wanted` entries of `collection` into `ids`,
 * newest first, from `skip` entries before the newest on: the view goes
 * back over those without handing them out. Returns how many were read; 0
 * when the view cannot be read or has no entry that far back. */
static uint32_t ReadBackFromNewest(CollectionHandle collection, uint32_t skip, uint32_t wanted,
                                   NoteId* ids) {
    ViewPosition position = PastTheLastEntry();
    BlockHandle block = 0;
    uint32_t skipped = 0, returned = 0;
    NotesStatus status =
        ReadViewEntries(collection, &position, skip > 0 ? NotesNavigatePrev : NotesNavigateCurrent,
                        skip > 0 ? skip : 1, NotesNavigatePrev, wanted, NotesReturnNoteId, &block,
                        nullptr, &skipped, &returned, nullptr);
    const void* data = status == NotesOk && block != 0 ? LockBlock(block) : nullptr;
    uint32_t read =
        data != nullptr && (skip == 0 || skipped == skip) && returned <= wanted ? returned : 0;
    if (read > 0) memcpy(ids, data, read * sizeof(NoteId));
    if (data != nullptr) UnlockBlock(block);
    if (block != 0) FreeBlock(block);
    return read;
}

/* The entries above `mark` among the newest `wanted` (at most
 * MailCountRead) of `collection`, read back from the newest; *whole is set
 * when every entry read was above the mark and as many as wanted were read
 * (there may be more). */
static uint32_t CountNewestAbove(CollectionHandle collection, NoteId mark, uint32_t wanted,
                                 int* whole) {
    NoteId ids[MailCountRead];
    uint32_t returned = ReadBackFromNewest(collection, 0, wanted, ids);
    uint32_t above = 0;
    /* Newest first: the count ends at the first entry not above the mark. */
    while (above < returned && ids[above] > mark) above++;
    *whole = above == returned && returned == wanted;
    return above;
}

/* Whether the entry `back` entries before the newest of `collection` has a
 * note ID above `mark`: the view goes back over the others without handing
 * them out, and one entry is read. */
static int EntryBackIsAbove(CollectionHandle collection, NoteId mark, uint32_t back) {
    NoteId id = 0;
    return ReadBackFromNewest(collection, back, 1, &id) == 1 && id > mark;
}

/* How many entries of `collection` have a note ID above `mark`, counted
 * from the newest back, up to MailCountRead: past that the notice and the
 * tip say only that more came ("999+"), so that a poll costs the same at any
 * size of the inbox and of the burst. A few are read first, which is all
 * that most polls need. When they are all new, the entry as far back as
 * the count goes tells a burst past what can be said: the view is in the
 * order of the note IDs (a new mail has a higher one), so when that entry
 * is new, so is every one between. Else the rest are read and counted. At
 * least 1 (the newest, known to be above the mark) when the view cannot be
 * read. */
static uint32_t CountEntriesAbove(CollectionHandle collection, NoteId mark) {
    int whole = 0;
    uint32_t above = CountNewestAbove(collection, mark, CountFirstRead, &whole);
    if (whole) {
        if (EntryBackIsAbove(collection, mark, MailCountRead - 1)) return MailCountRead;
        above = CountNewestAbove(collection, mark, MailCountRead, &whole);
    }
    return above > 0 ? above : 1;
}

/* How many of the newest entries of `collection` were sent after `since`,
 * counted from the newest back to the first that was not (a mail without a
 * time ends the count), up to MailCountRead. Each is opened for its time:
 * only at the first poll after a start that found its file restored. */
static uint32_t CountSentAfter(DatabaseHandle db, CollectionHandle collection,
                               const NotesTimeParts& since) {
    NoteId ids[MailCountRead];
    uint32_t returned = ReadBackFromNewest(collection, 0, MailCountRead, ids);
    uint32_t after = 0;
    NotesTimeParts posted;
    while (after < returned && ReadPostedOf(db, ids[after], &posted) &&
           CompareTimes(posted, since) > 0)
        after++;
    return after;
}

NotesStatus CheckInbox(PollState* state, MailSummary** arrived) {
    *arrived = nullptr;
    DatabaseHandle db = MailboxDatabase(state->mailbox);
    CollectionHandle collection = MailboxInbox(state->mailbox);
    NotesStatus refreshed = RefreshViewCollection(collection);
    if ((refreshed & NotesStatusCodeMask) == NotesErrDatabaseReplaced) {
        char before[sizeof state->databaseId];
        memcpy(before, state->databaseId, sizeof before);
        ReadMailFileId(state);
        if (before[0] != '\0' && strcmp(before, state->databaseId) == 0) {
            /* The same mail file is back at its path (moved away and back,
             * copied back over it): it is polled against its own mark, whose
             * mail is looked at first, to tell one restored from a backup. */
            state->checkRestore = state->markHasPosted;
        } else {
            state->firstPoll = 1; /* refreshed from another file, whose mark is still to take */
        }
    } else if (refreshed != NotesOk) {
        return refreshed;
    }
    NoteId newest = 0;
    NotesStatus status = ReadNewestNoteId(collection, &newest);
    if (status != NotesOk) {
        return status; /* like a failed refresh: the mark stays */
    }

    if (state->firstPoll != 0) {
        state->lastSeenNoteId = newest;
        state->firstPoll = 0;
        KeepMark(state, newest, nullptr);
        return NotesOk;
    }
    if (state->checkRestore) {
        state->checkRestore = 0;
        /* The mail of the kept mark is not there as it was sent: the file
         * was restored from a backup (its IDs begin again below the mark,
         * and above it they are other mails) or that mail was deleted. What
         * came since is what was sent after it. */
        NotesTimeParts posted;
        if (!ReadPostedOf(db, state->lastSeenNoteId, &posted) ||
            CompareTimes(posted, state->markPosted) != 0) {
            uint32_t after = CountSentAfter(db, collection, state->markPosted);
            state->lastSeenNoteId = newest;
            if (after == 0) {
                KeepMark(state, newest, nullptr);
                return NotesOk;
            }
            state->arrived = after;
            status = ReadMailboxSummary(state->mailbox, newest, arrived);
            KeepMark(state, newest, *arrived);
            return status;
        }
    }
    if (newest == state->lastSeenNoteId) {
        return NotesOk;
    }
    if (newest < state->lastSeenNoteId) {
        /* The newest mail is gone: follow the last entry down, quietly. */
        state->lastSeenNoteId = newest;
        KeepMark(state, newest, nullptr);
        return NotesOk;
    }
    state->arrived = CountEntriesAbove(collection, state->lastSeenNoteId);
    /* The mark advances even when the mail cannot be read, so that a mail
     * that fails to open is not tried again at every poll. */
    status = ReadMailboxSummary(state->mailbox, newest, arrived);
    state->lastSeenNoteId = newest;
    KeepMark(state, newest, *arrived);
    return status;
}
