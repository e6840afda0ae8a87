/*
 * dialogs_test.cpp: the dialog templates 102, 103, 104 and 106 as compiled into
 * notifier.res, checked control by control against the tables of the dialogs:
 * order, id, class, text, position, size and full style, and for each dialog
 * its caption, size, font and window style.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <string>
#include <vector>

#include "res/resource.h"
#include "resfile.h"

/* The controls' ids are the dialogs' interface to what drives them from
 * outside (scripts, accessibility tools): the tables name them, and here
 * they are held to their numbers once. */
static_assert(IDC_NOTICE_FROM == 1000 && IDC_NOTICE_SUBJECT == 1001 &&
                  IDC_NOTICE_QUICK_VIEW == 1002 && IDC_NOTICE_DELETE == 1003 &&
                  IDC_VIEW_TO == 1004 && IDC_VIEW_CC == 1005 && IDC_VIEW_FROM == 1006 &&
                  IDC_VIEW_SUBJECT == 1007 && IDC_VIEW_BODY == 1008 && IDC_VIEW_CANCEL == 1010 &&
                  IDC_VIEW_REPLY == 1011 && IDC_VIEW_OPEN_MAIL == 1012 && IDC_VIEW_DELETE == 1013 &&
                  IDC_COMPOSE_TO == 1014 && IDC_COMPOSE_CC == 1015 && IDC_COMPOSE_FROM == 1016 &&
                  IDC_COMPOSE_BCC == 1017 && IDC_COMPOSE_SUBJECT == 1018 &&
                  IDC_COMPOSE_BODY == 1020 && IDC_COMPOSE_SEND == 1021 && IDC_NOTICE_DATE == 1022 &&
                  IDC_VIEW_DATE == 1023 && IDC_NOTICE_MORE == 1024 && IDC_NOTICE_MAILBOX == 1025 &&
                  IDC_VIEW_MAILBOX == 1026 && IDC_SETTINGS_SECONDS == 1030 &&
                  IDC_SETTINGS_SOUND == 1031 && IDC_SETTINGS_MISSED == 1032 &&
                  IDC_SETTINGS_TIP_COUNT == 1033 && IDC_SETTINGS_STARTUP == 1034 &&
                  IDC_SETTINGS_STARTUP_NOTE == 1035,
              "a control's id changed");

