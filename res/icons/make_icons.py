#!/usr/bin/env python3
"""make_icons.py: draws the two tray icons and writes them as classic .ico files.

The artwork is a closed envelope, a black outline and flap on a transparent margin:
active.ico (icon 101) is filled yellow, inactive.ico (icon 102) light grey.
Each file holds one 32x32 image in 16 colours (4 bits per pixel) with the
standard 16-colour palette, stored as a BITMAPINFOHEADER DIB: the colour
(XOR) bitmap and then the transparency (AND) mask, both bottom-up, with the
height doubled as icons require.

Usage:
  python3 make_icons.py            write both files beside this script
  python3 make_icons.py --out DIR  write them into DIR
  python3 make_icons.py --check    exit 1 when the files beside this script
                                   differ from what the drawing gives
Only the standard library is used.
"""

import os
import struct
import sys

SIZE = 32

# The standard 16-colour palette as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK = 0
LIGHT_GREY = 7
YELLOW = 11

# The envelope's outer edge, inclusive; everything outside it is margin.
# Edges and lines are two pixels wide and start on even pixels, so that the
# envelope keeps its outline when the shell halves it to 16x16.
LEFT, TOP, RIGHT, BOTTOM = 2, 6, 29, 25
LINE = 2

# None marks a transparent pixel.
TRANSPARENT = None


def draw_line(pixels, x0, y0, x1, y1, colour):
    """Draws a line LINE pixels thick from (x0, y0) to (x1, y1) into pixels
    (rows of colour indices) with Bresenham's steps, both ends included; the
    extra thickness goes downwards."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx = 1 if x0 < x1 else -1
    sy = 1 if y0 < y1 else -1
    err = dx + dy
    while True:
        for t in range(LINE):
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


def draw_envelope(fill):
    """Returns the 32 rows, top row first, of the envelope filled with the
    palette index `fill`: TRANSPARENT outside, BLACK for the outline and the
    flap."""
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]
    for y in range(TOP, BOTTOM + 1):
        for x in range(LEFT, RIGHT + 1):
            edge = (x < LEFT + LINE or x > RIGHT - LINE or
                    y < TOP + LINE or y > BOTTOM - LINE)
            pixels[y][x] = BLACK if edge else fill
    # The flap: a V from the top corners down to the middle.
    inner_left, inner_right, inner_top = LEFT + LINE, RIGHT - LINE, TOP + LINE
    middle_y = (TOP + BOTTOM) // 2 + 1
    draw_line(pixels, inner_left, inner_top, SIZE // 2 - 1, middle_y, BLACK)
    draw_line(pixels, inner_right, inner_top, SIZE // 2, middle_y, BLACK)
    return pixels


def encode_ico(pixels):
    """Returns the bytes of a one-image .ico file for pixels (top row first)."""
    xor_rows = []
    and_rows = []
    for row in reversed(pixels):  # DIBs are stored bottom-up
        nibbles = [BLACK if p is TRANSPARENT else p for p in row]
        xor_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        mask = 0
        for p in row:
            mask = (mask << 1) | (1 if p is TRANSPARENT else 0)
        and_rows.append(mask.to_bytes(SIZE // 8, "big"))
    xor_bitmap = b"".join(xor_rows)  # 16 bytes a row: already a multiple of 4
    and_bitmap = b"".join(and_rows)  # 4 bytes a row: already a multiple of 4
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(xor_bitmap) + len(and_bitmap), 0, 0, 0, 0)
    image = header + palette + xor_bitmap + and_bitmap
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def icon_files():
    """Returns the file names and contents of both icons."""
    return [
        ("active.ico", encode_ico(draw_envelope(YELLOW))),
        ("inactive.ico", encode_ico(draw_envelope(LIGHT_GREY))),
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
