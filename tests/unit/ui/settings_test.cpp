/*
 * settings_test.cpp: "Notes mail notifier settings" through the Win32
 * double: what it shows, what OK hands back, the numbers it refuses, and
 * starting with Windows by the installer's or the user's own Startup
 * shortcut.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/doubles/notes_double.h"
#include "tests/doubles/win32_double.h"
#include "tests/unit/case_name.h"
#include "tests/unit/world.h"
#include "ui/internal.h"

namespace {

namespace w32 = win32double;
using w32::Command;

// This is not a real window, and only its value matters: SetUp stores it in mainWindow, and the
// owner that a settings dialog records is compared with it.
const HWND TestOwner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
// The Startup folders of the user and of all users. They must agree with the paths the notifier
// gets from the double, as saved.path is compared with a path built from the first one.
const char UserStartup[] =
    "C:\\Users\\jroe\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
const char CommonStartup[] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
// Both shortcuts have the same file name, so the folder alone tells the user's own from the
// installer's. The character arrays they are built from are constants of this file, so these
// strings do not depend on the initialisation order of other files.
const std::string OwnShortcut = std::string(UserStartup) + "\\Notes mail notifier.lnk";
const std::string InstallersShortcut = std::string(CommonStartup) + "\\Notes mail notifier.lnk";

// Tests queue the dialog's steps first and then call EditSettings, which plays them and returns
// when the dialog has ended. What the double recorded is read after that, while checks on an open
// dialog sit in a Run step of the script.
class SettingsTest : public ::testing::Test {
  protected:
    // Some mailbox tests call this again in mid-test to start a second round, so it must leave a
    // fresh world however often it runs: they count message boxes and dialogs from nothing each
    // time.
    void SetUp() override {
        ResetProcessWorld();
        appInstance = w32::TestInstance();
        mainWindow = TestOwner;
        // The shortcut tests depend on this path: its folder becomes the shortcut's working folder
        // and the whole path goes into the arguments after /ini.
        w32::SetEnvironment("NOTES_INI", "D:\\Notes\\Data\\notes.ini");
    }
    // mainWindow is a global of the program, so the made-up handle is taken out again before
    // another test can inherit it.
    void TearDown() override {
        mainWindow = nullptr;
    }

    /* The settings dialog's record, once it has closed. */
    const w32::DialogRecord& Dialog() {
        // The last record is the settings dialog only while no other dialog was opened from it;
        // tests that open "Mail files and rules" search by template instead. At least one dialog
        // must have run, since back() on an empty list is undefined.
        return w32::Dialogs().back();
    }
};

// Starts from the defaults, so the fields not passed here, such as the quiet hours, compare equal
// to those of untouched settings.
NotifierSettings Chosen(uint32_t seconds, int sound, int missed, int tip) {
    NotifierSettings settings = DefaultSettings();
    settings.pollSeconds = seconds;
    settings.playSound = sound;
    settings.announceMissed = missed;
    settings.tipTellsCount = tip;
    return settings;
}

// Compares these six fields and no others: a difference in the mailboxes or their rules does not
// show here, and those tests check their fields one by one.
bool Same(const NotifierSettings& a, const NotifierSettings& b) {
    return a.pollSeconds == b.pollSeconds && a.playSound == b.playSound &&
           a.announceMissed == b.announceMissed && a.tipTellsCount == b.tipTellsCount &&
           a.quietFrom == b.quietFrom && a.quietTo == b.quietTo;
}

TEST_F(SettingsTest, TheDefaultsAreWhatANewUserWants) {
    // Ten seconds with the sound, the missed mail and the count in the tip all on. Chosen fills in
    // the rest from DefaultSettings itself, so the four values passed are what this pins.
    EXPECT_TRUE(Same(DefaultSettings(), Chosen(10, 1, 1, 1)));
}

/* It shows the settings it is given, owned by the main window; Cancel
 * changes nothing. */
TEST_F(SettingsTest, ShowsTheSettingsAndCancelKeepsThem) {
    // Three of the four values differ from the defaults (30 for 10, and sound and tip off), so a
    // dialog that showed the defaults instead of what it was given would fail below.
    NotifierSettings settings = Chosen(30, 0, 1, 0);
    w32::QueueDialog(IDD_SETTINGS, {Command(IDCANCEL)});
    EXPECT_EQ(EditSettings(&settings), 0);
    EXPECT_TRUE(Same(settings, Chosen(30, 0, 1, 0)));
    EXPECT_EQ(Dialog().owner, TestOwner);
    // TRUE from WM_INITDIALOG lets Windows set the focus itself, to the first control that can
    // take it; FALSE would mean the dialog had set it.
    EXPECT_EQ(Dialog().initAnswer, TRUE) << "the keys go to the seconds";
    EXPECT_EQ(Dialog().texts.at(IDC_SETTINGS_SECONDS), "30");
    EXPECT_EQ(Dialog().checks.at(IDC_SETTINGS_SOUND), (UINT)BST_UNCHECKED);
    EXPECT_EQ(Dialog().checks.at(IDC_SETTINGS_MISSED), (UINT)BST_CHECKED);
    EXPECT_EQ(Dialog().checks.at(IDC_SETTINGS_TIP_COUNT), (UINT)BST_UNCHECKED);
    EXPECT_EQ(Dialog().checks.at(IDC_SETTINGS_STARTUP), (UINT)BST_UNCHECKED);
    EXPECT_TRUE(w32::SavedShortcuts().empty());
}

