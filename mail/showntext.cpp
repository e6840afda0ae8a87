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
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

/* What is shown as a mark, by code point: what reorders or hides text, or
 * makes one name look like another ("Boss" with a zero width space in it
 * reads "Boss" and is another name). A soft hyphen or a joiner has its use
 * inside the words of a body, where they are kept; a control character or a
 * reordering mark has none anywhere. */
static const struct {
    uint32_t first, last;
    int inBody; /* marked in a body's lines too */
} markedCodes[] = {
    {0x0080, 0x009F, 1},   /* the control characters of the second block */
    {0x00AD, 0x00AD, 0},   /* soft hyphen */
    {0x061C, 0x061C, 1},   /* Arabic letter mark */
    {0x115F, 0x1160, 0},   /* Hangul fillers */
    {0x200B, 0x200D, 0},   /* zero width space, non-joiner and joiner */
    {0x200E, 0x200F, 1},   /* left-to-right and right-to-left marks */
    {0x2028, 0x2029, 1},   /* line and paragraph separators */
    {0x202A, 0x202E, 1},   /* embeddings, overrides and their end */
    {0x2060, 0x2064, 0},   /* word joiner, invisible operators */
    {0x2066, 0x2069, 1},   /* isolates */
    {0x3164, 0x3164, 0},   /* Hangul filler */
    {0xFEFF, 0xFEFF, 0},   /* zero width no-break space */
    {0xFFA0, 0xFFA0, 0},   /* halfwidth Hangul filler */
    {0xE0000, 0xE007F, 0}, /* tags */
};

/* The first bytes in UTF-8 of every code point of markedCodes: only a
 * letter that starts with one of them is looked up. */
static int MarkedLeadByte(unsigned char c) {
    return c == 0xC2 || c == 0xD8 || c == 0xE1 || c == 0xE2 || c == 0xE3 || c == 0xEF || c == 0xF3;
}

/* How the code page writes what is marked: UTF-8, a single-byte page whose
 * byte 0xAD is the soft hyphen (Windows-1252 and its kin), or another. */
enum ShownCodePage { ShownOther = 0, ShownUtf8 = 1, ShownSoftHyphenByte = 2 };

/* The code point of the marked character that the UTF-8 bytes at `text`
 * (`left` of them) begin with, and its length in *length; 0 when they begin
 * with none that `keepLines` (a body) marks. */
static uint32_t MarkedCodeAt(const unsigned char* text, size_t left, int keepLines,
                             size_t* length) {
    unsigned char lead = text[0];
    size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (left < size) return 0;
    uint32_t code = lead & (size == 4 ? 0x07 : size == 3 ? 0x0F : 0x1F);
    for (size_t i = 1; i < size; i++) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    for (const auto& range : markedCodes) {
        if (code < range.first || code > range.last) continue;
        if (keepLines && !range.inBody) return 0;
        *length = size;
        return code;
    }
    return 0;
}

/* Whether the byte `c` may begin something that is shown as a mark: a
 * control character (tab, CR and LF too: the callers keep them apart), DEL,
 * with UTF-8 the first byte of a marked character, and the soft hyphen of a
 * single-byte page. */
static int MayNeedMark(unsigned char c, int page) {
    return c < 0x20 || c == 0x7F || (page == ShownUtf8 && MarkedLeadByte(c)) ||
           (page == ShownSoftHyphenByte && c == 0xAD);
}

/* Whether one of the eight bytes of `word` may need a mark (MayNeedMark),
 * or is a LF when `lines` says line ends are counted; it may say so of a
 * byte that does not, never the other way. */
