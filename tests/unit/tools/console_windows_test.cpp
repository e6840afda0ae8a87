/*
 * console_windows_test.cpp: mailctl's Windows console layer, compiled
 * natively against the Win32 double: the arguments as Windows splits the
 * UTF-16 command line, made UTF-8 whatever the ANSI code page; file names
 * back in the ANSI code page; the console's output code page switched to
 * UTF-8 only where there is a console.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/console.h"
#include "win32_double.h"

namespace {

TEST(ConsoleWindows, ArgumentsAreTheCommandLineAsWindowsSplitsItInUtf8) {
    struct {
        const char* name;
        std::u16string line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"letters no code page holds",
         u"mailctl.exe deliver \"C:\\Users\\J\u00FCrgen\\setup\" --subject \u6F22\u5B57",
         {"mailctl.exe", "deliver", "C:\\Users\\J\xC3\xBCrgen\\setup", "--subject",
          "\xE6\xBC\xA2\xE5\xAD\x97"}},
        {"a quoted program path and a trailing backslash",
         u"\"C:\\Program Files\\Notes mail notifier\\mailctl.exe\" init C:\\setup\\",
         {"C:\\Program Files\\Notes mail notifier\\mailctl.exe", "init", "C:\\setup\\"}},
        {"quotes inside an argument",
         u"mailctl.exe --subject \"say \\\"hi\\\"\" a\\\\\"b c\"",
         {"mailctl.exe", "--subject", "say \"hi\"", "a\\b c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win32double::Reset();
        win32double::SetAnsiCodePage(1252);
        win32double::SetCommandLine(c.line);
        char program[] = "mailctl.exe";
        char* argv[] = {program, nullptr};
        EXPECT_EQ(MailctlArguments(1, argv), c.arguments);
        EXPECT_EQ(win32double::LiveArgumentVectors(), 0) << "the vector was not freed";
    }
}

/* Output is switched to UTF-8 in a console, and nothing is switched where
 * there is none (mailctl run by a script with its output in a file). */
TEST(ConsoleWindows, OutputIsUtf8InAConsoleOnly) {
    for (UINT console : {437u, 0u}) {
        SCOPED_TRACE(console);
        win32double::Reset();
        win32double::SetConsoleCodePage(console);
        char program[] = "mailctl.exe";
        char* argv[] = {program, nullptr};
        MailctlArguments(1, argv);
        EXPECT_EQ(win32double::ConsoleCodePage(), console == 0 ? 0u : (UINT)CP_UTF8);
        EXPECT_EQ(win32double::CountCalls("SetConsoleOutputCP"), console == 0 ? 0 : 1);
    }
}

TEST(ConsoleWindows, FileNamesGoBackToTheAnsiCodePage) {
    win32double::Reset();
    win32double::SetAnsiCodePage(1252);
    EXPECT_EQ(MailctlNativePath("C:\\Users\\J\xC3\xBCrgen\\setup"), "C:\\Users\\J\xFCrgen\\setup");
    win32double::SetAnsiCodePage(CP_UTF8);
    EXPECT_EQ(MailctlNativePath("C:\\Users\\J\xC3\xBCrgen\\setup"),
              "C:\\Users\\J\xC3\xBCrgen\\setup");
}

} // namespace
