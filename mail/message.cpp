/*
 * message.cpp: building an outgoing mail message in mail.box and saving it.
 *
 * A send is one straight pass of Notes operations: the recipients lists, the
 * header items, the body and the font table, then the save. The first failing
 * operation ends it; what is held so far is released and the unsaved message
 * is discarded, so nothing half-built ever reaches mail.box.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mail/mail.h"
#include "platform.h"

/* The font table record of "$Fonts": its header and one face entry. */
#define FontTableSize 40
#define FontTableSignature 0xFF8B
#define FontTableFaceNumber 5
#define FontTableFamily 0xF1
#define FontTableFaceNameSize 32

/* Stores `value` at `bytes` as two little-endian bytes. */
static void PutWord(uint8_t* bytes, uint16_t value) {
    bytes[0] = (uint8_t)(value & 0xFF);
    bytes[1] = (uint8_t)(value >> 8);
}

/* Worst growth of a text translated into the Notes character set: one byte
 * of a code page (a letter such as the euro sign, or half of a double-byte
 * letter) becomes at most three bytes. */
#define SendTranslateGrowth 3

/* Bytes that a translation buffer holds beyond that growth. A result that
 * reaches into them may have been cut at its last letter (no letter takes more
 * than four bytes), so it is refused rather than sent short. */
#define SendTranslateMargin 8

/* Longest workstation text that one translation takes: its result must fit
 * the 16-bit lengths of the Notes operations. */
#define SendTranslatePieceMax ((0xFFFF - SendTranslateMargin - 1) / SendTranslateGrowth)

/* Longest piece of the body translated and appended at once. */
#define SendBodyPieceLength 16384

/* The size of a buffer that holds the translation of `length` bytes. */
static size_t TranslatedSize(size_t length) {
    return length * SendTranslateGrowth + SendTranslateMargin + 1;
}

/* Translates the `length` bytes of workstation text at `text` into the Notes
 * character set, into `out` of TranslatedSize(length) bytes, terminated, and
 * sets *outLength. Returns NotesErrTooLarge for a text longer than one
 * translation takes or a result that may have been cut, and
 * MailErrUntranslatable when a text came back empty (the library could not
 * translate it): a mail never goes out with a letter silently lost. */
static NotesStatus TranslateOutgoing(const char* text, size_t length, char* out,
                                     uint16_t* outLength) {
    if (length > SendTranslatePieceMax) return NotesErrTooLarge;
    uint16_t capacity = (uint16_t)TranslatedSize(length);
    out[0] = '\0';
    uint16_t written =
        TranslateCharset(NotesTranslateToNotes, text, (uint16_t)length, out, capacity);
    if (written > capacity - 1 - SendTranslateMargin / 2) return NotesErrTooLarge;
    if (written == 0 && length > 0) return MailErrUntranslatable;
    out[written] = '\0';
    *outLength = written;
    return NotesOk;
}

/* Translates `text` (terminated) into a new heap text in the Notes character
 * set: *out is the caller's to free on success, null on failure. */
static NotesStatus TranslateOutgoingCopy(const char* text, char** out, uint16_t* outLength) {
    *out = nullptr;
    size_t length = strlen(text);
    if (length > SendTranslatePieceMax) return NotesErrTooLarge;
    char* buffer = (char*)malloc(TranslatedSize(length));
    if (buffer == nullptr) return NotesErrNoMemory;
    NotesStatus status = TranslateOutgoing(text, length, buffer, outLength);
    if (status != NotesOk) {
        free(buffer);
        return status;
    }
    *out = buffer;
    return NotesOk;
}

/* The length of the next piece of the body at `text` (`left` bytes) to be
 * translated on its own: all of it when it is short, else the longest piece
 * of at most SendBodyPieceLength bytes that ends between two letters of the
 * workstation's code page `codePage`. */