TEST_F(SettingsTest, OkHandsBackTheChoices) {
    NotifierSettings settings = DefaultSettings();
    w32::QueueDialog(IDD_SETTINGS, {w32::SetText(IDC_SETTINGS_SECONDS, "120"), w32::Run([](HWND d) {
                                        // CheckDlgButton changes the state without sending
                                        // BN_CLICKED, so the result can be right only if the boxes
                                        // are read when OK is handled.
                                        CheckDlgButton(d, IDC_SETTINGS_SOUND, BST_UNCHECKED);
                                        CheckDlgButton(d, IDC_SETTINGS_TIP_COUNT, BST_UNCHECKED);
                                    }),
                                    Command(IDOK)});
    EXPECT_EQ(EditSettings(&settings), 1);
    // The box for missed mail was not touched, so its default of 1 must come back beside the three
    // changes.
    EXPECT_TRUE(Same(settings, Chosen(120, 0, 1, 0)));
    EXPECT_TRUE(Dialog().ended);
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

struct BadNumber {
    const char* name;
    const char* typed;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same namespace as
// BadNumber; without it a failure would print the struct's raw bytes.
void PrintTo(const BadNumber& c, std::ostream* out) {
    *out << c.name;
}

class SettingsBadNumber : public SettingsTest, public ::testing::WithParamInterface<BadNumber> {};

/* A number out of its range is refused with a message, and the dialog stays
 * with the keys in the field, its text selected to be typed over. */
TEST_P(SettingsBadNumber, IsRefusedAndTheFieldGetsTheKeys) {
    NotifierSettings settings = DefaultSettings();
    // OK is refused, so the script needs the Cancel at its end to close the dialog. The Run step
    // between them looks at the dialog while it is still open, and the 0 that EditSettings returns
    // comes from Cancel.
    w32::QueueDialog(
        IDD_SETTINGS,
        {w32::SetText(IDC_SETTINGS_SECONDS, GetParam().typed), Command(IDOK), w32::Run([](HWND d) {
             EXPECT_FALSE(w32::Dialogs().back().ended) << "a bad number was kept";
             EXPECT_EQ(w32::FocusedControl(), w32::ControlHandle(d, IDC_SETTINGS_SECONDS));
         }),
         Command(IDCANCEL)});
    EXPECT_EQ(EditSettings(&settings), 0);
    EXPECT_TRUE(Same(settings, DefaultSettings()));
    // ASSERT rather than EXPECT, because the lines below index the first message and must not run
    // on an empty list.
    ASSERT_EQ(w32::MessageBoxes().size(), 1u);
    EXPECT_EQ(w32::MessageBoxes()[0].text,
              "Look for new mail every 5 to 3,600 seconds: type a whole number in that range.");
    EXPECT_EQ(w32::MessageBoxes()[0].caption, "Notes mail notifier settings");
    // The message belongs to the dialog and not to the main window, so it is the dialog that waits
    // until the message is answered.
    EXPECT_EQ(w32::MessageBoxes()[0].owner, Dialog().window);
}

// 4 and 3601 lie one step outside the range. "12a" shows that a good beginning is not enough, and
// " 10" that a leading blank is refused although the number itself would be in range; strtoul
// would take 12 from the first and 10 from the second. A negative number must not wrap round to a
// large unsigned one.
INSTANTIATE_TEST_SUITE_P(Numbers, SettingsBadNumber,
                         ::testing::Values(BadNumber{"BelowFive", "4"},
                                           BadNumber{"AboveAnHour", "3601"},
                                           BadNumber{"Nothing", ""}, BadNumber{"Zero", "0"},
                                           BadNumber{"NotANumber", "ten"},
                                           BadNumber{"NumberAndLetter", "12a"},
                                           BadNumber{"Negative", "-5"}, BadNumber{"Blank", " 10"}),
                         CaseName());

TEST_F(SettingsTest, TheEdgesOfTheRangeAreTaken) {
    // Both ends of the range count as inside it. "0010" must come back as 10: leading zeros are
    // allowed and do not make it octal, which would give 8; std::stoul also reads base 10 by
    // default.
    for (const char* typed : {"5", "3600", "0010"}) {
        SCOPED_TRACE(typed);
        NotifierSettings settings = DefaultSettings();
        w32::QueueDialog(IDD_SETTINGS, {w32::SetText(IDC_SETTINGS_SECONDS, typed), Command(IDOK)});
        EXPECT_EQ(EditSettings(&settings), 1);
        EXPECT_EQ(settings.pollSeconds, (uint32_t)std::stoul(typed));
    }
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

/* ---- no notices from ... to ... ----------------------------------------------- */

/* The quiet hours are shown as hh:mm and handed back as typed, blanks
 * aside; both fields emptied is no quiet hours. */
TEST_F(SettingsTest, QuietHoursAreShownAndHandedBack) {
    // Times are kept as minutes after midnight: "22:30" is 22 * 60 + 30 = 1350 and "6:15" is 375.
    // The first case runs past midnight, so a start later than the end is valid, and an hour may
    // have one digit. The second holds the first and last minutes of a day, 0 and 1439.
    struct Case {
        const char* from;
        const char* to;
        int quietFrom, quietTo;
    } cases[] = {{"22:30", "6:15", 22 * 60 + 30, 6 * 60 + 15},
                 {" 0:00 ", "23:59", 0, 23 * 60 + 59},
                 {"", "", NoQuietHours, NoQuietHours}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        NotifierSettings settings = DefaultSettings();
        // 1080 and 485 minutes, shown as "18:00" and "08:05" with both parts padded to two digits.
        // They differ from what each case expects, so a field left as it was cannot pass, and the
        // empty case really has to clear them.
        settings.quietFrom = 18 * 60;
        settings.quietTo = 8 * 60 + 5;
        w32::QueueDialog(IDD_SETTINGS,
                         {w32::Run([](HWND d) {
                              EXPECT_EQ(w32::ControlText(d, IDC_SETTINGS_QUIET_FROM), "18:00");
                              EXPECT_EQ(w32::ControlText(d, IDC_SETTINGS_QUIET_TO), "08:05");
                          }),
                          w32::SetText(IDC_SETTINGS_QUIET_FROM, c.from),
                          w32::SetText(IDC_SETTINGS_QUIET_TO, c.to), Command(IDOK)});
        EXPECT_EQ(EditSettings(&settings), 1);
        EXPECT_EQ(settings.quietFrom, c.quietFrom);
        EXPECT_EQ(settings.quietTo, c.quietTo);
    }
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

// One pair of times as typed. faulty is a control ID, which the test turns into a window handle
// once the dialog exists.
struct BadQuietHours {
    const char* name;
    const char* from;
    const char* to;
    int faulty; /* the field that gets the keys */
};

void PrintTo(const BadQuietHours& c, std::ostream* out) {
    *out << c.name;
}

class SettingsBadQuietHours : public SettingsTest,
                              public ::testing::WithParamInterface<BadQuietHours> {};

/* Quiet hours that would look set and hold nothing, or that name no time,
 * are refused, and the field at fault gets the keys. */
TEST_P(SettingsBadQuietHours, AreRefusedAndTheFieldGetsTheKeys) {
    const BadQuietHours& c = GetParam();
    NotifierSettings settings = DefaultSettings();
    // A copy for the lambda to capture by value, so the queued step carries its own number.
    int faulty = c.faulty;
    w32::QueueDialog(IDD_SETTINGS,
                     {w32::SetText(IDC_SETTINGS_QUIET_FROM, c.from),
                      w32::SetText(IDC_SETTINGS_QUIET_TO, c.to), Command(IDOK),
                      w32::Run([faulty](HWND d) {
                          EXPECT_FALSE(w32::Dialogs().back().ended) << "bad quiet hours were kept";
                          EXPECT_EQ(w32::FocusedControl(), w32::ControlHandle(d, faulty));
                      }),
                      Command(IDCANCEL)});
    EXPECT_EQ(EditSettings(&settings), 0);
    EXPECT_TRUE(Same(settings, DefaultSettings()));
    ASSERT_EQ(w32::MessageBoxes().size(), 1u);
    // \x85 is the ellipsis in code page 1252. A hex escape takes in every hex digit that follows
    // it, so the character after it must not be one; here a blank and a colon end it.
    EXPECT_EQ(w32::MessageBoxes()[0].text,
              "No notices from \x85 to \x85: type two different times as hh:mm " /* in 1252 */
              "(for example 18:00 and 08:00), or leave both empty.");
}

// With one field empty, the empty one is at fault. When both are the same, or both unreadable as
// in "1800" and "0800", the keys go to the first field. 24:00 is refused, so 23:59 is the latest
// time that can be typed.
INSTANTIATE_TEST_SUITE_P(
    Times, SettingsBadQuietHours,
    ::testing::Values(BadQuietHours{"OnlyFrom", "18:00", "", IDC_SETTINGS_QUIET_TO},
                      BadQuietHours{"OnlyTo", "", "08:00", IDC_SETTINGS_QUIET_FROM},
                      BadQuietHours{"TheSameTwice", "08:00", "08:00", IDC_SETTINGS_QUIET_FROM},
                      BadQuietHours{"NotATime", "6pm", "08:00", IDC_SETTINGS_QUIET_FROM},
                      BadQuietHours{"HourPastTheDay", "18:00", "24:00", IDC_SETTINGS_QUIET_TO},
                      BadQuietHours{"MinutesPastTheHour", "18:60", "08:00",
                                    IDC_SETTINGS_QUIET_FROM},
                      BadQuietHours{"NoColon", "1800", "0800", IDC_SETTINGS_QUIET_FROM}),
    CaseName());

/* ---- start with Windows ----------------------------------------------------- */

TEST_F(SettingsTest, CheckingStartWithWindowsMakesTheUsersOwnShortcut) {
    NotifierSettings settings = DefaultSettings();
    /* A click checks the box, and the box tells its dialog. */
    w32::QueueDialog(
        IDD_SETTINGS,
        {w32::Run([](HWND d) { CheckDlgButton(d, IDC_SETTINGS_STARTUP, BST_CHECKED); }),
         Command(MAKEWPARAM(IDC_SETTINGS_STARTUP, BN_CLICKED)), w32::Run([](HWND d) {
             // Read before OK, so the note must have changed on the click alone.
             EXPECT_EQ(w32::ControlText(d, IDC_SETTINGS_STARTUP_NOTE),
                       "OK makes a shortcut to the notifier in your Startup folder.");
         }),
         Command(IDOK)});
    EXPECT_EQ(EditSettings(&settings), 1);
    ASSERT_EQ(w32::SavedShortcuts().size(), 1u);
    const w32::ShortcutRecord& saved = w32::SavedShortcuts()[0];
    EXPECT_EQ(saved.path, OwnShortcut);
    EXPECT_EQ(saved.target, "C:\\Program Files\\Notes mail notifier\\notifier.exe");
    // The folder of the path in NOTES_INI, not that of the program, which is in Program Files.
    EXPECT_EQ(saved.workingFolder, "D:\\Notes\\Data") << "where it finds the same notes.ini";
    // The path is quoted so that a folder name with a blank in it would still arrive as one
    // argument.
    EXPECT_EQ(saved.arguments, "/auto /ini \"D:\\Notes\\Data\\notes.ini\"")
        << "quiet beside a notifier that runs, on this notes.ini";
    EXPECT_EQ(saved.description, "Starts the Notes mail notifier at logon");
    // This and the next check hold the COM calls to balance: what was created is released, and
    // each initialisation is matched by its uninitialisation.
    EXPECT_EQ(w32::LiveComObjects(), 0) << "the link object was not released";
    EXPECT_EQ(w32::OpenComApartments(), 0) << "COM was left initialised";
    // Looks the shortcut up again after saving, so what was written must also be recognised as the
    // user's own.
    EXPECT_EQ(FindStartupShortcut(), StartupOwn);
    EXPECT_TRUE(w32::BrokenRules().empty());
}

/* A notifier that runs on a notes.ini that NOTES_INI names beside another
 * setup's makes a shortcut that starts it on that same notes.ini. */
TEST_F(SettingsTest, TheShortcutStartsTheNotifierOnItsOwnNotesIni) {
    // Only the file name differs from the one SetUp gives: the working folder stays the same, so
    // the arguments alone tell which notes.ini is meant.
    w32::SetEnvironment("NOTES_INI", "D:\\Notes\\Data\\jane.ini");
    // Called without the dialog: no owner window, and 1 to make the shortcut. 1 comes back when it
    // was made.
    EXPECT_EQ(SetOwnStartupShortcut(nullptr, 1), 1);
    ASSERT_EQ(w32::SavedShortcuts().size(), 1u);
    EXPECT_EQ(w32::SavedShortcuts()[0].arguments, "/auto /ini \"D:\\Notes\\Data\\jane.ini\"");
    EXPECT_EQ(w32::SavedShortcuts()[0].workingFolder, "D:\\Notes\\Data");
}

/* A shortcut of the notifier's name that starts another program is said for
 * what it is, not taken for the user's own; checked, OK makes it start the
 * notifier. */
TEST_F(SettingsTest, AShortcutToAnotherProgramIsSaidForWhatItIs) {
    // The second field is the target and the fourth its arguments; the note in the dialog joins
    // the two, as in "notepad.exe readme.txt".
    w32::PutShortcut({OwnShortcut, "C:\\Windows\\notepad.exe", "", "readme.txt", ""});
    NotifierSettings settings = DefaultSettings();
    w32::QueueDialog(
        IDD_SETTINGS,
        {w32::Run([](HWND d) {
             EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_STARTUP), (UINT)BST_UNCHECKED);
             // \x93 and \x94 are the curly quotation marks of code page 1252.
             EXPECT_EQ(w32::ControlText(d, IDC_SETTINGS_STARTUP_NOTE),
                       "The shortcut \x93Notes mail notifier\x94 in your Startup folder starts "
                       "C:\\Windows\\notepad.exe readme.txt, not this notifier.");
             CheckDlgButton(d, IDC_SETTINGS_STARTUP, BST_CHECKED);
         }),
         Command(MAKEWPARAM(IDC_SETTINGS_STARTUP, BN_CLICKED)), w32::Run([](HWND d) {
             EXPECT_EQ(w32::ControlText(d, IDC_SETTINGS_STARTUP_NOTE),
                       "OK makes your Startup folder's shortcut start this notifier.");
         }),
         Command(IDOK)});
    EXPECT_EQ(EditSettings(&settings), 1);
    // The double keeps the shortcut put there at the start and adds the saved one after it, though
    // both have the same path, so the new one is at index 1.
    ASSERT_EQ(w32::SavedShortcuts().size(), 2u);
    EXPECT_EQ(w32::SavedShortcuts()[1].target,
              "C:\\Program Files\\Notes mail notifier\\notifier.exe");
    EXPECT_EQ(FindStartupShortcut(), StartupOwn);
}

/* The user's own shortcut beside the installer's starts the notifier twice
 * at each logon: the settings say both are there and remove the user's own
 * when the box is cleared; the installer's stays. */
TEST_F(SettingsTest, TheUsersOwnShortcutBesideTheInstallersCanBeRemoved) {
    // For the installer's shortcut it is enough that the file exists. The user's own is put there
    // with its target, so that it is known to start this notifier.
    w32::AddFile(InstallersShortcut);
    w32::PutShortcut({OwnShortcut, "C:\\Program Files\\Notes mail notifier\\notifier.exe",
                      "D:\\Notes\\Data", "/auto", ""});
    NotifierSettings settings = DefaultSettings();
    w32::QueueDialog(
        IDD_SETTINGS,
        {w32::Run([](HWND d) {
             EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_STARTUP), (UINT)BST_CHECKED);
             EXPECT_EQ(w32::ControlText(d, IDC_SETTINGS_STARTUP_NOTE),
                       "Started by the installer's shortcut for every user and by your own as "
                       "well, so each logon starts it twice: uncheck to remove your own.");
             CheckDlgButton(d, IDC_SETTINGS_STARTUP, BST_UNCHECKED);
         }),
         Command(IDOK)});
    EXPECT_EQ(EditSettings(&settings), 1);
    // Controls in disabled are those switched off, so a count of 0 means the box can be used,
    // unlike when the installer's shortcut is the only one.
    EXPECT_EQ(Dialog().disabled.count(IDC_SETTINGS_STARTUP), 0u) << "the user's own is theirs";
    EXPECT_EQ(w32::CountCalls("DeleteFileA"), 1);
    // With the user's own gone, the lookup must fall back to the installer's, which shows that the
    // one deletion hit the right file.
    EXPECT_EQ(FindStartupShortcut(), StartupInstallers);
}