namespace {

/* The Win32 style bits the templates use, with their Windows values. */
constexpr uint32_t WsPopup = 0x80000000u;
constexpr uint32_t WsChild = 0x40000000u;
constexpr uint32_t WsVisible = 0x10000000u;
constexpr uint32_t WsCaption = 0x00C00000u;
constexpr uint32_t WsBorder = 0x00800000u;
constexpr uint32_t WsVscroll = 0x00200000u;
constexpr uint32_t WsGroup = 0x00020000u;
constexpr uint32_t WsTabstop = 0x00010000u;
constexpr uint32_t DsSetFont = 0x40;
constexpr uint32_t DsFixedSys = 0x08;
/* The shell's dialog font: "MS Shell Dlg 2", a TrueType face that Windows
 * links to the fonts of other scripts and scales at every DPI. */
constexpr uint32_t DsShellFont = DsSetFont | DsFixedSys;
constexpr uint32_t DsModalFrame = 0x80;
constexpr uint32_t DsCenter = 0x800;
constexpr uint32_t BsPushButton = 0x0;
constexpr uint32_t BsDefPushButton = 0x1;
constexpr uint32_t EsMultiline = 0x4;
constexpr uint32_t EsAutoVscroll = 0x40;
constexpr uint32_t EsAutoHscroll = 0x80;
constexpr uint32_t EsReadonly = 0x800;
constexpr uint32_t EsWantReturn = 0x1000;
constexpr uint32_t SsLeft = 0x0;
constexpr uint32_t SsNoPrefix = 0x80;
constexpr uint32_t WsSysMenu = 0x00080000u;
constexpr uint32_t BsAutoCheckBox = 0x3;
constexpr uint32_t BsAutoRadioButton = 0x9;
constexpr uint32_t EsNumber = 0x2000;
constexpr uint32_t LbsNotify = 0x1;
constexpr uint32_t LbsNoIntegralHeight = 0x100;

/* Every control is a visible child window. */
constexpr uint32_t Child = WsChild | WsVisible;
constexpr uint32_t Label = Child | SsLeft | WsGroup;
constexpr uint32_t Button = Child | BsPushButton | WsTabstop;
constexpr uint32_t DefaultButton = Child | BsDefPushButton | WsTabstop;
constexpr uint32_t ViewEdit = Child | WsBorder | WsTabstop | EsReadonly | EsAutoHscroll;
constexpr uint32_t InputEdit = Child | EsAutoHscroll | WsBorder | WsTabstop;

constexpr uint32_t NoId = 0xFFFFFFFFu; /* a label's id as a DIALOGEX template stores -1 */

/* Extended styles: every dialog has a taskbar button; the notice is also
 * topmost. */
constexpr uint32_t WsExTopmost = 0x00000008u;
constexpr uint32_t WsExAppWindow = 0x00040000u;

struct ExpectedControl {
    uint32_t id;
    const char* className;
    const char* text;
    int x, y, width, height;
    uint32_t style;
};

struct ExpectedDialog {
    uint16_t templateId;
    const char* caption;
    int width, height;
    uint32_t style;
    uint32_t exStyle;
    std::vector<ExpectedControl> controls;
};

const uint32_t NoticeStyle = WsPopup | WsCaption | DsModalFrame | DsCenter | DsShellFont;

const ExpectedDialog MailNotice = {
    IDD_MAIL_NOTICE,
    "You have a new mail",
    311,
    118,
    NoticeStyle,
    WsExTopmost | WsExAppWindow,
    {
        {1, "BUTTON", "&Open mail", 17, 90, 60, 16, DefaultButton},
        {2, "BUTTON", "&Cancel", 84, 90, 60, 16, Button},
        {IDC_NOTICE_QUICK_VIEW, "BUTTON", "&Quick view", 151, 90, 60, 16, Button},
        {IDC_NOTICE_DELETE, "BUTTON", "&Delete mail", 218, 90, 60, 16, Button},
        {NoId, "STATIC", "Mail from: ", 12, 14, 48, 10, Label},
        {IDC_NOTICE_FROM, "EDIT", "", 62, 12, 232, 12, ViewEdit},
        {NoId, "STATIC", "Subject:", 12, 30, 48, 10, Label},
        {IDC_NOTICE_SUBJECT, "EDIT", "", 62, 28, 232, 12, ViewEdit},
        {NoId, "STATIC", "Date:", 12, 46, 48, 10, Label},
        {IDC_NOTICE_DATE, "EDIT", "", 62, 44, 232, 12, ViewEdit},
        /* the mail file it came in, and how many more came: no labels of
         * fields; a label's "&" shows as it is */
        {IDC_NOTICE_MAILBOX, "STATIC", "", 62, 60, 232, 10, Child | SsLeft | SsNoPrefix},
        {IDC_NOTICE_MORE, "STATIC", "", 62, 72, 232, 10, Child | SsLeft | SsNoPrefix},
    }};

const ExpectedDialog QuickView = {
    IDD_QUICK_VIEW,
    "Quick view",
    272,
    297,
    NoticeStyle,
    WsExAppWindow,
    {
        {IDC_VIEW_OPEN_MAIL, "BUTTON", "&Open mail", 9, 267, 59, 17, Button},
        {IDC_VIEW_CANCEL, "BUTTON", "&Cancel", 73, 267, 59, 17, Button},
        {IDC_VIEW_REPLY, "BUTTON", "&Reply...", 136, 267, 59, 17, Button},
        {IDC_VIEW_DELETE, "BUTTON", "&DeleteMail", 200, 267, 59, 17, Button},
        {NoId, "STATIC", "To:", 12, 16, 44, 10, Label},
        {IDC_VIEW_TO, "EDIT", "", 58, 14, 200, 12, ViewEdit},
        {NoId, "STATIC", "Cc:", 12, 30, 44, 10, Label},
        {IDC_VIEW_CC, "EDIT", "", 58, 28, 200, 12, ViewEdit},
        {NoId, "STATIC", "From:", 12, 52, 44, 10, Label},
        {IDC_VIEW_FROM, "EDIT", "", 58, 50, 200, 12, ViewEdit},
        {NoId, "STATIC", "Subject:", 12, 66, 44, 10, Label},
        {IDC_VIEW_SUBJECT, "EDIT", "", 58, 64, 200, 12, ViewEdit},
        {NoId, "STATIC", "Date:", 12, 80, 44, 10, Label},
        {IDC_VIEW_DATE, "EDIT", "", 58, 78, 200, 12, ViewEdit},
        {IDC_VIEW_MAILBOX, "STATIC", "", 58, 93, 200, 10, Child | SsLeft | SsNoPrefix},
        {NoId, "STATIC", "Body Text:", 12, 106, 80, 10, Label},
        {IDC_VIEW_BODY, "EDIT", "", 12, 118, 246, 140,
         Child | WsBorder | WsVscroll | WsTabstop | EsMultiline | EsReadonly | EsWantReturn},
    }};

/* Top to bottom in the tab order, each label just before its field (its
 * mnemonic goes there); the read-only From is no tab stop; Send is no
 * default button and has an id of its own, so that Enter in a field never
 * sends. */
const ExpectedDialog Compose = {
    IDD_COMPOSE,
    "Compose new mail",
    262,
    273,
    WsPopup | WsCaption | DsModalFrame | DsCenter | DsShellFont,
    WsExAppWindow,
    {
        {NoId, "STATIC", "&To:", 12, 21, 44, 10, Label},
        {IDC_COMPOSE_TO, "EDIT", "", 58, 19, 190, 12, InputEdit},
        {NoId, "STATIC", "&Cc:", 12, 35, 44, 10, Label},
        {IDC_COMPOSE_CC, "EDIT", "", 58, 33, 190, 12, InputEdit},
        {NoId, "STATIC", "&Bcc:", 12, 49, 44, 10, Label},
        {IDC_COMPOSE_BCC, "EDIT", "", 58, 47, 190, 12, InputEdit},
        {NoId, "STATIC", "From:", 12, 65, 44, 10, Label},
        {IDC_COMPOSE_FROM, "EDIT", "", 58, 63, 190, 12, (InputEdit & ~WsTabstop) | EsReadonly},
        {NoId, "STATIC", "S&ubject:", 12, 91, 44, 10, Label},
        {IDC_COMPOSE_SUBJECT, "EDIT", "", 58, 89, 190, 12, InputEdit},
        {NoId, "STATIC", "B&ody text:", 12, 112, 80, 10, Label},
        {IDC_COMPOSE_BODY, "EDIT", "", 12, 124, 236, 111,
         Child | EsMultiline | EsAutoVscroll | EsWantReturn | WsVscroll | WsBorder | WsTabstop},
        {IDC_COMPOSE_SEND, "BUTTON", "&Send", 70, 245, 55, 16, Button},
        {2, "BUTTON", "Cancel", 137, 245, 55, 16, Button},
    }};

/* The settings: the seconds first (the keys go there), a check box per
 * switch, a note of which shortcut starts the notifier, and where all is
 * kept; OK is the default button, and the close box and Escape cancel. */
const uint32_t CheckBox = Child | BsAutoCheckBox | WsTabstop;
const ExpectedDialog Settings = {
    IDD_SETTINGS,
    "Notes mail notifier settings",
    262,
    284,
    WsPopup | WsCaption | WsSysMenu | DsModalFrame | DsCenter | DsShellFont,
    WsExAppWindow,
    {
        {NoId, "STATIC", "&Look for new mail every", 12, 14, 96, 10, Label},
        {IDC_SETTINGS_SECONDS, "EDIT", "", 110, 12, 30, 12, InputEdit | EsNumber},
        {NoId, "STATIC", "seconds (5 to 3,600)", 144, 14, 106, 10, Label},
        {IDC_SETTINGS_SOUND, "BUTTON", "Play a &sound for new mail", 12, 32, 238, 12, CheckBox},
        {NoId, "STATIC",
         "The sound is Windows' New Mail Notification, chosen in the Sound settings.", 24, 46, 226,
         18, Label},
        {IDC_SETTINGS_MISSED, "BUTTON",
         "&Announce mail that came while the notifier was not running", 12, 66, 238, 12, CheckBox},
        {IDC_SETTINGS_TIP_COUNT, "BUTTON", "Show the &number of new mails in the envelope's tip",
         12, 80, 238, 12, CheckBox},
        {IDC_SETTINGS_STARTUP, "BUTTON", "Start with &Windows", 12, 94, 238, 12, CheckBox},
        {IDC_SETTINGS_STARTUP_NOTE, "STATIC", "", 24, 108, 226, 18, Child | SsLeft},
        {NoId, "STATIC", "No notices &from", 12, 132, 96, 10, Label},
        {IDC_SETTINGS_QUIET_FROM, "EDIT", "", 110, 130, 30, 12, InputEdit},
        {NoId, "STATIC", "t&o", 144, 132, 20, 10, Label},
        {IDC_SETTINGS_QUIET_TO, "EDIT", "", 166, 130, 30, 12, InputEdit},
        {NoId, "STATIC",
         "Times as hh:mm, both empty for notices at any hour. Mail that comes meanwhile still "
         "shows on the envelope.",
         24, 146, 226, 18, Label},
        {NoId, "STATIC", "Show new mail as:", 12, 170, 238, 10, Label},
        {IDC_SETTINGS_SHOW_WINDOW, "BUTTON", "a notice w&indow", 24, 182, 226, 12,
         Child | BsAutoRadioButton | WsGroup | WsTabstop},
        {IDC_SETTINGS_SHOW_BALLOON, "BUTTON", "a Windows notifi&cation", 24, 194, 226, 12,
         Child | BsAutoRadioButton},
        {NoId, "STATIC", "Windows holds its notifications back while you must not be disturbed.",
         36, 208, 214, 18, Label},
        {IDC_SETTINGS_MAILBOXES, "BUTTON", "&Mail files and rules...", 12, 228, 110, 14,
         Button | WsGroup},
        {NoId, "STATIC", "These settings are kept in your notes.ini.", 12, 248, 238, 10, Label},
        {1, "BUTTON", "OK", 144, 264, 50, 14, DefaultButton | WsGroup},
        {2, "BUTTON", "Cancel", 200, 264, 50, 14, Button},
    }};

/* The important senders first (they hold for every mail file), then the
 * list with its two buttons beside it, and under it the fields of the
 * mail file selected, each label before its field. */
const ExpectedDialog Mailboxes = {
    IDD_MAILBOXES,
    "Mail files and rules",
    262,
    270,
    WsPopup | WsCaption | WsSysMenu | DsModalFrame | DsCenter | DsShellFont,
    WsExAppWindow,
    {
        {NoId, "STATIC", "&Important senders, always announced, also in quiet hours:", 12, 10, 238,
         10, Label},
        {IDC_MAILBOXES_IMPORTANT, "EDIT", "", 12, 22, 238, 12, InputEdit},
        {NoId, "STATIC", "&Watched mail files:", 12, 42, 238, 10, Label},
        {IDC_MAILBOXES_LIST, "LISTBOX", "", 12, 54, 182, 56,
         Child | WsBorder | WsVscroll | WsTabstop | LbsNotify | LbsNoIntegralHeight},
        {IDC_MAILBOXES_ADD, "BUTTON", "A&dd", 200, 54, 50, 14, Button},
        {IDC_MAILBOXES_REMOVE, "BUTTON", "&Remove", 200, 72, 50, 14, Button},
        {NoId, "STATIC", "L&abel:", 12, 120, 50, 10, Label},
        {IDC_MAILBOXES_LABEL, "EDIT", "", 64, 118, 186, 12, InputEdit},
        {NoId, "STATIC", "&Server:", 12, 136, 50, 10, Label},
        {IDC_MAILBOXES_SERVER, "EDIT", "", 64, 134, 186, 12, InputEdit},
        {NoId, "STATIC", "&File:", 12, 152, 50, 10, Label},
        {IDC_MAILBOXES_FILE, "EDIT", "", 64, 150, 186, 12, InputEdit},
        {IDC_MAILBOXES_ONLY_TO_ME, "BUTTON", "Announce only mail addressed to me in &To", 12, 168,
         238, 12, CheckBox | WsGroup},
        {NoId, "STATIC", "&Never announce mail from or about:", 12, 186, 238, 10, Label},
        {IDC_MAILBOXES_NEVER, "EDIT", "", 12, 198, 238, 12, InputEdit},
        {NoId, "STATIC",
         "Names or words, with ; between them. Mail that is not announced still counts on the "
         "envelope. An empty server is this computer.",
         12, 216, 238, 26, Label},
        {1, "BUTTON", "OK", 144, 248, 50, 14, DefaultButton | WsGroup},
        {2, "BUTTON", "Cancel", 200, 248, 50, 14, Button},
    }};

/* Every mnemonic of a dialog is its own: with two alike, Alt and the letter
 * only moves between the two and presses neither. */
TEST(DialogMnemonics, AreUniquePerDialog) {
    for (const ExpectedDialog* dialog :
         {&MailNotice, &QuickView, &Compose, &Settings, &Mailboxes}) {
        std::string seen;
        for (const ExpectedControl& control : dialog->controls) {
            const char* amp = strchr(control.text, '&');
            if (!amp || !amp[1]) continue;
            char letter = (char)tolower((unsigned char)amp[1]);
            EXPECT_EQ(seen.find(letter), std::string::npos)
                << "dialog " << dialog->templateId << ": &" << amp[1] << " twice";
            seen += letter;
        }
    }
}

/* Every field has an accessible name: Windows names an edit field by the
 * label just before it in the dialog's order (a button or a check box by
 * its own text), which is what a screen reader says of it. */
TEST(DialogFields, EachHasTheLabelBeforeIt) {
    for (const ExpectedDialog* dialog :
         {&MailNotice, &QuickView, &Compose, &Settings, &Mailboxes}) {
        for (size_t i = 0; i < dialog->controls.size(); i++) {
            const ExpectedControl& control = dialog->controls[i];
            if (std::string(control.className) != "EDIT") continue;
            ASSERT_GT(i, 0u) << "dialog " << dialog->templateId << ": a field comes first";
            const ExpectedControl& before = dialog->controls[i - 1];
            EXPECT_EQ(std::string(before.className), "STATIC")
                << "dialog " << dialog->templateId << ": field " << control.id << " has no label";
            EXPECT_NE(std::string(before.text), "")
                << "dialog " << dialog->templateId << ": field " << control.id << " has no label";
        }
    }
}

/* The entries of the compiled script, read once for all tests. */
class DialogTemplates : public ::testing::TestWithParam<const ExpectedDialog*> {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        loaded = resfile::ReadResFile(NOTIFIER_RES_FILE, &entries, &error);
        loadError = error;
    }
    static std::vector<resfile::Entry> entries;
    static bool loaded;
    static std::string loadError;
};
std::vector<resfile::Entry> DialogTemplates::entries;
bool DialogTemplates::loaded = false;
std::string DialogTemplates::loadError;

