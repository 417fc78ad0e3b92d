"""The committed text fonts of common/font_data.cpp, for the scripts in tools/.

    import font_data
    heading = font_data.read("HeadingFont")   # 4096 bytes: 256 glyphs of 16 rows
    small = font_data.read("SmallFont")       # 2048 bytes: 256 glyphs of 8 rows

Glyph ch of a font of h rows is bytes ch * h to ch * h + h - 1, top row
first; in each byte bit 7 is the leftmost of the 8 pixels.
"""

import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEIGHTS = {"HeadingFont": 16, "SmallFont": 8}


def read(name):
    with open(os.path.join(ROOT, "common", "font_data.cpp"), encoding="utf-8") as f:
        src = f.read()
    start = src.index("> %s = {" % name)
    body = src[start: src.index("};", start)]
    body = re.sub(r"//[^\n]*", "", body.split("{", 1)[1])
    data = bytes(int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]{2})", body))
    if len(data) != 256 * HEIGHTS[name]:
        raise SystemExit("font_data: %s holds %d bytes, not %d" % (name, len(data), 256 * HEIGHTS[name]))
    return data
