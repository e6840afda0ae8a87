/*
 * win32_double_internal.h: what the files of the Win32 double share among
 * themselves (the state's lock, the log, the last error, the refusal of a
 * call that breaks one of Windows' rules). Tests use win32_double.h.
 */
#ifndef TESTS_DOUBLES_WIN32_DOUBLE_INTERNAL_H
#define TESTS_DOUBLES_WIN32_DOUBLE_INTERNAL_H

#include <mutex>
#include <string>
#include <vector>

#include "win32_double.h"

namespace win32double::internal {

/* The lock around the double's state; held while a call reads or changes it. */
std::recursive_mutex& StateLock();
/* Appends a call to the log. */
void LogCall(const char* name, std::vector<std::string> args);
/* What GetLastError gives next. */
void SetError(DWORD error);
/* The code page that CP_ACP stands for. */
UINT AnsiCodePage();
/* Records that `call` broke `rule`, sets the error Windows gives for it and
 * fails the test unless the test expects broken rules. The call then
 * returns its failing value. */
void Refuse(const char* call, Rule rule);
/* Puts the user's locale back to its start (English, United States; UTC). */
void ResetUserLocale();
/* Forgets the shell's folders, shortcuts and COM objects. */
void ResetShell();
/* Takes the file at `path` away; false when there was none. */
bool RemoveFile(const std::string& path);
/* Puts the command line and the console back to their start; frees the
 * argument vectors handed out (win32_files.cpp). */
void ResetConsole();
/* Frees an argument vector of CommandLineToArgvW; false when it is none. */
bool FreeArgumentVector(void* memory);
/* Forgets the timers and puts the user's moment back to accepting notices
 * (win32_moment.cpp). */
void ResetMoment();
/* Forgets every file's contents and every open file (win32_filesystem.cpp). */
void ResetFileSystem();
/* Closes the file handle `handle`; false when it is no file's. */
bool CloseFile(HANDLE handle);
/* Forgets the contents of the file at `path`, which is gone. */
void ForgetFileContents(const std::string& path);

} // namespace win32double::internal

#endif
