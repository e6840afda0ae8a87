/*
 * setups_test.cpp: the notifier against broken mail setups, with the real
 * local runtime on disk and the Win32 double for its boxes.
 *
 * Each case makes a setup in a temporary folder (notes.ini through NOTES_INI,
 * mail files made by the runtime's own admin functions or written by hand),
 * runs the whole process (RunNotifier) and checks three things: the exact
 * boxes in their order (the failing step's own box first, where it has one,
 * then the frame's "Error" box with the start-up error text, the runtime's
 * text taken from StatusText for the status expected); that no file of the
 * setup changed except the "Preferences" line of notes.ini; and, by running
 * at all, that nothing crashed.
 *
 * A second table does the same for hostile mails that a working setup holds
 * (items of the wrong types, lying lengths, huge values, no items at all):
 * the poll reads them, the dialogs show them, nothing is changed on disk.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "mail/mail.h"
#include "notes/local/local.h"
#include "res/resource.h"
#include "ui/internal.h"
#include "win32_double.h"

namespace fs = std::filesystem;
namespace wd = win32double;

namespace {

const char* const GoodIni =
    "[Notes]\nMailServer=CN=Mail01/O=Acme\nMailFile=mail/jroe.nsf\nPreferences=262144\n"
    "UserName=CN=Jane Roe/OU=Sales/O=Acme\n";
const char* const MailFileNetPath = "CN=Mail01/O=Acme!!mail/jroe.nsf";
const char* const MailBoxNetPath = "CN=Mail01/O=Acme!!mail.box";
const char* const RestartWarning =
    "In order to execute this program properly, you must close the notes Workstation and "
    "reopen it.";

/* The whole file at `path`. */
std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

/* Writes `bytes` to `path` as they are. */
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

/* Every file under `folder` with its bytes (symbolic links as their target
 * text, so that a changed link shows as well). */
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            files[name] = "link:" + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadBytes(entry.path());
        else if (entry.is_directory())
            files[name] = "folder";
    }
    return files;
}

/* `ini` without its "Preferences" line (and without the line end that a
 * write adds before an appended line), for comparing everything else. */
std::string WithoutPreferences(std::string ini) {
    size_t at = 0;
    while (at < ini.size()) {
        size_t end = ini.find('\n', at);
        size_t next = end == std::string::npos ? ini.size() : end + 1;
        if (ini.compare(at, 12, "Preferences=") == 0) {
            ini.erase(at, next - at);
            continue;
        }
        at = next;
    }
    while (!ini.empty() && (ini.back() == '\n' || ini.back() == '\r')) ini.pop_back();
    return ini;
}

/* Checks that `after` holds the files of `before` unchanged, but for the
 * "Preferences" line of notes.ini, and no file more. */
