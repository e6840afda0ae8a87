/*
 * fuzz_charset.cpp: the runtime's TranslateCharset between its Notes
 * character set (UTF-8) and a native one that notes.ini names (Latin-1,
 * Windows-1252, UTF-8, UTF-16, the stateful UTF-7 and ISO-2022-JP, Shift_JIS,
 * ASCII or a name iconv does not know), at any capacity, into a separate
 * buffer and in place.
 *
 * The result and its NUL must stay within the capacity, and translating in
 * place must give what a separate buffer gets. With Latin-1, a translation
 * to the Notes side must be well-formed UTF-8, even when cut, and with room
 * enough native text must come back from the Notes side byte for byte.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_setup.h"
#include "notes/local/local.h"

static std::string iniPath;
static int currentCharset = -1;
static const char* const charsets[] = {"ISO-8859-1", "CP1252", "UTF-8",
                                       "UTF-16",     "UTF-7",  "ISO-2022-JP",
                                       "SHIFT_JIS",  "ASCII",  "NO-SUCH-CHARSET"};
#define CharsetCount (sizeof charsets / sizeof charsets[0])

/* Ends the runtime at exit, before the leak check. */
static void EndRuntime(void) {
    NotesShutdown();
}

/* Makes the scratch folder whose notes.ini names the native charset. */
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    iniPath = FuzzScratchFolder("fuzz-charset") + "/notes.ini";
    atexit(EndRuntime);
    return 0;
}

/* Restarts the runtime with native charset `index` unless it runs with it. */
static void UseCharset(int index) {
    if (index == currentCharset) return;
    NotesShutdown();
    FILE* file = fopen(iniPath.c_str(), "wb");
    FuzzAssert(file != nullptr, "notes.ini written");
    fprintf(file, "NativeCharset=%s\n", charsets[index]);
    fclose(file);
    FuzzAssert(LocalStartup(iniPath.c_str()) == NotesOk, "the runtime starts");
    currentCharset = index;
}

/* 1 when `text` (length bytes) is well-formed UTF-8: every lead byte is
 * followed by as many continuation bytes as it announces. */
static int IsUtf8(const unsigned char* text, size_t length) {
    size_t at = 0;
    while (at < length) {
        unsigned char c = text[at];
        size_t extra;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0)
            extra = 3;
        else
            return 0;
        if (at + extra >= length) return 0;
        for (size_t i = 1; i <= extra; i++)
            if ((text[at + i] & 0xC0) != 0x80) return 0;
        at += extra + 1;
    }
    return 1;
}

/* Translates `in` with `mode` into an exact heap block of `capacity`;
 * checks the bounds and gives the result. */
static std::string Translate(uint16_t mode, const std::string& in, uint16_t capacity) {
    char* out = (char*)malloc(capacity);
    uint16_t written = TranslateCharset(mode, in.data(), (uint16_t)in.size(), out, capacity);
    FuzzAssert(written < capacity && out[written] == '\0', "the result and its NUL fit");
    std::string result(out, written);
    free(out);

    /* In place: the input in a block of the same capacity (or its length). */
    size_t size = in.size() > capacity ? in.size() : capacity;
    char* same = (char*)malloc(size);
    memcpy(same, in.data(), in.size());
    written = TranslateCharset(mode, same, (uint16_t)in.size(), same, capacity);
    FuzzAssert(std::string(same, written) == result, "in place gives the same");
    free(same);
    return result;
}

/* One input: byte 0 the charset and the direction, bytes 1 and 2 the
 * capacity, the rest the text. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int charset = (data[0] >> 1) % CharsetCount;
    UseCharset(charset);
    uint16_t mode = data[0] & 1 ? NotesTranslateToNative : NotesTranslateToNotes;
    std::string text((const char*)data + 3, size - 3 > 0x3FFF ? 0x3FFF : size - 3);
    uint16_t capacity = (uint16_t)(1 + ((data[1] | data[2] << 8) % (3 * text.size() + 2)));

    std::string result = Translate(mode, text, capacity);
    if (charset != 0) return 0;
    if (mode == NotesTranslateToNotes)
        FuzzAssert(IsUtf8((const unsigned char*)result.data(), result.size()),
                   "the Notes side is well-formed UTF-8, even when cut");

    std::string clean = text.substr(0, strnlen(text.data(), text.size()));
    if (!clean.empty()) {
        uint16_t room = (uint16_t)(3 * clean.size() + 1);
        std::string notes = Translate(NotesTranslateToNotes, clean, room);
        FuzzAssert(Translate(NotesTranslateToNative, notes, room) == clean,
                   "native text comes back whole");
    }
    return 0;
}
