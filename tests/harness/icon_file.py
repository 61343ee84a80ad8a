"""The program's icon file, read as the window system shows it."""

import os
import struct

ICON_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "comtest.ico")


def icon_argb(path):
    """The one image of a 16-colour .ico as 32-bit ARGB values, top row first."""
    with open(path, "rb") as icon:
        data = icon.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1 and count == 1
    width, height, _, _, _, bits, _, offset = struct.unpack_from("<BBBBHHII", data, 6)
    assert bits == 4
    header = struct.unpack_from("<I", data, offset)[0]
    palette = [struct.unpack_from("<BBBx", data, offset + header + 4 * i) for i in range(16)]
    pixels_at = offset + header + 64
    row_bytes = (width * 4 + 31) // 32 * 4
    mask_at = pixels_at + row_bytes * height
    mask_row_bytes = (width + 31) // 32 * 4
    image = []
    for y in range(height):
        row, mask_row = height - 1 - y, height - 1 - y  # stored bottom row first
        for x in range(width):
            byte = data[pixels_at + row * row_bytes + x // 2]
            index = byte >> 4 if x % 2 == 0 else byte & 0x0F
            transparent = data[mask_at + mask_row * mask_row_bytes + x // 8] >> (7 - x % 8) & 1
            blue, green, red = palette[index]
            image.append(0 if transparent else 0xFF000000 | red << 16 | green << 8 | blue)
    return width, height, image
