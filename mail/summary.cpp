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

/* Releases the `count` entries of a list and then its array. */
static void FreeNameList(NameList* list) {
    if (list->entries == nullptr) return;
    for (uint32_t i = 0; i < list->count; i++) free(list->entries[i]);
    free(list->entries);
}

/* Reads mail `noteId` of the user's mail file into a new record. errorBuffer
 * (errorCapacity + 1 bytes) receives the status text when the mail cannot be
 * opened or memory runs out; then nothing stays allocated and null is
 * returned. On success errorBuffer is not touched. */
MailSummary* ReadMailSummary(NoteId noteId, char* errorBuffer, uint32_t errorCapacity) {
    MailSummary* summary = (MailSummary*)calloc(1, sizeof(MailSummary));
    if (summary == nullptr) {
        WriteStatusText(NotesErrNoMemory, errorBuffer, errorCapacity);
        return nullptr;
    }

    NoteHandle note = 0;
    NotesStatus status = OpenNoteById(mailConnection.mailFileDb, noteId, 0, &note);
    if (status != NotesOk) {
        WriteStatusText(status, errorBuffer, errorCapacity);
        FreeMailSummary(summary);
        return nullptr;
    }

    summary->from = ReadSummaryText(note, "From", 1);
    summary->sendTo.entries = ReadSummaryList(note, "SendTo", &summary->sendTo.count, 1);
    summary->copyTo.entries = ReadSummaryList(note, "CopyTo", &summary->copyTo.count, 1);
    summary->blindCopyTo.entries =
        ReadSummaryList(note, "BlindCopyTo", &summary->blindCopyTo.count, 1);
    summary->subject = ReadSummaryText(note, "Subject", 0);
    summary->body = ReadSummaryBody(note, "Body");
    /* An empty body may be one that the file holds damaged: the Quick view
     * then says so rather than show a mail without text. */
    summary->bodyUnreadable =
        summary->body != nullptr && summary->body[0] == 0 && CheckItem(note, "Body") != NotesOk;
    summary->replyTo.entries = ReadSummaryList(note, "ReplyTo", &summary->replyTo.count, 1);
    summary->noteId = noteId;
    CloseNote(note);

    /* The texts are present in every record handed out; only a lack of
     * memory leaves one out, and then the record is not worth showing. */
    if (summary->from == nullptr || summary->subject == nullptr || summary->body == nullptr) {
        WriteStatusText(NotesErrNoMemory, errorBuffer, errorCapacity);
        FreeMailSummary(summary);
        return nullptr;
    }
    return summary;
}

/* Releases `summary` and everything it owns, in field order. Accepts a record
 * in any state of filling, and null. */
void FreeMailSummary(MailSummary* summary) {
    if (summary == nullptr) return;
    free(summary->from);
    FreeNameList(&summary->sendTo);
    FreeNameList(&summary->copyTo);
    FreeNameList(&summary->blindCopyTo);
    free(summary->subject);
    free(summary->body);
    FreeNameList(&summary->replyTo);
    free(summary);
}

/* Ends the `length` bytes read into `buffer` (bufferSize bytes) with a NUL,
 * cutting a length that claims more than the buffer holds, with any NUL
 * among them made a visible mark (MarkNuls), and translates the text in
 * place into the code page within the same buffer. */
static void TerminateAndTranslate(char* buffer, uint16_t length, uint16_t bufferSize) {
    if (length > bufferSize - 1) length = (uint16_t)(bufferSize - 1);
    char* read = memchr(buffer, 0, length) ? (char*)malloc(length) : nullptr;
    if (read != nullptr) {
        memcpy(read, buffer, length);
        MarkNuls(read, length, buffer, bufferSize);
        free(read);
    } else {
        buffer[length] = '\0';
    }
    TranslateCharset(NotesTranslateToNative, buffer, (uint16_t)strlen(buffer), buffer, bufferSize);
    buffer[bufferSize - 1] = '\0';
}

/* Reads the text item `itemName` of the open `note` (at most 2047 bytes),
 * translates it and gives an owned copy; shortened to its common name when
 * `shorten` is nonzero. A missing item gives an empty text. Null only when
 * memory runs out. */
