/*
 * listtext.cpp: splitting comma-separated list texts.
 *
 * A list item read from a mail and an address field typed by the user are
 * both texts of entries joined by commas. Reading and sending cut them the
 * same way, so the cutting lives here once.
 */
#include "mail/mail.h"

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

int ListTextHasName(const char* text) {
    size_t position = 0, pieceStart = 0, pieceLength = 0;
    while (NextListPiece(text, &position, &pieceStart, &pieceLength)) {
        for (size_t i = 0; i < pieceLength; i++)
            if (text[pieceStart + i] != ' ') return 1;
    }
    return 0;
}
