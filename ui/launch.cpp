/*
 * launch.cpp: starting the Notes client on the user's mail ("notes.exe mail"),
 * from the new-mail dialogs on the main thread and from the tray menu on the
 * tray thread. It touches no state of the program.
 *
 * The program is looked for in the notifier's own folder when that is one of
 * the program folders (where an administrator installs it, beside the
 * client), then in the folder of notes.ini (the Notes data folder) when
 * NOTES_INI names it, then in each folder of PATH in order, each time by its
 * full path. The current folder is never searched, not even by another
 * name, and neither is the notifier's own folder elsewhere: a notes.exe left
 * in a download or shared folder that the notifier happened to be started
 * from, or unpacked into, must not run with the user's rights. So notes.ini's folder counts only when
 * NOTES_INI names it (else it is the current folder), and a folder of PATH
 * only when it is a full path (".", "bin" or "C:tools" lie in or depend on
 * the current folder). The search itself
 * (NextProgramCandidate) is a pure function of the folder list, so that its
 * order can be checked without a file system. When the client cannot be
 * started, an "Error" box says so and where it was looked for.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mail/mail.h"
#include "res/resource.h"
#include "ui/internal.h"

/* The program and its command line; the client is not told which mail. */
static const char notesProgram[] = "notes.exe";
static const char notesCommandLine[] = "notes.exe mail";

/* Room for one candidate path, terminator included. */
#define LaunchPathSize 1024

/* The longest list of folders that the error box shows. */
#define LaunchErrorFolders 1200

/* Whether the `length` bytes at `folder` are a full path: a drive and its
 * root ("C:\\", "C:/") or a network share ("\\\\server\\share"). */
static int IsFullFolder(const char* folder, size_t length) {
    if (length >= 3 &&
        ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
        folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/'))
        return 1;
    return length >= 3 && (folder[0] == '\\' || folder[0] == '/') &&
           (folder[1] == '\\' || folder[1] == '/');
}

int NextProgramCandidate(const char* program, const char* folderList, size_t* position, char* out,
                         size_t outSize) {
    if (folderList == nullptr) return 0;
    size_t programLength = strlen(program);
    size_t at = *position;
    size_t listLength = strlen(folderList);
    while (at < listLength) {
        size_t start = at;
        while (at < listLength && folderList[at] != ';') ++at;
        size_t end = at;
        if (at < listLength) ++at; /* past the ';' */
        *position = at;

        while (start < end && (folderList[start] == ' ' || folderList[start] == '"')) ++start;
        while (end > start && (folderList[end - 1] == ' ' || folderList[end - 1] == '"')) --end;
        if (start == end) continue;

        size_t folderLength = end - start;
        if (!IsFullFolder(folderList + start, folderLength)) continue;
        char last = folderList[end - 1];
        size_t separatorLength = (last == '\\' || last == '/') ? 0 : 1;
        if (folderLength + separatorLength + programLength >= outSize) continue;
        memcpy(out, folderList + start, folderLength);
        if (separatorLength) out[folderLength] = '\\';
        memcpy(out + folderLength + separatorLength, program, programLength + 1);
        return 1;
    }
    *position = listLength;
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

/* Cuts `path` (a file's full path) after its last separator, leaving the
 * folder with its trailing separator; a path without one becomes empty. */
static void KeepFolder(char* path) {
    char* backslash = strrchr(path, '\\');
    char* slash = strrchr(path, '/');
    char* separator = backslash > slash ? backslash : slash;
    if (separator)
        separator[1] = '\0';
    else
        path[0] = '\0';
}

/* Writes into `folder` (size bytes) the folder of the notes.ini that
 * NOTES_INI names, when that file is there; empty when it is not, or when
 * NOTES_INI is not set (notes.ini is then in the current folder). */
static void NotesIniFolder(char* folder, size_t size) {
    folder[0] = '\0';
    char named[4];
    DWORD namedLength = GetEnvironmentVariableA("NOTES_INI", named, sizeof named);
    if (namedLength == 0) return;
    if (!NotesIniLocation(folder, size)) return;
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        folder[0] = '\0';
        return;
    }
    KeepFolder(folder);
}

/* Whether the first `length` bytes of `a` and `b` are the same, ASCII
 * letters compared without case, as Windows compares paths. */
static int SamePathStart(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y || x == '\0') return 0;
    }
    return 1;
}

