#!/usr/bin/env python3
"""Draws the program's icon, a 9-pin D connector, as a 32 x 32 icon in the
16 standard colours, and writes it as resources/comtest.ico and, with the
same pixels, as resources/comtest.xpm: Windows takes the icon resource, the
toolkit reads the XPM itself, without an image plugin or a library."""

import struct
import sys
from pathlib import Path

# The 16 standard colours, in their usual order, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GRAY, SILVER, NAVY, YELLOW, WHITE = 0, 8, 7, 4, 11, 15
SIZE = 32


def draw():
    """Colour index per pixel, None where the icon is transparent."""
    pixels = [[None] * SIZE for _ in range(SIZE)]

    def shell(top, bottom, inset_top, inset_bottom, colour):
        for y in range(top, bottom + 1):
            t = (y - top) / max(1, bottom - top)
            left = round(inset_top + (inset_bottom - inset_top) * t)
            for x in range(left, SIZE - left):
                pixels[y][x] = colour

    shell(6, 25, 1, 4, BLACK)      # outline
    shell(7, 24, 2, 5, SILVER)     # metal shell
    shell(9, 22, 4, 7, BLACK)      # rim of the insulator
    shell(10, 21, 5, 8, NAVY)      # insulator

    def pin(x, y):
        for dy in range(2):
            for dx in range(2):
                pixels[y + dy][x + dx] = YELLOW
        pixels[y][x] = WHITE

    for x in (7, 11, 15, 19, 23):  # pins 1 to 5
        pin(x, 12)
    for x in (9, 13, 17, 21):      # pins 6 to 9
        pin(x, 17)
    return pixels


def icon(pixels):
    xor_rows, and_rows = [], []
    for row in reversed(pixels):   # bitmaps are stored bottom-up
        xor = bytearray()
        for x in range(0, SIZE, 2):
            hi, lo = (row[x] or 0), (row[x + 1] or 0)
            xor.append(hi << 4 | lo)
        mask = 0
        for x, colour in enumerate(row):
            if colour is None:
                mask |= 1 << (SIZE - 1 - x)
        xor_rows.append(bytes(xor))
        and_rows.append(struct.pack(">I", mask))
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    bitmap = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(bitmap), 0, 0, 16, 0)
    image = header + palette + bitmap
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def xpm(pixels):
    """The picture as X11's text format for icons, a digit a pixel."""
    lines = [f"{SIZE} {SIZE} {len(PALETTE) + 1} 1", "  c None"]
    lines += [f"{index:x} c #{r:02X}{g:02X}{b:02X}" for index, (r, g, b) in enumerate(PALETTE)]
    lines += ["".join(" " if colour is None else f"{colour:x}" for colour in row) for row in pixels]
    body = ",\n".join(f'"{line}"' for line in lines)
    return f"/* XPM */\nstatic const char *const comtest[] = {{\n{body}\n}};\n".encode("ascii")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "comtest.ico"
    pixels = draw()
    out.write_bytes(icon(pixels))
    out.with_suffix(".xpm").write_bytes(xpm(pixels))


if __name__ == "__main__":
    main()
