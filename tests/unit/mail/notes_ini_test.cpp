/*
 * notes_ini_test.cpp: which notes.ini the notifier names as the one the
 * runtime reads, through the Win32 double's environment and files.
 */
#include <gtest/gtest.h>

#include "mail/mail.h"
#include "tests/doubles/win32_double.h"

/* Which notes.ini the runtime reads, as the instance's name and the start's
 * message name it: NOTES_INI, else the current folder's when it is there,
 * else the user's own data folder's. */
TEST(NotesIniFullPathTest, FollowsTheRuntimesOrder) {
    struct Case {
        const char* name;
        const char* notesIni;     /* NOTES_INI, or null */
        bool inCurrentFolder;     /* a notes.ini in the current folder */
        const char* localAppData; /* LOCALAPPDATA, or null */
        const char* path;
    };
    const Case cases[] = {
        {"named", "D:\\Data\\notes.ini", true, "C:\\Users\\ann\\AppData\\Local",
         "D:\\Data\\notes.ini"},
        {"current folder", nullptr, true, "C:\\Users\\ann\\AppData\\Local",
         "C:\\setup\\notes.ini"},
        {"the user's own", nullptr, false, "C:\\Users\\ann\\AppData\\Local",
         "C:\\Users\\ann\\AppData\\Local\\Notes\\Data\\notes.ini"},
        {"nowhere to look", nullptr, false, nullptr, "C:\\setup\\notes.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win32double::Reset();
        if (c.notesIni) win32double::SetEnvironment("NOTES_INI", c.notesIni);
        if (c.inCurrentFolder) win32double::AddFile("notes.ini");
        if (c.localAppData) win32double::SetEnvironment("LOCALAPPDATA", c.localAppData);
        char path[MAX_PATH * 4];
        ASSERT_EQ(NotesIniFullPath(path, sizeof path), 1);
        EXPECT_STREQ(path, c.path);
    }
}