char* ReadSummaryText(NoteHandle note, const char* itemName, uint32_t shorten) {
    char buffer[SummaryTextBufferSize];
    uint16_t length = ReadItemText(note, itemName, buffer, SummaryTextBufferSize - 1);
    TerminateAndTranslate(buffer, length, SummaryTextBufferSize);

    if (shorten == 0) return CopyShownText(buffer, 0);
    char* name = ShortenToCommonName(buffer);
    char* shown = name ? CopyShownText(name, 0) : nullptr;
    free(name);
    return shown;
}

/* Gives an owned copy of the common-name part of `name`: the common-name
 * component that SplitHierarchicalName finds, ended before its first "/".
 * When the name cannot be split, or has no common name, the whole name is
 * copied. Null only when memory runs out. */
char* ShortenToCommonName(const char* name) {
    NameComponents components;
    memset(&components, 0, sizeof components);
    NotesStatus status = SplitHierarchicalName(nullptr, 0, name, &components, sizeof components);
    if (status != NotesOk || components.commonName == nullptr) return CopyText(name, strlen(name));

    const char* commonName = components.commonName;
    return CopyText(commonName, strcspn(commonName, "/"));
}

/* Reads the list item `itemName` of the open `note` as one comma-joined text
 * (at most 8195 bytes) and gives an owned array with one owned entry per
 * piece, in order, writing their number through `count`; null and 0 when the
 * item is missing, empty or made only of commas. Each entry is shortened to
 * its common name when `shorten` is nonzero, then translated in place. An
 * entry too long for the shortening work buffer is kept whole rather than
 * cut. When memory runs out the list ends at the entries already stored. */
char** ReadSummaryList(NoteHandle note, const char* itemName, uint32_t* count, uint32_t shorten) {
    char text[SummaryListBufferSize];
    char read[SummaryListBufferSize];
    uint16_t length =
        ReadItemAsText(note, itemName, read, SummaryListBufferSize - 1, SummaryListSeparator);
    if (length > SummaryListBufferSize - 1) length = SummaryListBufferSize - 1;
    MarkNuls(read, length, text, SummaryListBufferSize);
    *count = 0;

    char** entries = nullptr;
    size_t position = 0, pieceStart = 0, pieceLength = 0;
    while (NextListPiece(text, &position, &pieceStart, &pieceLength)) {
        char** grown = (char**)realloc(entries, (*count + 1) * sizeof(char*));
        if (grown == nullptr) break;
        entries = grown;

        char* entry;
        if (shorten != 0 && pieceLength < ShortenWorkBufferSize) {
            char work[ShortenWorkBufferSize];
            memcpy(work, text + pieceStart, pieceLength);
            work[pieceLength] = '\0';
            entry = ShortenToCommonName(work);
        } else {
            entry = CopyText(text + pieceStart, pieceLength);
        }
        if (entry == nullptr) break;
        entries[*count] = entry;
        *count += 1;

        /* The entry's allocation is its capacity: a translation may shrink
         * it but never write past it. */
        uint16_t entryLength = (uint16_t)strlen(entry);
        TranslateCharset(NotesTranslateToNative, entry, entryLength, entry,
                         (uint16_t)(entryLength + 1));
        entry[entryLength] = '\0';
        char* shown = CopyShownText(entry, 0);
        if (shown == nullptr) break; /* the entry stays as read, and the list ends */
        free(entry);
        entries[*count - 1] = shown;
    }

    if (*count == 0) {
        free(entries);
        return nullptr;
    }
    return entries;
}

/* Reads the item `itemName` of the open `note` as plain text (at most 32767
 * bytes), translates it and gives an owned copy; line breaks stay as read.
 * A missing item gives an empty text. Null only when memory runs out. */
char* ReadSummaryBody(NoteHandle note, const char* itemName) {
    static_assert(SummaryBodyBufferSize - 1 <= 0xFFFF, "the body's capacity fits 16 bits");
    char buffer[SummaryBodyBufferSize];
    uint16_t length =
        ReadItemAsText(note, itemName, buffer, SummaryBodyBufferSize - 1, SummaryListSeparator);
    TerminateAndTranslate(buffer, length, SummaryBodyBufferSize);
    return CopyShownText(buffer, 1);
}
