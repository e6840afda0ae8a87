/*
 * startup.cpp: starting with Windows, by a shortcut in a Startup folder.
 *
 * The installer puts "Notes mail notifier" into the Startup folder of every
 * user (its feature "Start the notifier at logon"); only an administrator
 * removes that one. A user without it can have a shortcut of their own in
 * their own Startup folder, which the settings make and remove. The
 * shortcut starts the notifier in the folder of the notes.ini it reads now,
 * so that the next start finds the same one, and names that notes.ini. A
 * shortcut of the same name that starts another program is read and said
 * for what it is. No Run key: the notifier keeps nothing in the registry.
 */
#include <cstdio>
#include <cstring>

#include "mail/mail.h"
#include "res/resource.h"
#include "ui/internal.h"

/* The name of the shortcut in a Startup folder, the installer's as well. */
#define StartupShortcutName "Notes mail notifier.lnk"

/* The path of the Startup shortcut in the shell's folder `folder`
 * (CSIDL_STARTUP or CSIDL_COMMON_STARTUP) into `path` (MAX_PATH bytes);
 * 0 when the folder is not known or the path does not fit. */
static int StartupShortcutPath(int folder, char* path) {
    char directory[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, directory))) return 0;
    int length = snprintf(path, MAX_PATH, "%s\\%s", directory, StartupShortcutName);
    return length > 0 && length < MAX_PATH;
}

/* Whether a file is at `path`. */
static int FileIsThere(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

/* A shell link object, in this thread's own apartment for one call:
 * nothing else of the program uses COM. `ReleaseShellLink` ends both. */
static HRESULT CreateShellLink(IShellLinkA** link, HRESULT* started) {
    *link = nullptr;
    *started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                            (void**)link);
}

static void ReleaseShellLink(IShellLinkA* link, HRESULT started) {
    if (link != nullptr) link->Release();
    if (SUCCEEDED(started)) CoUninitialize();
}

/* Reads the shortcut at `path` (the workstation's code page): what it
 * starts into `target` and its arguments into `arguments` (MAX_PATH bytes
 * each). Returns the shell's result. */
static HRESULT ReadShortcut(const char* path, char* target, char* arguments) {
    target[0] = arguments[0] = '\0';
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) <= 0) return E_FAIL;
    IShellLinkA* link;
    HRESULT started;
    HRESULT result = CreateShellLink(&link, &started);
    if (SUCCEEDED(result)) {
        IPersistFile* file = nullptr;
        result = link->QueryInterface(IID_IPersistFile, (void**)&file);
        if (SUCCEEDED(result)) {
            result = file->Load(widePath, STGM_READ);
            file->Release();
        }
        if (SUCCEEDED(result)) result = link->GetPath(target, MAX_PATH, nullptr, 0);
        if (SUCCEEDED(result)) result = link->GetArguments(arguments, MAX_PATH);
    }
    ReleaseShellLink(link, started);
    return result;
}

/* Whether the program at `target` is this notifier. */
static int IsThisNotifier(const char* target) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return 0;
    /* Paths compare without regard to case, as Windows compares them (the
     * letters of ASCII; a shortcut holds the path as it was given). */
    for (size_t i = 0;; i++) {
        char a = target[i], b = program[i];
        if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
        if (a != b) return 0;
        if (a == '\0') return 1;
    }
}

StartupShortcut FindStartupShortcut(char* starts, size_t startsSize) {
    if (starts != nullptr && startsSize > 0) starts[0] = '\0';
    char path[MAX_PATH];
    int installers = StartupShortcutPath(CSIDL_COMMON_STARTUP, path) && FileIsThere(path);
    if (!StartupShortcutPath(CSIDL_STARTUP, path) || !FileIsThere(path))
        return installers ? StartupInstallers : StartupNone;
    if (installers) return StartupBoth;
    /* A shortcut of this name may start anything: it is this notifier's
     * only when it says so. One that cannot be read is taken for the
     * user's own, as before. */
    char target[MAX_PATH], arguments[MAX_PATH];
    if (FAILED(ReadShortcut(path, target, arguments)) || IsThisNotifier(target)) return StartupOwn;
    if (starts != nullptr && startsSize > 0)
        snprintf(starts, startsSize, "%s%s%s", target, arguments[0] ? " " : "", arguments);
    return StartupOwnOther;
}

/* Writes the shortcut at `path` (the workstation's code page) to the
 * program `program`, started in `folder`. Returns the shell's result. */
static HRESULT WriteShortcut(const char* path, const char* program, const char* folder,
                             const char* iniPath) {
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) <= 0) return E_FAIL;
    IShellLinkA* link;
    HRESULT started;
    HRESULT result = CreateShellLink(&link, &started);
    if (SUCCEEDED(result)) {
        result = link->SetPath(program);
        if (SUCCEEDED(result)) result = link->SetWorkingDirectory(folder);
        /* Started by Windows at logon: quiet beside a notifier that runs,
         * and on the notes.ini this one runs on (NOTES_INI may have named
         * one that is not the folder's). */
        char arguments[MAX_PATH * 4 + 16];
        snprintf(arguments, sizeof arguments, "/auto /ini \"%s\"", iniPath);
        if (SUCCEEDED(result)) result = link->SetArguments(arguments);
        char description[256];
        LoadUiText(IDS_STARTUP_DESCRIPTION, description, sizeof description);
        if (SUCCEEDED(result)) result = link->SetDescription(description);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, (void**)&file);
        if (SUCCEEDED(result)) {
            result = file->Save(widePath, TRUE);
            file->Release();
        }
    }
    ReleaseShellLink(link, started);
    return result;
}

int SetOwnStartupShortcut(HWND owner, int on) {
    char path[MAX_PATH];
    char text[MAX_PATH + 160];
    if (!StartupShortcutPath(CSIDL_STARTUP, path)) {
        ShowErrorTextBox(owner, IDS_STARTUP_NO_FOLDER);
        return 0;
    }
    if (!on) {
        if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND) return 1;
        char code[16];
        snprintf(code, sizeof code, "%lu", (unsigned long)GetLastError());
        ShowErrorBox(owner, FormatUiText(text, sizeof text, IDS_STARTUP_NOT_REMOVED, path, code));
        return 0;
    }
    char program[MAX_PATH], iniPath[MAX_PATH * 4], folder[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program || !NotesIniLocation(iniPath, sizeof iniPath)) {
        ShowErrorTextBox(owner, IDS_STARTUP_NO_PATH);
        return 0;
    }
    snprintf(folder, sizeof folder, "%s", iniPath);
    char* lastSlash = strrchr(folder, '\\');
    if (lastSlash != nullptr) *lastSlash = '\0';
    HRESULT result = WriteShortcut(path, program, folder, iniPath);
    if (SUCCEEDED(result)) return 1;
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", (unsigned long)(uint32_t)result);
    ShowErrorBox(owner, FormatUiText(text, sizeof text, IDS_STARTUP_NOT_MADE, path, code));
    return 0;
}
