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

#include "app/app.h"
#include "mail/mail.h"

/* Longest address field that the compose form hands over. */
#define SendAddressFieldLength 2046

/* Room for three whole address fields, the two commas between them and the
 * terminator. */
#define SendAllRecipientsSize (3 * SendAddressFieldLength + 2 + 1)

/* The font table record of "$Fonts": its header and one face entry. */
#define FontTableSize 40
#define FontTableSignature 0xFF8B
#define FontTableFaceNumber 5
#define FontTableFamily 0xF1
#define FontTableFaceNameSize 32

/* Stores `value` at `bytes` as two little-endian bytes. */
static void PutWord(uint8_t* bytes, uint16_t value)
{
    bytes[0] = (uint8_t)(value & 0xFF);
    bytes[1] = (uint8_t)(value >> 8);
}

/* Nonzero when the `length` bytes at `piece` are all blanks (0x20). */
static int IsBlankPiece(const char* piece, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (piece[i] != ' ')
            return 0;
    return 1;
}

/* Frees the lists that are still held (To, all recipients, Cc, Bcc in that
 * order) and discards the unsaved `message`. Used on every failure after the
 * message exists. */
static void DiscardMessage(NoteHandle message, BlockHandle* lists, int listCount)
{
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
 * converted, each in place; `subject` is translated into a buffer of this
 * call's own so that letters that grow are never cut. `from` is taken as it
 * is. Returns 0 when the message was saved, otherwise the status of the
 * first failing operation, with everything released and nothing saved. */
NotesStatus SendComposedMail(char* to, char* cc, char* bcc, char* from, char* subject,
                             char* body)
{
    NoteHandle message = 0;
    NotesStatus status = CreateMessage(mailConnection.mailBoxDb, &message);
    if (status != NotesOk)
        return status;

    char notesSubject[SendSubjectCapacity];
    size_t subjectLength = strlen(subject);
    if (subjectLength > 0xFFFF)
        subjectLength = 0xFFFF;
    notesSubject[0] = '\0';
    uint16_t notesSubjectLength = TranslateCharset(NotesTranslateToNotes, subject,
                                                   (uint16_t)subjectLength, notesSubject,
                                                   SendSubjectCapacity);
    if (notesSubjectLength > SendSubjectCapacity - 1)
        notesSubjectLength = SendSubjectCapacity - 1;
    notesSubject[notesSubjectLength] = '\0';

    TrimBlanks(to, to, -1);
    TrimBlanks(cc, cc, -1);
    TrimBlanks(bcc, bcc, -1);

    char allRecipients[SendAllRecipientsSize];
    snprintf(allRecipients, sizeof allRecipients, "%s,%s,%s", to, cc, bcc);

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
            return status;
        }
    }

    status = AddHeaderItem(message, MailItemSubject, notesSubject, notesSubjectLength);
    if (status == NotesOk)
        status = AddHeaderItem(message, MailItemFrom, from, (uint16_t)strlen(from));
    if (status == NotesOk)
        status = AddHeaderItem(message, MailItemForm, "Memo", 4);
    if (status == NotesOk)
        status = AddHeaderItem(message, MailItemDeliveryPriority, "N", 1);
    if (status == NotesOk)
        status = AddHeaderItem(message, MailItemDeliveryReport, "B", 1);
    if (status == NotesOk) {
        NotesTimestamp now;
        CurrentTimestamp(&now);
        status = AddHeaderItem(message, MailItemPostedDate, &now, sizeof now);
    }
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

    status = AppendBodyText(bodyBlock, &bodyLength, body, bodyTextLength);
    if (status == NotesOk)
        status = AttachBodyItem(message, bodyBlock, bodyLength, 0);
    if (status == NotesOk)
        status = AddFontTable(message);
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
 * `text`: the first piece as it stands, every further piece trimmed of
 * blanks, and pieces made only of blanks skipped without taking an index.
 * A text without a name in it adds nothing and returns 0. *list is 0 on return
 * unless a list was allocated and not taken by the message; the caller then
 * frees it. Returns the first failing status, or 0. */
NotesStatus WriteAddressList(NoteHandle message, uint16_t itemCode, const char* text,
                             BlockHandle* list)
{
    *list = 0;
    size_t textLength = strlen(text);
    char* copy = (char*)malloc(textLength + 1);
    if (copy == nullptr)
        return NotesErrNoMemory;
    memcpy(copy, text, textLength + 1);

    /* A text whose pieces are all blanks names nobody: it gets no item,
     * just like a text without pieces. */
    size_t position = 0, pieceStart = 0, pieceLength = 0;
    int hasName = 0;
    while (!hasName && NextListPiece(copy, &position, &pieceStart, &pieceLength))
        hasName = !IsBlankPiece(copy + pieceStart, pieceLength);
    if (!hasName) {
        free(copy);
        return NotesOk;
    }
    position = 0;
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
            status = AddTextListEntry(handle, 1, &listSize, index, piece, (uint16_t)entryLength);
            index++;
        }
        piece[pieceLength] = ended;
        if (status != NotesOk) {
            free(copy);
            return status;
        }
    } while (NextListPiece(copy, &position, &pieceStart, &pieceLength));

    status = AddRecipientsItem(message, itemCode, handle, listSize, 0);
    if (status == NotesOk)
        *list = 0;
    free(copy);
    return status;
}

/* Adds the "$Fonts" item to `message`: a table of one face, number 5,
 * "Terminal". The record is laid out byte by byte, words little-endian. */
NotesStatus AddFontTable(NoteHandle message)
{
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
void ConvertLineBreaks(char* text)
{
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
char* TrimBlanks(char* destination, const char* source, int32_t length)
{
    size_t count = length < 0 ? strlen(source) : (size_t)length;
    memmove(destination, source, count);
    destination[count] = '\0';

    size_t leading = 0;
    while (leading < count && destination[leading] == ' ')
        leading++;
    if (leading == count) {
        destination[0] = '\0';
        return destination;
    }
    if (leading > 0) {
        memmove(destination, destination + leading, count - leading);
        count -= leading;
        destination[count] = '\0';
    }
    while (count > 0 && destination[count - 1] == ' ')
        count--;
    destination[count] = '\0';
    return destination;
}
