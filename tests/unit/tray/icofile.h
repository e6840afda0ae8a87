/*
 * icofile.h: a small decoder of classic icon files (.ico whose images are
 * BITMAPINFOHEADER DIBs of 4 bits per pixel), so that the tray's tests can
 * look at the icons image by image and pixel by pixel.
 */
#ifndef TESTS_UNIT_TRAY_ICOFILE_H
#define TESTS_UNIT_TRAY_ICOFILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace icofile {

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

/* One image of an icon file: its directory entry, its DIB header and its
 * pixels, the top row first. */
struct Image {
    int entryWidth = 0, entryHeight = 0, entryColours = 0, entryPlanes = 0, entryBits = 0;
    uint32_t headerSize = 0;
    int32_t dibWidth = 0, dibHeight = 0;
    int dibPlanes = 0, dibBits = 0;
    uint32_t compression = 0;
    int size = 0;                  /* width and height in pixels */
    std::vector<Rgb> palette;      /* 16 entries */
    std::vector<int> index;        /* palette index of each pixel, size * size */
    std::vector<bool> transparent; /* its AND mask bit is set */
    std::vector<uint8_t> bytes;    /* the image's bytes as stored */
};

struct Icon {
    int imageCount = 0;
    std::vector<Image> images; /* in the order of the directory */
};

/* Reads the whole file at `path`; empty when it cannot be read. */
std::vector<uint8_t> ReadFileBytes(const std::string& path);

/* Little-endian 16- and 32-bit values at offset `at` of `bytes`. */
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at);
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);

/* Decodes the icon file `bytes` into *icon. Returns false with *error set
 * when it is no icon file, its images do not follow the directory one after
 * the other to the end of the file, or one of them is not a square,
 * uncompressed 4-bit DIB (palette, colour bitmap, mask) of its entry's
 * size. */
bool DecodeIcon(const std::vector<uint8_t>& bytes, Icon* icon, std::string* error);

/* The palette colour of pixel (x, y). */
Rgb ColourAt(const Image& image, int x, int y);

/* Whether pixel (x, y) is transparent; every pixel outside the image is. */
bool IsTransparent(const Image& image, int x, int y);

} // namespace icofile

#endif
