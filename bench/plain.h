/*
 * plain.h: the plain translation that the floors of the announcing poll use,
 * natively and under Wine: no library, one loop.
 */
#ifndef BENCH_PLAIN_H
#define BENCH_PLAIN_H

#include <cstddef>

/* Translates UTF-8 `text` (`length` bytes) into Windows-1252, the setup's
 * code page, as a plain loop: ASCII is copied, U+00A0..U+00FF become their
 * byte, the euro sign its 0x80, anything else "?". Writes at most `length`
 * bytes and a NUL into `out`; returns the bytes written. */
static inline size_t PlainUtf8ToCp1252(const unsigned char* text, size_t length, char* out) {
    size_t put = 0;
    for (size_t at = 0; at < length;) {
        unsigned char byte = text[at];
        if (byte < 0x80) {
            out[put++] = (char)byte;
            at++;
        } else if ((byte & 0xE0) == 0xC0 && at + 1 < length) {
            unsigned code = ((byte & 0x1Fu) << 6) | (text[at + 1] & 0x3Fu);
            out[put++] = code >= 0xA0 && code <= 0xFF ? (char)code : '?';
            at += 2;
        } else if ((byte & 0xF0) == 0xE0 && at + 2 < length) {
            int euro = byte == 0xE2 && text[at + 1] == 0x82 && text[at + 2] == 0xAC;
            out[put++] = euro ? (char)0x80 : '?';
            at += 3;
        } else {
            out[put++] = '?';
            at += (byte & 0xF8) == 0xF0 ? 4 : 1;
        }
    }
    out[put] = '\0';
    return put;
}

#endif
