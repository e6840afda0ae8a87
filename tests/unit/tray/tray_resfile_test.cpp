/*
 * tray_resfile_test.cpp: the tray's resources in the compiled resource file:
 * menu 105 item by item, and icons 101, 102 and 103 each holding the images of
 * its .ico file.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "icofile.h"
#include "res/resource.h"
#include "resfile.h"

/* The menu's command ids are held to their numbers once; the table below
 * names them. */
static_assert(IDM_TRAY_COMPOSE == 40001 && IDM_TRAY_OPEN_MAIL == 40002 &&
                  IDM_TRAY_TOGGLE == 40003 && IDM_TRAY_QUIT == 40004 && IDM_TRAY_SETTINGS == 40005,
              "a menu command's id changed");

namespace {

class TrayResources : public testing::Test {
  protected:
    // The resource file is read afresh for each test; if that fails, googletest skips the body and
    // shows the reader's own text.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(resfile::ReadResFile(NOTIFIER_RES_FILE, &entries, &error)) << error;
    }
    std::vector<resfile::Entry> entries;
};

TEST_F(TrayResources, Menu105IsOnePopupOfFiveCommands) {
    const resfile::Entry* entry = resfile::FindEntry(entries, resfile::TypeMenu, IDM_TRAY);
    // Fatal, since the entry's data is decoded through this pointer next.
    ASSERT_NE(entry, nullptr) << "no menu 105";
    resfile::MenuTemplate menu;
    std::string error;
    ASSERT_TRUE(resfile::DecodeMenu(entry->data, &menu, &error)) << error;
    EXPECT_FALSE(menu.extended);
    // Fatal, because the popup is taken from items[0] below.
    ASSERT_EQ(menu.items.size(), 1u);
    const resfile::MenuItem& popup = menu.items[0];
    EXPECT_TRUE(popup.popup);
    EXPECT_EQ(popup.text, "ContextMenu");

    struct Expected {
        uint32_t id;
        const char* text;
    };
    // Listed by position in the menu, not by id: Settings, 40005, stands before Quit, 40004.
    const Expected expected[] = {
        {IDM_TRAY_COMPOSE, "&Compose new mail..."},
        {IDM_TRAY_OPEN_MAIL, "&Open mail"},
        {IDM_TRAY_TOGGLE, "&Deactivate"},
        {IDM_TRAY_SETTINGS, "&Settings..."},
        {IDM_TRAY_QUIT, "&Quit"},
    };
    // Checked before the loop, which indexes the children by the table's length; an added
    // separator would also change this count.
    ASSERT_EQ(popup.children.size(), std::size(expected)) << "five items, no separators";
    for (size_t i = 0; i < std::size(expected); i++) {
        SCOPED_TRACE("position " + std::to_string(i));
        const resfile::MenuItem& item = popup.children[i];
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_FALSE(item.separator);
        EXPECT_FALSE(item.popup);
        EXPECT_EQ(item.flags, 0u) << "not greyed, checked or disabled";
    }
}

TEST_F(TrayResources, IconsHoldTheImagesOfTheirFiles) {
    struct Expected {
        uint16_t id;
        const char* file;
    };
    for (const Expected& expected :
         {Expected{IDI_ACTIVE, "active.ico"}, Expected{IDI_INACTIVE, "inactive.ico"},
          Expected{IDI_WAITING, "waiting.ico"}}) {
        SCOPED_TRACE(expected.file);
        icofile::Icon icon;
        std::string error;
        // A file that cannot be read gives no bytes, which DecodeIcon refuses as too short, so the
        // test ends here in that case too.
        ASSERT_TRUE(icofile::DecodeIcon(
            icofile::ReadFileBytes(std::string(TRAY_ICON_DIR "/") + expected.file), &icon, &error))
            << error;
        const resfile::Entry* group =
            resfile::FindEntry(entries, resfile::TypeGroupIcon, expected.id);
        ASSERT_NE(group, nullptr) << "no icon " << expected.id;
        /* A group directory: 6 bytes, then 14 per image. */
        ASSERT_EQ(group->data.size(), 6u + 14u * icon.images.size());
        // The image count is the third 16-bit word, at the same offset as in an icon file.
        ASSERT_EQ(icofile::Get16(group->data, 4), icon.images.size());
        for (size_t i = 0; i < icon.images.size(); i++) {
            SCOPED_TRACE(icon.images[i].size);
            // The width is the entry's first byte, so this also holds the images to the order of
            // the file.
            EXPECT_EQ(group->data.at(6 + 14 * i), icon.images[i].size) << "the entry's width";
            // The last two bytes of a group entry are the id of the icon resource with the pixels,
            // where an icon file has a 32-bit offset. For the second image the id is at 6 + 14 +
            // 12 = 32.
            const resfile::Entry* image = resfile::FindEntry(
                entries, resfile::TypeIcon, icofile::Get16(group->data, 6 + 14 * i + 12));
            ASSERT_NE(image, nullptr);
            // Compares header, palette, colour bitmap and mask byte for byte, as DecodeIcon keeps
            // each image's bytes as stored.
            EXPECT_EQ(image->data, icon.images[i].bytes);
        }
    }
}

} // namespace
