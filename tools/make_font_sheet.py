#!/usr/bin/env python3
"""Draws docs/font.png, the glyph sheet of the two text fonts: all 256
characters of the 8 x 16 font (left) and of the 8 x 8 font (right) on a grid
of 16 x 16 cells, the high digit of each character's number down the side
and the low digit along the top, drawn through the fonts themselves.

Rerun from the repository root after tools/make_font.py:

    python3 tools/make_font_sheet.py docs/font.png
"""

import os
import struct
import sys
import zlib

import font_data

SCALE = 2
GAP = 1  # pixels between cells, before scaling
# Palette: background, cell, glyph, grid labels.
COLOURS = [(0x20, 0x20, 0x20), (0x00, 0x00, 0x00), (0xA8, 0xA8, 0xA8), (0xFC, 0xFC, 0x54)]
BACK, CELL, INK, LABEL = range(4)


def write_png(path, width, height, pixels):
    """An indexed-colour PNG, written under a temporary name and renamed."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
           + chunk(b"PLTE", b"".join(bytes(c) for c in COLOURS))
           + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def sheet():
    fonts = [(font_data.read("HeadingFont"), 16), (font_data.read("SmallFont"), 8)]
    label_font, label_h = fonts[0]
    step_x = 8 + GAP
    label_w = step_x  # one column of digits
    grids = []
    x = GAP
    for _, h in fonts:
        grids.append(x)
        x += label_w + 16 * step_x + 8
    width = x
    height = GAP + label_h + GAP + 16 * (16 + GAP)
    px = [BACK] * (width * height)

    def glyph(font, h, ch, x0, y0, ink, paper):
        for r in range(h):
            bits = font[ch * h + r]
            for c in range(8):
                px[(y0 + r) * width + x0 + c] = ink if bits & (0x80 >> c) else paper

    digits = b"0123456789ABCDEF"
    for (font, h), gx in zip(fonts, grids):
        top = GAP + label_h + GAP
        for i in range(16):
            glyph(label_font, label_h, digits[i], gx + label_w + i * step_x, GAP, LABEL, BACK)
            glyph(label_font, label_h, digits[i], gx, top + i * (16 + GAP), LABEL, BACK)
        for ch in range(256):
            cx = gx + label_w + (ch % 16) * step_x
            cy = top + (ch // 16) * (16 + GAP) + (16 - h) // 2
            for r in range(16):  # the cell's own black, as tall as the 8 x 16 cell
                for c in range(8):
                    px[(top + (ch // 16) * (16 + GAP) + r) * width + cx + c] = CELL
            glyph(font, h, ch, cx, cy, INK, CELL)
    scaled = []
    for y in range(height):
        row = [v for v in px[y * width:(y + 1) * width] for _ in range(SCALE)]
        scaled += row * SCALE
    return width * SCALE, height * SCALE, scaled


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_font_sheet.py OUT.png")
    write_png(sys.argv[1], *sheet())


if __name__ == "__main__":
    main()
