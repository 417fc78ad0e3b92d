#!/usr/bin/env python3
"""Writes samples/sample.pcx: a 320 x 200 picture in 256 colours for pcxtext.

A generated evening scene (sky gradient, sun, two mountain ridges, the sea
with the sun's reflection and the word ZOXEL), written as a version 5 PCX
file with run-length coded rows and the 256-colour palette at the end.
Nothing is taken from elsewhere; the script is the picture's source.

Rerun from the repository root after changing it:
    python3 tools/make_sample_pcx.py            (writes samples/sample.pcx)
    python3 tools/make_sample_pcx.py OUT.pcx
"""
import math
import struct
import sys

W, H = 320, 200
HORIZON = 124

# Palette ranges: each part of the picture has its own ramp.
SKY, SKY_N = 0, 64          # deep blue at the top to orange at the horizon
SUN, SUN_N = 64, 32         # white-yellow centre to orange rim
FAR, FAR_N = 96, 32         # far ridge, misty violet
NEAR, NEAR_N = 128, 32      # near ridge, dark green-brown
SEA, SEA_N = 160, 48        # sea, light near the horizon to dark below
GLINT, GLINT_N = 208, 32    # the sun's reflection on the water
LETTER = 240                # the letters, 240 to 255 a grey ramp for their shadow


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def ramp(stops, n):
    """n colours along a list of (position 0..1, rgb) stops."""
    out = []
    for i in range(n):
        t = i / (n - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                out.append(lerp(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0))
                break
    return out


def palette():
    pal = [(0, 0, 0)] * 256
    parts = [
        (SKY, ramp([(0, (8, 12, 64)), (0.5, (72, 60, 160)), (0.8, (220, 110, 120)), (1, (255, 170, 70))], SKY_N)),
        (SUN, ramp([(0, (255, 255, 220)), (0.5, (255, 230, 90)), (1, (250, 130, 30))], SUN_N)),
        (FAR, ramp([(0, (150, 110, 170)), (1, (70, 50, 110))], FAR_N)),
        (NEAR, ramp([(0, (70, 80, 40)), (1, (20, 24, 16))], NEAR_N)),
        (SEA, ramp([(0, (200, 120, 120)), (0.3, (60, 70, 140)), (1, (4, 10, 50))], SEA_N)),
        (GLINT, ramp([(0, (255, 240, 160)), (1, (220, 110, 60))], GLINT_N)),
        (LETTER, ramp([(0, (255, 255, 255)), (1, (40, 40, 40))], 16)),
    ]
    for start, colours in parts:
        pal[start:start + len(colours)] = colours
    return pal


FONT = {  # 5 x 7 letters, one string per row
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
}


def picture():
    px = bytearray(W * H)
    sun_x, sun_y, sun_r = 232, HORIZON - 14, 30
    for y in range(H):
        for x in range(W):
            if y < HORIZON:
                c = SKY + min(SKY_N - 1, y * SKY_N // HORIZON)
                d = math.hypot(x - sun_x, y - sun_y)
                if d < sun_r:
                    c = SUN + min(SUN_N - 1, int(d / sun_r * SUN_N))
                far = HORIZON - 34 - 14 * math.sin(x / 23.0) - 9 * math.sin(x / 7.3 + 1.0)
                if y >= far:
                    c = FAR + min(FAR_N - 1, int((y - far) * 1.2))
                fade = min(1.0, max(0.0, (215 - x) / 45.0))  # the near ridge sinks into the sea
                near = HORIZON - fade * (12 + 18 * max(0.0, math.sin((x - 20) / 41.0)) + 4 * math.sin(x / 5.1))
                if y >= near and fade > 0:
                    c = NEAR + min(NEAR_N - 1, int((y - near) * 1.5))
            else:
                depth = y - HORIZON
                c = SEA + min(SEA_N - 1, depth * SEA_N // (H - HORIZON))
                wave = math.sin(y * 0.9 + math.sin(x / 9.0) * 2.0)
                spread = 8 + depth * 0.6
                if abs(x - sun_x) < spread * (0.6 + 0.4 * wave) and (y % 3 != 0 or depth < 6):
                    c = GLINT + min(GLINT_N - 1, depth * GLINT_N // (H - HORIZON))
            px[y * W + x] = c
    # The word, in 4 x 4 pixel blocks on the 4-pixel grid (so it stays whole
    # when the viewer shows every fourth pixel), with a shadow, lower left.
    scale, left, top = 4, 16, 148
    for shadow, colour in ((4, LETTER + 12), (0, LETTER)):
        for i, ch in enumerate("ZOXEL"):
            for r, row in enumerate(FONT[ch]):
                for k, bit in enumerate(row):
                    if bit != "#":
                        continue
                    for dy in range(scale):
                        for dx in range(scale):
                            x = left + shadow + (i * 6 + k) * scale + dx
                            y = top + shadow + r * scale + dy
                            px[y * W + x] = colour
    return px


def encode_row(row):
    out = bytearray()
    i = 0
    while i < len(row):
        n = 1
        while i + n < len(row) and n < 63 and row[i + n] == row[i]:
            n += 1
        if n > 1 or row[i] >= 0xC0:
            out.append(0xC0 | n)
        out.append(row[i])
        i += n
    return out


def pcx(px, pal):
    header = bytearray(128)
    struct.pack_into("<BBBBHHHHHH", header, 0, 10, 5, 1, 8, 0, 0, W - 1, H - 1, 320, 200)
    header[65] = 1                                # one plane
    struct.pack_into("<HH", header, 66, W, 1)     # bytes per line, colour palette
    data = bytearray()
    for y in range(H):
        data += encode_row(px[y * W:(y + 1) * W])
    return bytes(header) + bytes(data) + b"\x0c" + bytes(v for rgb in pal for v in rgb)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "samples/sample.pcx"
    with open(out, "wb") as f:
        f.write(pcx(picture(), palette()))


if __name__ == "__main__":
    main()
