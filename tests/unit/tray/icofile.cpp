/*
 * icofile.cpp: the decoder of icofile.h.
 */
#include "icofile.h"

#include <fstream>
#include <iterator>

namespace icofile {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint16_t)(bytes.at(at) | (bytes.at(at + 1) << 8));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t)Get16(bytes, at) | ((uint32_t)Get16(bytes, at + 2) << 16);
}

/* Sets *error to `text` and returns false. */
static bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

bool DecodeIcon(const std::vector<uint8_t>& bytes, Icon* icon, std::string* error) {
    const size_t directorySize = 6, entrySize = 16;
    if (bytes.size() < directorySize + entrySize)
        return Fail(error, "too short for a directory and one entry");
    if (Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1)
        return Fail(error, "not an icon file (reserved word 0, type 1)");
    icon->imageCount = Get16(bytes, 4);
    icon->entryWidth = bytes[6];
    icon->entryHeight = bytes[7];
    icon->entryColours = bytes[8];
    icon->entryPlanes = Get16(bytes, 10);
    icon->entryBits = Get16(bytes, 12);
    uint32_t imageBytes = Get32(bytes, 14);
    uint32_t imageOffset = Get32(bytes, 18);
    if (imageOffset != directorySize + entrySize * icon->imageCount)
        return Fail(error, "the first image does not follow the directory");
    if ((uint64_t)imageOffset + imageBytes != bytes.size())
        return Fail(error, "the first image does not end the file");
    icon->image.assign(bytes.begin() + imageOffset, bytes.end());

    const std::vector<uint8_t>& dib = icon->image;
    if (dib.size() < 40) return Fail(error, "too short for a BITMAPINFOHEADER");
    icon->headerSize = Get32(dib, 0);
    icon->dibWidth = (int32_t)Get32(dib, 4);
    icon->dibHeight = (int32_t)Get32(dib, 8);
    icon->dibPlanes = Get16(dib, 12);
    icon->dibBits = Get16(dib, 14);
    icon->compression = Get32(dib, 16);
    uint32_t coloursUsed = Get32(dib, 32);
    if (icon->headerSize != 40) return Fail(error, "the header is no BITMAPINFOHEADER");
    if (icon->dibWidth != IconSize || icon->dibHeight != 2 * IconSize || icon->dibBits != 4 ||
        icon->compression != 0 || (coloursUsed != 0 && coloursUsed != 16))
        return Fail(error, "the image is no uncompressed 32x32 DIB of 4 bits with 16 colours");

    const size_t paletteAt = 40, xorAt = paletteAt + 16 * 4, xorRow = IconSize / 2;
    const size_t andAt = xorAt + IconSize * xorRow, andRow = IconSize / 8;
    if (dib.size() != andAt + IconSize * andRow)
        return Fail(error, "the image is not palette, colour bitmap and mask alone");
    icon->palette.clear();
    for (int i = 0; i < 16; i++) {
        size_t at = paletteAt + 4 * i;
        icon->palette.push_back(Rgb{dib[at + 2], dib[at + 1], dib[at]});
    }
    for (int row = 0; row < IconSize; row++) {
        int y = IconSize - 1 - row; /* stored bottom-up */
        for (int x = 0; x < IconSize; x++) {
            uint8_t pair = dib[xorAt + row * xorRow + x / 2];
            icon->index[y][x] = (x % 2 == 0) ? pair >> 4 : pair & 0x0F;
            uint8_t maskByte = dib[andAt + row * andRow + x / 8];
            icon->transparent[y][x] = ((maskByte >> (7 - x % 8)) & 1) != 0;
        }
    }
    return true;
}

Rgb ColourAt(const Icon& icon, int x, int y) {
    return icon.palette.at(icon.index[y][x]);
}

bool IsTransparent(const Icon& icon, int x, int y) {
    if (x < 0 || y < 0 || x >= IconSize || y >= IconSize) return true;
    return icon.transparent[y][x];
}

} // namespace icofile
