/*
 * fuzz_join_names.cpp: JoinNameList into the Quick view's 2048-byte buffer.
 *
 * The input's lines are the entries. The buffer is a heap block of exactly
 * QuickViewBufferSize bytes, so a write past it is caught. A join that fits
 * must be the entries with ", " between them; one that does not must end in
 * the program's cut mark ("…" in the code page) and stay inside the buffer
 * with its terminator.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "mail/mail.h"
#include "ui/internal.h"

/* One input: its lines (each cut at a NUL) are the entries. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char*> entries;
    std::string joined;
    size_t at = 0;
    while (at <= size) {
        const void* newline = memchr(data + at, '\n', size - at);
        size_t end = newline ? (size_t)((const uint8_t*)newline - data) : size;
        std::string entry((const char*)data + at, end - at);
        entry.resize(strnlen(entry.data(), entry.size()));
        char* copy = (char*)malloc(entry.size() + 1);
        memcpy(copy, entry.c_str(), entry.size() + 1);
        if (!entries.empty()) joined += ", ";
        joined += entry;
        entries.push_back(copy);
        at = end + 1;
    }

    char* out = (char*)malloc(QuickViewBufferSize);
    JoinNameList(entries.data(), (uint32_t)entries.size(), out, QuickViewBufferSize);
    size_t length = strnlen(out, QuickViewBufferSize);
    FuzzAssert(length < QuickViewBufferSize, "terminated inside the buffer");
    if (joined.size() < QuickViewBufferSize) {
        FuzzAssert(joined == out, "a join that fits is whole");
    } else {
        char mark[8];
        CutMark(mark);
        size_t markLength = strlen(mark);
        FuzzAssert(length >= markLength && strcmp(out + length - markLength, mark) == 0,
                   "a cut join is marked");
    }

    /* A tiny buffer and an empty list behave too. */
    char small[4];
    JoinNameList(entries.data(), (uint32_t)entries.size(), small, sizeof small);
    FuzzAssert(strnlen(small, sizeof small) < sizeof small, "a small buffer is terminated");
    JoinNameList(entries.data(), 0, out, QuickViewBufferSize);
    FuzzAssert(out[0] == '\0', "no entries give an empty text");

    free(out);
    for (char* entry : entries) free(entry);
    return 0;
}