void ExpectOnlyPreferencesChanged(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after) {
    for (const auto& [name, bytes] : before) {
        auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " is gone";
            continue;
        }
        bool isIni = name == "notes.ini" ||
                     (name.size() > 10 && name.compare(name.size() - 10, 10, "/notes.ini") == 0);
        if (isIni)
            EXPECT_EQ(WithoutPreferences(found->second), WithoutPreferences(bytes)) << name;
        else
            EXPECT_TRUE(found->second == bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " appeared";
}

/* The runtime's own text for `status`, as the frame shows it. */
std::string TextOf(NotesStatus status) {
    char text[ErrorTextCapacity + 1];
    uint16_t length =
        StatusText(0, (NotesStatus)(status & NotesStatusCodeMask), text, ErrorTextCapacity);
    text[length] = 0;
    return text;
}

/* A box as the user sees it. */
struct Box {
    std::string caption;
    std::string text;
};

Box ErrorBox(const std::string& text) {
    return Box{"Error", text};
}
Box ErrorBox(NotesStatus status) {
    return Box{"Error", TextOf(status)};
}
/* The box of a runtime that did not start: the step and the reason. */
Box StartBox(NotesStatus status) {
    return Box{"Error", "Error initializing notes: " + TextOf(status)};
}

/* A working setup in `folder`: notes.ini (`iniText`), the mail file with its
 * inbox and mail.box, made by the runtime's admin functions; `mails` mails
 * delivered. */
void MakeSetup(const fs::path& folder, const std::string& iniText, int mails = 0) {
    ASSERT_EQ(LocalCreateSetup(folder.c_str(), iniText.c_str()), NotesOk);
    ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
    ASSERT_EQ(LocalCreateDatabase(MailFileNetPath, 1), NotesOk);
    ASSERT_EQ(LocalCreateDatabase(MailBoxNetPath, 0), NotesOk);
    if (mails > 0) {
        DatabaseHandle db = 0;
        ASSERT_EQ(NSFDbOpen(MailFileNetPath, &db), NotesOk);
        for (int n = 0; n < mails; n++) {
            NoteHandle note = 0;
            NoteId noteId = 0;
            ASSERT_EQ(CreateMessage(db, &note), NotesOk);
            std::string subject = "Mail " + std::to_string(n);
            ASSERT_EQ(LocalSetTextItem(note, "Subject", subject.c_str(), (uint32_t)subject.size()),
                      NotesOk);
            ASSERT_EQ(LocalDeliverNote(note, &noteId), NotesOk);
            CloseNote(note);
        }
        CloseDatabase(db);
    }
    NotesShutdown();
}

/* The file of the mail file in a setup made by MakeSetup. */
fs::path MailFilePath(const fs::path& folder) {
    return folder / "mail01" / "mail" / "jroe.nsf";
}

/* GoodIni with the line of `name` replaced by `line` (or removed when empty). */
std::string IniWith(const std::string& name, const std::string& line) {
    std::string ini = GoodIni;
    size_t at = ini.find("\n" + name + "=");
    if (at == std::string::npos) return ini + line + "\n";
    size_t end = ini.find('\n', at + 1);
    ini.replace(at + 1, end - at, line.empty() ? "" : line + "\n");
    return ini;
}

/* `size` random bytes from a fixed seed; with `withNul` false, no NUL. */
std::string Junk(size_t size, bool withNul) {
    std::mt19937 random(4242);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = (char)(random() & 0xFF);
        if (!withNul && (c == 0 || c == '=')) c = (char)0xFE;
    }
    return bytes;
}

class SetupTest : public ::testing::Test {
  protected:
    fs::path folder;  /* the data directory of the setup */
    fs::path outside; /* a folder beside it that the setup must never reach */

    void SetUp() override {
        char name[] = "/tmp/reliability-setup-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        fs::path top = name;
        folder = top / "data";
        outside = top / "outside";
        fs::create_directories(outside);
        wd::Reset();
        wd::SetRunThreads(false);
    }

    void TearDown() override {
        unsetenv("NOTES_INI");
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);
    }

    /* Runs the whole process on the setup and gives the boxes it showed. */
    std::vector<Box> RunOnSetup() {
        setenv("NOTES_INI", (folder / "notes.ini").c_str(), 1);
        /* When start-up succeeds, the tray's Quit comes at the first tick. */
        wd::At(500, [] { RaiseRequest(quitRequested); });
        char program[] = "notifier.exe";
        char* argv[] = {program, nullptr};
        EXPECT_EQ(RunNotifier(wd::TestInstance(), 1, argv), 1);
        std::vector<Box> boxes;
        for (const wd::MessageBoxRecord& box : wd::MessageBoxes()) {
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.type, box.caption == "Warning" ? (UINT)(MB_OK | MB_ICONWARNING)
                                                         : (UINT)(MB_OK | MB_ICONERROR))
                << box.caption;
            boxes.push_back(Box{box.caption, box.text});
        }
        return boxes;
    }
};

/* One broken setup: how to make it in the data folder (and the folder
 * beside it), and the boxes expected in order. */
struct SetupCase {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& outside)> make;
    std::function<std::vector<Box>()> boxes;
};