static size_t NextBodyPiece(UINT codePage, const char* text, size_t left) {
    if (left <= SendBodyPieceLength) return left;
    return WholeLettersWithin(codePage, text, left, SendBodyPieceLength);
}

/* Appends the `length` bytes of workstation text at `text` (lines ended by
 * NULs) to the body under construction, translated piece by piece. */
static NotesStatus AppendTranslatedBody(BlockHandle body, uint32_t* bodyLength, const char* text,
                                        size_t length) {
    if (length == 0) return AppendBodyText(body, bodyLength, text, 0);
    char* buffer = (char*)malloc(TranslatedSize(SendBodyPieceLength));
    if (buffer == nullptr) return NotesErrNoMemory;
    NotesStatus status = NotesOk;
    UINT codePage = GetACP();
    size_t at = 0;
    while (status == NotesOk && at < length) {
        size_t piece = NextBodyPiece(codePage, text + at, length - at);
        uint16_t translatedLength = 0;
        status = TranslateOutgoing(text + at, piece, buffer, &translatedLength);
        if (status == NotesOk) status = AppendBodyText(body, bodyLength, buffer, translatedLength);
        at += piece;
    }
    free(buffer);
    return status;
}

/* Nonzero when the `length` bytes at `piece` are all blanks (0x20). */
static int IsBlankPiece(const char* piece, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (piece[i] != ' ') return 0;
    return 1;
}

/* Frees the lists that are still held (To, all recipients, Cc, Bcc in that
 * order) and discards the unsaved `message`. Used on every failure after the
 * message exists. */
static void DiscardMessage(NoteHandle message, BlockHandle* lists, int listCount) {
    for (int i = 0; i < listCount; i++) {
        if (lists[i] != 0) {
            FreeBlock(lists[i]);
            lists[i] = 0;
        }
    }
    CloseNote(message);
}

/* Builds the mail from the six texts of the compose form in mail.box and
 * saves it. `to`, `cc` and `bcc` are trimmed and `body`'s line breaks
 * converted, each in place. Every text is translated into the Notes
 * character set on its way into the message (each list entry on its own), in
 * buffers sized for the largest growth; a text that would not fit is refused
 * with NotesErrTooLarge, never cut. Returns 0 when the message was saved, otherwise the status of the
 * first failing operation, with everything released and nothing saved. */
