/*
 * console_posix.cpp: mailctl's arguments and file names on POSIX systems,
 * where both are bytes and taken as UTF-8 as they come.
 */
#include "tools/console.h"

/* The arguments as given. */
std::vector<std::string> MailctlArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

/* File names are bytes: the UTF-8 name is the name. */
std::string MailctlNativePath(const std::string& utf8Path) {
    return utf8Path;
}
