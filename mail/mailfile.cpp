/*
 * mailfile.cpp: what the layers above share through mail.h: the text of
 * a failing Notes status, as every "Error" box and failure text shows it,
 * and the two operations the dialogs need of the mail file and the user:
 * deleting the mail on show, the user's name as a form shows it.
 */
#include <cstdio>
#include <cstring>

#include "mail/mail.h"

void WriteStatusText(NotesStatus status, char* errorText, uint32_t errorCapacity) {
    if ((status & NotesStatusCodeMask) == MailErrUntranslatable) {
        std::snprintf(errorText, (size_t)errorCapacity + 1, "%s",
                      "A text of the mail could not be translated into the mail's character "
                      "set. Nothing was sent.");
        return;
    }
    if ((status & NotesStatusCodeMask) == MailErrIniVariableMissing) {
        std::snprintf(errorText, (size_t)errorCapacity + 1, "%s",
                      "A variable that the notifier needs is missing in notes.ini.");
        return;
    }
    uint16_t capacity = errorCapacity > 0xFFFF ? 0xFFFF : (uint16_t)errorCapacity;
    uint16_t length =
        StatusText(0, (NotesStatus)(status & NotesStatusCodeMask), errorText, capacity);
    if (length > capacity) {
        length = capacity; /* never terminate past the buffer */
    }
    errorText[length] = 0;
}

NotesStatus DeleteMail(const MailSummary* summary) {
    if (summary == nullptr) return DeleteNoteById(mailConnection.mailFileDb, 0, 1);
    /* Closed or opened again since the mail was read: the same number may
     * be another mail now, of another file. */
    if (MailboxOpening(summary->mailbox) != summary->mailboxOpening)
        return NotesErrDatabaseReplaced;
    return DeleteNoteById(MailboxDatabase(summary->mailbox), summary->noteId, 1);
}

NotesStatus ReadUserName(char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return NotesErrBadArgument;
    out[0] = '\0';
    /* The runtime gives the name in its own character set; the form holds
     * workstation text like every other field, and the send translates it
     * back, so that the From of a mail is the name exactly. */
    char notesName[NotesMaxUserName];
    NotesStatus status = CurrentUserName(notesName);
    if (status != NotesOk) return status;
    notesName[sizeof notesName - 1] = '\0';
    size_t capacity = outSize > 0xFFFF ? 0xFFFF : outSize;
    uint16_t length = TranslateCharset(NotesTranslateToNative, notesName,
                                       (uint16_t)strlen(notesName), out, (uint16_t)capacity);
    if (length > capacity - 1) length = (uint16_t)(capacity - 1);
    out[length] = '\0';
    return NotesOk;
}