/* A path of the notifier longer than its buffer is cut by Windows, which
 * says so: no shortcut is made to a program that does not exist. */
TEST_F(SettingsTest, AShortcutToACutPathIsNotMade) {
    // 3 + 300 + 13 = 316 characters, more than the 260 of MAX_PATH.
    w32::SetModulePath("C:\\" + std::string(300, 'x') + "\\notifier.exe");
    EXPECT_EQ(SetOwnStartupShortcut(nullptr, 1), 0);
    EXPECT_TRUE(w32::SavedShortcuts().empty());
    ASSERT_EQ(w32::MessageBoxes().size(), 1u);
    EXPECT_EQ(w32::MessageBoxes()[0].text,
              "The notifier's own path cannot be found for the shortcut.");
}

TEST_F(SettingsTest, UncheckingRemovesTheUsersOwnShortcut) {
    // A bare file without a recorded target. It still counts as the user's own: the other
    // treatment is for a link that is known to start another program.
    w32::AddFile(OwnShortcut);
    NotifierSettings settings = DefaultSettings();
    w32::QueueDialog(IDD_SETTINGS, {w32::Run([](HWND d) {
                                        EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_STARTUP),
                                                  (UINT)BST_CHECKED);
                                        EXPECT_EQ(w32::ControlText(d, IDC_SETTINGS_STARTUP_NOTE),
                                                  "Started by your own shortcut in your "
                                                  "Startup folder.");
                                        CheckDlgButton(d, IDC_SETTINGS_STARTUP, BST_UNCHECKED);
                                    }),
                                    Command(IDOK)});
    EXPECT_EQ(EditSettings(&settings), 1);
    EXPECT_EQ(FindStartupShortcut(), StartupNone);
    EXPECT_EQ(w32::CountCalls("DeleteFileA"), 1);
}

