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

/* Everything a send holds while it builds the message, each 0 (null) while
 * not held: released once, by ReleaseOutgoing, whatever step ended the send. */
struct Outgoing {
    NoteHandle message;
    /* To, all recipients, Cc, Bcc: each 0 again once the message took it. */
    BlockHandle lists[4];
    BlockHandle body; /* the body item; the message copies it when it is attached */
    /* The subject and the sender in the Notes character set. */
    char* subject;
    uint16_t subjectLength;
    char* from;
    uint16_t fromLength;
    int saveTried; /* SaveNote was called: the message is closed as sent */
};

/* Releases what `outgoing` holds: the lists not taken, the message (closed
 * as sent once its save was tried, else discarded unsaved), the body item,
 * the translated texts. */
static void ReleaseOutgoing(Outgoing* outgoing) {
    for (BlockHandle& list : outgoing->lists) {
        if (list != 0) FreeBlock(list);
        list = 0;
    }
    if (outgoing->message != 0) {
        if (outgoing->saveTried) {
            CloseMessage(outgoing->message);
        } else {
            CloseNote(outgoing->message);
        }
    }
    if (outgoing->body != 0) FreeBlock(outgoing->body);
    free(outgoing->subject);
    free(outgoing->from);
    *outgoing = Outgoing{};
}

/* Translates the subject and the sender first, so that a text the Notes
 * character set cannot take ends the send before any list is written. */
static NotesStatus TranslateHeaders(Outgoing* outgoing, const char* from, const char* subject) {
    NotesStatus status =
        TranslateOutgoingCopy(subject, &outgoing->subject, &outgoing->subjectLength);
    if (status != NotesOk) return status;
    return TranslateOutgoingCopy(from, &outgoing->from, &outgoing->fromLength);
}

/* The four recipients lists: To, all recipients (To, Cc and Bcc together,
 * whom the router delivers to), Cc, Bcc, each trimmed in place first. A list
 * too long for its item is SendTooManyRecipients: the mail names more people
 * than one message can carry. */
static NotesStatus WriteRecipients(Outgoing* outgoing, const char* toWhole, char* to, char* cc,
                                   char* bcc) {
    TrimBlanks(to, to, -1);
    TrimBlanks(cc, cc, -1);
    TrimBlanks(bcc, bcc, -1);

    /* Room for the three fields whatever their length: a name cut off here
     * would be in To but never get the mail. */
    size_t allSize = strlen(to) + strlen(cc) + strlen(bcc) + 3;
    char* allRecipients = (char*)malloc(allSize);
    if (allRecipients == nullptr) return NotesErrNoMemory;
    snprintf(allRecipients, allSize, "%s,%s,%s", to, cc, bcc);

    const uint16_t listCodes[4] = {MailItemSendTo, MailItemRecipients, MailItemCopyTo,
                                   MailItemBlindCopyTo};
    const char* listTexts[4] = {to, allRecipients, cc, bcc};
    const char* wholeEntries[4] = {toWhole, toWhole, nullptr, nullptr};
    NotesStatus status = NotesOk;
    for (int i = 0; i < 4 && status == NotesOk; i++)
        status = WriteAddressListAfter(outgoing->message, listCodes[i], wholeEntries[i],
                                       listTexts[i], &outgoing->lists[i]);
    free(allRecipients);
    return (status & NotesStatusCodeMask) == NotesErrTooLarge ? SendTooManyRecipients : status;
}

/* The header items: subject, sender, form, priority, report, and the time
 * of sending. */
static NotesStatus WriteHeaders(Outgoing* outgoing) {
    NoteHandle message = outgoing->message;
    NotesStatus status =
        AddHeaderItem(message, MailItemSubject, outgoing->subject, outgoing->subjectLength);
    if (status == NotesOk)
        status = AddHeaderItem(message, MailItemFrom, outgoing->from, outgoing->fromLength);
    if (status == NotesOk) status = AddHeaderItem(message, MailItemForm, "Memo", 4);
    if (status == NotesOk) status = AddHeaderItem(message, MailItemDeliveryPriority, "N", 1);
    if (status == NotesOk) status = AddHeaderItem(message, MailItemDeliveryReport, "B", 1);
    if (status == NotesOk) {
        NotesTimestamp now;
        CurrentTimestamp(&now);
        status = AddHeaderItem(message, MailItemPostedDate, &now, sizeof now);
    }
    return status;
}

/* The body, its line breaks converted in place and translated piece by
 * piece, then the font table it is shown in. */