TEST_P(DialogTemplates, MatchesItsTable) {
    const ExpectedDialog& expected = *GetParam();
    ASSERT_TRUE(loaded) << loadError;
    const resfile::Entry* entry =
        resfile::FindEntry(entries, resfile::TypeDialog, expected.templateId);
    ASSERT_NE(entry, nullptr) << "no dialog " << expected.templateId;

    resfile::DialogTemplate dialog;
    std::string error;
    ASSERT_TRUE(resfile::DecodeDialog(entry->data, &dialog, &error)) << error;

    EXPECT_EQ(dialog.caption, expected.caption);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.width, expected.width);
    EXPECT_EQ(dialog.height, expected.height);
    EXPECT_EQ(dialog.style, expected.style) << std::hex << dialog.style;
    EXPECT_TRUE(dialog.extended) << "a DIALOGEX template, which keeps extended styles";
    EXPECT_EQ(dialog.exStyle, expected.exStyle) << std::hex << dialog.exStyle;
    EXPECT_TRUE(dialog.menu.isNumber && dialog.menu.number == 0) << "a dialog without menu";
    EXPECT_TRUE(dialog.windowClass.isNumber && dialog.windowClass.number == 0);
    EXPECT_TRUE(dialog.hasFont);
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.typeface, "MS Shell Dlg 2");

    ASSERT_EQ(dialog.controls.size(), expected.controls.size());
    for (size_t i = 0; i < expected.controls.size(); ++i) {
        const ExpectedControl& want = expected.controls[i];
        const resfile::DialogControl& got = dialog.controls[i];
        SCOPED_TRACE("dialog " + std::to_string(expected.templateId) + ", control #" +
                     std::to_string(i + 1) + " \"" + want.text + "\"");
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(strcasecmp(got.className.c_str(), want.className), 0) << got.className;
        EXPECT_FALSE(got.textIsOrdinal);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.style, want.style)
            << std::hex << "got 0x" << got.style << ", want 0x" << want.style;
        EXPECT_EQ(got.exStyle, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTemplates,
                         ::testing::Values(&MailNotice, &QuickView, &Compose, &Settings,
                                           &Mailboxes),
                         [](const ::testing::TestParamInfo<const ExpectedDialog*>& info) {
                             return "Template" + std::to_string(info.param->templateId);
                         });

