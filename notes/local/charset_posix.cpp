/*
 * charset_posix.cpp: converting between the runtime's UTF-8 and the native
 * character set with iconv.
 *
 * The native set is the notes.ini setting "NativeCharset" (an iconv name such
 * as "ISO-8859-1" or "CP1252"); without it, the character set of the
 * environment's locale (LC_ALL, LC_CTYPE, LANG), read without changing the
 * process's own locale.
 */
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "notes/local/internal.h"

/* The character set of the environment's locale ("ANSI_X3.4-1968" for C). */
static std::string CharsetOfLocale(void) {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", (locale_t)0);
    if (locale == (locale_t)0) return "ANSI_X3.4-1968";
    std::string name = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return name.empty() ? std::string("ANSI_X3.4-1968") : name;
}

/* The length of the character that starts at `text` (at most `left` bytes)
 * when `utf8`, else 1: what to step over when it cannot be converted. */
static size_t CharsetSkipLength(int utf8, const char* text, size_t left) {
    if (!utf8) return 1;
    size_t length = 1;
    while (length < left && length < 4 && ((unsigned char)text[length] & 0xC0) == 0x80) length++;
    return length;
}

/* One converter per direction, kept while the native set stays the same:
 * opening one for every text cost more than translating the text. asciiSame
 * is set when ASCII passes through it unchanged and the set keeps no shift
 * state, so that ASCII may be copied past iconv. The runtime is called from
 * one thread only, so the cache needs no lock. */
struct CachedConverter {
    std::string name;
    iconv_t converter = (iconv_t)-1;
    int asciiSame = 0;
    /* From UTF-8 only: what iconv made of each letter of U+0080..U+FFFF met
     * so far (LetterUnknown until first met), so that a letter that comes
     * again costs a look-up instead of a call of iconv. Made on first use. */
    uint16_t* letters = nullptr;
    /* The native set is UTF-8 itself: a conversion is a copy that marks
     * what is not well formed, as iconv would, without iconv. */
    int sameSet = 0;
};
#define LetterUnknown 0
#define LetterNotInSet 1    /* iconv refuses it: it becomes "?" */
#define LetterOtherwise 2   /* several bytes, or anything unusual: ask iconv */
#define LetterOneByte 0x100 /* | the byte */
static CachedConverter cachedConverters[2];