/* Whether `folder` (ending in a separator) lies inside one of the program
 * folders, which only an administrator writes to. */
static int InProgramFolders(const char* folder) {
    const int programFolders[] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86};
    for (int csidl : programFolders) {
        char root[MAX_PATH];
        if (SHGetFolderPathA(nullptr, csidl, nullptr, 0, root) != S_OK) continue;
        size_t length = strlen(root);
        while (length > 0 && (root[length - 1] == '\\' || root[length - 1] == '/')) length--;
        if (length == 0 || !SamePathStart(folder, root, length)) continue;
        if (folder[length] == '\\' || folder[length] == '/') return 1;
    }
    return 0;
}

/* The folders to look in, in order and joined by ';', as an owned text
 * (malloc): the notifier's own when it is in the program folders,
 * notes.ini's, then those of PATH. Null only when memory runs out. */
static char* NotesSearchFolders(void) {
    char own[MAX_PATH * 2];
    DWORD length = GetModuleFileNameA(nullptr, own, sizeof own);
    if (length == 0 || length >= sizeof own)
        own[0] = '\0';
    else
        KeepFolder(own);
    if (!InProgramFolders(own)) own[0] = '\0';
    char iniFolder[MAX_PATH * 2];
    NotesIniFolder(iniFolder, sizeof iniFolder);
    char* path = CopyEnvironmentVariable("PATH");

    size_t size = strlen(own) + strlen(iniFolder) + (path ? strlen(path) : 0) + 3;
    char* folders = static_cast<char*>(malloc(size));
    if (folders != nullptr) snprintf(folders, size, "%s;%s;%s", own, iniFolder, path ? path : "");
    free(path);
    return folders;
}

/* Shows that the client could not be started: `found` is the program's path
 * when it was found but would not start (`error` the system's code), else
 * null, and then the folders looked in (`folders`, ';'-separated) are named,
 * as many as fit the box. */
static void ShowLaunchError(const char* found, DWORD error, const char* folders) {
    char text[LaunchErrorFolders + 256];
    if (found != nullptr) {
        char code[16];
        snprintf(code, sizeof code, "%lu", (unsigned long)error);
        FormatUiText(text, sizeof text, IDS_CLIENT_NOT_STARTED, found, code);
    } else {
        size_t used = strlen(LoadUiText(IDS_CLIENT_NOT_FOUND, text, sizeof text));
        char candidate[LaunchPathSize];
        size_t position = 0;
        while (folders &&
               NextProgramCandidate("", folders, &position, candidate, sizeof candidate)) {
            size_t length = strlen(candidate);
            if (used + length + 6 >= LaunchErrorFolders) {
                used += (size_t)snprintf(text + used, sizeof text - used, "\n...");
                break;
            }
            used += (size_t)snprintf(text + used, sizeof text - used, "\n%s", candidate);
        }
    }
    ShowErrorBox(nullptr, text);
}

int LaunchNotesMail(void) {
    char* folders = NotesSearchFolders();
    char candidate[LaunchPathSize];
    size_t position = 0;
    int found = 0;
    while (folders &&
           NextProgramCandidate(notesProgram, folders, &position, candidate, sizeof candidate)) {
        DWORD attributes = GetFileAttributesA(candidate);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            found = 1;
            break;
        }
    }
    if (!found) {
        ShowLaunchError(nullptr, 0, folders);
        free(folders);
        return 0;
    }
    free(folders);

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
        return 1;
    }
    ShowLaunchError(candidate, GetLastError(), nullptr);
    return 0;
}
