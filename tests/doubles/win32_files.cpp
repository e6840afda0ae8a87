/*
 * win32_files.cpp: the Win32 double's files, folders, the environment,
 * processes and what the loader and the restart manager are told.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "win32_double_internal.h"
#include "win32_double_state.h"

using namespace win32double;

HRESULT WINAPI RegisterApplicationRestart(LPCWSTR commandLine, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::string text;
    for (const WCHAR* at = commandLine; at && *at; at++) text += *at < 0x80 ? (char)*at : '?';
    Log("RegisterApplicationRestart", {commandLine ? text : "(null)", Unsigned(flags)});
    const HRESULT invalidArgument = (HRESULT)0x80070057; /* E_INVALIDARG */
    if (flags &
        ~(DWORD)(RESTART_NO_CRASH | RESTART_NO_HANG | 4 /* NO_PATCH */ | RESTART_NO_REBOOT)) {
        internal::Refuse("RegisterApplicationRestart", Rule::RestartFlags);
        return invalidArgument;
    }
    if (text.size() > 1024) {
        internal::Refuse("RegisterApplicationRestart", Rule::RestartCommandLineTooLong);
        return invalidArgument;
    }
    return 0;
}

BOOL WINAPI SetDefaultDllDirectories(DWORD directoryFlags) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetDefaultDllDirectories", {Unsigned(directoryFlags)});
    /* LOAD_LIBRARY_SEARCH_APPLICATION_DIR, _DEFAULT_DIRS, _SYSTEM32, _USER_DIRS */
    const DWORD known = 0x200 | 0x1000 | 0x800 | 0x400;
    if (directoryFlags & ~known) {
        internal::Refuse("SetDefaultDllDirectories", Rule::DllDirectoriesFlags);
        return FALSE;
    }
    return TRUE;
}

/* Attributes of the files and folders the test added; others are missing. */
DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetFileAttributesA", {Str(fileName)});
    if (Fails("GetFileAttributesA")) return INVALID_FILE_ATTRIBUTES;
    if (fileName) {
        std::string path = Lower(fileName);
        if (std::find(files.begin(), files.end(), path) != files.end()) return FileAttributeNormal;
        if (std::find(directories.begin(), directories.end(), path) != directories.end())
            return FILE_ATTRIBUTE_DIRECTORY;
    }
    lastError = ErrorFileNotFound;
    return INVALID_FILE_ATTRIBUTES;
}

/* The variable's length when it fits with its NUL; the size it needs
 * (NUL included) when it does not, leaving the buffer alone; 0 when unset. */
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetEnvironmentVariableA", {Str(name), buffer ? "out" : "(null)", Unsigned(size)});
    if (Fails("GetEnvironmentVariableA")) return 0;
    auto it = name ? environment.find(Lower(name)) : environment.end();
    if (it == environment.end()) {
        lastError = ErrorEnvvarNotFound;
        return 0;
    }
    const std::string& value = it->second;
    if (!buffer || size <= value.size()) return (DWORD)value.size() + 1;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return (DWORD)value.size();
}

/* Sets (or, given no value, removes) a variable of the process's
 * environment, which GetEnvironmentVariableA then gives. */
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetEnvironmentVariableA", {Str(name), Str(value)});
    if (!name || !*name || strchr(name, '=')) {
        lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (value)
        environment[Lower(name)] = value;
    else
        environment.erase(Lower(name));
    return TRUE;
}

/* The first token of a command line: quoted, or up to the first blank. */
static std::string FirstToken(const char* commandLine) {
    if (!commandLine) return std::string();
    std::string line = commandLine;
    if (!line.empty() && line[0] == '"') {
        size_t end = line.find('"', 1);
        return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return line.substr(0, line.find_first_of(" \t"));
}

/* Records the start; it succeeds when the program file is one the test
 * added (the application name, or else the command line's first token). */
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environmentBlock, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CreateProcessA",
        {Str(applicationName), Str(commandLine), Ptr(processAttributes), Ptr(threadAttributes),
         Num(inheritHandles), Unsigned(creationFlags), Ptr(environmentBlock), Str(currentDirectory),
         Ptr(startupInfo), Ptr(processInformation)});
    processes.push_back(ProcessRecord{Str(applicationName), Str(commandLine)});
    if (Fails("CreateProcessA")) return FALSE;
    if (!startupInfo || !processInformation || (!applicationName && !commandLine)) {
        lastError = 87; /* ERROR_INVALID_PARAMETER */
        return FALSE;
    }
    std::string program = Lower(applicationName ? applicationName : FirstToken(commandLine));
    if (std::find(files.begin(), files.end(), program) == files.end()) {
        lastError = ErrorFileNotFound;
        return FALSE;
    }
    processInformation->hProcess = (HANDLE)NewHandle();
    processInformation->hThread = (HANDLE)NewHandle();
    kernelHandles[processInformation->hProcess] = true;
    kernelHandles[processInformation->hThread] = true;
    processInformation->dwProcessId = (DWORD)(1000 + processes.size());
    processInformation->dwThreadId = (DWORD)(2000 + processes.size());
    return TRUE;
}

