/*
 * notes_runtime.cpp: the Notes double's start and end of the runtime,
 * notes.ini, the current user, the time, status texts, names and character
 * sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "notes_double_state.h"
#include "platform.h"

using namespace notesdouble;

/* Starts the runtime; a second start without a shutdown is refused. */
NotesStatus NotesStartup(int argc, char** argv) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NotesStartup", {Num(argc), argv ? "argv" : "null"});
    startupArgv = argv;
    if (uint32_t failed = DueFailure("NotesStartup")) return (NotesStatus)failed;
    if (runtimeStarted) return NotesErrAlreadyStarted;
    runtimeStarted = true;
    ++accounting.runtime;
    return NotesOk;
}

/* Ends the runtime. Nothing is closed on the program's behalf, so that the
 * accounting shows what the program left open; every call counts, so that a
 * second shutdown shows as a negative count. */
void NotesShutdown(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("NotesShutdown", {});
    runtimeStarted = false;
    --accounting.runtime;
}

/* Where the runtime looks for notes.ini, as the local runtime does on
 * Windows, through the Win32 double's environment and files: NOTES_INI,
 * else the current folder's when a file is there, else the user's own data
 * folder's. Not logged: it is no operation of the runtime's on its data. */
int NotesIniLocation(char* path, size_t size) {
    char named[MAX_PATH * 4];
    DWORD namedLength = GetEnvironmentVariableA("NOTES_INI", named, sizeof named);
    const char* ini = (namedLength > 0 && namedLength < sizeof named) ? named : "notes.ini";
    DWORD attributes = GetFileAttributesA("notes.ini");
    int fileHere =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (namedLength == 0 && !fileHere) {
        static const char inOwnFolder[] = "\\Notes\\Data\\notes.ini";
        DWORD room = (DWORD)(sizeof named - sizeof inOwnFolder);
        DWORD ownLength = GetEnvironmentVariableA("LOCALAPPDATA", named, room);
        if (ownLength > 0 && ownLength < room) {
            memcpy(named + ownLength, inOwnFolder, sizeof inOwnFolder);
            ini = named;
        }
    }
    DWORD length = GetFullPathNameA(ini, (DWORD)size, path, nullptr);
    if (length == 0 || length >= size) {
        if (size > 0) path[0] = '\0';
        return 0;
    }
    return 1;
}

/* The places the local runtime looks on Windows: NOTES_INI alone, else the
 * current folder's and the user's own data folder's. Not logged. */
int NotesIniPlaces(char* out, size_t size) {
    char named[MAX_PATH * 4], full[MAX_PATH * 4];
    std::string places;
    DWORD namedLength = GetEnvironmentVariableA("NOTES_INI", named, sizeof named);
    if (namedLength > 0 && namedLength < sizeof named) {
        if (GetFullPathNameA(named, sizeof full, full, nullptr) == 0) return 0;
        places = full;
    } else {
        if (GetFullPathNameA("notes.ini", sizeof full, full, nullptr) == 0) return 0;
        places = full;
        DWORD ownLength = GetEnvironmentVariableA("LOCALAPPDATA", named, sizeof named);
        if (ownLength > 0 && ownLength < sizeof named)
            places += "\n" + std::string(named) + "\\Notes\\Data\\notes.ini";
    }
    if (places.size() >= size) return 0;
    memcpy(out, places.c_str(), places.size() + 1);
    return 1;
}

/* The double's databases have no files: a network path is its own place,
 * "server!!file" as "\\\\server\\file". Not logged. */
int NotesDatabasePlace(const char* netPath, char* out, size_t size) {
    if (netPath == nullptr) return 0;
    std::string path = netPath;
    size_t bang = path.find("!!");
    std::string place = bang == std::string::npos
                            ? "C:\\Notes\\Data\\" + path
                            : "\\\\" + path.substr(0, bang) + "\\" + path.substr(bang + 2);
    if (place.size() >= size) return 0;
    memcpy(out, place.c_str(), place.size() + 1);
    return 1;
}

/* The identity the test gave the notes.ini at the location, else its path. */
int NotesIniIdentity(char* out, size_t size) {
    char location[MAX_PATH * 4];
    if (!NotesIniLocation(location, sizeof location)) return 0;
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto given = iniIdentities.find(Lower(location));
    std::string identity = given != iniIdentities.end() ? given->second : "path:" + Lower(location);
    if (identity.size() >= size) return 0;
    memcpy(out, identity.c_str(), identity.size() + 1);
    return 1;
}

/* 1 when the test changed notes.ini since the last look. Not logged. */
int RereadIniWhenChanged(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int changed = iniChangedByTest;
    iniChangedByTest = 0;
    return changed;
}

/* The number variable `name`; 0 when missing, not a number, or failed. */
int32_t ReadIniNumber(const char* name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadIniNumber", {Str(name)});
    if (DueFailure("ReadIniNumber")) return 0;
    if (!name) return 0;
    return ParseIniNumber(Lower(name));
}

/* Sets the number variable `name`. */
NotesStatus WriteIniNumber(const char* name, int32_t value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("WriteIniNumber", {Str(name), Num(value)});
    if (uint32_t failed = DueFailure("WriteIniNumber")) return (NotesStatus)failed;
    if (!name || !*name) return NotesErrBadArgument;
    ini[Lower(name)] = std::to_string(value);
    return NotesOk;
}

