/*
 * launch.cpp: starting the Notes client on the user's mail ("notes.exe mail"),
 * from the new-mail dialogs on the main thread and from the tray menu on the
 * tray thread. It touches no state of the program.
 *
 * The program is looked for the way a user expects a command to be found:
 * first in the current directory, then in each folder of PATH in order. The
 * search itself (NextProgramCandidate) is a pure function of the PATH text, so
 * that its order can be checked without a file system.
 */
#include <cstdlib>
#include <cstring>

#include "ui/ui.h"

/* The program and its command line; the client is not told which mail. */
static const char notesProgram[] = "notes.exe";
static const char notesCommandLine[] = "notes.exe mail";

/* Room for one candidate path, terminator included. */
#define LaunchPathSize 1024

/* Gives the next place to look for `program`: itself first (the current
 * directory), then in each folder of `pathList`. `*position` carries the
 * search from call to call and starts at 0; the path goes into `out`
 * (outSize bytes). Returns 0 when no place is left. */
int NextProgramCandidate(const char* program, const char* pathList, size_t* position, char* out,
                         size_t outSize) {
    size_t programLength = strlen(program);
    if (*position == 0) {
        *position = 1;
        if (programLength < outSize) {
            memcpy(out, program, programLength + 1);
            return 1;
        }
    }
    if (pathList == nullptr) return 0;

    /* *position is one more than the index in pathList of the next folder. */
    size_t at = *position - 1;
    size_t listLength = strlen(pathList);
    while (at < listLength) {
        size_t start = at;
        while (at < listLength && pathList[at] != ';') ++at;
        size_t end = at;
        if (at < listLength) ++at; /* past the ';' */
        *position = at + 1;

        while (start < end && (pathList[start] == ' ' || pathList[start] == '"')) ++start;
        while (end > start && (pathList[end - 1] == ' ' || pathList[end - 1] == '"')) --end;
        if (start == end) continue;

        size_t folderLength = end - start;
        char last = pathList[end - 1];
        size_t separatorLength = (last == '\\' || last == '/') ? 0 : 1;
        if (folderLength + separatorLength + programLength >= outSize) continue;
        memcpy(out, pathList + start, folderLength);
        if (separatorLength) out[folderLength] = '\\';
        memcpy(out + folderLength + separatorLength, program, programLength + 1);
        return 1;
    }
    *position = listLength + 1;
    return 0;
}

/* An owned copy (malloc) of the environment variable `name`, or null when it
 * is not set. */
static char* CopyEnvironmentVariable(const char* name) {
    DWORD size = 1024;
    for (int attempt = 0; attempt < 3; ++attempt) {
        char* value = static_cast<char*>(malloc(size));
        if (value == nullptr) return nullptr;
        DWORD length = GetEnvironmentVariableA(name, value, size);
        if (length == 0) {
            free(value);
            return nullptr;
        }
        if (length < size) {
            value[length] = '\0';
            return value;
        }
        /* Too small: length is the size needed, terminator included. */
        free(value);
        size = length + 1;
    }
    return nullptr;
}

/* Starts the first "notes.exe" found with the command line "notes.exe mail",
 * closes the handles it is given back, and returns at once; a program not
 * found or not started is passed over in silence. */
void LaunchNotesMail(void) {
    char* pathList = CopyEnvironmentVariable("PATH");
    char candidate[LaunchPathSize];
    size_t position = 0;
    int found = 0;
    while (NextProgramCandidate(notesProgram, pathList, &position, candidate, sizeof candidate)) {
        DWORD attributes = GetFileAttributesA(candidate);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            found = 1;
            break;
        }
    }
    free(pathList);
    if (!found) return;

    /* CreateProcessA may write into the command line, so it gets a copy. */
    char commandLine[sizeof notesCommandLine];
    memcpy(commandLine, notesCommandLine, sizeof notesCommandLine);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof process);
    if (CreateProcessA(candidate, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        /* Nobody waits for the client or looks at it again. */
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}
