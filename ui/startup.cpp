/*
 * startup.cpp: starting with Windows, by a shortcut in a Startup folder.
 *
 * The installer puts "Notes mail notifier" into the Startup folder of every
 * user (its feature "Start the notifier at logon"); only an administrator
 * removes that one. A user without it can have a shortcut of their own in
 * their own Startup folder, which the settings make and remove. The
 * shortcut starts the notifier in the folder of the notes.ini it reads now,
 * so that the next start finds the same one. No Run key: the notifier keeps
 * nothing in the registry.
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

StartupShortcut FindStartupShortcut(void) {
    char path[MAX_PATH];
    if (StartupShortcutPath(CSIDL_COMMON_STARTUP, path) && FileIsThere(path))
        return StartupInstallers;
    if (StartupShortcutPath(CSIDL_STARTUP, path) && FileIsThere(path)) return StartupOwn;
    return StartupNone;
}

/* Writes the shortcut at `path` (the workstation's code page) to the
 * program `program`, started in `folder`. Returns the shell's result. */
static HRESULT WriteShortcut(const char* path, const char* program, const char* folder) {
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) <= 0) return E_FAIL;
    /* The main thread's own apartment, for this one call: nothing else of
     * the program uses COM. */
    HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkA, (void**)&link);
    if (SUCCEEDED(result)) {
        result = link->SetPath(program);
        if (SUCCEEDED(result)) result = link->SetWorkingDirectory(folder);
        /* Started by Windows at logon: quiet beside a notifier that runs. */
        if (SUCCEEDED(result)) result = link->SetArguments("/auto");
        char description[256];
        LoadUiText(IDS_STARTUP_DESCRIPTION, description, sizeof description);
        if (SUCCEEDED(result)) result = link->SetDescription(description);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, (void**)&file);
        if (SUCCEEDED(result)) {
            result = file->Save(widePath, TRUE);
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(started)) CoUninitialize();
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
    char program[MAX_PATH], folder[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program || !NotesIniFullPath(folder, sizeof folder)) {
        ShowErrorTextBox(owner, IDS_STARTUP_NO_PATH);
        return 0;
    }
    char* lastSlash = strrchr(folder, '\\');
    if (lastSlash != nullptr) *lastSlash = '\0';
    HRESULT result = WriteShortcut(path, program, folder);
    if (SUCCEEDED(result)) return 1;
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", (unsigned long)(uint32_t)result);
    ShowErrorBox(owner, FormatUiText(text, sizeof text, IDS_STARTUP_NOT_MADE, path, code));
    return 0;
}
