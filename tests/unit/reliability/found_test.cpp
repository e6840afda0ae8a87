/*
 * found_test.cpp: faults that the fuzz targets of tests/fuzz found, each kept
 * as a plain unit case on the real local runtime so that it stays fixed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "notes/local/local.h"
#include "notes/notes.h"

namespace {

/* A scratch folder with `iniText` as its notes.ini; its path. */
std::string IniFolder(const std::string& iniText) {
    char name[] = "/tmp/reliability-found-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    std::ofstream file(std::string(name) + "/notes.ini", std::ios::binary);
    file << iniText;
    return name;
}

/* The text variable `name` as the runtime reads it, or "(missing)". */
std::string IniText(const char* name) {
    char buffer[256];
    if (!ReadIniText(name, buffer, 255)) return "(missing)";
    return buffer;
}

/* A notes.ini whose last line ends in a lone CR (a CR LF cut short, or an
 * editor's old line end). Appending "Preferences" must complete that line
 * end, not add a second CR to the line: the MailServer value would then end
 * in a CR, and the next start would look for a server folder that is not
 * there. Found by fuzz_notes_ini. */
TEST(FoundByFuzzing, AppendingAfterALoneCarriageReturnKeepsTheLastValue) {
    const char* endings[] = {"\r", "\r\r", " \r"};
    for (const char* ending : endings) {
        SCOPED_TRACE(testing::PrintToString(std::string(ending)));
        std::string folder = IniFolder(
            std::string("[Notes]\r\nMailFile=mail/jroe.nsf\r\nMailServer=Mail01") + ending);
        std::string iniPath = folder + "/notes.ini";
        ASSERT_EQ(LocalStartup(iniPath.c_str()), NotesOk);
        std::string server = IniText("MailServer");
        ASSERT_EQ(WriteIniNumber("Preferences", 0x40000), NotesOk);
        NotesShutdown();

        ASSERT_EQ(LocalStartup(iniPath.c_str()), NotesOk);
        EXPECT_EQ(IniText("MailServer"), server);
        EXPECT_EQ(IniText("MailFile"), "mail/jroe.nsf");
        EXPECT_EQ(ReadIniNumber("Preferences"), 0x40000);
        NotesShutdown();
        std::filesystem::remove_all(folder);
    }
}

} // namespace