/* The test's current folder before a relative name; an absolute one as it
 * is. Folders are not checked. */
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD size, LPSTR buffer, LPSTR* filePart) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetFullPathNameA", {Str(fileName), Unsigned(size), buffer ? "out" : "(null)"});
    if (!fileName || !*fileName) {
        lastError = 87;
        return 0;
    }
    std::string name = fileName;
    bool absolute = name.size() >= 2 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
    std::string full = absolute ? name : currentDirectory + "\\" + name;
    if (full.size() + 1 > size) return (DWORD)full.size() + 1;
    memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) {
        size_t slash = full.find_last_of("\\/");
        *filePart = buffer + (slash == std::string::npos ? 0 : slash + 1);
    }
    return (DWORD)full.size();
}

/* The path set with SetModulePath. "If the buffer is too small to hold the
 * module name, the string is truncated to nSize characters including the
 * terminating null character, the function returns nSize, and the function
 * sets the last error to ERROR_INSUFFICIENT_BUFFER"
 * (https://learn.microsoft.com/windows/win32/api/libloaderapi/nf-libloaderapi-getmodulefilenamea). */
DWORD WINAPI GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetModuleFileNameA", {Ptr(module), buffer ? "out" : "(null)", Unsigned(size)});
    if (Fails("GetModuleFileNameA") || size == 0) return 0;
    if (modulePath.size() >= size) {
        memcpy(buffer, modulePath.data(), size - 1);
        buffer[size - 1] = '\0';
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    memcpy(buffer, modulePath.data(), modulePath.size() + 1);
    return (DWORD)modulePath.size();
}

/* ---- the console --------------------------------------------------------- */

namespace {
std::u16string commandLine = u"notifier.exe";
UINT consoleOutputCodePage = 437;
/* The argument vectors CommandLineToArgvW handed out, freed with LocalFree. */
std::map<void*, std::vector<std::u16string>*> argumentVectors;
} // namespace

namespace win32double {
void SetCommandLine(const std::u16string& line) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    commandLine = line;
}

void SetConsoleCodePage(UINT codePage) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    consoleOutputCodePage = codePage;
}

UINT ConsoleCodePage() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return consoleOutputCodePage;
}

int LiveArgumentVectors() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return (int)argumentVectors.size();
}

namespace internal {
void ResetConsole() {
    commandLine = u"notifier.exe";
    consoleOutputCodePage = 437;
    for (auto& [memory, vector] : argumentVectors) {
        delete vector;
        free(memory);
    }
    argumentVectors.clear();
}

bool FreeArgumentVector(void* memory) {
    auto found = argumentVectors.find(memory);
    if (found == argumentVectors.end()) return false;
    delete found->second;
    free(memory);
    argumentVectors.erase(found);
    return true;
}
} // namespace internal
} // namespace win32double

LPWSTR WINAPI GetCommandLineW(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetCommandLineW", {});
    return (LPWSTR)commandLine.c_str();
}

/* Splits a command line as Windows' own rules say: "CommandLineToArgvW
 * treats whitespace outside of quotation marks as argument delimiters";
 * "2n backslashes followed by a quotation mark produce n backslashes
 * followed by begin/end quote"; "(2n) + 1 backslashes followed by a
 * quotation mark again produce n backslashes followed by a quotation mark
 * literal"; "n backslashes not followed by a quotation mark simply produce
 * n backslashes"; the first argument, the program's name, ends at the next
 * quotation mark when it begins with one
 * (https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-commandlinetoargvw).
 * The array is one block, freed with LocalFree. */
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR line, int* count) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("CommandLineToArgvW", {});
    if (!line || !count) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    auto* words = new std::vector<std::u16string>;
    const char16_t* at = (const char16_t*)line;
    /* The program's name: no backslash rules, quoted or up to a blank. */
    std::u16string name;
    if (*at == u'"') {
        for (at++; *at && *at != u'"'; at++) name += *at;
        if (*at == u'"') at++;
    } else {
        for (; *at && *at != u' ' && *at != u'\t'; at++) name += *at;
    }
    words->push_back(name);
    for (;;) {
        while (*at == u' ' || *at == u'\t') at++;
        if (!*at) break;
        std::u16string word;
        bool quoted = false;
        while (*at && (quoted || (*at != u' ' && *at != u'\t'))) {
            size_t slashes = 0;
            while (*at == u'\\') {
                slashes++;
                at++;
            }
            if (*at == u'"') {
                word.append(slashes / 2, u'\\');
                if (slashes % 2)
                    word += u'"';
                else
                    quoted = !quoted;
                at++;
            } else {
                word.append(slashes, u'\\');
                if (*at && (quoted || (*at != u' ' && *at != u'\t'))) word += *at++;
            }
        }
        words->push_back(word);
    }
    LPWSTR* pointers = (LPWSTR*)malloc(sizeof(LPWSTR) * (words->size() + 1));
    for (size_t i = 0; i < words->size(); i++) pointers[i] = (LPWSTR)(*words)[i].c_str();
    pointers[words->size()] = nullptr;
    argumentVectors[pointers] = words;
    *count = (int)words->size();
    return pointers;
}

/* 0 when the process has no console. */
UINT WINAPI GetConsoleOutputCP(void) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("GetConsoleOutputCP", {});
    return consoleOutputCodePage;
}

BOOL WINAPI SetConsoleOutputCP(UINT codePage) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Log("SetConsoleOutputCP", {Unsigned(codePage)});
    if (consoleOutputCodePage == 0) {
        lastError = 6; /* ERROR_INVALID_HANDLE: no console */
        return FALSE;
    }
    consoleOutputCodePage = codePage;
    return TRUE;
}
