"""Writes the source text of an issue whose pages once differed from the
viewer's screens: long lines and their "$", picture names from the code
page's upper half, articles that end at a directive with an article with a
picture button behind them, codes the screen does not read as codes, and
text behind column 80. Its pictures point into the sample's data file
(the diskette at 0, the second picture at 4932).

    page_rows_fixture.py OUT.txt MARKED.txt

MARKED.txt gets the ids of the articles to export again with row 2 marked.
"""
import sys

out, marked_out = sys.argv[1:3]


def long_line(length, at255, last):
    line = bytearray(b"abcdefghijklmnopqrstuvwxyz"[i % 26] for i in range(length))
    if at255 and length >= 255:
        line[254] = ord("$")
    if last:
        line[-1] = ord("$")
    return bytes(line)


articles = []  # (id, body lines)
marked = []
for length in (254, 255, 256, 300):
    for at255 in (False, True):
        for last in (False, True):
            if at255 and length < 255:
                continue
            rid = "L%02d" % (len(marked) + 1)
            marked.append(rid)
            articles.append((rid, [b"", b"|14" + long_line(length - 3, at255, last), b"second", b"third", b"fourth"]))

UPPER = bytes([0x80, 0x93, 0xA0, 0xCD, 0xFF]) + b".gif"
QUOTED = b'a "b".gif'
LETTERS = bytes([0xA0, 0x87, 0xE1]) + b" z.gif"
# One picture button a line: the ripper takes one name from a line.
articles.append(("NAMES", [b"", b"|12~Upper~[" + UPPER + b"] after", b"and ~Quote~[" + QUOTED + b"]",
                           b"~Letters~[" + LETTERS + b"]", b"end"]))
articles.append(("CODES", [b"", b"a|| 12b", b"c||-5d", b"e||1||2f", b"|14g||3h|xxi||1j", b"k|1",
                           b"|14~cap~[" + UPPER + b"]||2l"]))
articles.append(("WIDE", [b"", b"|14" + b"x" * 85 + b"|07tail", b"y" * 79 + b"|12zz",
                          b"." * 78 + b"~abcd~[" + UPPER + b"]", b"|13" + b"w" * 70 + b"$", b"v" * 20, b"after"]))

lines = [b"$BEGIN", b""]
for rid, _ in articles:
    lines.append(b"~" + rid.encode() + b"~[" + rid.encode() + b"]")
for directive in (b"$PIC", b"$FLI", b"$EXPORT"):
    rid = b"END" + directive[1:]
    lines.append(b"~" + rid + b"~[" + rid + b"]")
lines.append(b"$END")
for rid, body in articles:
    lines += [b"$" + rid.encode()] + body + [b"$END"]
# Each ends at a directive; the article behind it names a picture there is
# none of, which the ripper once took for the first one's.
for directive in (b"$PIC", b"$FLI", b"$EXPORT"):
    rid = b"END" + directive[1:]
    lines += [b"$" + rid, b"", b"|10text", directive, b"0", b"$NEXT" + rid, b"", b"~b~[none.gif]", b"$END"]
lines += [b"$" + UPPER, b"$PIC", b"0", b"$" + QUOTED, b"$PIC", b"4932", b"$" + LETTERS, b"$PIC", b"0"]

with open(out, "wb") as f:
    f.write(b"".join(l + b"\r\n" for l in lines))
with open(marked_out, "w") as f:
    f.write("\n".join(marked) + "\n")