NotesStatus SendComposedMail(char* to, char* cc, char* bcc, char* from, char* subject, char* body) {
    NoteHandle message = 0;
    NotesStatus status = CreateMessage(mailConnection.mailBoxDb, &message);
    if (status != NotesOk) return status;

    /* Every text goes into the message in the Notes character set; the
     * subject and the sender are translated into buffers of the send's own. */
    char* notesSubject = nullptr;
    char* notesFrom = nullptr;
    uint16_t notesSubjectLength = 0, notesFromLength = 0;
    status = TranslateOutgoingCopy(subject, &notesSubject, &notesSubjectLength);
    if (status == NotesOk) status = TranslateOutgoingCopy(from, &notesFrom, &notesFromLength);
    if (status != NotesOk) {
        free(notesSubject);
        CloseNote(message);
        return status;
    }

    TrimBlanks(to, to, -1);
    TrimBlanks(cc, cc, -1);
    TrimBlanks(bcc, bcc, -1);

    /* Room for the three fields whatever their length: a name cut off here
     * would be in To but never get the mail. */
    size_t allSize = strlen(to) + strlen(cc) + strlen(bcc) + 3;
    char* allRecipients = (char*)malloc(allSize);
    if (allRecipients == nullptr) {
        free(notesSubject);
        free(notesFrom);
        CloseNote(message);
        return NotesErrNoMemory;
    }
    snprintf(allRecipients, allSize, "%s,%s,%s", to, cc, bcc);

    /* To, all recipients, Cc, Bcc: the order of the items and of the
     * clean-up. A list is 0 again once the message has taken it. */
    BlockHandle lists[4] = {0, 0, 0, 0};
    const uint16_t listCodes[4] = {MailItemSendTo, MailItemRecipients, MailItemCopyTo,
                                   MailItemBlindCopyTo};
    const char* listTexts[4] = {to, allRecipients, cc, bcc};
    for (int i = 0; i < 4; i++) {
        status = WriteAddressList(message, listCodes[i], listTexts[i], &lists[i]);
        if (status != NotesOk) {
            DiscardMessage(message, lists, 4);
            free(allRecipients);
            free(notesSubject);
            free(notesFrom);
            /* A list too long for its item: the mail names more people than
             * one message can carry. */
            return (status & NotesStatusCodeMask) == NotesErrTooLarge ? SendTooManyRecipients
                                                                      : status;
        }
    }
    free(allRecipients);

    status = AddHeaderItem(message, MailItemSubject, notesSubject, notesSubjectLength);
    if (status == NotesOk)
        status = AddHeaderItem(message, MailItemFrom, notesFrom, notesFromLength);
    if (status == NotesOk) status = AddHeaderItem(message, MailItemForm, "Memo", 4);
    if (status == NotesOk) status = AddHeaderItem(message, MailItemDeliveryPriority, "N", 1);
    if (status == NotesOk) status = AddHeaderItem(message, MailItemDeliveryReport, "B", 1);
    if (status == NotesOk) {
        NotesTimestamp now;
        CurrentTimestamp(&now);
        status = AddHeaderItem(message, MailItemPostedDate, &now, sizeof now);
    }
    free(notesSubject);
    free(notesFrom);
    if (status != NotesOk) {
        DiscardMessage(message, lists, 4);
        return status;
    }

    /* The length is taken before the conversion: it covers the NULs that
     * end the lines afterwards. */
    uint32_t bodyTextLength = (uint32_t)strlen(body);
    ConvertLineBreaks(body);
    BlockHandle bodyBlock = 0;
    uint32_t bodyLength = 0;
    status = CreateBodyItem(&bodyBlock, &bodyLength);
    if (status != NotesOk) {
        DiscardMessage(message, lists, 4);
        return status;
    }

    status = AppendTranslatedBody(bodyBlock, &bodyLength, body, bodyTextLength);
    if (status == NotesOk) status = AttachBodyItem(message, bodyBlock, bodyLength, 0);
    if (status == NotesOk) status = AddFontTable(message);
    if (status != NotesOk) {
        DiscardMessage(message, lists, 4);
        FreeBlock(bodyBlock);
        return status;
    }

    status = SaveNote(message, 4);
    CloseMessage(message);
    FreeBlock(bodyBlock);
    return status;
}

/* Adds the recipients item `itemCode` to `message` from the comma-separated
 * workstation text `text`, each entry translated into the Notes character
 * set: the first piece as it stands, every further piece trimmed of
 * blanks, and pieces made only of blanks skipped without taking an index.
 * A text without a name in it adds nothing and returns 0. *list is 0 on return
 * unless a list was allocated and not taken by the message; the caller then
 * frees it. Returns the first failing status, or 0. */