/* The installer's shortcut is every user's: the box says so, checked and
 * switched off, and OK touches no shortcut. */
TEST_F(SettingsTest, TheInstallersShortcutIsShownAndLeftAlone) {
    w32::AddFile(InstallersShortcut);
    NotifierSettings settings = DefaultSettings();
    w32::QueueDialog(IDD_SETTINGS, {Command(IDOK)});
    EXPECT_EQ(EditSettings(&settings), 1);
    EXPECT_EQ(Dialog().checks.at(IDC_SETTINGS_STARTUP), (UINT)BST_CHECKED);
    EXPECT_EQ(Dialog().disabled.count(IDC_SETTINGS_STARTUP), 1u);
    EXPECT_EQ(Dialog().texts.at(IDC_SETTINGS_STARTUP_NOTE),
              "Started by the installer's shortcut for every user of this computer; only an "
              "administrator can remove it.");
    // The box is checked when the dialog opens and still checked at OK, yet that must not be taken
    // as a wish for a shortcut of the user's own: nothing is saved or deleted, and the link object
    // is not even created.
    EXPECT_TRUE(w32::SavedShortcuts().empty());
    EXPECT_EQ(w32::CountCalls("DeleteFileA"), 0);
    EXPECT_EQ(w32::CountCalls("CoCreateInstance"), 0);
}

