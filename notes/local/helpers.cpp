/*
 * helpers.cpp: the byte and text helpers that the files of the local runtime
 * share: little-endian words, cutting UTF-8 at a whole character, and
 * comparing names without regard to ASCII case.
 */
#include <cstring>

#include "notes/local/internal.h"

uint16_t LocalGet16(const unsigned char* bytes) {
    return (uint16_t)(bytes[0] | (bytes[1] << 8));
}

void LocalPut16(unsigned char* bytes, uint16_t value) {
    bytes[0] = (unsigned char)(value & 0xFF);
    bytes[1] = (unsigned char)(value >> 8);
}

size_t LocalUtf8Cut(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t cut = limit;
    /* Step back over continuation bytes, then over the lead they belong to. */
    size_t back = 0;
    while (cut > 0 && back < 3 && ((unsigned char)text[cut] & 0xC0) == 0x80) {
        cut--;
        back++;
    }
    if (((unsigned char)text[cut] & 0xC0) == 0x80) return limit; /* not UTF-8: cut anywhere */
    return cut;
}

int LocalSameName(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return 0;
    for (size_t i = 0; i < aLength; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return 0;
    }
    return 1;
}