NotesStatus WriteAddressList(NoteHandle message, uint16_t itemCode, const char* text,
                             BlockHandle* list) {
    *list = 0;
    size_t textLength = strlen(text);
    char* copy = (char*)malloc(textLength + 1);
    if (copy == nullptr) return NotesErrNoMemory;
    memcpy(copy, text, textLength + 1);

    /* A text whose pieces are all blanks names nobody: it gets no item,
     * just like a text without pieces. */
    if (!ListTextHasName(copy)) {
        free(copy);
        return NotesOk;
    }
    size_t position = 0, pieceStart = 0, pieceLength = 0;
    NextListPiece(copy, &position, &pieceStart, &pieceLength);

    BlockHandle handle = 0;
    void* listPointer = nullptr;
    uint16_t listSize = 0;
    NotesStatus status = AllocateTextList(0, 0, 1, &handle, &listPointer, &listSize);
    if (status != NotesOk) {
        free(copy);
        return status;
    }
    *list = handle;
    UnlockBlock(handle);

    /* Room for the translation of the longest entry: the whole text. */
    char* translated = (char*)malloc(TranslatedSize(textLength));
    if (translated == nullptr) {
        free(copy);
        return NotesErrNoMemory;
    }

    uint16_t index = 0;
    int firstPiece = 1;
    do {
        /* Each piece is terminated in the copy while it is worked on; the
         * separator after it comes back before the next piece is looked for. */
        char* piece = copy + pieceStart;
        char ended = piece[pieceLength];
        piece[pieceLength] = '\0';
        size_t entryLength;
        if (firstPiece) {
            entryLength = IsBlankPiece(piece, pieceLength) ? 0 : pieceLength;
        } else {
            TrimBlanks(piece, piece, -1);
            entryLength = strlen(piece);
        }
        firstPiece = 0;
        if (entryLength > 0) {
            uint16_t translatedLength = 0;
            status = TranslateOutgoing(piece, entryLength, translated, &translatedLength);
            if (status == NotesOk)
                status =
                    AddTextListEntry(handle, 1, &listSize, index, translated, translatedLength);
            index++;
        }
        piece[pieceLength] = ended;
        if (status != NotesOk) {
            free(translated);
            free(copy);
            return status;
        }
    } while (NextListPiece(copy, &position, &pieceStart, &pieceLength));

    status = AddRecipientsItem(message, itemCode, handle, listSize, 0);
    if (status == NotesOk) *list = 0;
    free(translated);
    free(copy);
    return status;
}

/* Adds the "$Fonts" item to `message`: a table of one face, number 5,
 * "Terminal". The record is laid out byte by byte, words little-endian. */
NotesStatus AddFontTable(NoteHandle message) {
    uint8_t record[FontTableSize];
    memset(record, 0, sizeof record);
    PutWord(record + 0, FontTableSignature);
    PutWord(record + 2, FontTableSize);
    PutWord(record + 4, 1); /* one face entry follows */
    record[6] = FontTableFaceNumber;
    record[7] = FontTableFamily;
    static_assert(8 + FontTableFaceNameSize == FontTableSize, "the face name ends the record");
    memcpy(record + 8, "Terminal", 8);
    return AppendNoteItem(message, 0, "$Fonts", 6, NotesItemTypeRaw, record, sizeof record);
}

/* Turns every CR LF of `text` into a blank and a NUL, in place, walking up to
 * the NUL that ended the text before the call; a lone CR or LF stays. The
 * bytes keep their count, so each line but the last ends in a blank and a
 * NUL inside the original length. */
void ConvertLineBreaks(char* text) {
    size_t length = strlen(text);
    size_t at = 0;
    while (at < length) {
        if (text[at] == '\r' && at + 1 < length && text[at + 1] == '\n') {
            text[at] = ' ';
            text[at + 1] = '\0';
            at += 2;
        } else {
            at++;
        }
    }
}

/* Copies `length` bytes of `source` (-1: up to its NUL) to `destination`,
 * which may be the same text, and removes blanks (0x20 only; tabs, CR and LF
 * stay) from both ends. `destination` must hold length + 1 bytes. Returns
 * `destination`. */
char* TrimBlanks(char* destination, const char* source, int32_t length) {
    size_t count = length < 0 ? strlen(source) : (size_t)length;
    memmove(destination, source, count);
    destination[count] = '\0';

    size_t leading = 0;
    while (leading < count && destination[leading] == ' ') leading++;
    if (leading == count) {
        destination[0] = '\0';
        return destination;
    }
    if (leading > 0) {
        memmove(destination, destination + leading, count - leading);
        count -= leading;
        destination[count] = '\0';
    }
    while (count > 0 && destination[count - 1] == ' ') count--;
    destination[count] = '\0';
    return destination;
}