/* A shortcut that cannot be made is told, and the dialog stays. */
TEST_F(SettingsTest, AShortcutThatCannotBeMadeIsToldAndTheDialogStays) {
    // The standard HRESULT for "access denied", E_ACCESSDENIED. The save fails after the link
    // object exists, so the COM counts at the end check that the failing way out cleans up as
    // well.
    w32::FailShortcutSave((HRESULT)0x80070005L);
    NotifierSettings settings = DefaultSettings();
    w32::QueueDialog(
        IDD_SETTINGS,
        {w32::Run([](HWND d) { CheckDlgButton(d, IDC_SETTINGS_STARTUP, BST_CHECKED); }),
         Command(IDOK), w32::Run([](HWND) { EXPECT_FALSE(w32::Dialogs().back().ended); }),
         Command(IDCANCEL)});
    EXPECT_EQ(EditSettings(&settings), 0);
    ASSERT_EQ(w32::MessageBoxes().size(), 1u);
    EXPECT_EQ(w32::MessageBoxes()[0].text,
              "The shortcut " + OwnShortcut + " cannot be made (error 0x80070005).");
    EXPECT_EQ(w32::MessageBoxes()[0].caption, "Error");
    // A failed save must leave nothing behind that a later lookup would take for a shortcut.
    EXPECT_EQ(FindStartupShortcut(), StartupNone);
    EXPECT_EQ(w32::LiveComObjects(), 0);
    EXPECT_EQ(w32::OpenComApartments(), 0);
}

} // namespace

