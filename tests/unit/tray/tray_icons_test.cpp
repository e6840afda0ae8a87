/*
 * tray_icons_test.cpp: the three tray icons as drawn: each holds an image
 * of 16 colours for every size the notification area asks for (16, 20, 24
 * and 32 pixels), the same envelope with a black outline on a transparent
 * margin, filled yellow (active), light grey (inactive), or yellow with a
 * red dot (new mail waiting).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>

#include "icofile.h"
#include "tests/unit/case_name.h"

namespace {

using icofile::ColourAt;
using icofile::Icon;
using icofile::Image;
using icofile::IsTransparent;
using icofile::Rgb;

const Rgb Black{0, 0, 0};
const Rgb Red{255, 0, 0};
// In the order in which the directory of each icon file must list its images.
const int Sizes[] = {16, 20, 24, 32};

/* Decodes the icon file `name` of the icon folder into *icon. */
void LoadIcon(const char* name, Icon* icon) {
    std::string error;
    std::vector<uint8_t> bytes = icofile::ReadFileBytes(std::string(TRAY_ICON_DIR "/") + name);
    // Checked before decoding, so that a missing file is reported as such and not as one too short
    // for a directory.
    ASSERT_FALSE(bytes.empty()) << name << " cannot be read";
    ASSERT_TRUE(icofile::DecodeIcon(bytes, icon, &error)) << name << ": " << error;
}

/* The colour of most opaque pixels that are not black. */
Rgb MainFillColour(const Image& image) {
    // Counts per palette index, not per colour: two palette entries of the same colour would be
    // counted apart.
    std::map<int, int> counts;
    for (int y = 0; y < image.size; y++)
        for (int x = 0; x < image.size; x++)
            if (!IsTransparent(image, x, y) && !(ColourAt(image, x, y) == Black))
                counts[image.index[y * image.size + x]]++;
    int best = -1, bestCount = 0;
    for (auto [index, count] : counts) {
        // The map runs in rising index order and only a greater count replaces the best, so on a
        // tie the lowest index wins.
        if (count > bestCount) {
            best = index;
            bestCount = count;
        }
    }
    // Without any opaque pixel that is not black the result is Black, which no case expects as its
    // fill, so the comparison fails.
    return best < 0 ? Black : image.palette.at(best);
}

struct IconCase {
    const char* name;
    const char* file;
    // What MainFillColour must return for each image of the file.
    Rgb fill;
};

/* Names the case in failure messages. */
void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayIcon : public testing::TestWithParam<IconCase> {
  protected:
    // A fatal failure here makes googletest skip the test body, so the tests can rely on a decoded
    // icon.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadIcon(GetParam().file, &icon));
    }
    Icon icon;
};

TEST_P(TrayIcon, HoldsOneImageOf16ColoursPerSize) {
    // Fatal, because the loop indexes images by this count; a successful DecodeIcon has stored one
    // image per directory entry.
    ASSERT_EQ(icon.imageCount, 4);
    for (int i = 0; i < 4; i++) {
        const Image& image = icon.images[i];
        SCOPED_TRACE(Sizes[i]);
        EXPECT_EQ(image.entryWidth, Sizes[i]);
        EXPECT_EQ(image.entryHeight, Sizes[i]);
        // DecodeIcon stores the entry's colours, planes and bits without judging them, so they are
        // held to their values here.
        EXPECT_EQ(image.entryColours, 16);
        EXPECT_EQ(image.entryPlanes, 1);
        EXPECT_EQ(image.entryBits, 4);
        EXPECT_EQ(image.dibHeight, 2 * Sizes[i]) << "colour bitmap and mask stacked";
        EXPECT_EQ(image.dibPlanes, 1);
        EXPECT_EQ(image.dibBits, 4);
    }
}

TEST_P(TrayIcon, EveryImageHasABlackOutlineOnATransparentMargin) {
    for (const Image& image : icon.images) {
        SCOPED_TRACE(image.size);
        int opaque = 0;
        const int last = image.size - 1;
        for (int y = 0; y < image.size; y++) {
            for (int x = 0; x < image.size; x++) {
                // The outermost ring of pixels. It must stay clear, so the drawing never touches
                // the image's edge.
                bool border = x == 0 || y == 0 || x == last || y == last;
                if (border) {
                    EXPECT_TRUE(IsTransparent(image, x, y)) << "margin pixel " << x << "," << y;
                }
                if (IsTransparent(image, x, y)) {
                    /* Under a set mask bit any colour but 0 would invert the screen. */
                    EXPECT_EQ(image.index[y * image.size + x], 0)
                        << "transparent pixel " << x << "," << y;
                    continue;
                }
                opaque++;
                // The four direct neighbours count, diagonal ones do not. IsTransparent is true
                // outside the image, so x - 1 = -1 needs no check of its own.
                bool edge = IsTransparent(image, x - 1, y) || IsTransparent(image, x + 1, y) ||
                            IsTransparent(image, x, y - 1) || IsTransparent(image, x, y + 1);
                if (edge) {
                    EXPECT_EQ(ColourAt(image, x, y), Black) << "outline pixel " << x << "," << y;
                }
            }
        }
        // At 16 pixels 256 / 3 is 85, so at least 86 pixels must be opaque. Without this an empty
        // image would pass the loops above.
        EXPECT_GT(opaque, image.size * image.size / 3) << "an envelope, not a speck";
    }
}

