#!/usr/bin/env python3
"""Generates common/font_data.cpp, the two text fonts of the Kamenicky code
page: HeadingFont (8 x 16, the 25-row screen) and SmallFont (8 x 8, the
50-row screen).

Rerun from the repository root (needs Debian's console-setup-linux):

    python3 tools/make_font.py > common/font_data.cpp

The bases are the VGA-style console fonts of console-setup-linux,
Uni2-VGA16.psf.gz and Uni2-VGA8.psf.gz: two-pixel strokes, the shapes of the
PC's own text font. Each Kamenicky byte is mapped to its Unicode character
through tools/codepage.py and takes that character's glyph from the font's
Unicode table, except for:

- the box and line characters 0xB3 to 0xDA, drawn here from their strokes:
  the bases show the double lines as single ones;
- characters a base lacks or shows with another character's glyph (smileys,
  card suits, notes, triangles, the half blocks; in the 8 x 8 base also the
  Greek letters), drawn below in the same style;
- in the 8 x 16 font, the glyphs whose exact rows the heading pictures rely
  on (FIXED16); to match their proportions, the base's letters, digits and
  signs are lengthened by one row to stand on row 13 (lengthen).

The output lists one glyph per line, top row first, bit 7 the leftmost
pixel; tools/font_data.py reads it back for the other scripts.
"""

import gzip
import os
import struct
import sys

import codepage

SOURCES = {
    16: "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
    8: "/usr/share/consolefonts/Uni2-VGA8.psf.gz",
}


def read_psf(path):
    """Returns (glyphs, {codepoint: glyph index}, {glyph index: first codepoint},
    height) of an 8-pixel-wide PSF font."""
    data = open(path, "rb").read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    cmap, primary = {}, {}

    def note(cp, glyph):
        cmap.setdefault(cp, glyph)
        primary.setdefault(glyph, cp)

    if data[:2] == b"\x36\x04":  # PSF 1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height: 4 + (i + 1) * height] for i in range(count)]
        table = data[4 + count * height:]
        glyph, seq, i = 0, False, 0
        while i + 1 < len(table) and glyph < count:
            v = table[i] | table[i + 1] << 8
            i += 2
            if v == 0xFFFF:
                glyph, seq = glyph + 1, False
            elif v == 0xFFFE:
                seq = True
            elif not seq:
                note(v, glyph)
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF 2
        _, _, header, flags, count, size, height, width = struct.unpack("<8I", data[:32])
        if width != 8:
            sys.exit("make_font: %s is not 8 pixels wide" % path)
        glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
        table = data[header + count * size:].decode("utf-8", "replace") if flags & 1 else ""
        for glyph, entry in enumerate(table.split("\xff")[:count]):
            for cp in entry.split("\xfe")[0]:
                note(ord(cp), glyph)
    else:
        sys.exit("make_font: %s is not a PSF font" % path)
    return glyphs, cmap, primary, height


def art(rows, height):
    """A glyph from strings of 8 characters, '#' a set pixel, centred
    vertically in `height` rows when there are fewer."""
    assert len(rows) <= height
    top = (height - len(rows)) // 2
    rows = ["........"] * top + list(rows) + ["........"] * (height - top - len(rows))
    out = []
    for r in rows:
        assert len(r) == 8, r
        out.append(sum(0x80 >> i for i, c in enumerate(r) if c == "#"))
    return bytes(out)


# --- The heading font's proportions ----------------------------------------

# The heading pictures' own letters (FIXED16) stand on row 13, one row taller
# than the base's letters, which stand on row 11 with descenders down to row
# 14. The base's text characters are brought to the same proportions: one row
# of the body doubled and the glyph moved down one row, so that the baseline
# is row 13, and the descender kept in the two rows below it.
BASE_BASELINE = 11


def lengthen(g):
    """The 16-row glyph `g` of the base, lengthened to stand on row 13."""
    rows = list(g)
    inked = [r for r in range(BASE_BASELINE + 1) if rows[r]]
    if not inked:
        return bytes([0]) + bytes(rows[:15])  # nothing above the baseline
    top = inked[0]
    centre = (top + BASE_BASELINE) / 2
    # The row to double: one of two equal neighbours nearest the body's
    # middle (doubling it leaves the shape as it was, only taller), else the
    # middle row itself.
    pairs = [r for r in range(top, BASE_BASELINE) if rows[r] == rows[r + 1]]
    double = min(pairs, key=lambda r: (abs(r + 0.5 - centre), r)) if pairs else int(centre)
    body = rows[:double + 1] + [rows[double]] + rows[double + 1:BASE_BASELINE + 1]
    descender = rows[BASE_BASELINE + 1:15]
    if descender[2]:
        # Three rows below the baseline become two: one of two equal rows
        # goes, else the first.
        same = [r for r in range(2) if descender[r] == descender[r + 1]]
        del descender[same[0] if same else 0]
    else:
        descender = descender[:2]
    assert not rows[15], "a glyph down to the last row is not lengthened"
    return bytes([0] + body + descender)