/* ---- "Mail files and rules" ------------------------------------------------ */

class MailboxesTest : public SettingsTest {
  protected:
    /* Settings with the help desk watched as mailbox 2 (slot 1), and the
     * dialog of "Mail files and rules" run by `steps` from "Settings",
     * which then ends with `settingsEnd`. Returns EditSettings' result. */
    int RunMailboxes(std::vector<w32::DialogStep> steps, WPARAM settingsEnd = IDOK) {
        // Starts from the defaults on each call, so a test can run this more than once without
        // carrying over earlier edits.
        edited = DefaultSettings();
        // Slot 1 and not slot 0, so that there is a gap below the help desk: a new mail file must
        // fill slot 0 without moving this one.
        WatchedMailbox& desk = edited.others[1];
        snprintf(desk.label, sizeof desk.label, "%s", "Help desk");
        snprintf(desk.server, sizeof desk.server, "%s", "CN=Hub/O=Acme");
        snprintf(desk.file, sizeof desk.file, "%s", "mail\\desk.nsf");
        // Runs last, so a test can change any slot, the help desk's included, before the dialogs
        // see it.
        for (auto& [slot, prepare] : prepared) prepare(edited.others[slot]);
        // Both scripts must be queued before EditSettings runs, because "Mail files and rules"
        // opens from within it. This one is queued first though Settings opens first: a script is
        // matched to its dialog by the template ID.
        w32::QueueDialog(IDD_MAILBOXES, steps);
        // The second command is played when "Mail files and rules" has closed. The result is
        // therefore that of Settings: 1 after its OK even when the inner dialog was cancelled.
        w32::QueueDialog(IDD_SETTINGS, {Command(IDC_SETTINGS_MAILBOXES), Command(settingsEnd)});
        return EditSettings(&edited);
    }
    // Settings is recorded first and the dialog opened from it later, so the record is found by
    // its template and not by its place.
    const w32::DialogRecord& MailboxesDialog() {
        for (const w32::DialogRecord& dialog : w32::Dialogs())
            if (dialog.templateId == IDD_MAILBOXES) return dialog;
        // Static, so that the reference returned stays valid. An ASSERT cannot be used in a
        // function that returns a value, so the failure is added by hand and the caller goes on
        // with an empty record.
        static w32::DialogRecord none;
        ADD_FAILURE() << "no Mail files and rules";
        return none;
    }
    NotifierSettings edited;
    // Pairs of a slot and a change to the mailbox in it, filled in by a test before it calls
    // RunMailboxes.
    std::vector<std::pair<int, std::function<void(WatchedMailbox&)>>> prepared;
};