static int WordMayNeedMark(uint64_t word, int page, int lines) {
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto hasByte = [&](uint64_t value) {
        uint64_t x = word ^ (value * ones);
        return (x - ones) & ~x & highs;
    };
    uint64_t suspect = ((word - 0x20 * ones) & ~word & highs) | hasByte(0x7F);
    if (lines) suspect |= hasByte('\n');
    if (page == ShownUtf8)
        suspect |= hasByte(0xC2) | hasByte(0xD8) | hasByte(0xE1) | hasByte(0xE2) | hasByte(0xE3) |
                   hasByte(0xEF) | hasByte(0xF3);
    if (page == ShownSoftHyphenByte) suspect |= hasByte(0xAD);
    return suspect != 0;
}

#ifdef __SSE2__
/* The bits of the bytes of `block` that may need a mark, except the line
 * ends and tabs when `keepLines` says they stay: sixteen bytes at once.
 * Always made part of the loop that calls it: a call for every sixteen
 * bytes costs more than the look itself. */
__attribute__((always_inline)) static inline unsigned BlockMarks(__m128i block, int page,
                                                                 int keepLines) {
    __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(block, _mm_set1_epi8(0x1F)),
                                     _mm_set1_epi8(0x1F)); /* below 0x20 */
    if (keepLines) {
        __m128i line = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\t')),
                                                 _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))),
                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
        control = _mm_andnot_si128(line, control);
    }
    __m128i marks = _mm_or_si128(control, _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
    if (page == ShownUtf8) {
        static const unsigned char leads[] = {0xC2, 0xD8, 0xE1, 0xE2, 0xE3, 0xEF, 0xF3};
        for (unsigned char lead : leads)
            marks = _mm_or_si128(marks, _mm_cmpeq_epi8(block, _mm_set1_epi8((char)lead)));
    } else if (page == ShownSoftHyphenByte) {
        marks = _mm_or_si128(marks, _mm_cmpeq_epi8(block, _mm_set1_epi8((char)0xAD)));
    }
    return (unsigned)_mm_movemask_epi8(marks);
}
#endif

/* The number of bytes at the start of `text` (at most `left`) of which none
 * needs a mark: sixteen at a time where the processor can (the line ends
 * and tabs kept, when `keepLines` says so, pass too), else eight at a time
 * while they are all printable ASCII; one by one only near a suspect. With
 * `countLines`, the line ends (CR LF) among those bytes are added to
 * *lineEnds in the same look (chosen when built: the look of every other
 * text stays as short). A run begins at the start of the text or after a
 * byte that was looked at alone, which a CR that is kept never is: no line
 * end begins before the run. */
template <bool countLines>
static size_t PlainRun(const unsigned char* text, size_t left, int page, int keepLines,
                       size_t* lineEnds) {
    size_t run = 0;
    unsigned afterCr = 0; /* the last byte of the block before was a CR */
#ifdef __SSE2__
    while (run + 16 <= left) {
        __m128i block = _mm_loadu_si128((const __m128i*)(text + run));
        unsigned marks = BlockMarks(block, page, keepLines);
        if (countLines) {
            unsigned cr = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
            unsigned lf = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
            /* Only those before the first mark are in the run. */
            unsigned ends = lf & (cr << 1 | afterCr) & (marks ? (marks & -marks) - 1 : 0xFFFFu);
            if (ends) *lineEnds += (size_t)__builtin_popcount(ends);
            afterCr = cr >> 15;
        }
        if (marks != 0) return run + (size_t)__builtin_ctz(marks);
        run += 16;
    }
#endif
    while (run < left) {
        if (run + 8 <= left) {
            uint64_t word;
            std::memcpy(&word, text + run, 8);
            if (!WordMayNeedMark(word, page, countLines)) {
                run += 8;
                continue;
            }
        }
        size_t end = run + 8 < left ? run + 8 : left;
        for (; run < end; run++) {
            unsigned char c = text[run];
            int line = keepLines && (c == '\t' || c == '\r' || c == '\n');
            if (MayNeedMark(c, page) && !line) return run;
            if (countLines && c == '\n' && run > 0 && text[run - 1] == '\r') *lineEnds += 1;
        }
    }
    return run;
}