def is_text(byte):
    """Letters, digits, punctuation and signs: what the base draws as text.
    The symbols 0x01 to 0x1F and 0x7F, the line and block characters and the
    two halves of the integral sign (0xF4, 0xF5) keep their places; a symbol
    byte that shows a text character (0x15, the section sign) is text."""
    def by_place(b):
        return 0x20 < b < 0x7F or 0x80 <= b < 0xB0 or 0xE0 <= b < 0xF4 or 0xF6 <= b < 0xFE
    return any(by_place(b) and codepage.UNICODE[b] == codepage.UNICODE[byte] for b in range(256))


# --- Box and line characters -------------------------------------------------

# Arms of each box character: up, down, left, right; 1 a single line, 2 a
# double one.
BOX_ARMS = {
    0x2502: (1, 1, 0, 0), 0x2524: (1, 1, 1, 0), 0x2561: (1, 1, 2, 0), 0x2562: (2, 2, 1, 0),
    0x2556: (0, 2, 1, 0), 0x2555: (0, 1, 2, 0), 0x2563: (2, 2, 2, 0), 0x2551: (2, 2, 0, 0),
    0x2557: (0, 2, 2, 0), 0x255D: (2, 0, 2, 0), 0x255C: (2, 0, 1, 0), 0x255B: (1, 0, 2, 0),
    0x2510: (0, 1, 1, 0), 0x2514: (1, 0, 0, 1), 0x2534: (1, 0, 1, 1), 0x252C: (0, 1, 1, 1),
    0x251C: (1, 1, 0, 1), 0x2500: (0, 0, 1, 1), 0x253C: (1, 1, 1, 1), 0x255E: (1, 1, 0, 2),
    0x255F: (2, 2, 0, 1), 0x255A: (2, 0, 0, 2), 0x2554: (0, 2, 0, 2), 0x2569: (2, 0, 2, 2),
    0x2566: (0, 2, 2, 2), 0x2560: (2, 2, 0, 2), 0x2550: (0, 0, 2, 2), 0x256C: (2, 2, 2, 2),
    0x2567: (1, 0, 2, 2), 0x2568: (2, 0, 1, 1), 0x2564: (0, 1, 2, 2), 0x2565: (0, 2, 1, 1),
    0x2559: (2, 0, 0, 1), 0x2558: (1, 0, 0, 2), 0x2552: (0, 1, 0, 2), 0x2553: (0, 2, 0, 1),
    0x256B: (2, 2, 1, 1), 0x256A: (1, 1, 2, 2), 0x2518: (1, 0, 1, 0), 0x250C: (0, 1, 0, 1),
}

# Where the strokes lie: the columns of a vertical line (single: one stroke
# two pixels wide; double: two such strokes) and the rows of a horizontal one.
BOX_COLUMNS = {1: [(3, 4)], 2: [(2, 3), (5, 6)]}
BOX_ROWS = {16: {1: [7], 2: [5, 7]}, 8: {1: [4], 2: [3, 5]}}


def box_glyph(arms, height):
    """The glyph of a box character from its arms. A single line runs on
    through a crossing; the inner strokes of a double line stop at the inner
    strokes of a double line across it, so that corners and joins stay open
    like the PC's own line characters."""
    up, down, left, right = arms
    vs = BOX_COLUMNS[max(up, down)] if up or down else []
    hs = BOX_ROWS[height][max(left, right)] if left or right else []
    px = [[False] * 8 for _ in range(height)]

    def fill(c0, c1, r0, r1):
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                px[r][c] = True

    last = height - 1
    for i, (c0, c1) in enumerate(vs):
        side = (left, right)[i] if len(vs) == 2 else 0
        if up:
            if side == 2:
                end = hs[0]
            elif down:
                end = last
            else:
                end = hs[0] if len(vs) == 1 and left and right else hs[-1]
            fill(c0, c1, 0, end)
        if down:
            if side == 2:
                start = hs[-1]
            elif up:
                start = 0
            else:
                start = hs[-1] if len(vs) == 1 and left and right else hs[0]
            fill(c0, c1, start, last)
    for j, r in enumerate(hs):
        side = (up, down)[j] if len(hs) == 2 else 0
        if left:
            if side == 2:
                end = vs[0][1]
            elif right:
                end = 7
            else:
                end = vs[0][1] if len(hs) == 1 and up and down else vs[-1][1]
            fill(0, end, r, r)
        if right:
            if side == 2:
                start = vs[-1][0]
            elif left:
                start = 0
            else:
                start = vs[-1][0] if len(hs) == 1 and up and down else vs[0][0]
            fill(start, 7, r, r)
    return bytes(sum(0x80 >> c for c in range(8) if row[c]) for row in px)


