"""The program's icon file, read as the window system shows it."""

import os

import PIL.Image

ICON_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "comtest.ico")


def icon_argb(path):
    """The one image of an .ico as 32-bit ARGB values, top row first; 0
    where its mask leaves it transparent."""
    with PIL.Image.open(path) as icon:
        sizes = icon.info["sizes"]
        assert icon.format == "ICO" and len(sizes) == 1, f"{path}: not an icon of one image"
        rgba = icon.convert("RGBA")
    pixels = rgba.tobytes()
    image = [alpha << 24 | red << 16 | green << 8 | blue if alpha else 0
             for red, green, blue, alpha in zip(*[iter(pixels)] * 4)]
    return rgba.width, rgba.height, image