std::vector<SetupCase> SetupCases() {
    return {
        {"no_notes_ini",
         [](const fs::path& folder, const fs::path&) { fs::create_directories(folder); },
         [] {
             return std::vector<Box>{
                 Box{"Error",
                     "Error initializing notes: no notes.ini was found. It was looked for at\n"
                     "    NOTES.INI\n\nnotes.ini is in the mail client's data folder: start the "
                     "notifier there, or set the environment variable NOTES_INI to the full path "
                     "of your notes.ini. To try the notifier without the mail client, make a "
                     "setup with \"mailctl init\"."}};
         }},
        {"binary_junk_with_nul",
         [](const fs::path& folder, const fs::path&) {
             WriteBytes(folder / "notes.ini", Junk(4096, true));
         },
         [] { return std::vector<Box>{StartBox(NotesErrIniUnreadable)}; }},
        {"binary_junk_without_nul",
         [](const fs::path& folder, const fs::path&) {
             WriteBytes(folder / "notes.ini", Junk(4096, false));
         },
         [] {
             return std::vector<Box>{Box{"Warning", RestartWarning},
                                     ErrorBox("Could not get variable MailServer in notes.ini")};
         }},
        {"megabyte_mail_server_line",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("MailServer", "MailServer=" + std::string(1 << 20, 'a')));
         },
         [] {
             return std::vector<Box>{
                 ErrorBox("MailServer in notes.ini is longer than 255 characters")};
         }},
        /* Cut at 255 bytes, the name would be another file, which exists. */
        {"mail_file_longer_than_its_limit",
         [](const fs::path& folder, const fs::path&) {
             std::string name = "mail/" + std::string(250, 'j');
             MakeSetup(folder, IniWith("MailFile", "MailFile=" + name + "extra.nsf"));
             fs::copy_file(MailFilePath(folder), folder / "mail01" / name);
         },
         [] {
             return std::vector<Box>{
                 ErrorBox("MailFile in notes.ini is longer than 255 characters")};
         }},
        {"megabyte_line_in_a_working_setup",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, std::string(GoodIni) + "Junk=" + std::string(1 << 20, 'x') + "\n" +
                                   std::string(1 << 20, 'y') + "\n");
         },
         [] { return std::vector<Box>{}; }},
        {"mail_server_empty",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("MailServer", "MailServer="));
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNoSuchDatabase)};
         }},
        {"mail_server_missing",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("MailServer", ""));
         },
         [] {
             return std::vector<Box>{ErrorBox("Could not get variable MailServer in notes.ini")};
         }},
        {"mail_file_missing_variable",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("MailFile", ""));
         },
         [] { return std::vector<Box>{ErrorBox("Could not get variable MailFile in notes.ini")}; }},
        {"mail_file_absolute",
         [](const fs::path& folder, const fs::path& outside) {
             MakeSetup(folder, IniWith("MailFile", "MailFile=" + (outside / "x.nsf").string()));
             fs::copy_file(MailFilePath(folder), outside / "x.nsf");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrBadPath)};
         }},
        {"mail_file_drive_absolute",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("MailFile", "MailFile=C:\\notes\\data\\mail\\jroe.nsf"));
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrBadPath)};
         }},
        {"mail_file_climbs_out",
         [](const fs::path& folder, const fs::path& outside) {
             MakeSetup(folder, IniWith("MailFile", "MailFile=mail/../../../outside/x.nsf"));
             fs::copy_file(MailFilePath(folder), outside / "x.nsf");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrBadPath)};
         }},
        {"mail_file_climbs_out_backslashes",
         [](const fs::path& folder, const fs::path& outside) {
             MakeSetup(folder, IniWith("MailFile", "MailFile=..\\..\\outside\\x.nsf"));
             fs::copy_file(MailFilePath(folder), outside / "x.nsf");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrBadPath)};
         }},
        {"mail_folder_links_out",
         [](const fs::path& folder, const fs::path& outside) {
             MakeSetup(folder, GoodIni);
             fs::rename(folder / "mail01" / "mail", outside / "mail");
             fs::create_directory_symlink(outside / "mail", folder / "mail01" / "mail");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrBadPath)};
         }},
        {"mail_server_climbs_out",
         [](const fs::path& folder, const fs::path& outside) {
             MakeSetup(folder, IniWith("MailServer", "MailServer=../outside"));
             fs::create_directories(outside / "mail");
             fs::copy_file(MailFilePath(folder), outside / "mail" / "jroe.nsf");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNoSuchDatabase)};
         }},
        {"server_folder_links_out",
         [](const fs::path& folder, const fs::path& outside) {
             MakeSetup(folder, GoodIni);
             fs::rename(folder / "mail01", outside / "mail01");
             fs::create_directory_symlink(outside / "mail01", folder / "mail01");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrBadPath)};
         }},
        {"mail_box_links_out",
         [](const fs::path& folder, const fs::path& outside) {
             MakeSetup(folder, GoodIni);
             fs::rename(folder / "mail01" / "mail.box", outside / "mail.box");
             fs::create_symlink(outside / "mail.box", folder / "mail01" / "mail.box");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (mail.box)"),
                                     ErrorBox(NotesErrBadPath)};
         }},
        {"mail_file_too_long_for_a_path",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("MailFile", "MailFile=" + std::string(250, 'm') + ".nsf"));
         },
         [] { return std::vector<Box>{ErrorBox(NotesErrPathTooLong)}; }},
        {"ini_temporary_file_links_out",
         [](const fs::path& folder, const fs::path& outside) {
             /* A link where the writer puts its temporary file: the write of
              * "Preferences" must not go through it. */
             MakeSetup(folder, GoodIni);
             WriteBytes(outside / "victim", "not to be touched\n");
             fs::create_symlink(outside / "victim", folder / "notes.ini.tmp");
         },
         [] { return std::vector<Box>{}; }},
        {"journal_files_link_out",
         [](const fs::path& folder, const fs::path& outside) {
             /* SQLite's own files beside the mail file, as links to files
              * outside: neither may be read or written through. */
             MakeSetup(folder, GoodIni, 3);
             WriteBytes(outside / "wal-victim", std::string(5000, 'w'));
             WriteBytes(outside / "shm-victim", std::string(40000, 's'));
             fs::create_symlink(outside / "wal-victim",
                                folder / "mail01" / "mail" / "jroe.nsf-wal");
             fs::create_symlink(outside / "shm-victim",
                                folder / "mail01" / "mail" / "jroe.nsf-shm");
         },
         [] {
             /* SQLite will not open them: the file cannot be opened, which
              * does not make it damaged. */
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrCannotOpen)};
         }},
        {"mail_file_does_not_exist",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("MailFile", "MailFile=mail/nobody.nsf"));
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNoSuchDatabase)};
         }},
        {"mail_file_not_a_database",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni);
             WriteBytes(MailFilePath(folder), "Dear user,\nthis is a letter, not a database.\n");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNotADatabase)};
         }},
        {"mail_file_empty",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni);
             WriteBytes(MailFilePath(folder), "");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNotADatabase)};
         }},
        {"mail_file_is_a_folder",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni);
             fs::remove(MailFilePath(folder));
             fs::create_directory(MailFilePath(folder));
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNotADatabase)};
         }},
        {"mail_file_foreign_sqlite_database",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni);
             fs::remove(MailFilePath(folder));
             sqlite3* connection = nullptr;
             sqlite3_open(MailFilePath(folder).c_str(), &connection);
             sqlite3_exec(connection, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr,
                          nullptr, nullptr);
             sqlite3_close(connection);
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNotADatabase)};
         }},
        {"mail_file_truncated_to_its_header",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni, 50);
             fs::resize_file(MailFilePath(folder), 100);
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNotADatabase)};
         }},
        {"mail_file_truncated_to_its_first_page",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni, 50);
             fs::resize_file(MailFilePath(folder), 4096);
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (user mail)"),
                                     ErrorBox(NotesErrNotADatabase)};
         }},
        {"mail_box_missing",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni);
             fs::remove(folder / "mail01" / "mail.box");
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (mail.box)"),
                                     ErrorBox(NotesErrNoSuchDatabase)};
         }},
        {"mail_box_not_a_database",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni);
             WriteBytes(folder / "mail01" / "mail.box", Junk(8192, true));
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NSFDbOpen (mail.box)"),
                                     ErrorBox(NotesErrNotADatabase)};
         }},
        {"inbox_view_missing",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, GoodIni);
             fs::remove(MailFilePath(folder));
             ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
             ASSERT_EQ(LocalCreateDatabase(MailFileNetPath, 0), NotesOk);
             NotesShutdown();
         },
         [] {
             return std::vector<Box>{ErrorBox("Error in NIFFindView ($InBox)"),
                                     ErrorBox(NotesErrNoSuchView)};
         }},
        {"preferences_clear_in_a_working_setup",
         [](const fs::path& folder, const fs::path&) {
             MakeSetup(folder, IniWith("Preferences", "Preferences=0"));
         },
         [] {
             return std::vector<Box>{Box{"Warning", RestartWarning}};
         }},
    };
}