# --- Glyphs drawn for the fonts ----------------------------------------------

SMILE = [".######.", "#......#", "#.#..#.#", "#......#", "#......#", "#.####.#", "#..##..#",
         "#......#", "#......#", ".######."]
RIGHT_POINTER = ["#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#......."]
UP_TRIANGLE = ["...#....", "..###...", "..###...", ".#####..", ".#####..", "#######.", "#######."]


def mirror(rows):
    """Mirrored left to right within the seven columns the letters use."""
    return [r[6::-1] + r[7] for r in rows]


DRAWN16 = {
    0x263A: SMILE,
    0x263B: [".######.", "########", "##.##.##", "########", "########", "##....##", "###..###",
             "########", "########", ".######."],
    0x2665: [".##.##..", "#######.", "#######.", "#######.", ".#####..", "..###...", "...#....", "........"],
    0x2663: ["...##...", "..####..", "..####..", "##.##.##", "########", "##.##.##", "...##...", "..####.."],
    0x2660: ["...##...", "..####..", ".######.", "########", "########", ".##.###.", "...##...", "..####.."],
    0x25D8: ["########"] * 6 + ["###..###", "##....##", "##....##", "###..###"] + ["########"] * 6,
    0x25CB: ["..####..", ".##..##.", "##....##", "##....##", "##....##", ".##..##.", "..####.."],
    0x25D9: ["########"] * 4 + ["##....##", "#..##..#", "#.####.#", "#.####.#", "#.####.#",
                                  "#..##..#", "##....##"] + ["########"] * 5,
    0x2642: ["...#####", ".....###", "....##.#", "..###..#", ".##.##..", "##...##.", "##...##.",
             "##...##.", ".##.##..", "..###..."],
    0x2640: ["..####..", ".##..##.", "##....##", "##....##", ".##..##.", "..####..", "...##...",
             ".######.", "...##...", "...##..."],
    0x266A: ["...#####", "...##..#", "...##...", "...##...", "...##...", "...##...", ".####...",
             "#####...", "####....", ".##....."],
    0x266B: ["..######", "..##..##", "..######", "..##..##", "..##..##", "..##..##", "###..###",
             "###.####", "##..###.", "......##"],
    0x263C: ["...##...", "##.##.##", "..####..", ".##..##.", "###..###", ".##..##.", "..####..",
             "##.##.##", "...##..."],
    0x25BA: RIGHT_POINTER,
    0x25C4: mirror(RIGHT_POINTER),
    0x2195: ["...##...", "..####..", ".######.", "...##...", "...##...", "...##...", "...##...",
             ".######.", "..####..", "...##..."],
    0x25AC: ["........"] * 9 + ["#######."] * 4 + ["........"] * 3,
    0x21A8: ["........", "........", "...##...", "..####..", ".######.", "...##...", "...##...",
             "...##...", ".######.", "..####..", "...##...", "........", ".######.", "........",
             "........", "........"],
    0x221F: ["........"] * 5 + ["##......"] * 5 + ["#######."] + ["........"] * 5,
    0x2194: ["..#..#..", ".##..##.", "########", ".##..##.", "..#..#.."],
    0x25B2: UP_TRIANGLE,
    0x25BC: UP_TRIANGLE[::-1],
    0x2302: ["........"] * 4 + ["...#....", "..###...", ".##.##..", "##...##.", "##...##.", "##...##.",
                                  "##...##.", "#######."] + ["........"] * 4,
}

