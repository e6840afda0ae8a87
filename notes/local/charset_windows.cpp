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

#include <cstring>
#include <string>

#include "notes/local/internal.h"

typedef std::basic_string<WCHAR> WideText;

/* `inLength` bytes of `in` in code page `codePage` as UTF-16; empty when
 * they cannot be converted. */
static WideText CharsetWiden(UINT codePage, const char* in, size_t inLength) {
    if (inLength == 0 || inLength > 0x7FFFFFFF) return WideText();
    /* In UTF-8 and in every ANSI code page (one or two bytes a letter) a
     * letter takes at least as many bytes as UTF-16 units, so room for as
     * many units as bytes always holds it: one pass, where a first one that
     * only counted the units cost as much again. */
    WideText wide(inLength, (WCHAR)0);
    int length = MultiByteToWideChar(codePage, 0, in, (int)inLength, &wide[0], (int)inLength);
    if (length <= 0) return WideText();
    wide.resize((size_t)length);
    return wide;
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
    UINT from = toNative ? CP_UTF8 : codePage;
    UINT to = toNative ? codePage : CP_UTF8;
    WideText wide = CharsetWiden(from, in, inLength);
    if (wide.empty()) return 0;
    int pairs = 0;
    for (size_t i = 0; toNative && i < wide.size() && !pairs; i++)
        pairs = wide[i] >= 0xD800 && wide[i] <= 0xDBFF;
    if (pairs) {
        /* No ANSI code page but UTF-8 holds a letter beyond UTF-16's first
         * plane: such a letter (a surrogate pair) becomes one '?', not two. */
        WideText plain;
        plain.reserve(wide.size());
        for (size_t i = 0; i < wide.size(); i++) {
            int pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
                       wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
            plain += pair ? (WCHAR)'?' : wide[i];
            if (pair) i++;
        }
        wide.swap(plain);
    }
    size_t written = CharsetNarrow(to, wide.data(), wide.size(), out, room);
    if (written > 0) return written;
    /* It does not fit whole: add one character at a time while it fits. */
    written = 0;
    size_t at = 0;
    while (at < wide.size()) {
        size_t units = (wide[at] >= 0xD800 && wide[at] <= 0xDBFF && at + 1 < wide.size()) ? 2 : 1;
        char piece[16];
        size_t length = CharsetNarrow(to, wide.data() + at, units, piece, sizeof piece);
        if (length == 0 || written + length > room) break;
        memcpy(out + written, piece, length);
        written += length;
        at += units;
    }
    return written;
}