/* ---- the other languages ---------------------------------------------------- */

/* A language and the font of its dialogs: the shell's dialog font, or for
 * Japanese the one Japanese Windows' own dialogs use. Either is TrueType
 * with font linking; a raster font such as "MS Sans Serif" shows the
 * letters of other scripts (a Greek or Japanese sender) as boxes. */
struct Language {
    const char* name;
    uint16_t id;
    const char* typeface;
    uint16_t pointSize;
};
const Language OtherLanguages[] = {{"German", resfile::LanguageGerman, "MS Shell Dlg 2", 8},
                                   {"French", resfile::LanguageFrench, "MS Shell Dlg 2", 8},
                                   {"Polish", resfile::LanguagePolish, "MS Shell Dlg 2", 8},
                                   {"Japanese", resfile::LanguageJapanese, "MS UI Gothic", 9}};

/* The mnemonic letter of `text` (the one after a single "&"), lower case in
 * ASCII; 0 when it has none. Bytes of UTF-8 compare as they are. */
std::string Mnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            i++;
            continue;
        }
        size_t length = 1;
        unsigned char lead = (unsigned char)text[i + 1];
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        std::string letter = text.substr(i + 1, length);
        if (length == 1) letter[0] = (char)tolower((unsigned char)letter[0]);
        return letter;
    }
    return "";
}