TEST_F(SetupTest, EachBrokenSetupShowsItsBoxesAndChangesNothingElse) {
    std::vector<SetupCase> cases = SetupCases();
    std::printf("%zu setups tried\n", cases.size());
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(outside, ignored);
        fs::create_directories(outside);
        wd::Reset();
        wd::SetRunThreads(false);
        c.make(folder, outside);
        if (HasFatalFailure()) return;
        auto before = Snapshot(folder.parent_path());

        std::vector<Box> shown = RunOnSetup();

        std::vector<Box> expected = c.boxes();
        /* The path the runtime looked at, as it names it. */
        for (Box& box : expected) {
            size_t at = box.text.find("NOTES.INI");
            if (at != std::string::npos)
                box.text.replace(at, 9, fs::absolute(folder / "notes.ini").string());
        }
        std::string shownText;
        for (const Box& box : shown) shownText += "[" + box.caption + ": " + box.text + "] ";
        ASSERT_EQ(shown.size(), expected.size()) << shownText;
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(shown[i].caption, expected[i].caption) << "box " << i;
            /* A mail file or mail.box that does not open is said with the
             * reason, then which file and what to do (their words are
             * pinned in the connection's tests). */
            const std::string& text = shown[i].text;
            bool withPlace = text.size() > expected[i].text.size() &&
                             text.compare(expected[i].text.size(), 2, ": ") == 0 &&
                             text.find("\n\nThis is ") != std::string::npos;
            EXPECT_EQ(withPlace ? text.substr(0, expected[i].text.size()) : text, expected[i].text)
                << "box " << i;
        }
        ExpectOnlyPreferencesChanged(before, Snapshot(folder.parent_path()));
        /* Start-up that got as far as the runtime left it ended. */
        EXPECT_STREQ(LocalDataDirectory(), "");
        EXPECT_EQ(mailConnection.mailFileDb, 0u);
        EXPECT_EQ(mailConnection.mailBoxDb, 0u);
        EXPECT_EQ(mailConnection.inboxCollection, 0u);
    }
}

