"""The tests' table of the modem lines (tests/modem-lines.tsv), with the
places and captions of their labels and the place of their window as the
stored layout (resources/Unit1.dfm) has them: what the stages and the benchmark know of
the lines without a build."""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))


def read_layout(path=os.path.join(HERE, "..", "..", "resources", "Unit1.dfm")):
    """The properties of each object of the stored layout, as written there:
    {name: {property: value}}."""
    objects, open_objects = {}, []
    with open(path, encoding="utf-8") as layout:
        for line in layout:
            line = line.strip()
            if opened := re.match(r"object (\w+): ", line):
                open_objects.append(objects.setdefault(opened.group(1), {}))
            elif line == "end":
                open_objects.pop()
            elif open_objects and (property_ := re.match(r"([\w.]+) = (.*)$", line)):
                open_objects[-1][property_.group(1)] = property_.group(2)
    return objects


def place(laid_out):
    """(left, top, width, height) of an object of the stored layout."""
    return tuple(int(laid_out[name]) for name in ("Left", "Top", "Width", "Height"))


def label_caption(label):
    # Written as one quoted text; quotes or character codes in it are not
    # read here.
    caption = re.fullmatch(r"'([^']*)'", label["Caption"])
    if not caption:
        raise ValueError(f"a caption of more than one quoted text: {label['Caption']}")
    return caption.group(1)


def read_modem_lines(layout, path=os.path.join(HERE, "..", "modem-lines.tsv")):
    """The rows of the tests' table of modem lines, as dictionaries, with
    the places of their labels and the name label's caption from the
    stored layout."""
    rows = []
    with open(path, encoding="utf-8") as table:
        for row in table:
            if row.startswith("#") or not row.strip():
                continue
            line, pin, name_label, value_label = row.rstrip("\n").split("\t")
            rows.append({"line": line, "pin": int(pin), "name label": name_label,
                         "name at": place(layout[name_label]), "caption": label_caption(layout[name_label]),
                         "value label": value_label, "value at": place(layout[value_label])})
    return rows


LAYOUT = read_layout()
MODEM_LINES = read_modem_lines(LAYOUT)
# The lines in the order each tick reads them, and the places of their
# labels in client coordinates: (left, top, width, height).
LINES = [row["line"] for row in MODEM_LINES]
NAME_LABELS = [row["name at"] for row in MODEM_LINES]
VALUE_LABELS = [row["value at"] for row in MODEM_LINES]
# The main window's place and outer size on the screen.
MAIN_WINDOW = place(LAYOUT["Form1"])