/* The mark that the text at `at` (`left` bytes) begins with, its code in
 * *code and the bytes it stands for in *length; 0 when it begins with none. */
static int MarkAt(const unsigned char* at, size_t left, int page, int keepLines, uint32_t* code,
                  size_t* length) {
    size_t markedLength = 0;
    uint32_t marked = page == ShownUtf8 && left >= 2 && MarkedLeadByte(*at)
                          ? MarkedCodeAt(at, left, keepLines, &markedLength)
                          : 0;
    if (marked) {
        *code = marked;
        *length = markedLength;
        return 1;
    }
    if (page == ShownSoftHyphenByte && *at == 0xAD && !keepLines) {
        *code = 0x00AD;
        *length = 1;
        return 1;
    }
    int line = keepLines && (*at == '\t' || *at == '\r' || *at == '\n');
    if ((*at < 0x20 || *at == 0x7F) && !line) {
        *code = *at;
        *length = 1;
        return 1;
    }
    return 0;
}

/* Writes `text` (`length` bytes) with its marks into `out`, which has room
 * for what it returns and the terminator; with `out` null only measures.
 * With `countLines`, also counts the CR LF line ends that it keeps into
 * *lineEnds. Returns the length of the shown text. */
template <bool countLines>
static size_t WriteShown(const unsigned char* text, size_t length, int page, int keepLines,
                         char* out, size_t* lineEnds) {
    size_t used = 0;
    for (size_t at = 0; at < length;) {
        size_t run = PlainRun<countLines>(text + at, length - at, page, keepLines, lineEnds);
        if (out) std::memcpy(out + used, text + at, run);
        used += run;
        at += run;
        if (at >= length) break;
        uint32_t code = 0;
        size_t marked = 0;
        if (MarkAt(text + at, length - at, page, keepLines, &code, &marked)) {
            char mark[16];
            int markLength = std::snprintf(mark, sizeof mark, "[U+%04X]", (unsigned)code);
            if (out) std::memcpy(out + used, mark, (size_t)markLength);
            used += (size_t)markLength;
            at += marked;
        } else {
            if (out) out[used] = (char)text[at];
            used++;
            at++;
        }
    }
    if (out) out[used] = '\0';
    return used;
}

/* The copy is made at its size, measured first (a body of 32 KB would
 * otherwise ask for eight times that), and the plain runs between marks
 * are moved whole. */
/* How the workstation's code page writes what is marked. */
static int ShownPage(void) {
    static UINT askedFor = 0;
    static int page = ShownOther;
    UINT codePage = GetACP();
    if (codePage == askedFor) return page;
    WCHAR letter = 0;
    page = codePage == CP_UTF8 ? ShownUtf8
           : MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xAD", 1, &letter, 1) == 1 &&
                   letter == 0x00AD
               ? ShownSoftHyphenByte
               : ShownOther;
    askedFor = codePage;
    return page;
}

char* CopyShownText(const char* text, int keepLines) {
    int page = ShownPage();
    const unsigned char* bytes = (const unsigned char*)text;
    size_t length = strlen(text);
    char* out =
        (char*)malloc(WriteShown<false>(bytes, length, page, keepLines, nullptr, nullptr) + 1);
    if (out == nullptr) return nullptr;
    WriteShown<false>(bytes, length, page, keepLines, out, nullptr);
    return out;
}

/* The text itself when it has nothing to mark, its allocation cut to its
 * size (`shownLength` is what WriteShown measured), else the marked copy. */
static char* FitOrMark(char* text, size_t length, size_t shownLength, int keepLines) {
    if (shownLength == length) {
        char* fitted = (char*)realloc(text, length + 1);
        return fitted != nullptr ? fitted : text;
    }
    char* shown = CopyShownText(text, keepLines);
    free(text);
    return shown;
}