NotesStatus WriteIniText(const char* name, const char* value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("WriteIniText", {Str(name), Str(value)});
    if (uint32_t failed = DueFailure("WriteIniText")) return (NotesStatus)failed;
    if (!name || !*name || !value || strpbrk(value, "\r\n")) return NotesErrBadArgument;
    ini[Lower(name)] = value;
    return NotesOk;
}

/* Copies the text variable `name` into `buffer` (limit characters and a NUL). */
int ReadIniText(const char* name, char* buffer, uint16_t limit) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("ReadIniText", {Str(name), Out(buffer), Num(limit)});
    if (DueFailure("ReadIniText")) return 0;
    if (!name || !buffer) return 0;
    auto it = ini.find(Lower(name));
    if (it == ini.end()) return 0;
    size_t n = std::min<size_t>(it->second.size(), limit);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return 1;
}

/* UTF-8 (Notes) to ISO-8859-1 (native) and back. Characters Latin-1 lacks
 * become '?'. The result is built aside first, so `in` and `out` may be the
 * same buffer; it is cut before the first character that would not fit
 * with the terminator. */
uint16_t TranslateCharset(uint16_t mode, const char* in, uint16_t inLength, char* out,
                          uint16_t outCapacity) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("TranslateCharset",
        {Num(mode), Bytes(in, in ? inLength : 0), Num(inLength), Out(out), Num(outCapacity)});
    if (DueFailure("TranslateCharset")) {
        if (out && outCapacity) out[0] = '\0';
        return 0;
    }
    if (!out || outCapacity == 0) return 0;
    if (!in) inLength = 0;
    const unsigned char* bytes = (const unsigned char*)in;
    std::string result;
    size_t room = (size_t)outCapacity - 1;
    if (mode == NotesTranslateToNative) {
        size_t at = 0;
        while (at < inLength) {
            size_t start = at;
            uint32_t code = DecodeUtf8(bytes, inLength, &at);
            std::string letter;
            if (nativeCharset == NativeUtf8)
                letter.assign((const char*)bytes + start, at - start);
            else
                letter = NativeByteOf(code);
            if (result.size() + letter.size() > room) break;
            result += letter;
        }
    } else if (mode == NotesTranslateToNotes) {
        size_t at = 0;
        while (at < inLength) {
            std::string letter;
            if (nativeCharset == NativeUtf8) {
                size_t start = at;
                DecodeUtf8(bytes, inLength, &at);
                letter.assign((const char*)bytes + start, at - start);
            } else {
                letter = Utf8Of(CodeOfNativeByte(bytes[at++]));
            }
            if (result.size() + letter.size() > room) break;
            result += letter;
        }
    } else {
        ADD_FAILURE() << "TranslateCharset: unknown mode " << mode;
    }
    std::memcpy(out, result.data(), result.size());
    out[result.size()] = '\0';
    return (uint16_t)result.size();
}

/* Finds the common name: the first part of a hierarchical name, without a
 * leading "CN="; a flat name or an internet address is its own. */
NotesStatus SplitHierarchicalName(const char* templateName, uint32_t flags, const char* name,
                                  NameComponents* components, uint16_t componentsSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SplitHierarchicalName",
        {Str(templateName), Num(flags), Str(name), Out(components), Num(componentsSize)});
    if (uint32_t failed = DueFailure("SplitHierarchicalName")) return (NotesStatus)failed;
    if (!name || !components || componentsSize < sizeof(NameComponents)) return NotesErrBadArgument;
    std::memset(components, 0, sizeof(NameComponents));
    const char* start = name;
    size_t length = std::strlen(name);
    const char* slash = std::strchr(name, '/');
    bool address = std::memchr(name, '@', slash ? (size_t)(slash - name) : length) != nullptr;
    if (!address) {
        if (slash) length = (size_t)(slash - name);
        if (length >= 3 && std::tolower((unsigned char)start[0]) == 'c' &&
            std::tolower((unsigned char)start[1]) == 'n' && start[2] == '=') {
            start += 3;
            length -= 3;
        }
    }
    components->commonName = start;
    components->commonNameLength = (uint16_t)std::min<size_t>(length, 0xFFFF);
    return NotesOk;
}

/* The current user's name with its NUL, within NotesMaxUserName bytes. */
NotesStatus CurrentUserName(char* buffer) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CurrentUserName", {Out(buffer)});
    if (uint32_t failed = DueFailure("CurrentUserName")) return (NotesStatus)failed;
    if (!buffer) return NotesErrBadArgument;
    if (userName.empty()) return NotesErrNoUserName;
    size_t n = std::min<size_t>(userName.size(), NotesMaxUserName - 1);
    std::memcpy(buffer, userName.data(), n);
    buffer[n] = '\0';
    return NotesOk;
}

/* The timestamp the test set (a fixed default). */
void CurrentTimestamp(NotesTimestamp* value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CurrentTimestamp", {Out(value)});
    if (value) *value = timestamp;
}

/* "Notes error 0xNNNN", cut at the capacity, no terminator. */
uint16_t StatusText(uint32_t module, NotesStatus status, char* buffer, uint16_t capacity) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("StatusText", {Num(module), Num(status), Out(buffer), Num(capacity)});
    if (DueFailure("StatusText")) return 0;
    return CopyOut(TextOfStatus(status), buffer, capacity);
}
