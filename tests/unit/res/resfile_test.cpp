/*
 * resfile_test.cpp: the .res reader itself, on bytes built here: entry
 * headers with numeric and text names, MENU and MENUEX templates with a popup
 * and a separator, and cut data, which must be an error and not a read past
 * the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resfile.h"

namespace {

/* Little-endian bytes, built front to back. */
struct Bytes {
    // Alignment in Align counts from the start of this vector, so a piece built apart keeps its
    // alignment only when it is inserted at a multiple of four.
    std::vector<uint8_t> data;
    void Word(uint16_t value) {
        // Low byte first: 0x1030 is stored as 30 10.
        data.push_back(static_cast<uint8_t>(value));
        data.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Dword(uint32_t value) {
        Word(static_cast<uint16_t>(value));
        Word(static_cast<uint16_t>(value >> 16));
    }
    /* An ASCII text as UTF-16 with its terminator. */
    void Text(const std::string& text) {
        // The cast through uint8_t keeps a negative char from being sign-extended into the high
        // byte.
        for (char c : text) Word(static_cast<uint8_t>(c));
        Word(0);
    }
    void Align() {
        while (data.size() % 4) data.push_back(0);
    }
};

/* A MENU template: popup "Tray" with "&Compose", a separator and "&Quit". */
std::vector<uint8_t> ClassicMenu() {
    Bytes b;
    // The two header words, version 0 and no extra header bytes, so the first item follows at byte
    // 4.
    b.Word(0);
    b.Word(0);
    // Popup (0x10) and last of its level (0x80). A MENU popup stores no id, so its text comes
    // straight after this word, and its children follow the text.
    b.Word(0x10 | 0x80);
    b.Text("Tray");
    b.Word(0);
    b.Word(40001);
    b.Text("&Compose");
    // A MENU has no separator flag: option word 0, id 0 and a text of only its terminator make
    // one.
    b.Word(0);
    b.Word(0);
    b.Text("");
    b.Word(0x80 | 0x08); /* last, checked */
    b.Word(40004);
    b.Text("&Quit");
    return b.data;
}

/* The same menu as a MENUEX template. */
std::vector<uint8_t> ExtendedMenu() {
    Bytes b;
    // Version 1 marks a MENUEX. The 4 after it is the offset to the first item, counted from the
    // end of that word, and so steps over the help id.
    b.Word(1);
    b.Word(4);
    b.Dword(0);
    // Each MENUEX item starts with type, state and id as 32-bit values, then a 16-bit flag word
    // and the text.
    b.Dword(0);
    b.Dword(0);
    b.Dword(0);
    b.Word(0x01 | 0x80);
    b.Text("Tray");
    // The next field must start on a 32-bit boundary. "Tray" ends at byte 32, so nothing is added
    // here, but a text of another length would need the padding.
    b.Align();
    b.Dword(77); /* the popup's help id */
    b.Dword(0);
    b.Dword(0);
    b.Dword(40001);
    b.Word(0);
    b.Text("&Compose");
    b.Align();
    // MFT_SEPARATOR: here the type marks the separator, not the empty text.
    b.Dword(0x800);
    b.Dword(0);
    b.Dword(0);
    b.Word(0);
    b.Text("");
    b.Align();
    b.Dword(0);
    b.Dword(0x8);
    b.Dword(40004);
    b.Word(0x80);
    // No padding follows the last text. CutMenusAreErrors relies on this, since a cut that lost
    // only padding would leave a whole menu.
    b.Text("&Quit");
    return b.data;
}

TEST(ResFileMenu, DecodesAClassicMenu) {
    resfile::MenuTemplate menu;
    std::string error;
    ASSERT_TRUE(resfile::DecodeMenu(ClassicMenu(), &menu, &error)) << error;
    EXPECT_FALSE(menu.extended);
    // Stops the test here on a wrong count, before items[0] is read.
    ASSERT_EQ(menu.items.size(), 1u);
    const resfile::MenuItem& popup = menu.items[0];
    EXPECT_TRUE(popup.popup);
    EXPECT_EQ(popup.text, "Tray");
    EXPECT_EQ(popup.flags, 0x10u);
    ASSERT_EQ(popup.children.size(), 3u);
    EXPECT_EQ(popup.children[0].id, 40001u);
    EXPECT_EQ(popup.children[0].text, "&Compose");
    EXPECT_FALSE(popup.children[0].separator);
    EXPECT_TRUE(popup.children[1].separator);
    EXPECT_EQ(popup.children[2].id, 40004u);
    EXPECT_EQ(popup.children[2].text, "&Quit");
    EXPECT_EQ(popup.children[2].flags, 0x08u) << "MF_END is not passed on";
}

TEST(ResFileMenu, DecodesAnExtendedMenu) {
    resfile::MenuTemplate menu;
    std::string error;
    ASSERT_TRUE(resfile::DecodeMenu(ExtendedMenu(), &menu, &error)) << error;
    EXPECT_TRUE(menu.extended);
    ASSERT_EQ(menu.items.size(), 1u);
    const resfile::MenuItem& popup = menu.items[0];
    EXPECT_TRUE(popup.popup);
    EXPECT_EQ(popup.text, "Tray");
    EXPECT_EQ(popup.helpId, 77u);
    ASSERT_EQ(popup.children.size(), 3u);
    EXPECT_EQ(popup.children[0].id, 40001u);
    EXPECT_EQ(popup.children[0].text, "&Compose");
    EXPECT_TRUE(popup.children[1].separator);
    EXPECT_EQ(popup.children[2].id, 40004u);
    EXPECT_EQ(popup.children[2].state, 0x8u);
}

TEST(ResFileMenu, CutMenusAreErrors) {
    for (const std::vector<uint8_t>& whole : {ClassicMenu(), ExtendedMenu()}) {
        // Every proper prefix is tried, from no bytes to one short of the whole, which still cuts
        // the last text's terminator.
        for (size_t length = 0; length < whole.size(); ++length) {
            std::vector<uint8_t> cut(whole.begin(),
                                     whole.begin() + static_cast<std::ptrdiff_t>(length));
            resfile::MenuTemplate menu;
            std::string error;
            EXPECT_FALSE(resfile::DecodeMenu(cut, &menu, &error)) << "cut at " << length;
        }
    }
}

/* A .res file of the format mark and one entry named by text, of numeric type. */
std::vector<uint8_t> OneEntryFile(const std::vector<uint8_t>& payload) {
    Bytes b;
    // The format mark is an entry of 32 bytes: data size 0, header size 32, type and name both
    // number 0, the rest zero.
    b.Dword(0);
    b.Dword(32);
    b.Word(0xFFFF);
    b.Word(0);
    b.Word(0xFFFF);
    b.Word(0);
    b.Dword(0);
    b.Word(0);
    b.Word(0);
    b.Dword(0);
    b.Dword(0);

    // Built apart because its size must be written before it. It lands at byte 40 of the file, a
    // multiple of four, so its own alignment holds there too.
    Bytes header;
    header.Word(0xFFFF);
    header.Word(resfile::TypeMenu);
    header.Text("TRAY");
    header.Align();
    header.Dword(0);
    header.Word(0x1030);
    header.Word(0x0409);
    header.Dword(0);
    header.Dword(0);
    b.Dword(static_cast<uint32_t>(payload.size()));
    // The header size counts the two size fields themselves: 8 + 32 = 40 here.
    b.Dword(static_cast<uint32_t>(8 + header.data.size()));
    b.data.insert(b.data.end(), header.data.begin(), header.data.end());
    b.data.insert(b.data.end(), payload.begin(), payload.end());
    b.Align();
    return b.data;
}

TEST(ResFileEntries, ReadsNamesAndDataAndSkipsTheFormatMark) {
    std::vector<uint8_t> payload = ClassicMenu();
    std::vector<resfile::Entry> entries;
    std::string error;
    ASSERT_TRUE(resfile::ParseRes(OneEntryFile(payload), &entries, &error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].type.isNumber);
    EXPECT_EQ(entries[0].type.number, resfile::TypeMenu);
    EXPECT_FALSE(entries[0].name.isNumber);
    EXPECT_EQ(entries[0].name.text, "TRAY");
    EXPECT_EQ(entries[0].language, 0x0409);
    EXPECT_EQ(entries[0].data, payload);
    EXPECT_EQ(resfile::FindEntry(entries, resfile::TypeMenu, 105), nullptr)
        << "named, not numbered";
}

TEST(ResFileEntries, CutFilesAreErrors) {
    // With padding at the end, a cut inside it would leave the data whole and need not fail.
    ASSERT_EQ(ClassicMenu().size() % 4, 0u) << "no padding after the data";
    // The file is 132 bytes: 32 of mark, 40 of header and 60 of data. A cut at 32 would leave just
    // the mark, with no entry begun.
    std::vector<uint8_t> whole = OneEntryFile(ClassicMenu());
    /* Every cut inside the second entry (past the 32-byte format mark). */
    for (size_t length = 33; length < whole.size(); ++length) {
        std::vector<uint8_t> cut(whole.begin(),
                                 whole.begin() + static_cast<std::ptrdiff_t>(length));
        std::vector<resfile::Entry> entries;
        std::string error;
        EXPECT_FALSE(resfile::ParseRes(cut, &entries, &error)) << "cut at " << length;
    }
}

} // namespace
