#!/usr/bin/env python3
"""Generates common/font_data.cpp, the 8 x 16 font of the Kamenicky code page.

Rerun from the repository root:

    python3 tools/make_font.py [PSF_FILE] > common/font_data.cpp

PSF_FILE defaults to Debian's console-setup Terminus 8 x 16 font
(/usr/share/consolefonts/Uni2-Terminus16.psf.gz, package console-setup-linux).
Each Kamenicky byte is mapped to its Unicode character through the table in
common/codepage.cpp and takes that character's glyph from the font's Unicode
table. The few characters the font lacks (card suits, notes, half blocks and
the like) are drawn below, and a handful of glyphs are fixed to the exact
rows the heading pictures rely on.

Terminus Font is Copyright (c) 2010 Dimitar Toshkov Zhekov and licensed under
the SIL Open Font License 1.1; the generated data is a modified version of it
under the same licence (see common/font_data.LICENSE). As the licence asks,
the modified font does not carry the reserved name.
"""

import gzip
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PSF = "/usr/share/consolefonts/Uni2-Terminus16.psf.gz"


def read_codepage():
    src = open(os.path.join(ROOT, "common", "codepage.cpp"), encoding="utf-8").read()
    body = src[src.index("kKamenickyToUnicode[256] = {"):]
    body = body[: body.index("};")]
    values = [int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]{4})", body)]
    if len(values) != 256:
        sys.exit("make_font: expected 256 code page entries, found %d" % len(values))
    return values


def read_psf(path):
    """Returns (glyphs, {codepoint: glyph index}) of an 8-pixel-wide, 16-row PSF font."""
    data = open(path, "rb").read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    cmap = {}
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
                cmap.setdefault(v, glyph)
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF 2
        _, _, header, flags, count, size, height, width = struct.unpack("<8I", data[:32])
        if width != 8:
            sys.exit("make_font: the font must be 8 pixels wide")
        glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
        table = data[header + count * size:].decode("utf-8", "replace") if flags & 1 else ""
        for glyph, entry in enumerate(table.split("\xff")[:count]):
            for cp in entry.split("\xfe")[0]:
                cmap.setdefault(ord(cp), glyph)
    else:
        sys.exit("make_font: %s is not a PSF font" % path)
    if height != 16:
        sys.exit("make_font: the font must be 16 rows high, this one has %d" % height)
    return glyphs, cmap


def art(rows):
    """A glyph from 16 strings of 8 characters, '#' a set pixel."""
    assert len(rows) == 16
    out = []
    for r in rows:
        assert len(r) == 8, r
        out.append(sum(0x80 >> i for i, c in enumerate(r) if c == "#"))
    return bytes(out)


def pad(rows):
    """Centres a shorter picture vertically in 16 rows."""
    top = (16 - len(rows)) // 2
    return ["........"] * top + rows + ["........"] * (16 - top - len(rows))


# Characters the source font does not have, drawn for this font.
DRAWN = {
    0x2665: pad([".##.##..", "########", "########", "########", ".######.", "..####..", "...##...", "........"]),
    0x2663: pad(["...##...", "..####..", "..####..", "##.##.##", "########", "##.##.##", "...##...", "..####.."]),
    0x2660: pad(["...##...", "..####..", ".######.", "########", "########", ".##.###.", "...##...", "..####.."]),
    0x25D8: ["########"] * 6 + ["###..###", "##....##", "##....##", "###..###"] + ["########"] * 6,
    0x25CB: pad(["..####..", ".##..##.", "##....##", "##....##", "##....##", ".##..##.", "..####.."]),
    0x25D9: ["########"] * 4 + ["##....##", "#..##..#", "#.####.#", "#.####.#", "#.####.#",
                                  "#..##..#", "##....##"] + ["########"] * 5,
    0x2642: pad(["...#####", ".....###", "....##.#", "..###..#", ".##.##..", "##...##.", "##...##.",
                 "##...##.", ".##.##..", "..###..."]),
    0x2640: pad(["..####..", ".##..##.", "##....##", "##....##", ".##..##.", "..####..", "...##...",
                 ".######.", "...##...", "...##..."]),
    0x266A: pad(["...#####", "...##..#", "...##...", "...##...", "...##...", "...##...", ".####...",
                 "#####...", "####....", ".##....."]),
    0x266B: pad(["..######", "..##..##", "..######", "..##..##", "..##..##", "..##..##", "###..###",
                 "###.####", "##..###.", "......##"]),
    0x25BA: pad(["#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#......."]),
    0x25C4: pad([".......#", ".....###", "...#####", ".#######", "...#####", ".....###", ".......#"]),
    0x25AC: ["........"] * 9 + ["#######."] * 4 + ["........"] * 3,
}