/* ---- hostile mails in a working setup ------------------------------------ */

/* Adds item `name` of `type` with `value` to the open `note`. */
void AddItem(NoteHandle note, const char* name, uint16_t type, const std::string& value) {
    ASSERT_EQ(AppendNoteItem(note, 0, name, (uint16_t)strlen(name), type, value.data(),
                             (uint32_t)value.size()),
              NotesOk)
        << name;
}

/* Runs `sql` on the mail file of the setup in `folder`, as another program
 * that writes the file would. */
void RewriteMailFile(const fs::path& folder, const std::string& sql) {
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(MailFilePath(folder).c_str(), &connection), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(connection);
}

/* One hostile mail: how to fill its note before delivery, SQL that another
 * program runs on the mail file afterwards (may be empty), and what the
 * summary must then hold. */
struct MailCase {
    const char* name;
    std::function<void(NoteHandle note)> fill;
    std::string sql;
    std::function<void(const MailSummary& summary)> check;
};

std::vector<MailCase> MailCases() {
    const std::string tenMegabytes(10u << 20, 'b');
    return {
        {"no_items_at_all", [](NoteHandle) {}, "",
         [](const MailSummary& s) {
             EXPECT_STREQ(s.from, "");
             EXPECT_STREQ(s.subject, "");
             EXPECT_STREQ(s.body, "");
             EXPECT_EQ(s.sendTo.count, 0u);
             EXPECT_EQ(s.copyTo.count, 0u);
             EXPECT_EQ(s.replyTo.count, 0u);
         }},
        {"items_of_the_wrong_types",
         [](NoteHandle note) {
             const char* names[] = {"Max/Acme", "Eve/Acme"};
             ASSERT_EQ(LocalSetTextListItem(note, "From", names, 2), NotesOk);
             ASSERT_EQ(LocalSetTextListItem(note, "Subject", names, 2), NotesOk);
             AddItem(note, "SendTo", LocalItemTypeRaw, std::string("\x00\x01\xFF\x80", 4));
             AddItem(note, "CopyTo", LocalItemTypeTime, std::string(8, '\x7F'));
             AddItem(note, "Body", LocalItemTypeRaw, std::string(64, '\0'));
             ASSERT_EQ(LocalSetTextItem(note, "ReplyTo", "Bob/Acme", 8), NotesOk);
         },
         /* A type that the runtime does not know. */
         "UPDATE items SET type = 77 WHERE name = 'ReplyTo';",
         [](const MailSummary& s) {
             /* A list where a text belongs reads as its first entry; the
              * other wrong types read as nothing or as their text form. */
             EXPECT_STREQ(s.from, "Max");
             EXPECT_STREQ(s.subject, "Max/Acme");
         }},
        {"ten_megabyte_body",
         [tenMegabytes](NoteHandle note) {
             ASSERT_EQ(LocalSetTextItem(note, "Subject", "big", 3), NotesOk);
             AddItem(note, "Body", LocalItemTypeBody, tenMegabytes);
         },
         "",
         [](const MailSummary& s) {
             EXPECT_STREQ(s.subject, "big");
             EXPECT_EQ(strlen(s.body), (size_t)SummaryBodyBufferSize - 1);
         }},
        {"ten_megabyte_texts_and_lists",
         [tenMegabytes](NoteHandle note) {
             ASSERT_EQ(
                 LocalSetTextItem(note, "From", tenMegabytes.data(), (uint32_t)tenMegabytes.size()),
                 NotesOk);
             ASSERT_EQ(LocalSetTextItem(note, "Subject", tenMegabytes.data(),
                                        (uint32_t)tenMegabytes.size()),
                       NotesOk);
             std::string many(100000, ',');
             for (size_t i = 0; i < many.size(); i += 3) many[i] = 'n';
             ASSERT_EQ(LocalSetTextItem(note, "SendTo", many.data(), (uint32_t)many.size()),
                       NotesOk);
         },
         "",
         [](const MailSummary& s) {
             EXPECT_EQ(strlen(s.subject), (size_t)SummaryTextBufferSize - 1);
             EXPECT_LE(strlen(s.from), (size_t)SummaryTextBufferSize - 1);
             EXPECT_GT(s.sendTo.count, 0u);
         }},
        {"lists_whose_counts_lie",
         [](NoteHandle note) {
             const char* names[] = {"Bob/Acme", "Carl/Acme"};
             ASSERT_EQ(LocalSetTextListItem(note, "SendTo", names, 2), NotesOk);
             ASSERT_EQ(LocalSetTextListItem(note, "CopyTo", names, 2), NotesOk);
             ASSERT_EQ(LocalSetTextItem(note, "Subject", "lies", 4), NotesOk);
         },
         /* A count of 65535 entries and lengths that run past the value. */
         "UPDATE items SET value = x'FFFF0900090048656C6C6F' WHERE name = 'SendTo';"
         "UPDATE items SET value = x'0200FFFFFFFF41' WHERE name = 'CopyTo';",
         [](const MailSummary& s) {
             EXPECT_STREQ(s.subject, "lies");
             for (uint32_t i = 0; i < s.sendTo.count; i++) EXPECT_NE(s.sendTo.entries[i], nullptr);
             for (uint32_t i = 0; i < s.copyTo.count; i++) EXPECT_NE(s.copyTo.entries[i], nullptr);
         }},
        {"values_that_are_not_blobs",
         [](NoteHandle note) {
             ASSERT_EQ(LocalSetTextItem(note, "Subject", "typed", 5), NotesOk);
             ASSERT_EQ(LocalSetTextItem(note, "From", "Max/Acme", 8), NotesOk);
             AddItem(note, "Body", LocalItemTypeBody, std::string("line\0", 5));
         },
         "UPDATE items SET value = 12345 WHERE name = 'From';"
         "UPDATE items SET value = 'plain text, not a blob' WHERE name = 'Body';"
         "UPDATE items SET type = -1 WHERE name = 'Subject';",
         [](const MailSummary& s) {
             EXPECT_STREQ(s.from, "");
             EXPECT_STREQ(s.subject, "");
         }},
        {"text_that_is_not_utf8",
         [](NoteHandle note) {
             ASSERT_EQ(LocalSetTextItem(note, "Subject", "\xC3\x28\xFF\xFE\xE2\x82", 6), NotesOk);
             ASSERT_EQ(LocalSetTextItem(note, "From", "\xF0\x9F\x98\x80/Acme", 9), NotesOk);
         },
         "",
         [](const MailSummary& s) {
             EXPECT_LE(strlen(s.subject), 6u);
             EXPECT_NE(s.from, nullptr);
         }},
    };
}