// The fill need only be the most frequent colour that is not black, so the red dot of the waiting
// icon passes as long as it covers fewer pixels than the yellow.
TEST_P(TrayIcon, EveryImageIsFilledWithItsColour) {
    for (const Image& image : icon.images) {
        SCOPED_TRACE(image.size);
        EXPECT_EQ(MainFillColour(image), GetParam().fill);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, TrayIcon,
    testing::Values(IconCase{"ActiveYellow", "active.ico", Rgb{255, 255, 0}},
                    IconCase{"InactiveLightGrey", "inactive.ico", Rgb{192, 192, 192}},
                    IconCase{"WaitingYellow", "waiting.ico", Rgb{255, 255, 0}}),
    CaseName());

TEST(TrayIcons, ActiveAndInactiveShowTheSameEnvelope) {
    Icon active, inactive;
    ASSERT_NO_FATAL_FAILURE(LoadIcon("active.ico", &active));
    ASSERT_NO_FATAL_FAILURE(LoadIcon("inactive.ico", &inactive));
    // Fatal, as the loop uses one index for both lists.
    ASSERT_EQ(active.images.size(), inactive.images.size());
    for (size_t i = 0; i < active.images.size(); i++) {
        const Image& a = active.images[i];
        const Image& b = inactive.images[i];
        SCOPED_TRACE(a.size);
        // One pair of loop bounds serves both images, so unequal sizes must end the test before
        // any pixel is read.
        ASSERT_EQ(a.size, b.size);
        for (int y = 0; y < a.size; y++) {
            for (int x = 0; x < a.size; x++) {
                EXPECT_EQ(IsTransparent(a, x, y), IsTransparent(b, x, y))
                    << "mask at " << x << "," << y;
                // Only whether a pixel is black is compared, not its colour, since the fills
                // differ by design. Transparent pixels are compared too, by the colour stored
                // under the mask.
                EXPECT_EQ(ColourAt(a, x, y) == Black, ColourAt(b, x, y) == Black)
                    << "lines at " << x << "," << y;
            }
        }
    }
}

/* New mail waiting is told apart at a glance, also at 16 pixels: the active
 * envelope with a red dot in its upper right corner, and nothing else
 * changed. */
TEST(TrayIcons, WaitingIsTheActiveEnvelopeWithARedDot) {
    Icon active, waiting;
    ASSERT_NO_FATAL_FAILURE(LoadIcon("active.ico", &active));
    ASSERT_NO_FATAL_FAILURE(LoadIcon("waiting.ico", &waiting));
    ASSERT_EQ(active.images.size(), waiting.images.size());
    for (size_t i = 0; i < active.images.size(); i++) {
        const Image& a = active.images[i];
        const Image& w = waiting.images[i];
        SCOPED_TRACE(a.size);
        ASSERT_EQ(a.size, w.size);
        int red = 0;
        for (int y = 0; y < a.size; y++) {
            for (int x = 0; x < a.size; x++) {
                // Two transparent pixels are the same whatever colour is stored under them; two
                // opaque ones must match in colour, not in palette index.
                bool same = IsTransparent(a, x, y) == IsTransparent(w, x, y) &&
                            (IsTransparent(a, x, y) || ColourAt(a, x, y) == ColourAt(w, x, y));
                // Counted before unchanged pixels are skipped, so the sum covers all the red of
                // the waiting image.
                if (!IsTransparent(w, x, y) && ColourAt(w, x, y) == Red) red++;
                if (same) continue;
                // At 16 pixels a change may lie at x from 5 and y up to 9, as 16 / 3 is 5 and 32 /
                // 3 is 10. Row 0 is the top, so a small y is the upper part.
                EXPECT_TRUE(x >= a.size / 3 && y < a.size * 2 / 3)
                    << "changed outside the upper right corner at " << x << "," << y;
                EXPECT_FALSE(IsTransparent(w, x, y)) << "a hole at " << x << "," << y;
            }
        }
        // At 16 pixels at least 25 red pixels, at 32 at least 102.
        EXPECT_GE(red, a.size * a.size / 10) << "a dot that is seen";
    }
}

/* The relative luminance of `colour` (sRGB), 0 for black to 1 for white. */
double Luminance(const Rgb& colour) {
    auto linear = [](int channel) {
        double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

/* The envelope is seen on a black taskbar (a high contrast theme, a dark
 * one) and on a white one: at every size, a good part of it stands out
 * from each by the contrast that legible text needs (3 to 1). */
TEST(TrayIcons, EachIsSeenOnABlackAndOnAWhiteTaskbar) {
    for (const char* file : {"active.ico", "inactive.ico", "waiting.ico"}) {
        Icon icon;
        ASSERT_NO_FATAL_FAILURE(LoadIcon(file, &icon));
        for (const Image& image : icon.images) {
            SCOPED_TRACE(std::string(file) + " at " + std::to_string(image.size));
            int opaque = 0, onBlack = 0, onWhite = 0;
            for (int y = 0; y < image.size; y++) {
                for (int x = 0; x < image.size; x++) {
                    if (IsTransparent(image, x, y)) continue;
                    opaque++;
                    double l = Luminance(ColourAt(image, x, y));
                    if ((l + 0.05) / 0.05 >= 3) onBlack++;
                    if (1.05 / (l + 0.05) >= 3) onWhite++;
                }
            }
            ASSERT_GT(opaque, 0);
            EXPECT_GE(onBlack * 5, opaque) << "lost on a black taskbar";
            EXPECT_GE(onWhite * 5, opaque) << "lost on a white taskbar";
        }
    }
}

} // namespace