TEST_F(MailboxesTest, ListsTheOwnMailFileFirstAndShowsItsRules) {
    ASSERT_EQ(RunMailboxes({Command(IDCANCEL)}), 1);
    const w32::DialogRecord& dialog = MailboxesDialog();
    EXPECT_EQ(dialog.owner, w32::Dialogs().front().window) << "owned by Settings";
    EXPECT_EQ(
        dialog.lists.at(IDC_MAILBOXES_LIST),
        (std::vector<std::string>{"My mail", "Help desk \x97 CN=Hub/O=Acme!!mail\\desk.nsf"}));
    // The user's own mail file is selected at the start, so the fields and rules first shown are
    // its own.
    EXPECT_EQ(dialog.selections.at(IDC_MAILBOXES_LIST), 0);
    /* The user's own is the one notes.ini names: its place is not edited. */
    EXPECT_EQ(dialog.disabled.count(IDC_MAILBOXES_FILE), 1u);
    EXPECT_EQ(dialog.disabled.count(IDC_MAILBOXES_REMOVE), 1u);
}

TEST_F(MailboxesTest, AddsAMailFileWithItsRulesAndKeepsTheOwnRules) {
    // The steps before Add edit the user's own rules, as that entry is selected at the start. Add
    // moves on to a new entry, so the second text for IDC_MAILBOXES_NEVER goes to "Sales" and must
    // not overwrite "newsletter".
    ASSERT_EQ(RunMailboxes({w32::SetText(IDC_MAILBOXES_IMPORTANT, " Boss/Acme; Ann "),
                            w32::Run([](HWND d) {
                                CheckDlgButton(d, IDC_MAILBOXES_ONLY_TO_ME, BST_CHECKED);
                            }),
                            w32::SetText(IDC_MAILBOXES_NEVER, "newsletter"),
                            Command(IDC_MAILBOXES_ADD), w32::SetText(IDC_MAILBOXES_LABEL, "Sales"),
                            w32::SetText(IDC_MAILBOXES_FILE, "mail\\sales.nsf"),
                            w32::SetText(IDC_MAILBOXES_NEVER, "Report Bot"), Command(IDOK)}),
              1);
    // The blanks at both ends are dropped, the one after the semicolon stays. The important
    // senders of the user's own mail are kept in edited.important, apart from ownRules.
    EXPECT_STREQ(edited.important, "Boss/Acme; Ann");
    EXPECT_EQ(edited.ownRules.onlyToMe, 1);
    EXPECT_STREQ(edited.ownRules.never, "newsletter");
    /* The first free number: the help desk keeps its own, and its mark. */
    EXPECT_STREQ(edited.others[0].label, "Sales");
    EXPECT_STREQ(edited.others[0].server, "");
    EXPECT_STREQ(edited.others[0].file, "mail\\sales.nsf");
    EXPECT_STREQ(edited.others[0].rules.never, "Report Bot");
    // The box checked for the user's own mail must not carry over to the new entry.
    EXPECT_EQ(edited.others[0].rules.onlyToMe, 0);
    EXPECT_STREQ(edited.others[1].label, "Help desk");
    EXPECT_EQ(MailboxesDialog().lists.at(IDC_MAILBOXES_LIST).size(), 3u);
}

TEST_F(MailboxesTest, WhatIsTypedIsTakenWhenAnotherIsSelected) {
    // No button is pressed between typing the label and selecting the other entry: the change of
    // selection itself must store the text before the fields are filled anew.
    ASSERT_EQ(RunMailboxes({w32::Select(IDC_MAILBOXES_LIST, 1),
                            w32::SetText(IDC_MAILBOXES_LABEL, "Service desk"),
                            w32::Select(IDC_MAILBOXES_LIST, 0), w32::Run([](HWND d) {
                                EXPECT_EQ(w32::ControlText(d, IDC_MAILBOXES_LABEL), "My mail");
                            }),
                            Command(IDOK)}),
              1);
    EXPECT_STREQ(edited.others[1].label, "Service desk");
    // The list text is made from the label, so it has to be renewed with it. \x97 is the dash of
    // code page 1252, and server and file are joined by "!!".
    EXPECT_EQ(MailboxesDialog().lists.at(IDC_MAILBOXES_LIST)[1],
              "Service desk \x97 CN=Hub/O=Acme!!mail\\desk.nsf");
}