static NotesStatus WriteBody(Outgoing* outgoing, char* body) {
    /* The length is taken before the conversion: it covers the NULs that
     * end the lines afterwards. */
    uint32_t bodyTextLength = (uint32_t)strlen(body);
    ConvertLineBreaks(body);
    uint32_t bodyLength = 0;
    NotesStatus status = CreateBodyItem(&outgoing->body, &bodyLength);
    if (status != NotesOk) {
        outgoing->body = 0; /* nothing was made */
        return status;
    }
    status = AppendTranslatedBody(outgoing->body, &bodyLength, body, bodyTextLength);
    if (status == NotesOk)
        status = AttachBodyItem(outgoing->message, outgoing->body, bodyLength, 0);
    if (status == NotesOk) status = AddFontTable(outgoing->message);
    return status;
}

NotesStatus SendComposedMail(char* to, char* cc, char* bcc, char* from, char* subject, char* body,
                             const char* toWhole) {
    Outgoing outgoing = {};
    DatabaseHandle mailBox = 0;
    NotesStatus status = OpenedMailBox(&mailBox);
    if (status == NotesOk) status = CreateMessage(mailBox, &outgoing.message);
    if (status != NotesOk) outgoing.message = 0; /* nothing was made */
    if (status == NotesOk) status = TranslateHeaders(&outgoing, from, subject);
    if (status == NotesOk) status = WriteRecipients(&outgoing, toWhole, to, cc, bcc);
    if (status == NotesOk) status = WriteHeaders(&outgoing);
    if (status == NotesOk) status = WriteBody(&outgoing, body);
    if (status == NotesOk) {
        outgoing.saveTried = 1;
        status = SaveNote(outgoing.message, 4);
    }
    ReleaseOutgoing(&outgoing);
    return status;
}

NotesStatus WriteAddressList(NoteHandle message, uint16_t itemCode, const char* text,
                             BlockHandle* list) {
    return WriteAddressListAfter(message, itemCode, nullptr, text, list);
}

/* Adds to the list `handle` (of *listSize bytes) the entry `whole` (null:
 * none), taken whole, and then every piece of `copy` (a writable copy of
 * the field's text; none when `named` is 0), translated through
 * `translated` (room for the longest). Returns the first failing status. */
static NotesStatus AddListEntries(BlockHandle handle, uint16_t* listSize, const char* whole,
                                  char* copy, int named, char* translated) {
    uint16_t index = 0;
    if (whole != nullptr) {
        uint16_t translatedLength = 0;
        NotesStatus status = TranslateOutgoing(whole, strlen(whole), translated, &translatedLength);
        if (status == NotesOk)
            status = AddTextListEntry(handle, 1, listSize, index, translated, translatedLength);
        index++;
        if (status != NotesOk || !named) return status;
    }
    size_t position = 0, pieceStart = 0, pieceLength = 0;
    if (!NextListPiece(copy, &position, &pieceStart, &pieceLength)) return NotesOk;
    /* After a whole entry the text's first piece is trimmed as every other. */
    int firstPiece = whole == nullptr;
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
        NotesStatus status = NotesOk;
        if (entryLength > 0) {
            uint16_t translatedLength = 0;
            status = TranslateOutgoing(piece, entryLength, translated, &translatedLength);
            if (status == NotesOk)
                status = AddTextListEntry(handle, 1, listSize, index, translated, translatedLength);
            index++;
        }
        piece[pieceLength] = ended;
        if (status != NotesOk) return status;
    } while (NextListPiece(copy, &position, &pieceStart, &pieceLength));
    return NotesOk;
}

NotesStatus WriteAddressListAfter(NoteHandle message, uint16_t itemCode, const char* whole,
                                  const char* text, BlockHandle* list) {
    *list = 0;
    if (whole != nullptr && whole[0] == '\0') whole = nullptr;
    size_t textLength = strlen(text);
    size_t wholeLength = whole ? strlen(whole) : 0;
    /* A text whose pieces are all blanks names nobody: it gets no item,
     * just like a text without pieces, unless a whole entry comes first. */
    int named = ListTextHasName(text);
    if (!named && whole == nullptr) return NotesOk;

    /* One way out: whatever was made is released there, and the list is
     * the caller's to free until the message has taken it. */
    char* copy = (char*)malloc(textLength + 1);
    /* Room for the translation of the longest entry: the whole text. */
    char* translated =
        (char*)malloc(TranslatedSize(textLength > wholeLength ? textLength : wholeLength));
    NotesStatus status = copy != nullptr && translated != nullptr ? NotesOk : NotesErrNoMemory;
    BlockHandle handle = 0;
    uint16_t listSize = 0;
    if (status == NotesOk) {
        memcpy(copy, text, textLength + 1);
        void* listPointer = nullptr;
        status = AllocateTextList(0, 0, 1, &handle, &listPointer, &listSize);
    }
    if (status == NotesOk) {
        *list = handle;
        UnlockBlock(handle);
        status = AddListEntries(handle, &listSize, whole, copy, named, translated);
    }
    if (status == NotesOk) status = AddRecipientsItem(message, itemCode, handle, listSize, 0);
    if (status == NotesOk) *list = 0;
    free(translated);
    free(copy);
    return status;
}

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
