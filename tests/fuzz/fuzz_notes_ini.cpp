/*
 * fuzz_notes_ini.cpp: the runtime's notes.ini reader and writer on any file.
 *
 * The input is written as notes.ini and the runtime started on it. When it
 * starts, the variables the notifier reads are read, "Preferences" is
 * written, and the runtime is started again on the result: the new value
 * must read back, every other variable must read as before, and the file
 * must differ from the old one only inside one line: the old value's bytes
 * out, the new number (or a whole appended "Preferences" line) in.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_setup.h"
#include "notes/local/local.h"

static std::string iniPath;

/* Makes the scratch folder whose notes.ini every input becomes. */
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    iniPath = FuzzScratchFolder("fuzz-ini") + "/notes.ini";
    return 0;
}

/* The whole file at `path`. */
static std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

/* A text variable as read through the interface: found or not, and its value. */
static std::string ReadText(const char* name) {
    char buffer[256];
    memset(buffer, 0x5A, sizeof buffer);
    if (!ReadIniText(name, buffer, 255)) return std::string("\x01missing", 8);
    FuzzAssert(strnlen(buffer, sizeof buffer) <= 255, "ReadIniText keeps to its limit");
    return buffer;
}

/* 1 when `inserted` is what a write of the number may add: part of
 * "Preferences=" and the digits, possibly with the line ends around an
 * appended line. */
static int PlausibleInsertion(const std::string& inserted) {
    for (char c : inserted)
        if (!(c == '\r' || c == '\n' || c == '-' || c == '=' || (c >= '0' && c <= '9') ||
              strchr("Preferences", c)))
            return 0;
    return 1;
}

/* One input: the whole notes.ini. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string before((const char*)data, size);
    {
        std::ofstream file(iniPath, std::ios::binary | std::ios::trunc);
        file << before;
    }
    NotesStatus status = LocalStartup(iniPath.c_str());
    if (status != NotesOk) {
        FuzzAssert(memchr(data, 0, size) != nullptr, "only a file with a NUL is refused");
        FuzzAssert(status == NotesErrIniUnreadable, "refused as unreadable");
        return 0;
    }
    const char* names[] = {"MailServer", "MailFile", "UserName", "SecondsToWaitBeforeInitializing"};
    std::string texts[4];
    for (int i = 0; i < 4; i++) texts[i] = ReadText(names[i]);
    int32_t seconds = ReadIniNumber("SecondsToWaitBeforeInitializing");
    int32_t value = (int32_t)(0x40000u | (uint32_t)ReadIniNumber("Preferences") |
                              (uint32_t)(size * 2654435761u));
    FuzzAssert(WriteIniNumber("Preferences", value) == NotesOk, "the write succeeds");
    NotesShutdown();

    std::string after = ReadAll(iniPath);
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        prefix++;
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        suffix++;
    std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    std::string inserted = after.substr(prefix, after.size() - prefix - suffix);
    FuzzAssert(removed.find('\n') == std::string::npos, "no line end of the old file is lost");
    FuzzAssert(PlausibleInsertion(inserted), "nothing but the number goes in");

    FuzzAssert(LocalStartup(iniPath.c_str()) == NotesOk, "the written file starts again");
    FuzzAssert(ReadIniNumber("Preferences") == value, "the value reads back");
    for (int i = 0; i < 4; i++) FuzzAssert(ReadText(names[i]) == texts[i], "other variables kept");
    FuzzAssert(ReadIniNumber("SecondsToWaitBeforeInitializing") == seconds, "numbers kept");
    NotesShutdown();
    return 0;
}
