/*
 * charset_windows.cpp: converting between the runtime's UTF-8 and the ANSI
 * code page of the workstation, through UTF-16 with MultiByteToWideChar and
 * WideCharToMultiByte. The notes.ini setting "NativeCharset" is not used on
 * Windows: the code page is the system's.
 *
 * The code page is asked for (GetACP) once per conversion and named in every
 * call, never as CP_ACP: Windows takes other flags for UTF-8 than for the
 * other code pages, and a Windows that grants the manifest's UTF-8 code page
 * makes CP_ACP UTF-8. UTF-8 to UTF-8 is a plain copy.
 */
#include "platform.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "notes/local/internal.h"

/* `inLength` bytes of `in` in code page `codePage` as UTF-16, into `wide`,
 * which has room for `inLength` units; returns the units written, 0 when
 * they cannot be converted. In UTF-8 and in every ANSI code page (one or
 * two bytes a letter) a letter takes at least as many bytes as UTF-16
 * units, so that room always holds them: one pass, where a first one that
 * only counted the units cost as much again. */
static size_t CharsetWiden(UINT codePage, const char* in, size_t inLength, WCHAR* wide) {
    int length = MultiByteToWideChar(codePage, 0, in, (int)inLength, wide, (int)inLength);
    return length > 0 ? (size_t)length : 0;
}

static int IsLeadSurrogate(WCHAR unit) {
    return (unit & 0xFC00) == 0xD800;
}

static int IsTrailSurrogate(WCHAR unit) {
    return (unit & 0xFC00) == 0xDC00;
}

/* Whether `count` units at `wide` hold the first half of a surrogate pair:
 * four units at a time (a lane of 16 bits is 0 where a unit is one), as a
 * unit at a time was a tenth of a body's whole conversion. */
static int HoldsLeadSurrogate(const WCHAR* wide, size_t count) {
    size_t at = 0;
    for (; at + 4 <= count; at += 4) {
        uint64_t units;
        memcpy(&units, wide + at, sizeof units);
        uint64_t lanes = (units & 0xFC00FC00FC00FC00ull) ^ 0xD800D800D800D800ull;
        if ((lanes - 0x0001000100010001ull) & ~lanes & 0x8000800080008000ull) return 1;
    }
    for (; at < count; at++)
        if (IsLeadSurrogate(wide[at])) return 1;
    return 0;
}

/* `count` UTF-16 units at `wide` in code page `codePage` into `out` (room
 * bytes); returns the bytes written, or 0 when they do not fit. One call
 * when they fit: a text cut to fit is the exception. */
static size_t CharsetNarrow(UINT codePage, const WCHAR* wide, size_t count, char* out,
                            size_t room) {
    if (count == 0 || room == 0) return 0;
    /* UTF-8 takes no flags and no default character: every letter has its
     * bytes there. Elsewhere a letter that the code page lacks becomes "?",
     * never a look-alike: the best fit would turn "ł" into "l" and so change
     * a name or a word without a sign that anything is missing. */
    int utf8 = codePage == CP_UTF8;
    const char* defaultChar = utf8 ? nullptr : "?";
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int fitting = room > 0x7FFFFFFF ? 0x7FFFFFFF : (int)room;
    int written =
        WideCharToMultiByte(codePage, flags, wide, (int)count, out, fitting, defaultChar, nullptr);
    return written > 0 ? (size_t)written : 0;
}

size_t CharsetConvert(int toNative, const char* nativeName, const char* in, size_t inLength,
                      char* out, size_t room) {
    (void)nativeName;
    if (inLength == 0 || room == 0) return 0;
    UINT codePage = GetACP();
    if (codePage == CP_UTF8) {
        size_t length = LocalUtf8Cut(in, inLength, room);
        memcpy(out, in, length);
        return length;
    }
    if (inLength > 0x7FFFFFFF) return 0;
    UINT from = toNative ? CP_UTF8 : codePage;
    UINT to = toNative ? codePage : CP_UTF8;
    /* Filled by the conversion itself: a string made at its length would
     * first be filled unit by unit. */
    std::unique_ptr<WCHAR[]> wide(new (std::nothrow) WCHAR[inLength]);
    if (!wide) return 0;
    size_t count = CharsetWiden(from, in, inLength, wide.get());
    if (count == 0) return 0;
    if (toNative && HoldsLeadSurrogate(wide.get(), count)) {
        /* No ANSI code page but UTF-8 holds a letter beyond UTF-16's first
         * plane: such a letter (a surrogate pair) becomes one '?', not two. */
        size_t kept = 0;
        for (size_t i = 0; i < count; i++) {
            int pair = IsLeadSurrogate(wide[i]) && i + 1 < count && IsTrailSurrogate(wide[i + 1]);
            wide[kept++] = pair ? (WCHAR)'?' : wide[i];
            if (pair) i++;
        }
        count = kept;
    }
    size_t written = CharsetNarrow(to, wide.get(), count, out, room);
    if (written > 0) return written;
    /* It does not fit whole: add one character at a time while it fits. */
    written = 0;
    size_t at = 0;
    while (at < count) {
        size_t units = IsLeadSurrogate(wide[at]) && at + 1 < count ? 2 : 1;
        char piece[16];
        size_t length = CharsetNarrow(to, wide.get() + at, units, piece, sizeof piece);
        if (length == 0 || written + length > room) break;
        memcpy(out + written, piece, length);
        written += length;
        at += units;
    }
    return written;
}