/* Sound whatever the mail held: texts present and within their buffers,
 * lists with an entry for every count. */
void ExpectSoundSummary(const MailSummary& s, NoteId noteId) {
    EXPECT_EQ(s.noteId, noteId);
    ASSERT_NE(s.from, nullptr);
    ASSERT_NE(s.subject, nullptr);
    ASSERT_NE(s.body, nullptr);
    EXPECT_LT(strlen(s.from), (size_t)SummaryTextBufferSize);
    EXPECT_LT(strlen(s.subject), (size_t)SummaryTextBufferSize);
    EXPECT_LT(strlen(s.body), (size_t)SummaryBodyBufferSize);
    for (const NameList* list : {&s.sendTo, &s.copyTo, &s.blindCopyTo, &s.replyTo}) {
        EXPECT_EQ(list->entries == nullptr, list->count == 0);
        for (uint32_t i = 0; i < list->count; i++) ASSERT_NE(list->entries[i], nullptr);
    }
}

TEST_F(SetupTest, HostileMailsAreReadShownAndLeftAsTheyAre) {
    std::vector<MailCase> cases = MailCases();
    std::printf("%zu hostile mails tried\n", cases.size());
    for (const MailCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        wd::Reset();

        /* The hostile mail, delivered after one ordinary mail. */
        MakeSetup(folder, GoodIni, 1);
        ASSERT_EQ(LocalStartup((folder / "notes.ini").c_str()), NotesOk);
        DatabaseHandle db = 0;
        ASSERT_EQ(NSFDbOpen(MailFileNetPath, &db), NotesOk);
        NoteHandle note = 0;
        NoteId noteId = 0;
        ASSERT_EQ(CreateMessage(db, &note), NotesOk);
        c.fill(note);
        ASSERT_EQ(LocalDeliverNote(note, &noteId), NotesOk);
        CloseNote(note);
        CloseDatabase(db);
        NotesShutdown();
        if (!c.sql.empty()) RewriteMailFile(folder, c.sql);
        if (HasFatalFailure()) return;
        auto before = Snapshot(folder);

        /* The notifier's poll: the first records, the second announces. */
        setenv("NOTES_INI", (folder / "notes.ini").c_str(), 1);
        ASSERT_EQ(OpenMailConnection(0, nullptr, nullptr), NotesOk);
        PollState state = NewPollState();
        state.firstPoll = 0;
        state.lastSeenNoteId = noteId - 1;
        MailSummary* summary = nullptr;
        ASSERT_EQ(CheckInbox(&state, &summary), NotesOk);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(state.lastSeenNoteId, noteId);
        ExpectSoundSummary(*summary, noteId);
        c.check(*summary);

        /* The dialogs show it: the new-mail dialog, then the Quick view. */
        wd::QueueDialog(IDD_MAIL_NOTICE, {wd::Command(IDC_NOTICE_QUICK_VIEW)});
        wd::QueueDialog(IDD_QUICK_VIEW, {wd::Command(IDC_VIEW_CANCEL)});
        ShowArrivalDialog(summary);
        FreeMailSummary(summary);
        ASSERT_EQ(wd::Dialogs().size(), 2u);
        /* To and Cc are joined in the Quick view's buffer. */
        for (int control : {IDC_VIEW_TO, IDC_VIEW_CC}) {
            auto shown = wd::Dialogs()[1].texts.find(control);
            if (shown != wd::Dialogs()[1].texts.end()) {
                EXPECT_LT(shown->second.size(), (size_t)QuickViewBufferSize)
                    << "control " << control;
            }
        }
        CloseMailConnection();
        EXPECT_TRUE(wd::MessageBoxes().empty());

        ExpectOnlyPreferencesChanged(before, Snapshot(folder));
    }
}

} // namespace