char* TakeShownText(char* text, size_t length, int keepLines) {
    size_t shown = WriteShown<false>((const unsigned char*)text, length, ShownPage(), keepLines,
                                     nullptr, nullptr);
    return FitOrMark(text, length, shown, keepLines);
}

char* TakeShownLines(char* text, size_t length, size_t* lineEnds) {
    *lineEnds = 0;
    /* The look that tells whether anything needs a mark counts them. */
    size_t shown =
        WriteShown<true>((const unsigned char*)text, length, ShownPage(), 1, nullptr, lineEnds);
    return FitOrMark(text, length, shown, 1);
}

/* Where the paragraph of `length` bytes at `text` is best broken before
 * `limit`: after its last blank within the limit, else between two plain
 * ASCII bytes (which no letter of a multibyte code page ends in or starts
 * inside of); 0 when there is no such place. */
static size_t ParagraphBreak(const char* text, size_t limit) {
    for (size_t i = limit; i > 0; i--)
        if (text[i - 1] == ' ') return i;
    for (size_t i = limit; i >= 2; i--)
        if ((unsigned char)text[i - 1] < 0x80 && (unsigned char)text[i - 2] < 0x80) return i;
    return 0;
}

char* QuickViewBodyText(const char* body, uint32_t unreadBytes, const char* kilobytesLine,
                        const char* megabytesLine) {
    size_t length = strlen(body);
    char more[512] = "";
    if (unreadBytes > 0) {
        /* Read in part, the text ends inside a line: it is shown up to its
         * last whole line, and the rest of that line counts as not shown. */
        size_t whole = length;
        while (whole > 0 && body[whole - 1] != '\n') whole--;
        if (whole > 0 && whole < length) {
            unreadBytes += (uint32_t)(length - whole);
            length = whole;
        }
        char amount[32];
        const char* line = kilobytesLine;
        if (unreadBytes >= 1024u * 1024u) {
            snprintf(amount, sizeof amount, "%.1f", unreadBytes / (1024.0 * 1024.0));
            line = megabytesLine;
        } else {
            snprintf(amount, sizeof amount, "%u", (unsigned)((unreadBytes + 1023) / 1024));
        }
        /* After a whole line one more line end leaves an empty line. */
        size_t breaks = length >= 2 && body[length - 1] == '\n' ? 2 : 4;
        memcpy(more, "\r\n\r\n", breaks);
        FormatText(more + breaks, sizeof more - breaks, line, amount);
    }
    /* At most one break per limit's worth of bytes. */
    size_t capacity = length + 2 * (length / QuickViewParagraphLimit + 1) + strlen(more) + 1;
    char* shown = (char*)malloc(capacity);
    if (shown == nullptr) return nullptr;
    size_t used = 0, at = 0;
    while (at < length) {
        const char* end = strchr(body + at, '\n');
        size_t paragraph = end ? (size_t)(end - (body + at)) + 1 : length - at;
        while (paragraph > QuickViewParagraphLimit + 1) {
            size_t cut = ParagraphBreak(body + at, QuickViewParagraphLimit);
            if (cut == 0) break;
            memcpy(shown + used, body + at, cut);
            used += cut;
            memcpy(shown + used, "\r\n", 2);
            used += 2;
            at += cut;
            paragraph -= cut;
        }
        memcpy(shown + used, body + at, paragraph);
        used += paragraph;
        at += paragraph;
    }
    memcpy(shown + used, more, strlen(more) + 1);
    return shown;
}

size_t WholeLettersWithin(uint32_t codePage, const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    if (codePage == CP_UTF8) {
        size_t end = limit;
        while (end > 0 && end + 3 > limit && ((unsigned char)text[end] & 0xC0) == 0x80) end--;
        return end;
    }
    /* The letters are found from the start: a trail byte may be below 0x80
     * and cannot be told from a letter of its own by looking back. */
    size_t end = 0;
    for (;;) {
        size_t letter = IsDBCSLeadByteEx(codePage, (BYTE)text[end]) ? 2 : 1;
        if (end + letter > limit) return end;
        end += letter;
    }
}

