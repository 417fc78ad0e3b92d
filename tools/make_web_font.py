#!/usr/bin/python3
"""Generates zox2htm/site_font_data.cpp, the web edition's font: the 8 x 16
text font of common/font_data.cpp as a WOFF2 file, in base64 for the pages'
style sheets.

Rerun from the repository root (Debian's python3-fonttools and python3-brotli):

    /usr/bin/python3 tools/make_web_font.py > zox2htm/site_font_data.cpp

Every font pixel becomes a square of 64 units in an em of 1024 units, so at a
font size of 16 px one font pixel is one screen pixel and every outline edge
lies on a pixel edge: one rectangle per run of set pixels in a glyph row. The
cell is 512 units wide; ascent 768 and descent 256 add up to the em with no
line gap (hhea, OS/2 typo and win metrics alike, typo metrics in use), so a
line box of 16 px holds exactly the 16 glyph rows. A short prep program keeps
FreeType's auto-hinter away from the outlines.

Each byte of the Kamenicky code page is reached through its Unicode
character from common/codepage.cpp, the characters the pages are written in.
Two bytes with the same character must have the same glyph.
"""

import base64
import io
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import ttProgram

import codepage
import font_data

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

UNITS_PER_EM = 1024
PIXEL = UNITS_PER_EM // 16  # one font pixel at 16 px
ASCENT = 12 * PIXEL
DESCENT = 4 * PIXEL
ADVANCE = 8 * PIXEL
FAMILY = "Zoxel Screen"
NOTICE = ("The 8 x 16 text font of the Zoxel tools (common/font_data.cpp); its origin and licence are in "
          "common/font_data.LICENSE.")
# A fixed date (1 January 1996) keeps the file the same from run to run.
TIMESTAMP = 2997907200


def fail(message):
    sys.exit("make_web_font: " + message)


def read_font():
    """The 256 glyphs of 16 bytes of common/font_data.cpp."""
    values = font_data.read("HeadingFont")
    return [bytes(values[ch * 16:(ch + 1) * 16]) for ch in range(256)]


def draw(rows):
    """The outline of one glyph: a rectangle per run of set pixels in a row,
    clockwise, y up from the baseline."""
    pen = TTGlyphPen(None)
    for r, bits in enumerate(rows):
        top = ASCENT - r * PIXEL
        bottom = top - PIXEL
        x = 0
        while x < 8:
            if not bits & (0x80 >> x):
                x += 1
                continue
            start = x
            while x < 8 and bits & (0x80 >> x):
                x += 1
            left, right = start * PIXEL, x * PIXEL
            pen.moveTo((left, top))
            pen.lineTo((right, top))
            pen.lineTo((right, bottom))
            pen.lineTo((left, bottom))
            pen.closePath()
    return pen.glyph()


def build(glyphs, codepage):
    # One glyph per distinct Unicode character, named by its first byte.
    order = [".notdef"]
    cmap = {}
    outlines = {".notdef": draw([0] * 16)}
    first_byte = {}
    for ch, cp in enumerate(codepage):
        if cp in first_byte:
            other = first_byte[cp]
            if glyphs[other] != glyphs[ch]:
                fail("bytes 0x%02X and 0x%02X are both U+%04X but their glyphs differ" % (other, ch, cp))
            continue
        first_byte[cp] = ch
        name = "k%02X" % ch
        order.append(name)
        cmap[cp] = name
        outlines[name] = draw(glyphs[ch])

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(outlines)
    metrics = {}
    for name in order:
        g = fb.font["glyf"][name]
        metrics[name] = (ADVANCE, getattr(g, "xMin", 0) if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "copyright": NOTICE,
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " Regular",
        "fullName": FAMILY,
        "psName": FAMILY.replace(" ", ""),
        "version": "Version 1.000",
    })
    fb.setupOS2(
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        sxHeight=8 * PIXEL, sCapHeight=10 * PIXEL,
        xAvgCharWidth=ADVANCE, fsSelection=0x40 | 0x80,  # regular, typo metrics in use
        achVendID="ZOXL", usWeightClass=400, usWidthClass=5, version=4,
    )
    fb.font["OS/2"].panose["bFamilyType"] = 2
    fb.font["OS/2"].panose["bProportion"] = 9  # monospaced
    fb.setupPost(isFixedPitch=1)
    head = fb.font["head"]
    head.created = head.modified = TIMESTAMP
    head.flags = 0x000B  # baseline at 0, left side bearing at 0, whole ppem sizes
    head.lowestRecPPEM = 16

    # Dropout control on, and a prep program at all: with none, FreeType's
    # auto-hinter reshapes glyphs under full hinting.
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["PUSHW[ ]", "511", "SCANCTRL[ ]", "PUSHB[ ]", "4", "SCANTYPE[ ]"])
    fb.font["prep"] = prep
    gasp = newTable("gasp")
    gasp.version = 1
    gasp.gaspRange = {0xFFFF: 0x000A}  # grid fitting, symmetric grid fitting
    fb.font["gasp"] = gasp

    fb.font.flavor = "woff2"
    out = io.BytesIO()
    fb.font.save(out, reorderTables=True)
    return out.getvalue()


def main():
    glyphs = read_font()
    woff2 = build(glyphs, codepage.UNICODE)
    text = base64.b64encode(woff2).decode("ascii")
    w = sys.stdout.write
    w("// Generated by tools/make_web_font.py from common/font_data.cpp; rerun:\n")
    w("//   /usr/bin/python3 tools/make_web_font.py > zox2htm/site_font_data.cpp\n")
    w("// The web edition's font: the 8 x 16 text font as WOFF2 (%d bytes), base64.\n" % len(woff2))
    w("// The glyphs are those of common/font_data.cpp, under its licence.\n")
    w('#include "zox2htm/site_template.h"\n\n')
    w("namespace zox2htm {\n\n")
    w("const std::string_view kSiteFontWoff2Base64 =\n")
    for i in range(0, len(text), 96):
        w('    "%s"\n' % text[i:i + 96])
    w("    ;\n\n}  // namespace zox2htm\n")


if __name__ == "__main__":
    main()