/* The converter of direction `toNative` for the native set `nativeName`. */
static CachedConverter* ConverterFor(int toNative, const char* nativeName) {
    CachedConverter* cached = &cachedConverters[toNative ? 1 : 0];
    std::string key = (nativeName && *nativeName) ? std::string(nativeName) : std::string();
    if (cached->converter != (iconv_t)-1 && cached->name == key) return cached;
    if (cached->converter != (iconv_t)-1) iconv_close(cached->converter);
    free(cached->letters);
    cached->letters = nullptr;
    std::string native = key.empty() ? CharsetOfLocale() : key;
    cached->name = key;
    std::string plain;
    for (char c : native)
        if (c != '-' && c != '_') plain += (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    cached->sameSet = plain == "UTF8";
    cached->converter =
        iconv_open(toNative ? native.c_str() : "UTF-8", toNative ? "UTF-8" : native.c_str());
    cached->asciiSame = 0;
    if (cached->converter != (iconv_t)-1) {
        char ascii[127], back[127 * 4];
        for (int i = 0; i < 127; i++) ascii[i] = (char)(i + 1);
        char* inPointer = ascii;
        size_t inLeft = sizeof ascii;
        char* outPointer = back;
        size_t outLeft = sizeof back;
        size_t result = iconv(cached->converter, &inPointer, &inLeft, &outPointer, &outLeft);
        iconv(cached->converter, nullptr, nullptr, &outPointer, &outLeft);
        cached->asciiSame = result != (size_t)-1 && inLeft == 0 &&
                            (size_t)(outPointer - back) == sizeof ascii &&
                            memcmp(ascii, back, sizeof ascii) == 0;
        iconv(cached->converter, nullptr, nullptr, nullptr, nullptr);
        /* A set that shifts state (it writes an escape to return to ASCII)
         * keeps the plain path: copying ASCII past iconv would skip that. */
        static const char* const probes[] = {"\xC3\xBC", "\xC3\xA9", "\xE2\x82\xAC",
                                             "\xE6\x97\xA5"};
        for (const char* probe : probes) {
            if (!cached->asciiSame || !toNative) break;
            inPointer = const_cast<char*>(probe);
            inLeft = strlen(probe);
            outPointer = back;
            outLeft = sizeof back;
            size_t probed = iconv(cached->converter, &inPointer, &inLeft, &outPointer, &outLeft);
            if (probed != (size_t)-1) {
                char* converted = outPointer;
                iconv(cached->converter, nullptr, nullptr, &outPointer, &outLeft);
                if (outPointer != converted) cached->asciiSame = 0;
            }
            iconv(cached->converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return cached;
}

/* The length of the well-formed UTF-8 letter of two or three bytes that
 * starts `text` (`left` bytes), with its code point; 0 for anything else
 * (four bytes, overlong, a surrogate half, a broken or cut sequence). */
static size_t BmpLetter(const unsigned char* text, size_t left, uint32_t* code) {
    unsigned char lead = text[0];
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && (text[1] & 0xC0) == 0x80) {
        *code = ((lead & 0x1Fu) << 6) | (text[1] & 0x3Fu);
        return 2;
    }
    if ((lead & 0xF0) == 0xE0 && left >= 3 && (text[1] & 0xC0) == 0x80 &&
        (text[2] & 0xC0) == 0x80) {
        uint32_t value = ((lead & 0x0Fu) << 12) | ((text[1] & 0x3Fu) << 6) | (text[2] & 0x3Fu);
        if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
        *code = value;
        return 3;
    }
    return 0;
}

/* What iconv makes of the one letter `letter` (`length` bytes): a Letter*
 * value for the cache. */
static uint16_t ProbeLetter(iconv_t converter, const char* letter, size_t length) {
    char* inPointer = const_cast<char*>(letter);
    size_t inLeft = length;
    char bytes[8];
    char* outPointer = bytes;
    size_t outLeft = sizeof bytes;
    size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    int refused = result == (size_t)-1 && errno == EILSEQ;
    if (result != (size_t)-1) iconv(converter, nullptr, nullptr, &outPointer, &outLeft);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (refused) return LetterNotInSet;
    if (result == (size_t)-1 || inLeft != 0 || outPointer - bytes != 1) return LetterOtherwise;
    return (uint16_t)(LetterOneByte | (unsigned char)bytes[0]);
}

/* The number of bytes below 0x80 at the start of `text`, at most `limit`;
 * eight at a time where it can. */
static size_t AsciiRun(const char* text, size_t limit) {
    size_t run = 0;
    while (run + 8 <= limit) {
        uint64_t word;
        memcpy(&word, text + run, 8);
        if (word & 0x8080808080808080ull) break;
        run += 8;
    }
    while (run < limit && (unsigned char)text[run] < 0x80) run++;
    return run;
}

/* The length of the well-formed UTF-8 letter that starts `text` (`left`
 * bytes): 1 to 4; 0 for an overlong form, a surrogate half, a code point
 * past U+10FFFF, a stray or missing continuation byte, or a cut letter. */
static size_t Utf8LetterLength(const unsigned char* text, size_t left) {
    unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : (lead & 0xF0) == 0xE0        ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || left < length) return 0;
    for (size_t i = 1; i < length; i++)
        if ((text[i] & 0xC0) != 0x80) return 0;
    if (lead == 0xE0 && text[1] < 0xA0) return 0;  /* overlong */
    if (lead == 0xED && text[1] >= 0xA0) return 0; /* a surrogate half */
    if (lead == 0xF0 && text[1] < 0x90) return 0;  /* overlong */
    if (lead == 0xF4 && text[1] >= 0x90) return 0; /* past U+10FFFF */
    return length;
}

/* UTF-8 into UTF-8: the well-formed letters copied, each ill-formed piece
 * one "?" stepped over as iconv's path steps over it; cut at a whole
 * letter. Returns the bytes written. */
static size_t CopyMarkingIllFormed(int toNative, const char* in, size_t inLength, char* out,
                                   size_t room) {
    size_t at = 0, written = 0;
    while (at < inLength) {
        size_t run =
            AsciiRun(in + at, inLength - at < room - written ? inLength - at : room - written);
        memcpy(out + written, in + at, run);
        at += run;
        written += run;
        if (at >= inLength || written >= room) break;
        size_t length = Utf8LetterLength((const unsigned char*)in + at, inLength - at);
        if (length > 0) {
            if (written + length > room) break;
            memcpy(out + written, in + at, length);
            written += length;
            at += length;
        } else {
            out[written++] = '?';
            at += CharsetSkipLength(toNative, in + at, inLength - at);
        }
    }
    return written;
}

/* Converts `in` into `out` with iconv, as internal.h describes. */
/* Converts with `converter` what is left of the input (*inLeft bytes at
 * *inPointer) into the output (*outLeft bytes at *outPointer), moving both
 * on: a letter the other set lacks, or bytes that form none, become one "?"
 * and are stepped over (by the input's own letter lengths, `toNative`
 * telling which set the input is in). Stops at the end of the input, or
 * where the output is full, at a whole letter. */
static void ConvertMarkingUnknown(iconv_t converter, int toNative, char** inPointer, size_t* inLeft,
                                  char** outPointer, size_t* outLeft) {
    while (*inLeft > 0) {
        size_t result = iconv(converter, inPointer, inLeft, outPointer, outLeft);
        if (result != (size_t)-1) break;
        if (errno != EILSEQ && errno != EINVAL) break; /* E2BIG: cut here, at a whole character */
        if (*outLeft == 0) break;
        *(*outPointer)++ = '?';
        (*outLeft)--;
        size_t step = CharsetSkipLength(toNative, *inPointer, *inLeft);
        *inPointer += step;
        *inLeft -= step;
    }
}

size_t CharsetConvert(int toNative, const char* nativeName, const char* in, size_t inLength,
                      char* out, size_t room) {
    CachedConverter* cached = ConverterFor(toNative, nativeName);
    if (cached->sameSet) return CopyMarkingIllFormed(toNative, in, inLength, out, room);
    iconv_t converter = cached->converter;
    if (converter != (iconv_t)-1 && cached->asciiSame && toNative) {
        /* From UTF-8, where a byte below 0x80 is always an ASCII letter: the
         * ASCII runs are copied and iconv sees only the other letters. */
        if (!cached->letters) cached->letters = (uint16_t*)calloc(0x10000, sizeof(uint16_t));
        size_t at = 0, written = 0;
        while (at < inLength && written < room) {
            size_t limit = inLength - at < room - written ? inLength - at : room - written;
            size_t run = AsciiRun(in + at, limit);
            memcpy(out + written, in + at, run);
            at += run;
            written += run;
            if (at >= inLength || written >= room) break;
            /* A letter met before is looked up; iconv sees it only once. */
            uint32_t code = 0;
            size_t length = BmpLetter((const unsigned char*)in + at, inLength - at, &code);
            if (length && cached->letters) {
                uint16_t* known = &cached->letters[code];
                if (*known == LetterUnknown) *known = ProbeLetter(converter, in + at, length);
                if (*known == LetterNotInSet || (*known & LetterOneByte)) {
                    out[written++] = *known == LetterNotInSet ? '?' : (char)(*known & 0xFF);
                    at += length;
                    continue;
                }
            }
            /* Anything else goes to iconv: the letter itself, or the bytes
             * up to the next ASCII one when it is not well formed. */
            size_t span = length;
            if (!span)
                while (at + span < inLength && (unsigned char)in[at + span] >= 0x80) span++;
            char* inPointer = const_cast<char*>(in + at);
            size_t inLeft = span;
            char* outPointer = out + written;
            size_t outLeft = room - written;
            ConvertMarkingUnknown(converter, 1, &inPointer, &inLeft, &outPointer, &outLeft);
            written = (size_t)(outPointer - out);
            if (inLeft > 0) break; /* no room left */
            at += span;
        }
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return written;
    }
    char* inPointer = const_cast<char*>(in);
    size_t inLeft = inLength;
    char* outPointer = out;
    size_t outLeft = room;
    if (converter == (iconv_t)-1) {
        /* An unknown set: keep ASCII, mark the rest. */
        while (inLeft > 0 && outLeft > 0) {
            unsigned char c = (unsigned char)*inPointer;
            size_t step = c < 0x80 ? 1 : CharsetSkipLength(toNative, inPointer, inLeft);
            *outPointer++ = c < 0x80 ? (char)c : '?';
            outLeft--;
            inPointer += step;
            inLeft -= step;
        }
        return (size_t)(outPointer - out);
    }
    ConvertMarkingUnknown(converter, toNative, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv(converter, nullptr, nullptr, &outPointer, &outLeft);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return (size_t)(outPointer - out);
}
