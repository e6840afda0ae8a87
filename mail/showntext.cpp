/*
 * showntext.cpp: making the texts of a mail safe to show.
 *
 * A sender or a subject is shown in a dialog that the user trusts: it must
 * not be able to pass for other text. A right-to-left override turns
 * "Invoice\u202Efdp.exe" into what reads as "Invoiceexe.pdf", a NUL hides
 * the rest of a name ("Boss\0Mallory/Acme" reads "Boss"), and backspace,
 * escape or bell show as boxes or not at all. Each such character is shown
 * instead as a visible mark, "[U+202E]", "[U+0000]", which no other text
 * looks like. The marks are ASCII, so they read the same in every code
 * page and in the library's character set.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mail/mail.h"
#include "platform.h"

/* The mark of the character `code`, "[U+XXXX]", is this long. */
#define ShownMarkLength 8

/* Appends the mark of `code` to `out` at *used, within outSize bytes with
 * the terminator; 0 when it does not fit whole. */
static int AppendMark(uint32_t code, char* out, size_t* used, size_t outSize) {
    if (*used + ShownMarkLength + 1 > outSize) return 0;
    std::snprintf(out + *used, ShownMarkLength + 1, "[U+%04X]", (unsigned)code);
    *used += ShownMarkLength;
    return 1;
}

size_t MarkNuls(const char* text, size_t length, char* out, size_t outSize) {
    size_t used = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\0') {
            if (!AppendMark(0, out, &used, outSize)) break;
        } else {
            if (used + 2 > outSize) break;
            out[used++] = text[i];
        }
    }
    out[used] = '\0';
    return used;
}

/* The code point of the bidirectional formatting character that the UTF-8
 * bytes at `text` begin with, and its length in *length; 0 when they begin
 * with none. These reorder what follows them on screen: the Arabic letter
 * mark, the left-to-right and right-to-left marks, the embeddings and
 * overrides and their end, and the isolates. */
static uint32_t BidiControlAt(const unsigned char* text, size_t* length) {
    if (text[0] == 0xD8 && text[1] == 0x9C) {
        *length = 2;
        return 0x061C;
    }
    if (text[0] != 0xE2 || (text[1] != 0x80 && text[1] != 0x81) || text[2] == 0) return 0;
    uint32_t code = 0x2000 | ((uint32_t)(text[1] & 0x3F) << 6) | (uint32_t)(text[2] & 0x3F);
    int bidi = code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
               (code >= 0x2066 && code <= 0x2069);
    if (!bidi) return 0;
    *length = 3;
    return code;
}

char* CopyShownText(const char* text, int keepLines) {
    int utf8 = GetACP() == CP_UTF8;
    size_t length = strlen(text);
    /* Every byte may become a mark. */
    size_t outSize = length * ShownMarkLength + 1;
    char* out = (char*)malloc(outSize);
    if (out == nullptr) return nullptr;
    size_t used = 0;
    const unsigned char* at = (const unsigned char*)text;
    while (*at) {
        size_t bidiLength = 0;
        uint32_t bidi = utf8 ? BidiControlAt(at, &bidiLength) : 0;
        int line = keepLines && (*at == '\t' || *at == '\r' || *at == '\n');
        if (bidi) {
            AppendMark(bidi, out, &used, outSize);
            at += bidiLength;
        } else if ((*at < 0x20 || *at == 0x7F) && !line) {
            AppendMark(*at, out, &used, outSize);
            at++;
        } else {
            out[used++] = (char)*at++;
        }
    }
    out[used] = '\0';
    return out;
}