DRAWN8 = {
    0x25BA: RIGHT_POINTER + ["........"],
    0x25C4: mirror(RIGHT_POINTER) + ["........"],
    0x25B2: ["........", "........", "...#....", "..###...", ".#####..", "#######.", "........", "........"],
    0x25BC: ["........", "........", "#######.", ".#####..", "..###...", "...#....", "........", "........"],
    0x03B1: ["........", "........", ".###.##.", "##.###..", "##..#...", "##.###..", ".###.##.", "........"],
    0x0393: ["#######.", ".##...#.", ".##.....", ".##.....", ".##.....", ".##.....", "####....", "........"],
    0x03C0: ["........", "........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........"],
    0x03A3: ["#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.", "........"],
    0x03C3: ["........", "........", ".######.", "##..##..", "##..##..", "##..##..", ".####...", "........"],
    0x03C4: ["........", "........", ".######.", "...##...", "...##...", "...##...", "....###.", "........"],
    0x03A6: ["...#....", ".#####..", "##.#.##.", "##.#.##.", "##.#.##.", ".#####..", "...#....", "........"],
    0x0398: [".#####..", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", ".#####..", "........"],
    0x03A9: [".#####..", "##...##.", "##...##.", "##...##.", ".##.##..", ".##.##..", "###.###.", "........"],
    0x03B4: ["..####..", ".##.....", "..##....", ".#####..", "##...##.", "##...##.", ".#####..", "........"],
    0x221E: ["........", "........", ".##.##..", "##.#.##.", "##.#.##.", ".##.##..", "........", "........"],
    0x03C6: ["........", "........", ".##.##..", "##.#.##.", "##.#.##.", "##.#.##.", ".#####..", "...#...."],
    0x03B5: ["........", "........", ".#####..", "##......", ".####...", "##......", ".#####..", "........"],
    0x2229: ["........", ".#####..", "##...##.", "##...##.", "##...##.", "##...##.", "##...##.", "........"],
    0x2261: ["........", "#######.", "........", "#######.", "........", "#######.", "........", "........"],
}

# Block elements the 8 x 16 base lacks: plain geometry of the cell.
BLOCKS16 = {
    0x2593: bytes([0xEE, 0xBB] * 8),          # dark shade: the light shade inverted
    0x2584: bytes([0x00] * 8 + [0xFF] * 8),   # lower half
    0x258C: bytes([0xF0] * 16),               # left half
    0x2590: bytes([0x0F] * 16),               # right half
    0x2580: bytes([0xFF] * 8 + [0x00] * 8),   # upper half
}

# Glyphs of the 8 x 16 font whose exact rows the heading pictures rely on.
FIXED16 = {
    0x20: bytes(16),
    0x41: bytes.fromhex("00 00 00 10 38 6C C6 C6 C6 FE C6 C6 C6 C6 00 00"),
    0x87: bytes.fromhex("00 00 00 44 38 00 7C C6 C2 C0 C0 C0 C6 7C 00 00"),
    0xB0: bytes([0x11, 0x44] * 8),
    0xDB: bytes([0xFF] * 16),
    0xFE: bytes.fromhex("00 00 00 00 00 7E 7E 7E 7E 7E 7E 7E 00 00 00 00"),
}


def build(height, psf_path, drawn, blocks, fixed, shape=None):
    glyphs, cmap, primary, psf_height = read_psf(psf_path)
    if psf_height != height:
        sys.exit("make_font: %s has %d rows, not %d" % (psf_path, psf_height, height))
    font = []
    for byte, cp in enumerate(codepage.UNICODE):
        if byte in fixed:
            g = fixed[byte]
        elif byte == 0x00 or cp == 0x00A0:
            g = bytes(height)  # 0x00 and the no-break space show as blanks
        elif cp in BOX_ARMS:
            g = box_glyph(BOX_ARMS[cp], height)
        elif cp in drawn:
            g = art(drawn[cp], height)
        elif cp in blocks:
            g = blocks[cp]
        elif cp in cmap and primary[cmap[cp]] == cp:
            g = glyphs[cmap[cp]]
            if shape and is_text(byte):
                g = shape(g)
        else:
            # Missing, or shown with the glyph of another character.
            sys.exit("make_font: no %d-row glyph for byte %02X (U+%04X)" % (height, byte, cp))
        assert len(g) == height
        font.append(bytes(g))
    # Bytes that show the same character show the same glyph.
    for byte, cp in enumerate(codepage.UNICODE):
        first = codepage.UNICODE.index(cp)
        if font[byte] != font[first]:
            sys.exit("make_font: bytes %02X and %02X show U+%04X with different glyphs" % (first, byte, cp))
    return b"".join(font)


def emit_array(out, name, font, height):
    out.append("const std::array<uint8_t, 256 * %d> %s = {" % (height, name))
    for ch in range(256):
        g = font[ch * height:(ch + 1) * height]
        out.append("    " + ", ".join("0x%02X" % b for b in g) + ",  // %02X" % ch)
    out.append("};")


def emit(heading, small):
    out = [
        "// Generated by tools/make_font.py from Debian's console-setup-linux fonts",
        "// %s and %s; rerun:" % (os.path.basename(SOURCES[16]), os.path.basename(SOURCES[8])),
        "//   python3 tools/make_font.py > common/font_data.cpp",
        "// Mapped to the Kamenicky code page; the line characters and the glyphs the",
        "// fonts lack are drawn by the script (common/font_data.LICENSE).",
        "// One glyph a line, top row first, bit 7 the leftmost pixel.",
        '#include "common/font.h"',
        "",
        "namespace font {",
        "",
    ]
    emit_array(out, "HeadingFont", heading, 16)
    out.append("")
    emit_array(out, "SmallFont", small, 8)
    out += ["", "}  // namespace font"]
    return "\n".join(out) + "\n"


def main():
    heading = build(16, SOURCES[16], DRAWN16, BLOCKS16, FIXED16, lengthen)
    small = build(8, SOURCES[8], DRAWN8, {}, {})
    sys.stdout.write(emit(heading, small))


if __name__ == "__main__":
    main()
