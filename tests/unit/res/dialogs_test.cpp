/*
 * dialogs_test.cpp: the dialog templates 102, 103 and 104 as compiled into
 * notifier.res, checked control by control against the tables of the dialogs:
 * order, id, class, text, position, size and full style, and for each dialog
 * its caption, size, font and window style.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "resfile.h"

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

/* Every control is a visible child window. */
constexpr uint32_t Child = WsChild | WsVisible;
constexpr uint32_t Label = Child | SsLeft | WsGroup;
constexpr uint32_t Button = Child | BsPushButton | WsTabstop;
constexpr uint32_t DefaultButton = Child | BsDefPushButton | WsTabstop;
constexpr uint32_t ViewEdit = Child | WsBorder | WsTabstop | EsReadonly | EsAutoHscroll;
constexpr uint32_t InputEdit = Child | EsAutoHscroll | WsBorder | WsTabstop;

constexpr uint32_t NoId = 65535; /* a label's id as a DIALOG template stores -1 */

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
    std::vector<ExpectedControl> controls;
};

const uint32_t NoticeStyle = WsPopup | WsCaption | DsModalFrame | DsCenter | DsSetFont;

const ExpectedDialog MailNotice = {IDD_MAIL_NOTICE,
                                   "You have a new mail",
                                   311,
                                   79,
                                   NoticeStyle,
                                   {
                                       {1, "BUTTON", "Open mail", 24, 49, 55, 16, DefaultButton},
                                       {2, "BUTTON", "Cancel", 89, 49, 55, 16, Button},
                                       {1002, "BUTTON", "Quick view", 153, 49, 55, 16, Button},
                                       {1003, "BUTTON", "Delete mail", 217, 49, 55, 16, Button},
                                       {NoId, "STATIC", "Mail from: ", 21, 13, 34, 10, Label},
                                       {1000, "EDIT", "", 55, 12, 229, 12, ViewEdit},
                                       {NoId, "STATIC", "Subject:", 21, 29, 31, 8, Label},
                                       {1001, "EDIT", "", 55, 28, 230, 13, ViewEdit},
                                   }};

const ExpectedDialog QuickView = {
    IDD_QUICK_VIEW,
    "Quick view",
    272,
    297,
    NoticeStyle,
    {
        {1012, "BUTTON", "&Open mail", 9, 237, 59, 17, Button},
        {1010, "BUTTON", "&Cancel", 73, 237, 59, 17, Button},
        {1011, "BUTTON", "&Reply...", 136, 237, 59, 17, Button},
        {1013, "BUTTON", "&DeleteMail", 200, 237, 59, 17, Button},
        {NoId, "STATIC", "To:", 13, 16, 13, 11, Label},
        {1004, "EDIT", "", 46, 14, 186, 12, ViewEdit},
        {NoId, "STATIC", "Cc:", 13, 30, 15, 10, Label},
        {1005, "EDIT", "", 46, 28, 186, 12, ViewEdit},
        {NoId, "STATIC", "From:", 13, 52, 20, 10, Label},
        {1006, "EDIT", "", 46, 50, 186, 12, ViewEdit},
        {NoId, "STATIC", "Subject:", 13, 75, 28, 11, Label},
        {1007, "EDIT", "", 46, 73, 186, 12, ViewEdit},
        {NoId, "STATIC", "Body Text:", 13, 99, 37, 11, Label},
        {1008, "EDIT", "", 12, 111, 227, 107,
         Child | WsBorder | WsVscroll | WsTabstop | EsMultiline | EsReadonly | EsWantReturn},
    }};

const ExpectedDialog Compose = {
    IDD_COMPOSE,
    "Compose new mail",
    245,
    273,
    WsPopup | WsCaption | DsModalFrame | DsSetFont,
    {
        {1020, "EDIT", "", 10, 132, 214, 103,
         Child | EsMultiline | EsAutoVscroll | EsWantReturn | WsBorder | WsTabstop},
        {1, "BUTTON", "&Send", 54, 238, 50, 14, DefaultButton},
        {2, "BUTTON", "&Cancel", 135, 238, 50, 14, Button},
        {NoId, "STATIC", "To:", 12, 22, 13, 10, Label},
        {1014, "EDIT", "", 39, 19, 179, 12, InputEdit},
        {NoId, "STATIC", "Cc:", 12, 35, 14, 9, Label},
        {1015, "EDIT", "", 39, 32, 179, 12, InputEdit},
        {NoId, "STATIC", "Bcc:", 12, 47, 18, 11, Label},
        {1017, "EDIT", "", 39, 45, 179, 12, InputEdit},
        {NoId, "STATIC", "From:", 12, 65, 19, 10, Label},
        {1016, "EDIT", "", 39, 63, 179, 12, InputEdit | EsReadonly},
        {NoId, "STATIC", "Subject:", 12, 91, 28, 10, Label},
        {1018, "EDIT", "", 39, 89, 179, 12, InputEdit},
        {NoId, "STATIC", "Body text:", 11, 120, 39, 12, Label},
    }};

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
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_TRUE(dialog.menu.isNumber && dialog.menu.number == 0) << "a dialog without menu";
    EXPECT_TRUE(dialog.windowClass.isNumber && dialog.windowClass.number == 0);
    EXPECT_TRUE(dialog.hasFont);
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.typeface, "MS Sans Serif");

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
                         ::testing::Values(&MailNotice, &QuickView, &Compose),
                         [](const ::testing::TestParamInfo<const ExpectedDialog*>& info) {
                             return "Template" + std::to_string(info.param->templateId);
                         });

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
