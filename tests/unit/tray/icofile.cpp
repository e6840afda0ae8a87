/*
 * icofile.cpp: the decoder of icofile.h.
 */
#include "icofile.h"

#include <fstream>
#include <iterator>

namespace icofile {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    // Binary mode keeps the bytes as stored; a translated line end would shift the offsets after
    // it.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Reads past the end throw std::out_of_range through at(), so the decoders check sizes first. The
// bytes 0x28 0x00 give 40.
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint16_t)(bytes.at(at) | (bytes.at(at + 1) << 8));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    // The high half is widened before the shift: as a promoted int, a half of 0x8000 or more would
    // not fit.
    return (uint32_t)Get16(bytes, at) | ((uint32_t)Get16(bytes, at + 2) << 16);
}

/* Sets *error to `text` and returns false. */
static bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

/* Decodes the DIB in image->bytes of an entry `size` pixels square. */
static bool DecodeImage(Image* image, int size, std::string* error) {
    const std::vector<uint8_t>& dib = image->bytes;
    if (dib.size() < 40) return Fail(error, "too short for a BITMAPINFOHEADER");
    image->headerSize = Get32(dib, 0);
    image->dibWidth = (int32_t)Get32(dib, 4);
    image->dibHeight = (int32_t)Get32(dib, 8);
    image->dibPlanes = Get16(dib, 12);
    image->dibBits = Get16(dib, 14);
    image->compression = Get32(dib, 16);
    // 0 stands for the full palette of the bit depth, here 16 colours, so the check below takes 0
    // and 16 alike.
    uint32_t coloursUsed = Get32(dib, 32);
    if (image->headerSize != 40) return Fail(error, "the header is no BITMAPINFOHEADER");
    // The height counts the colour bitmap and the mask stacked, hence twice the size.
    if (image->dibWidth != size || image->dibHeight != 2 * size || image->dibBits != 4 ||
        image->compression != 0 || (coloursUsed != 0 && coloursUsed != 16))
        return Fail(error, "an image is no uncompressed DIB of its entry's size, of 4 bits "
                           "with 16 colours");
    image->size = size;

    /* Rows are padded to 32 bits. */
    const size_t paletteAt = 40, xorAt = paletteAt + 16 * 4;
    // Four bits per pixel, rounded up to whole 32-bit words: 20 pixels are 80 bits, so 3 words or
    // 12 bytes.
    const size_t xorRow = ((size_t)size * 4 + 31) / 32 * 4;
    // The mask has one bit per pixel with the same padding. At size 20 it starts at 104 + 20 * 12
    // = 344, with 4 bytes a row.
    const size_t andAt = xorAt + size * xorRow, andRow = ((size_t)size + 31) / 32 * 4;
    // An exact match, 424 bytes at size 20, also keeps the unchecked indexing below within the
    // data.
    if (dib.size() != andAt + size * andRow)
        return Fail(error, "an image is not palette, colour bitmap and mask alone");
    image->palette.clear();
    for (int i = 0; i < 16; i++) {
        size_t at = paletteAt + 4 * i;
        // The palette stores blue, green, red and an unused byte.
        image->palette.push_back(Rgb{dib[at + 2], dib[at + 1], dib[at]});
    }
    image->index.assign((size_t)size * size, 0);
    image->transparent.assign((size_t)size * size, false);
    for (int row = 0; row < size; row++) {
        int y = size - 1 - row; /* stored bottom-up */
        for (int x = 0; x < size; x++) {
            uint8_t pair = dib[xorAt + row * xorRow + x / 2];
            // The left pixel of a pair is in the high four bits.
            image->index[y * size + x] = (x % 2 == 0) ? pair >> 4 : pair & 0x0F;
            uint8_t maskByte = dib[andAt + row * andRow + x / 8];
            // The leftmost pixel is the highest bit: x = 5 is shifted down by 2.
            image->transparent[y * size + x] = ((maskByte >> (7 - x % 8)) & 1) != 0;
        }
    }
    return true;
}

bool DecodeIcon(const std::vector<uint8_t>& bytes, Icon* icon, std::string* error) {
    const size_t directorySize = 6, entrySize = 16;
    if (bytes.size() < directorySize + entrySize)
        return Fail(error, "too short for a directory and one entry");
    if (Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1)
        return Fail(error, "not an icon file (reserved word 0, type 1)");
    icon->imageCount = Get16(bytes, 4);
    icon->images.clear();
    // Where the next image must start; with 4 entries, 6 + 16 * 4 = 70.
    size_t next = directorySize + entrySize * icon->imageCount;
    if (icon->imageCount == 0 || bytes.size() < next) return Fail(error, "no whole directory");
    for (int i = 0; i < icon->imageCount; i++) {
        size_t entry = directorySize + entrySize * i;
        Image image;
        image.entryWidth = bytes[entry];
        image.entryHeight = bytes[entry + 1];
        image.entryColours = bytes[entry + 2];
        image.entryPlanes = Get16(bytes, entry + 4);
        image.entryBits = Get16(bytes, entry + 6);
        uint32_t imageBytes = Get32(bytes, entry + 8);
        uint32_t imageOffset = Get32(bytes, entry + 12);
        if (imageOffset != next)
            return Fail(error, "an image does not follow the directory or the image before");
        // Added in 64 bits, since a huge size could wrap a 32-bit sum and pass.
        if ((uint64_t)imageOffset + imageBytes > bytes.size())
            return Fail(error, "an image runs past the end of the file");
        next = imageOffset + imageBytes;
        image.bytes.assign(bytes.begin() + imageOffset, bytes.begin() + next);
        // The format writes 256 pixels as 0, so images of that size are refused too.
        if (image.entryWidth != image.entryHeight || image.entryWidth == 0)
            return Fail(error, "an entry is not square");
        if (!DecodeImage(&image, image.entryWidth, error)) return false;
        icon->images.push_back(image);
    }
    if (next != bytes.size()) return Fail(error, "bytes follow the last image");
    return true;
}

// Gives the stored colour even of a transparent pixel. Unlike IsTransparent it takes no place
// outside the image: x = size would read the next row.
Rgb ColourAt(const Image& image, int x, int y) {
    return image.palette.at(image.index.at((size_t)y * image.size + x));
}

bool IsTransparent(const Image& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.size || y >= image.size) return true;
    return image.transparent[(size_t)y * image.size + x];
}

} // namespace icofile
