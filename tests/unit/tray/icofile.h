/*
 * icofile.h: a small decoder of classic one-image icon files (.ico with a
 * BITMAPINFOHEADER DIB of 4 bits per pixel), so that the tray's tests can
 * look at the icons pixel by pixel.
 */
#ifndef TESTS_UNIT_TRAY_ICOFILE_H
#define TESTS_UNIT_TRAY_ICOFILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace icofile {

constexpr int IconSize = 32;

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

/* One decoded icon file: its directory, its first entry and, when that is a
 * 32x32 image of 4 bits per pixel, its pixels with the top row first. */
struct Icon {
    int imageCount = 0;
    int entryWidth = 0, entryHeight = 0, entryColours = 0, entryPlanes = 0, entryBits = 0;
    uint32_t headerSize = 0;
    int32_t dibWidth = 0, dibHeight = 0;
    int dibPlanes = 0, dibBits = 0;
    uint32_t compression = 0;
    std::vector<Rgb> palette;                  /* 16 entries */
    int index[IconSize][IconSize] = {};        /* palette index of each pixel */
    bool transparent[IconSize][IconSize] = {}; /* its AND mask bit is set */
    std::vector<uint8_t> image;                /* the image's bytes as stored */
};

/* Reads the whole file at `path`; empty when it cannot be read. */
std::vector<uint8_t> ReadFileBytes(const std::string& path);

/* Little-endian 16- and 32-bit values at offset `at` of `bytes`. */
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at);
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);

/* Decodes the icon file `bytes` into *icon. Returns false with *error set
 * when it is no icon file, holds more than the first image's bytes, or its
 * first image is not a 32x32 4-bit DIB (palette, colour bitmap, mask). */
bool DecodeIcon(const std::vector<uint8_t>& bytes, Icon* icon, std::string* error);

/* The palette colour of pixel (x, y). */
Rgb ColourAt(const Icon& icon, int x, int y);

/* Whether pixel (x, y) is transparent; every pixel outside the image is. */
bool IsTransparent(const Icon& icon, int x, int y);

} // namespace icofile

#endif
