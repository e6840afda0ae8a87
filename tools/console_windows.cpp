/*
 * console_windows.cpp: mailctl's arguments and file names on Windows. The C
 * runtime gives argv in the ANSI code page, which cannot hold every letter,
 * so the arguments are taken from the UTF-16 command line and made UTF-8;
 * file names go back to the ANSI code page that the "A" file functions and
 * the runtime take. Console output is switched to UTF-8 while mailctl runs,
 * so that a console shows every letter that it prints, and switched back to
 * the console's own code page when it ends.
 */
#include "platform.h"

#include <cstdlib>
#include <string>

#include "tools/console.h"

/* The console's output code page before mailctl changed it; 0: none. */
static UINT consoleCodePageAtStart = 0;

/* Gives the console its own output code page back. */
static void RestoreConsoleCodePage(void) {
    if (consoleCodePageAtStart != 0) SetConsoleOutputCP(consoleCodePageAtStart);
}

/* `wide` as UTF-8. */
static std::string Utf8Of(const WCHAR* wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string text((size_t)length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], length, nullptr, nullptr);
    text.resize((size_t)length - 1);
    return text;
}

/* The arguments from the UTF-16 command line, as UTF-8. */
std::vector<std::string> MailctlArguments(int argc, char** argv) {
    /* A DLL is loaded from the system's folder only, never from the folder
     * mailctl runs from (Downloads) or the working folder. */
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    consoleCodePageAtStart = GetConsoleOutputCP();
    if (consoleCodePageAtStart != 0 && consoleCodePageAtStart != CP_UTF8) {
        SetConsoleOutputCP(CP_UTF8);
        atexit(RestoreConsoleCodePage);
    }
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; i++) arguments.push_back(Utf8Of(wide[i]));
    LocalFree(wide);
    return arguments;
}

/* A UTF-8 file name in the ANSI code page. */
std::string MailctlNativePath(const std::string& utf8Path) {
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8Path.c_str(), -1, nullptr, 0);
    if (wideLength <= 1) return utf8Path;
    std::basic_string<WCHAR> wide((size_t)wideLength, (WCHAR)0);
    MultiByteToWideChar(CP_UTF8, 0, utf8Path.c_str(), -1, &wide[0], wideLength);
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return utf8Path;
    std::string path((size_t)length, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &path[0], length, nullptr, nullptr);
    path.resize((size_t)length - 1);
    return path;
}
