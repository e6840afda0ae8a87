/*
 * console.h: what mailctl needs from the system it runs on: its arguments in
 * UTF-8 and file names in the form the system's file functions take. Defined
 * per platform in console_posix.cpp and console_windows.cpp.
 */
#ifndef TOOLS_CONSOLE_H
#define TOOLS_CONSOLE_H

#include <string>
#include <vector>

/* The process's arguments as UTF-8 texts (argc and argv as main got them).
 * Also sets the console up for UTF-8 output where that needs doing, and on
 * Windows limits where DLLs are loaded from to the system's folder. */
std::vector<std::string> MailctlArguments(int argc, char** argv);

/* A UTF-8 file name in the form that the system's file functions take. */
std::string MailctlNativePath(const std::string& utf8Path);

#endif