/* Every language has every dialog in English's layout: the same controls in
 * the same order, ids, classes, places, sizes and styles, and the same
 * caption style and size; only the texts (and the font of Japanese) differ.
 * Every text English has is there, and a dialog's mnemonics are its own. */
TEST(DialogLanguages, HaveEnglishsLayoutTheirOwnTextsAndUniqueMnemonics) {
    std::vector<resfile::Entry> entries;
    std::string error;
    ASSERT_TRUE(resfile::ReadResFile(NOTIFIER_RES_FILE, &entries, &error)) << error;
    for (const ExpectedDialog* expected :
         {&MailNotice, &QuickView, &Compose, &Settings, &Mailboxes}) {
        const resfile::Entry* english =
            resfile::FindEntry(entries, resfile::TypeDialog, expected->templateId);
        ASSERT_NE(english, nullptr);
        resfile::DialogTemplate base;
        ASSERT_TRUE(resfile::DecodeDialog(english->data, &base, &error)) << error;
        for (const Language& language : OtherLanguages) {
            SCOPED_TRACE(std::string(language.name) + ", dialog " +
                         std::to_string(expected->templateId));
            const resfile::Entry* entry =
                resfile::FindEntry(entries, resfile::TypeDialog, expected->templateId, language.id);
            ASSERT_NE(entry, nullptr) << "no dialog in this language";
            resfile::DialogTemplate dialog;
            ASSERT_TRUE(resfile::DecodeDialog(entry->data, &dialog, &error)) << error;
            EXPECT_FALSE(dialog.caption.empty());
            EXPECT_NE(dialog.caption, base.caption) << "an English caption";
            EXPECT_EQ(dialog.width, base.width);
            EXPECT_EQ(dialog.height, base.height);
            EXPECT_EQ(dialog.style, base.style);
            EXPECT_EQ(dialog.exStyle, base.exStyle);
            EXPECT_EQ(dialog.typeface, language.typeface);
            EXPECT_EQ(dialog.pointSize, language.pointSize);
            ASSERT_EQ(dialog.controls.size(), base.controls.size());
            std::vector<std::string> seen;
            for (size_t i = 0; i < base.controls.size(); i++) {
                const resfile::DialogControl& want = base.controls[i];
                const resfile::DialogControl& got = dialog.controls[i];
                SCOPED_TRACE("control #" + std::to_string(i + 1) + " \"" + got.text + "\"");
                EXPECT_EQ(got.id, want.id);
                EXPECT_EQ(got.className, want.className);
                EXPECT_EQ(got.x, want.x);
                EXPECT_EQ(got.y, want.y);
                EXPECT_EQ(got.width, want.width);
                EXPECT_EQ(got.height, want.height);
                EXPECT_EQ(got.style, want.style);
                EXPECT_EQ(got.text.empty(), want.text.empty()) << "a text left out or added";
                EXPECT_EQ(Mnemonic(got.text).empty(), Mnemonic(want.text).empty())
                    << "a mnemonic left out or added";
                std::string letter = Mnemonic(got.text);
                if (letter.empty()) continue;
                EXPECT_EQ(std::count(seen.begin(), seen.end(), letter), 0)
                    << "&" << letter << " twice";
                seen.push_back(letter);
            }
        }
    }
}

/* A cut template is an error, not a read past the end. */
TEST(ResFileReader, RejectsACutDialog) {
    std::vector<resfile::Entry> entries;
    std::string error;
    ASSERT_TRUE(resfile::ReadResFile(NOTIFIER_RES_FILE, &entries, &error)) << error;
    const resfile::Entry* entry = resfile::FindEntry(entries, resfile::TypeDialog, IDD_QUICK_VIEW);
    ASSERT_NE(entry, nullptr);

    std::vector<uint8_t> cut(entry->data.begin(), entry->data.end() - 10);
    resfile::DialogTemplate dialog;
    EXPECT_FALSE(resfile::DecodeDialog(cut, &dialog, &error));
}

} // namespace
