/*
 * summary.cpp: reading one mail of the user's mail file into a MailSummary.
 *
 * The note is opened, read item by item and closed again inside
 * ReadMailSummary; the record it gives is self-contained, so the dialogs and
 * a reply never touch the note. Names are shortened to their common name and
 * every text is translated into the workstation's code page.
 */
#include <cstdlib>
#include <cstring>

#include "mail/mail.h"

/* The separator with which list items are read as one text. */
#define SummaryListSeparator ','

/* A heap copy of the first `length` bytes of `text`, terminated; null when
 * memory runs out. */
static char* CopyText(const char* text, size_t length) {
    char* copy = (char*)malloc(length + 1);
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

/* The common-name part of `name` (NUL-terminated): where it begins, and its
 * length in *length, ended before its first "/". The whole name when it
 * cannot be split or has no common name. */
static const char* CommonNameOf(const char* name, size_t* length) {
    NameComponents components;
    memset(&components, 0, sizeof components);
    NotesStatus status = SplitHierarchicalName(nullptr, 0, name, &components, sizeof components);
    if (status != NotesOk || components.commonName == nullptr) {
        *length = strlen(name);
        return name;
    }
    *length = strcspn(components.commonName, "/");
    return components.commonName;
}

/* Releases the `count` entries of a list and then its array. */
static void FreeNameList(NameList* list) {
    if (list->entries == nullptr) return;
    for (uint32_t i = 0; i < list->count; i++) free(list->entries[i]);
    free(list->entries);
}

NotesStatus ReadMailSummary(NoteId noteId, MailSummary** read) {
    return ReadMailboxSummary(0, noteId, read);
}

/* An owned copy of `list` with each entry shortened to its common name:
 * the entries shown. One too long for the shortening's work buffer, as
 * ReadSummaryList keeps it, is kept whole. */
static NameList ShortenedList(const NameList& list) {
    NameList shortened = {nullptr, 0};
    if (list.count == 0) return shortened;
    shortened.entries = (char**)calloc(list.count, sizeof(char*));
    if (shortened.entries == nullptr) return shortened;
    for (uint32_t i = 0; i < list.count; i++) {
        size_t length = strlen(list.entries[i]);
        char* entry =
            length < ShortenWorkBufferSize ? ShortenToCommonName(list.entries[i]) : nullptr;
        if (entry == nullptr) entry = CopyText(list.entries[i], strlen(list.entries[i]));
        if (entry == nullptr) break; /* the list ends at the entries stored */
        shortened.entries[shortened.count++] = entry;
    }
    return shortened;
}

NotesStatus ReadMailboxSummary(int mailbox, NoteId noteId, MailSummary** read) {
    *read = nullptr;
    MailSummary* summary = (MailSummary*)calloc(1, sizeof(MailSummary));
    if (summary == nullptr) return NotesErrNoMemory;

    NoteHandle note = 0;
    summary->mailbox = mailbox;
    summary->mailboxOpening = MailboxOpening(mailbox);
    NotesStatus status = OpenNoteById(MailboxDatabase(mailbox), noteId, 0, &note);
    if (status != NotesOk) {
        FreeMailSummary(summary);
        return status;
    }

    /* Read whole once: a reply goes to the whole name, which the short one
     * shown may not tell apart from another's. */
    char* wholeFrom = ReadSummaryText(note, "From", 0);
    summary->from = wholeFrom ? ShortenToCommonName(wholeFrom) : nullptr;
    /* Whole once, as the rules compare it; the entries shown shortened. */
    summary->sendToWhole.entries = ReadSummaryList(note, "SendTo", &summary->sendToWhole.count, 0);
    summary->sendTo = ShortenedList(summary->sendToWhole);
    summary->copyTo.entries = ReadSummaryList(note, "CopyTo", &summary->copyTo.count, 1);
    summary->blindCopyTo.entries =
        ReadSummaryList(note, "BlindCopyTo", &summary->blindCopyTo.count, 1);
    summary->subject = ReadSummaryText(note, "Subject", 0);
    summary->body = ReadSummaryBody(note, "Body", &summary->bodyUnread);
    /* An empty body may be one that the file holds damaged: the Quick view
     * then says so rather than show a mail without text. */
    summary->bodyUnreadable =
        summary->body != nullptr && summary->body[0] == 0 && CheckItem(note, "Body") != NotesOk;
    summary->replyTo.entries = ReadSummaryList(note, "ReplyTo", &summary->replyTo.count, 0);
    /* The first whole ReplyTo, else the whole From, is where a reply goes;
     * the entries shown are shortened. */
    if (summary->replyTo.count > 0 && summary->replyTo.entries[0][0] != '\0') {
        summary->replyAddress =
            CopyText(summary->replyTo.entries[0], strlen(summary->replyTo.entries[0]));
    } else {
        summary->replyAddress = wholeFrom ? CopyText(wholeFrom, strlen(wholeFrom)) : nullptr;
    }
    for (uint32_t i = 0; i < summary->replyTo.count; i++) {
        char* shortened = ShortenToCommonName(summary->replyTo.entries[i]);
        if (shortened == nullptr) continue; /* the whole name stands */
        free(summary->replyTo.entries[i]);
        summary->replyTo.entries[i] = shortened;
    }
    summary->fromWhole = wholeFrom;
    summary->hasPosted = ReadItemTime(note, "PostedDate", &summary->posted);
    summary->noteId = noteId;
    CloseNote(note);

    /* The texts are present in every record handed out; only a lack of
     * memory leaves one out, and then the record is not worth showing. */
    if (summary->from == nullptr || summary->subject == nullptr || summary->body == nullptr) {
        FreeMailSummary(summary);
        return NotesErrNoMemory;
    }
    *read = summary;
    return NotesOk;
}

void FreeMailSummary(MailSummary* summary) {
    if (summary == nullptr) return;
    free(summary->from);
    free(summary->fromWhole);
    FreeNameList(&summary->sendTo);
    FreeNameList(&summary->sendToWhole);
    FreeNameList(&summary->copyTo);
    FreeNameList(&summary->blindCopyTo);
    free(summary->subject);
    free(summary->body);
    FreeNameList(&summary->replyTo);
    free(summary->replyAddress);
    free(summary);
}

/* Ends the `length` bytes read into `read` (at least length + 1 bytes)
 * with a NUL, with any NUL among them made a visible mark (MarkNuls, into
 * `work`, workSize bytes), and translates the text into the code page in
 * `out` (outSize bytes, terminated); returns the bytes of `out` before its
 * NUL. */
static size_t TerminateAndTranslate(char* read, uint16_t length, char* work, size_t workSize,
                                    char* out, uint16_t outSize) {
    const char* text = read;
    size_t textLength = length;
    if (memchr(read, 0, length)) {
        textLength = MarkNuls(read, length, work, workSize);
        text = work;
    } else {
        read[length] = '\0';
    }
    if (textLength > 0xFFFF) textLength = 0xFFFF;
    size_t written =
        TranslateCharset(NotesTranslateToNative, text, (uint16_t)textLength, out, outSize);
    out[outSize - 1] = '\0';
    return written;
}

char* ReadSummaryText(NoteHandle note, const char* itemName, uint32_t shorten) {
    char read[SummaryTextBufferSize];
    char work[SummaryTextBufferSize];
    char buffer[SummaryTextBufferSize];
    uint16_t length = ReadItemText(note, itemName, read, SummaryTextBufferSize - 1);
    if (length > SummaryTextBufferSize - 1) length = SummaryTextBufferSize - 1;
    TerminateAndTranslate(read, length, work, sizeof work, buffer, SummaryTextBufferSize);

    if (shorten == 0) return CopyShownText(buffer, 0);
    char* name = ShortenToCommonName(buffer);
    char* shown = name ? CopyShownText(name, 0) : nullptr;
    free(name);
    return shown;
}

char* ShortenToCommonName(const char* name) {
    size_t length = 0;
    const char* common = CommonNameOf(name, &length);
    return CopyText(common, length);
}

/* The entries are translated together, in one call: each is ended by a NUL
 * in the text that is translated (every character set keeps a NUL), so that
 * no translation can move a piece's end. */
char** ReadSummaryList(NoteHandle note, const char* itemName, uint32_t* count, uint32_t shorten) {
    char text[SummaryListBufferSize];
    char read[SummaryListBufferSize];
    uint16_t length =
        ReadItemAsText(note, itemName, read, SummaryListBufferSize - 1, SummaryListSeparator);
    if (length > SummaryListBufferSize - 1) length = SummaryListBufferSize - 1;
    if (memchr(read, 0, length)) {
        MarkNuls(read, length, text, SummaryListBufferSize);
    } else {
        memcpy(text, read, length);
        text[length] = '\0';
    }
    *count = 0;

    /* The pieces, shortened, each followed by a NUL (a piece is never
     * longer than the text it comes from, nor is its common name). */
    char names[SummaryListBufferSize + 1];
    size_t namesLength = 0, pieces = 0;
    size_t position = 0, pieceStart = 0, pieceLength = 0;
    while (NextListPiece(text, &position, &pieceStart, &pieceLength)) {
        const char* piece = text + pieceStart;
        size_t kept = pieceLength;
        char work[ShortenWorkBufferSize];
        if (shorten != 0 && pieceLength < ShortenWorkBufferSize) {
            memcpy(work, piece, pieceLength);
            work[pieceLength] = '\0';
            piece = CommonNameOf(work, &kept);
        }
        memcpy(names + namesLength, piece, kept);
        namesLength += kept;
        names[namesLength++] = '\0';
        pieces++;
    }
    if (namesLength == 0) return nullptr;

    /* A translation may grow a text (one byte for a letter of two would be
     * a shrink; the room is there for any set). */
    char translated[2 * SummaryListBufferSize];
    uint16_t translatedLength =
        TranslateCharset(NotesTranslateToNative, names, (uint16_t)namesLength, translated,
                         (uint16_t)sizeof translated);
    /* The translation keeps every NUL, so there are at most as many
     * entries as pieces: the array is made once, not grown by each. */
    char** entries = (char**)malloc(pieces * sizeof(char*));
    if (entries == nullptr) return nullptr;
    for (size_t at = 0; at < translatedLength && *count < pieces;) {
        const char* entry = translated + at;
        size_t entryLength = strnlen(entry, translatedLength - at);
        if (at + entryLength >= translatedLength) break; /* cut: its end is lost */
        at += entryLength + 1;
        char* shown = CopyShownText(entry, 0);
        if (shown == nullptr) break;
        entries[*count] = shown;
        *count += 1;
    }

    if (*count == 0) {
        free(entries);
        return nullptr;
    }
    return entries;
}

char* ReadSummaryBody(NoteHandle note, const char* itemName, uint32_t* unread) {
    static_assert(SummaryBodyBufferSize - 1 <= 0xFFFF, "the body's capacity fits 16 bits");
    char read[SummaryBodyBufferSize];
    uint16_t length =
        ReadItemAsText(note, itemName, read, SummaryBodyBufferSize - 1, SummaryListSeparator);
    if (length > SummaryBodyBufferSize - 1) length = SummaryBodyBufferSize - 1;
    if (unread != nullptr) *unread = 0;
    /* A read that filled the buffer (cut at a whole letter: up to a few
     * bytes short) may have left some: the stored value knows. Each CR LF
     * read stands for one stored line end; they are counted by the look
     * for marks, which walks the whole text anyway (CR and LF are the same
     * bytes in every code page the text is translated into). */
    int filled = unread != nullptr && length + 8u >= SummaryBodyBufferSize - 1u;
    char* body = (char*)malloc(SummaryBodyBufferSize);
    if (body == nullptr) return nullptr;
    /* A body holds no NUL (its lines end in CR LF); the marks of any other
     * text read in its place are made only when there are some. */
    size_t bodyLength = 0; /* what the translation wrote, before its NUL */
    if (!memchr(read, 0, length)) {
        read[length] = '\0';
        bodyLength =
            TranslateCharset(NotesTranslateToNative, read, length, body, SummaryBodyBufferSize);
        body[SummaryBodyBufferSize - 1] = '\0';
    } else {
        char* work = (char*)malloc(SummaryBodyBufferSize);
        if (work == nullptr) {
            free(body);
            return nullptr;
        }
        bodyLength = TerminateAndTranslate(read, length, work, SummaryBodyBufferSize, body,
                                           SummaryBodyBufferSize);
        free(work);
    }
    if (!filled) return TakeShownText(body, bodyLength, 1);
    size_t lineEnds = 0;
    char* shown = TakeShownLines(body, bodyLength, &lineEnds);
    uint32_t stored = ItemValueLength(note, itemName);
    uint32_t consumed = lineEnds < length ? length - (uint32_t)lineEnds : 0;
    if (shown != nullptr && stored > consumed) *unread = stored - consumed;
    return shown;
}
