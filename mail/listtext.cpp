/*
 * listtext.cpp: splitting comma-separated list texts.
 *
 * A list item read from a mail and an address field typed by the user are
 * both texts of entries joined by commas. Reading and sending cut them the
 * same way, so the cutting lives here once.
 */
#include "mail/mail.h"

/* Finds the next piece of the comma-separated `text` at or after *position.
 * Separators before the piece are skipped, so runs of commas and commas at
 * either end never give an empty piece. On success *pieceStart and
 * *pieceLength describe the piece (it is not terminated in `text`) and
 * *position is left on the character that ended it; returns 1. Returns 0, and
 * leaves *position at the text's end, when no piece is left. */
int NextListPiece(const char* text, size_t* position, size_t* pieceStart, size_t* pieceLength) {
    size_t at = *position;
    while (text[at] == ',') at++;
    if (text[at] == '\0') {
        *position = at;
        return 0;
    }
    size_t start = at;
    while (text[at] != '\0' && text[at] != ',') at++;
    *pieceStart = start;
    *pieceLength = at - start;
    *position = at;
    return 1;
}

/* Nonzero when the comma-separated `text` names anybody: some piece holds a
 * character other than a blank (0x20). */
int ListTextHasName(const char* text) {
    size_t position = 0, pieceStart = 0, pieceLength = 0;
    while (NextListPiece(text, &position, &pieceStart, &pieceLength)) {
        for (size_t i = 0; i < pieceLength; i++)
            if (text[pieceStart + i] != ' ') return 1;
    }
    return 0;
}
