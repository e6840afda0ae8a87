/*
 * charset_check.cpp: the local runtime's translation on a Windows whose ANSI
 * code page is not UTF-8 (a program without the UTF-8 manifest, as on
 * Windows before 10 1903). Under Wine that is Windows-1252. A letter the code
 * page holds must come through exactly, one that it lacks must become one
 * "?" (never a look-alike such as "l" for "ł"), and everything around it must
 * stay as it was. Prints one line per case and exits 1 when any case fails.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "notes/notes.h"

/* One translation: the input, the mode and the exact output. */
struct CharsetCase {
    const char* name;
    uint16_t mode;
    std::string in;
    std::string out;
};

int main() {
    if (GetACP() != 1252) {
        printf("the ANSI code page is %u, not 1252: these cases do not apply\n", GetACP());
        return 1;
    }
    const CharsetCase cases[] = {
        {"German and the euro to the code page", NotesTranslateToNative,
         "Gr\xC3\xBC\xC3\x9F"
         "e, 5 \xE2\x82\xAC",
         "Gr\xFC\xDF"
         "e, 5 \x80"},
        {"and back", NotesTranslateToNotes,
         "Gr\xFC\xDF"
         "e, 5 \x80",
         "Gr\xC3\xBC\xC3\x9F"
         "e, 5 \xE2\x82\xAC"},
        {"Polish letters the code page lacks become ?", NotesTranslateToNative,
         "\xC4\x85\xC4\x99\xC5\x82\xC5\x9B\xC5\xBC \xC3\xB3", "????? \xF3"},
        {"Greek and Japanese become ?", NotesTranslateToNative, "\xCE\x91\xCE\xB8 \xE6\x97\xA5",
         "?? ?"},
        {"an emoji is one ?", NotesTranslateToNative, "a\xF0\x9F\x8E\x89z", "a?z"},
        {"emojis among longer text are each one ?", NotesTranslateToNative,
         "abc\xF0\x9F\x98\x80"
         "defghij\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         "klmnopq\xC3\xBC",
         "abc?defghij??klmnopq\xFC"},
    };
    int failed = 0;
    for (const CharsetCase& c : cases) {
        char out[256];
        uint16_t length =
            TranslateCharset(c.mode, c.in.data(), (uint16_t)c.in.size(), out, sizeof out);
        std::string got(out, length);
        bool ok = got == c.out;
        failed += !ok;
        printf("%s: %s\n", ok ? "ok" : "FAILED", c.name);
        if (!ok) {
            printf("  got:");
            for (unsigned char byte : got) printf(" %02X", byte);
            printf("\n");
        }
    }
    return failed ? 1 : 0;
}
