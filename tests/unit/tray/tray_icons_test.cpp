/*
 * tray_icons_test.cpp: the two tray icons as drawn: one 32x32 image of 16
 * colours each, the same envelope with a black outline on a transparent
 * margin, filled yellow (active) or light grey (inactive).
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "icofile.h"
#include "tests/unit/case_name.h"

namespace {

using icofile::ColourAt;
using icofile::Icon;
using icofile::IconSize;
using icofile::IsTransparent;
using icofile::Rgb;

const Rgb Black{0, 0, 0};

/* Decodes the icon file `name` of the icon folder into *icon. */
void LoadIcon(const char* name, Icon* icon) {
    std::string error;
    std::vector<uint8_t> bytes = icofile::ReadFileBytes(std::string(TRAY_ICON_DIR "/") + name);
    ASSERT_FALSE(bytes.empty()) << name << " cannot be read";
    ASSERT_TRUE(icofile::DecodeIcon(bytes, icon, &error)) << name << ": " << error;
}

/* The colour of most opaque pixels that are not black. */
Rgb MainFillColour(const Icon& icon) {
    std::map<int, int> counts;
    for (int y = 0; y < IconSize; y++)
        for (int x = 0; x < IconSize; x++)
            if (!icon.transparent[y][x] && !(ColourAt(icon, x, y) == Black))
                counts[icon.index[y][x]]++;
    int best = -1, bestCount = 0;
    for (auto [index, count] : counts) {
        if (count > bestCount) {
            best = index;
            bestCount = count;
        }
    }
    return best < 0 ? Black : icon.palette.at(best);
}

struct IconCase {
    const char* name;
    const char* file;
    Rgb fill;
};

/* Names the case in failure messages. */
void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayIcon : public testing::TestWithParam<IconCase> {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadIcon(GetParam().file, &icon));
    }
    Icon icon;
};

TEST_P(TrayIcon, IsOne32By32ImageOf16Colours) {
    EXPECT_EQ(icon.imageCount, 1);
    EXPECT_EQ(icon.entryWidth, 32);
    EXPECT_EQ(icon.entryHeight, 32);
    EXPECT_EQ(icon.entryColours, 16);
    EXPECT_EQ(icon.entryPlanes, 1);
    EXPECT_EQ(icon.entryBits, 4);
    EXPECT_EQ(icon.dibHeight, 64) << "colour bitmap and mask stacked";
    EXPECT_EQ(icon.dibPlanes, 1);
    EXPECT_EQ(icon.dibBits, 4);
}

TEST_P(TrayIcon, HasBlackOutlineOnTransparentMargin) {
    int opaque = 0;
    for (int y = 0; y < IconSize; y++) {
        for (int x = 0; x < IconSize; x++) {
            bool border = x == 0 || y == 0 || x == IconSize - 1 || y == IconSize - 1;
            if (border) {
                EXPECT_TRUE(icon.transparent[y][x]) << "margin pixel " << x << "," << y;
            }
            if (icon.transparent[y][x]) {
                /* Under a set mask bit any colour but 0 would invert the screen. */
                EXPECT_EQ(icon.index[y][x], 0) << "transparent pixel " << x << "," << y;
                continue;
            }
            opaque++;
            bool edge = IsTransparent(icon, x - 1, y) || IsTransparent(icon, x + 1, y) ||
                        IsTransparent(icon, x, y - 1) || IsTransparent(icon, x, y + 1);
            if (edge) {
                EXPECT_EQ(ColourAt(icon, x, y), Black) << "outline pixel " << x << "," << y;
            }
        }
    }
    EXPECT_GT(opaque, IconSize * IconSize / 4) << "an envelope, not a speck";
}

TEST_P(TrayIcon, IsFilledWithItsColour) {
    EXPECT_EQ(MainFillColour(icon), GetParam().fill);
}

INSTANTIATE_TEST_SUITE_P(Images, TrayIcon,
                         testing::Values(IconCase{"ActiveYellow", "active.ico", Rgb{255, 255, 0}},
                                         IconCase{"InactiveLightGrey", "inactive.ico",
                                                  Rgb{192, 192, 192}}),
                         CaseName());

TEST(TrayIcons, BothShowTheSameEnvelope) {
    Icon active, inactive;
    ASSERT_NO_FATAL_FAILURE(LoadIcon("active.ico", &active));
    ASSERT_NO_FATAL_FAILURE(LoadIcon("inactive.ico", &inactive));
    for (int y = 0; y < IconSize; y++) {
        for (int x = 0; x < IconSize; x++) {
            EXPECT_EQ(active.transparent[y][x], inactive.transparent[y][x])
                << "mask at " << x << "," << y;
            EXPECT_EQ(ColourAt(active, x, y) == Black, ColourAt(inactive, x, y) == Black)
                << "lines at " << x << "," << y;
        }
    }
}

} // namespace
