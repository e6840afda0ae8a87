/*
 * fuzz_trim_breaks.cpp: TrimBlanks and ConvertLineBreaks against models.
 *
 * Every buffer is exactly as large as the routine may use, so AddressSanitizer
 * sees a single byte read or written past it. TrimBlanks is tried with a
 * length (the bytes as given, NULs included), with -1 on a terminated copy,
 * and in place; ConvertLineBreaks in place on a terminated copy.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_setup.h"
#include "mail/mail.h"

/* The bytes of `text` without blanks (0x20) at either end. */
static std::string TrimModel(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && text[first] == ' ') first++;
    while (last > first && text[last - 1] == ' ') last--;
    return text.substr(first, last - first);
}

/* Checks that `out` holds `expected` and its terminator. */
static void ExpectTerminated(const char* out, const std::string& expected, const char* what) {
    FuzzAssert(memcmp(out, expected.data(), expected.size()) == 0 && out[expected.size()] == '\0',
               what);
}

/* One input: the bytes to trim and convert. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes((const char*)data, size);

    /* With a length: exactly `size` bytes of source, `size` + 1 of room. */
    char* source = (char*)malloc(size ? size : 1);
    memcpy(source, data, size);
    char* destination = (char*)malloc(size + 1);
    FuzzAssert(TrimBlanks(destination, source, (int32_t)size) == destination,
               "returns destination");
    ExpectTerminated(destination, TrimModel(bytes), "TrimBlanks with a length");

    /* Up to the NUL, into another buffer and in place. */
    std::string text = bytes.substr(0, strnlen(bytes.data(), size));
    char* terminated = (char*)malloc(text.size() + 1);
    memcpy(terminated, text.c_str(), text.size() + 1);
    char* other = (char*)malloc(text.size() + 1);
    TrimBlanks(other, terminated, -1);
    ExpectTerminated(other, TrimModel(text), "TrimBlanks up to the NUL");
    TrimBlanks(terminated, terminated, -1);
    ExpectTerminated(terminated, TrimModel(text), "TrimBlanks in place");

    /* CR LF becomes a blank and a NUL; everything else keeps its byte. */
    char* lines = (char*)malloc(text.size() + 1);
    memcpy(lines, text.c_str(), text.size() + 1);
    ConvertLineBreaks(lines);
    std::string expected = text;
    for (size_t i = 0; i + 1 < expected.size(); i++) {
        if (expected[i] == '\r' && expected[i + 1] == '\n') {
            expected[i] = ' ';
            expected[i + 1] = '\0';
            i++;
        }
    }
    FuzzAssert(memcmp(lines, expected.data(), expected.size()) == 0 && lines[text.size()] == '\0',
               "ConvertLineBreaks");

    free(lines);
    free(other);
    free(terminated);
    free(destination);
    free(source);
    return 0;
}