/* A mail file without a label or a file, with a "|" that notes.ini keeps
 * between its fields, or watched already is refused where it is typed, and
 * the dialog stays. */
TEST_F(MailboxesTest, RefusesAMailFileThatCannotBeWatched) {
    // field is the control that must have the focus after the refusal, and told is a part of the
    // message that is enough to tell the reasons apart.
    struct Case {
        const char* name;
        const char* label;
        const char* server;
        const char* file;
        int field;
        const char* told;
    } cases[] = {
        {"no file", "Sales", "", "", IDC_MAILBOXES_FILE, "needs a label and a file name"},
        {"no label", "", "", "sales.nsf", IDC_MAILBOXES_LABEL, "needs a label and a file name"},
        {"a bar in the label", "A|B", "", "sales.nsf", IDC_MAILBOXES_LABEL, "\x93|"},
        {"a bar in the server", "Sales", "Hub|x", "sales.nsf", IDC_MAILBOXES_SERVER, "\x93|"},
        {"watched already", "Desk again", "CN=Hub/O=Acme", "mail\\desk.nsf", IDC_MAILBOXES_FILE,
         "watched already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh world, or the count of exactly one message would fail from the
        // second case on.
        SetUp();
        int field = 0;
        ASSERT_EQ(
            RunMailboxes({Command(IDC_MAILBOXES_ADD), w32::SetText(IDC_MAILBOXES_LABEL, c.label),
                          w32::SetText(IDC_MAILBOXES_SERVER, c.server),
                          w32::SetText(IDC_MAILBOXES_FILE, c.file), Command(IDOK),
                          w32::Run([&](HWND d) {
                              EXPECT_FALSE(w32::Dialogs().back().ended) << "it stays";
                              // Noted while the dialog is open, because the focus is gone once it
                              // has closed; it is compared after the run.
                              field = w32::ControlIdOf(w32::FocusedControl());
                              (void)d;
                          }),
                          Command(IDCANCEL)}),
            1);
        ASSERT_EQ(w32::MessageBoxes().size(), 1u);
        EXPECT_NE(w32::MessageBoxes()[0].text.find(c.told), std::string::npos)
            << w32::MessageBoxes()[0].text;
        EXPECT_EQ(field, c.field);
        EXPECT_STREQ(edited.others[0].file, "") << "cancelled: nothing added";
    }
}

TEST_F(MailboxesTest, RemovesAMailFileAndCancelKeepsThemAll) {
    ASSERT_EQ(RunMailboxes({w32::Select(IDC_MAILBOXES_LIST, 1), Command(IDC_MAILBOXES_REMOVE),
                            Command(IDOK)}),
              1);
    EXPECT_STREQ(edited.others[1].file, "");
    // "My mail" alone is left, as it cannot be removed.
    EXPECT_EQ(MailboxesDialog().lists.at(IDC_MAILBOXES_LIST).size(), 1u);

    SetUp();
    ASSERT_EQ(RunMailboxes({w32::Select(IDC_MAILBOXES_LIST, 1), Command(IDC_MAILBOXES_REMOVE),
                            Command(IDCANCEL)}),
              1);
    EXPECT_STREQ(edited.others[1].file, "mail\\desk.nsf") << "Cancel here keeps it";

    SetUp();
    // OK in the inner dialog passes the removal to Settings only; Cancel there drops it. The
    // caller's settings change only when both dialogs end with OK.
    ASSERT_EQ(RunMailboxes({w32::Select(IDC_MAILBOXES_LIST, 1), Command(IDC_MAILBOXES_REMOVE),
                            Command(IDOK)},
                           IDCANCEL),
              0);
    EXPECT_STREQ(edited.others[1].file, "mail\\desk.nsf") << "Cancel in Settings keeps it too";
}

/* A mailbox that notes.ini holds unreadable is the user's to mend: it is
 * not listed, and a new one never takes its number. */
TEST_F(MailboxesTest, AnUnreadableMailboxIsNeitherListedNorTaken) {
    // The unreadable mailbox is in slot 0, which a new mail file would otherwise get, and the help
    // desk holds slot 1, so "Sales" must go to slot 2.
    prepared.push_back({0, [](WatchedMailbox& box) { box.unreadable = 1; }});
    ASSERT_EQ(RunMailboxes({Command(IDC_MAILBOXES_ADD), w32::SetText(IDC_MAILBOXES_LABEL, "Sales"),
                            w32::SetText(IDC_MAILBOXES_FILE, "sales.nsf"), Command(IDOK)}),
              1);
    EXPECT_EQ(edited.others[0].unreadable, 1);
    // The slot has no file name and yet is not free: an empty file alone must not be taken for a
    // free slot, or the entry in notes.ini would be lost.
    EXPECT_STREQ(edited.others[0].file, "");
    EXPECT_STREQ(edited.others[2].label, "Sales");
}
