"""The Kamenicky code page for the scripts in tools/, read from its one table
in common/codepage.cpp (kKamenickyToUnicode), so that the fonts, the sample
issue and the sample screen are all made from the same mapping.

    import codepage
    codepage.UNICODE[0x87]        # 0x010D, the code point byte 0x87 shows
    codepage.encode("čte")        # b"\\x87te"
"""

import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _read_table():
    path = os.path.join(ROOT, "common", "codepage.cpp")
    with open(path, encoding="utf-8") as f:
        src = f.read()
    body = src[src.index("kKamenickyToUnicode[256] = {"):]
    body = body[: body.index("};")]
    values = [int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]{4})", body)]
    if len(values) != 256:
        raise SystemExit("codepage: %s holds %d entries, not 256" % (path, len(values)))
    return values


# The code point that each byte 0 to 255 shows on the text screen.
UNICODE = _read_table()

# Character -> byte for text: bytes 0x20 to 0xFF only (0x00 to 0x1F are
# control bytes in an article), the first byte that shows the character.
BYTE_FOR = {}
for _byte in range(0x20, 256):
    BYTE_FOR.setdefault(chr(UNICODE[_byte]), _byte)


def encode(text, missing=None):
    """The Kamenicky bytes of `text`. A character the code page lacks raises
    KeyError, or becomes the byte `missing` when one is given."""
    out = bytearray()
    for ch in text:
        if ch in BYTE_FOR:
            out.append(BYTE_FOR[ch])
        elif missing is not None:
            out.append(missing)
        else:
            raise KeyError("no Kamenicky byte for %r (U+%04X)" % (ch, ord(ch)))
    return bytes(out)