void CutMark(char out[8]) {
    UINT codePage = GetACP();
    if (codePage == CP_UTF8) {
        memcpy(out, "\xE2\x80\xA6", 4);
        return;
    }
    const WCHAR ellipsis = 0x2026;
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &ellipsis, 1, out, 7, nullptr,
                                     &usedDefault);
    if (length <= 0 || usedDefault) {
        memcpy(out, "...", 4);
        return;
    }
    out[length] = '\0';
}

/* Appends `length` bytes at `text` to out[*used] when they fit before the
 * NUL of `outSize`; 0 (and nothing appended) when they do not. */
static int AppendWhole(char* out, size_t outSize, size_t* used, const char* text, size_t length) {
    if (*used + length + 1 > outSize) return 0;
    memcpy(out + *used, text, length);
    *used += length;
    return 1;
}

size_t WriteReplyQuote(const char* intro, const char* body, int bodyCut, const char* cutLine,
                       char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return 0;
    size_t used = 0;
    /* Room is kept for the line that says the quote was shortened. */
    size_t cutLength = cutLine ? strlen(cutLine) : 0;
    size_t kept = cutLine && outSize > cutLength + 4 ? cutLength + 4 : 0;
    size_t linesSize = outSize - kept;
    int cut = bodyCut;
    if (AppendWhole(out, linesSize, &used, "\r\n\r\n", 4) &&
        AppendWhole(out, linesSize, &used, intro, strlen(intro)) &&
        AppendWhole(out, linesSize, &used, "\r\n", 2)) {
        const char* line = body;
        while (*line != '\0') {
            /* A line ends at CR LF, and at a CR or an LF alone: a reader that
             * ends lines there would show the rest unmarked, as the user's
             * own words. */
            size_t length = strcspn(line, "\r\n");
            size_t ending = line[length] == '\r' && line[length + 1] == '\n' ? 2
                            : line[length] != '\0'                           ? 1
                                                                             : 0;
            size_t before = used;
            /* A line goes in whole, with its mark and its end, or not at all. */
            if (!AppendWhole(out, linesSize, &used, "> ", 2) ||
                !AppendWhole(out, linesSize, &used, line, length) ||
                !AppendWhole(out, linesSize, &used, "\r\n", 2)) {
                used = before;
                cut = 1;
                break;
            }
            line += length + ending;
        }
    }
    if (cut && kept) {
        AppendWhole(out, outSize, &used, "> ", 2);
        AppendWhole(out, outSize, &used, cutLine, cutLength);
        AppendWhole(out, outSize, &used, "\r\n", 2);
    }
    out[used] = '\0';
    return used;
}

size_t FormatText(char* out, size_t outSize, const char* pattern, const char* first,
                  const char* second, const char* third) {
    if (out == nullptr || outSize == 0) return 0;
    const char* arguments[3] = {first, second, third};
    size_t used = 0;
    const char* at = pattern ? pattern : "";
    while (*at != '\0') {
        /* The next piece: an argument, or the pattern's text up to one. */
        const char* piece = at;
        size_t length = 0;
        if (at[0] == '%' && at[1] >= '1' && at[1] <= '3') {
            piece = arguments[at[1] - '1'];
            if (piece == nullptr) piece = "";
            length = strlen(piece);
            at += 2;
        } else {
            do {
                length++;
            } while (at[length] != '\0' &&
                     !(at[length] == '%' && at[length + 1] >= '1' && at[length + 1] <= '3'));
            at += length;
        }
        /* What does not fit is left out at a whole letter. */
        int cut = used + length >= outSize;
        if (cut) length = WholeLettersWithin(GetACP(), piece, length, outSize - 1 - used);
        memcpy(out + used, piece, length);
        used += length;
        if (cut) break;
    }
    out[used] = '\0';
    return used;
}
