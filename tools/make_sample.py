#!/usr/bin/env python3
"""Generates samples/zoxel.bin, the bundled 80 x 25 screen image (4000 bytes).

Rerun from the repository root:

    python3 tools/make_sample.py > samples/zoxel.bin

The picture is block-character art naming the project inside a double frame,
with a line of Czech text in the Kamenicky code page (mapped through the table
in common/codepage.cpp).
"""

import sys

import codepage

COLS, ROWS = 80, 25

# 5 x 7 letters, '#' a lit pixel; each pixel is two cells wide.
LETTERS = {
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
}
LETTER_COLOURS = [14, 12, 10, 11, 13]  # yellow, light red, light green, light cyan, light magenta


def main():
    screen = [[(0x20, 0x07) for _ in range(COLS)] for _ in range(ROWS)]

    def put(col, row, ch, attr):
        screen[row][col] = (ch, attr)

    def text(col, row, s, attr):
        for i, c in enumerate(s):
            put(col + i, row, codepage.BYTE_FOR.get(c, ord("?")), attr)

    # Background: blue, with a band of shade characters behind the letters.
    for r in range(ROWS):
        for c in range(COLS):
            put(c, r, 0x20, 0x10)
    for r in range(3, 13):
        for c in range(2, 78):
            put(c, r, 0xB0 if (r + c) % 2 else 0xB1, 0x19)

    # Double frame.
    for c in range(1, 79):
        put(c, 0, 0xCD, 0x1F)
        put(c, 24, 0xCD, 0x1F)
    for r in range(1, 24):
        put(0, r, 0xBA, 0x1F)
        put(79, r, 0xBA, 0x1F)
    put(0, 0, 0xC9, 0x1F)
    put(79, 0, 0xBB, 0x1F)
    put(0, 24, 0xC8, 0x1F)
    put(79, 24, 0xBC, 0x1F)

    # The name in big letters, each with a dark shadow.
    word = "ZOXEL"
    width = len(word) * 12 - 2
    left = (COLS - width) // 2
    top = 4
    for k, letter in enumerate(word):
        x0 = left + k * 12
        for y, line in enumerate(LETTERS[letter]):
            for x, px in enumerate(line):
                if px == "#":
                    for dx in (0, 1):
                        put(x0 + 2 * x + dx + 1, top + y + 1, 0xB2, 0x18)  # shadow
            for x, px in enumerate(line):
                if px == "#":
                    for dx in (0, 1):
                        put(x0 + 2 * x + dx, top + y, 0xDB, 0x10 | LETTER_COLOURS[k])

    title = "Zoxel: disketový časopis"
    text((COLS - len(title)) // 2, 15, title, 0x1F)
    sub = "a screen image of 80 x 25 cells"
    text((COLS - len(sub)) // 2, 17, sub, 0x17)
    key = " Press any key "
    text((COLS - len(key)) // 2, 21, key, 0xCE)  # blinking yellow on red

    # A strip of the 16 colours.
    for i in range(16):
        for dx in range(3):
            put(16 + i * 3 + dx, 19, 0xDB, i | 0x10)

    data = bytes(b for row in screen for cell in row for b in cell)
    assert len(data) == COLS * ROWS * 2
    sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
