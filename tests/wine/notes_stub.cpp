/*
 * notes_stub.cpp: a stand-in for the mail client's program "notes.exe", for the
 * Wine scenarios. It records how it was started and ends at once, so that a
 * scenario can check that "Open mail" started it, with which arguments and in
 * which directory.
 *
 * Each start appends one line to the log file:
 *   args=<the arguments after the program name, joined by blanks>|cwd=<current directory>|cmdline=<whole command line>
 * The log file is the Windows path in NOTES_STUB_LOG, or else
 * "notes-stub.log" beside the stub itself.
 */
#include <windows.h>

#include <string>

/* Returns the path of the log: NOTES_STUB_LOG, or notes-stub.log in the stub's own folder. */
static std::wstring LogPath() {
    wchar_t path[MAX_PATH * 2] = L"";
    DWORD n = GetEnvironmentVariableW(L"NOTES_STUB_LOG", path, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) return path;
    n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring own(path, n);
    size_t slash = own.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : own.substr(0, slash + 1)) +
           L"notes-stub.log";
}

/* Converts a wide text to UTF-8. */
static std::string ToUtf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), out.data(), n, nullptr, nullptr);
    return out;
}

/* Appends one line about this start to the log and exits with status 0. */
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring args;
    for (int i = 1; argv && i < argc; i++) {
        if (i > 1) args += L" ";
        args += argv[i];
    }
    wchar_t cwd[MAX_PATH * 2] = L"";
    GetCurrentDirectoryW(MAX_PATH * 2, cwd);
    std::string line = "args=" + ToUtf8(args) + "|cwd=" + ToUtf8(cwd) +
                       "|cmdline=" + ToUtf8(GetCommandLineW()) + "\r\n";

    HANDLE log =
        CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(log, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(log);
    return 0;
}
