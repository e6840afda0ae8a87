#!/usr/bin/env python3
"""make_icons.py: draws the three tray icons and writes them as classic .ico files.

The artwork is a closed envelope, a black outline and flap on a transparent margin:
active.ico (icon 101) is filled yellow, inactive.ico (icon 102) light grey, and
waiting.ico (icon 103, new mail waiting) is the yellow envelope with a red dot
in its upper right corner. Each file holds one image for every size the
notification area asks for (16, 20, 24 and 32 pixels: 96, 120, 144 and 192
DPI), each drawn for its size rather than scaled, so that it is sharp; in 16
colours (4 bits per pixel) with the standard 16-colour palette, stored as a
BITMAPINFOHEADER DIB: the colour (XOR) bitmap and then the transparency (AND)
mask, both bottom-up, with the height doubled as icons require.

Usage:
  python3 make_icons.py            write the files beside this script
  python3 make_icons.py --out DIR  write them into DIR
  python3 make_icons.py --check    exit 1 when the files beside this script
                                   differ from what the drawing gives
Only the standard library is used.
"""

import os
import struct
import sys

# The standard 16-colour palette as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK = 0
LIGHT_GREY = 7
RED = 9
YELLOW = 11

# Per size: the envelope's outer edge (left, top, right, bottom, inclusive;
# everything outside it is margin), the width of its lines, and the
# diameter of the waiting image's dot. A pixel of margin stays all round.
GEOMETRY = {
    16: ((1, 3, 14, 12), 1, 8),
    20: ((1, 4, 18, 15), 1, 10),
    24: ((1, 5, 22, 19), 2, 11),
    32: ((2, 6, 29, 25), 2, 14),
}
SIZES = sorted(GEOMETRY)

# None marks a transparent pixel.
TRANSPARENT = None


def draw_line(pixels, x0, y0, x1, y1, colour, width):
    """Draws a line `width` pixels thick from (x0, y0) to (x1, y1) into
    pixels (rows of colour indices) with Bresenham's steps, both ends
    included; the extra thickness goes downwards."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx = 1 if x0 < x1 else -1
    sy = 1 if y0 < y1 else -1
    err = dx + dy
    while True:
        for t in range(width):
            pixels[y0 + t][x0] = colour
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def draw_envelope(size, fill):
    """Returns the `size` rows, top row first, of the envelope filled with
    the palette index `fill`: TRANSPARENT outside, BLACK for the outline and
    the flap."""
    (left, top, right, bottom), line, _ = GEOMETRY[size]
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = (x < left + line or x > right - line or
                    y < top + line or y > bottom - line)
            pixels[y][x] = BLACK if edge else fill
    # The flap: a V from the top corners down to the middle.
    inner_left, inner_right, inner_top = left + line, right - line, top + line
    middle_y = (top + bottom) // 2 + 1
    draw_line(pixels, inner_left, inner_top, size // 2 - 1, middle_y, BLACK, line)
    draw_line(pixels, inner_right, inner_top, size // 2, middle_y, BLACK, line)
    return pixels


def draw_dot(pixels, size):
    """Puts the red dot of new mail waiting, outlined in black, into the
    upper right corner of pixels, inside the margin."""
    diameter = GEOMETRY[size][2]
    x0, y0 = size - 1 - diameter, 1
    centre = (diameter - 1) / 2
    for dy in range(diameter):
        for dx in range(diameter):
            distance = ((dx - centre) ** 2 + (dy - centre) ** 2) ** 0.5
            if distance <= diameter / 2 - 1:
                pixels[y0 + dy][x0 + dx] = RED
            elif distance <= diameter / 2 + 0.2:
                pixels[y0 + dy][x0 + dx] = BLACK
    return pixels


def encode_image(pixels):
    """Returns the DIB (header, palette, colour bitmap, mask) of pixels."""
    size = len(pixels)
    xor_row = (size * 4 + 31) // 32 * 4  # rows are padded to 32 bits
    and_row = (size + 31) // 32 * 4
    xor_rows = []
    and_rows = []
    for row in reversed(pixels):  # DIBs are stored bottom-up
        nibbles = [BLACK if p is TRANSPARENT else p for p in row] + [BLACK]
        packed = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(packed.ljust(xor_row, b"\0"))
        mask = 0
        for p in row:
            mask = (mask << 1) | (1 if p is TRANSPARENT else 0)
        mask <<= and_row * 8 - size
        and_rows.append(mask.to_bytes(and_row, "big"))
    xor_bitmap = b"".join(xor_rows)
    and_bitmap = b"".join(and_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0,
                         len(xor_bitmap) + len(and_bitmap), 0, 0, 0, 0)
    return header + palette + xor_bitmap + and_bitmap


def encode_ico(images):
    """Returns the bytes of an .ico file holding the images (lists of rows)."""
    dibs = [encode_image(pixels) for pixels in images]
    directory = struct.pack("<HHH", 0, 1, len(dibs))
    offset = 6 + 16 * len(dibs)
    entries = b""
    for pixels, dib in zip(images, dibs):
        size = len(pixels)
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(dib), offset)
        offset += len(dib)
    return directory + entries + b"".join(dibs)


def icon_files():
    """Returns the file names and contents of the three icons."""
    return [
        ("active.ico", encode_ico([draw_envelope(s, YELLOW) for s in SIZES])),
        ("inactive.ico", encode_ico([draw_envelope(s, LIGHT_GREY) for s in SIZES])),
        ("waiting.ico", encode_ico([draw_dot(draw_envelope(s, YELLOW), s) for s in SIZES])),
    ]


def main(argv):
    """Writes or checks the icons as the command line in argv asks."""
    here = os.path.dirname(os.path.abspath(__file__))
    if argv[1:] == ["--check"]:
        stale = []
        for name, data in icon_files():
            path = os.path.join(here, name)
            try:
                with open(path, "rb") as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            stale.append(name)
        if stale:
            print("out of date, run make_icons.py: " + ", ".join(stale), file=sys.stderr)
            return 1
        return 0
    if len(argv) == 3 and argv[1] == "--out":
        out_dir = argv[2]
    elif len(argv) == 1:
        out_dir = here
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for name, data in icon_files():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
