/*
 * shared.cpp: what the layers above share through mail.h: the record of the
 * open databases (app/connection.cpp opens and closes them), and the text of
 * a failing Notes status, as every "Error" box and failure text shows it.
 */
#include <cstdio>

#include "mail/mail.h"

MailConnection mailConnection = {0, 0, 0};

/* Writes the library's text for the failing `status` (its low 14 bits) into
 * errorText, at most errorCapacity characters, and terminates it at the
 * length the library reports. */
void WriteStatusText(NotesStatus status, char* errorText, uint32_t errorCapacity) {
    if ((status & NotesStatusCodeMask) == MailErrUntranslatable) {
        std::snprintf(errorText, (size_t)errorCapacity + 1, "%s",
                      "A text of the mail could not be translated into the mail's character "
                      "set. Nothing was sent.");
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