# Block elements: plain geometry of the 8 x 16 cell.
BLOCKS = {
    0x2593: bytes([0xEE, 0xBB] * 8),          # dark shade: the light shade inverted
    0x2584: bytes([0x00] * 8 + [0xFF] * 8),   # lower half
    0x258C: bytes([0xF0] * 16),               # left half
    0x2590: bytes([0x0F] * 16),               # right half
    0x2580: bytes([0xFF] * 8 + [0x00] * 8),   # upper half
}

# Glyphs whose exact rows the heading pictures rely on.
FIXED = {
    0x20: bytes(16),
    0x41: bytes.fromhex("00 00 00 10 38 6C C6 C6 C6 FE C6 C6 C6 C6 00 00"),
    0x87: bytes.fromhex("00 00 00 44 38 00 7C C6 C2 C0 C0 C0 C6 7C 00 00"),
    0xB0: bytes([0x11, 0x44] * 8),
    0xDB: bytes([0xFF] * 16),
    0xFE: bytes.fromhex("00 00 00 00 00 7E 7E 7E 7E 7E 7E 7E 00 00 00 00"),
}


def build(psf_path):
    codepage = read_codepage()
    glyphs, cmap = read_psf(psf_path)
    font = []
    for byte, cp in enumerate(codepage):
        if byte in FIXED:
            g = FIXED[byte]
        elif byte == 0x00 or cp == 0x00A0:
            g = bytes(16)  # 0x00 and the no-break space show as blanks
        elif cp in BLOCKS:
            g = BLOCKS[cp]
        elif cp in DRAWN:
            g = art(DRAWN[cp])
        elif cp in cmap:
            g = glyphs[cmap[cp]]
        else:
            sys.exit("make_font: no glyph for byte %02X (U+%04X)" % (byte, cp))
        font.append(bytes(g[:16]))
    return b"".join(font)


def emit(font, psf_path):
    out = []
    out.append("// Generated by tools/make_font.py from %s; rerun:" % os.path.basename(psf_path))
    out.append("//   python3 tools/make_font.py > common/font_data.cpp")
    out.append("// Derived from Terminus Font, Copyright (c) 2010 Dimitar Toshkov Zhekov,")
    out.append("// SIL Open Font License 1.1 (common/font_data.LICENSE); modified: mapped to")
    out.append("// the Kamenicky code page, a few glyphs drawn or fixed for this system.")
    out.append('#include "common/font.h"')
    out.append("")
    out.append("namespace font {")
    out.append("")
    out.append("const std::array<uint8_t, kFontBytes> HeadingFont = {")
    for ch in range(256):
        g = font[ch * 16:(ch + 1) * 16]
        out.append("    " + ", ".join("0x%02X" % b for b in g) + ",  // %02X" % ch)
    out.append("};")
    out.append("")
    out.append("}  // namespace font")
    return "\n".join(out) + "\n"


def main():
    psf = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_PSF
    sys.stdout.write(emit(build(psf), psf))


if __name__ == "__main__":
    main()
