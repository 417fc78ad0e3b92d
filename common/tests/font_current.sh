#!/bin/sh
# The committed fonts and glyph sheet are what the tools/ scripts make:
# common/font_data.cpp regenerated from the console fonts (when Debian's
# console-setup-linux is installed) and docs/font.png redrawn from it,
# compared picture for picture.
#   font_current.sh ROOT SCRATCH
# Exit code 77 (skipped) when there is no python3.
set -eu
root=$1
out=$2
mkdir -p "$out"
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: no python3 to run the font scripts"
  exit 77
fi
if [ -r /usr/share/consolefonts/Uni2-VGA16.psf.gz ] && [ -r /usr/share/consolefonts/Uni2-VGA8.psf.gz ]; then
  python3 "$root/tools/make_font.py" >"$out/font_data.cpp"
  if ! cmp -s "$out/font_data.cpp" "$root/common/font_data.cpp"; then
    echo "FAIL: common/font_data.cpp is not what tools/make_font.py writes; rerun:"
    echo "  python3 tools/make_font.py > common/font_data.cpp"
    exit 1
  fi
  echo "common/font_data.cpp is current"
else
  echo "note: console-setup-linux is not installed; common/font_data.cpp not regenerated"
fi
python3 "$root/tools/make_font_sheet.py" "$out/font.png"
python3 - "$out/font.png" "$root/docs/font.png" <<'PY'
import struct, sys, zlib

def picture(path):
    """The header, palette and pixel rows of a PNG file, whatever its compression."""
    data = open(path, "rb").read()
    parts, idat, at = {}, b"", 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IDAT":
            idat += body
        else:
            parts[kind] = body
        at += 12 + size
    return parts.get(b"IHDR"), parts.get(b"PLTE"), zlib.decompress(idat)

if picture(sys.argv[1]) != picture(sys.argv[2]):
    sys.exit("FAIL: docs/font.png is not what tools/make_font_sheet.py draws; rerun:\n"
             "  python3 tools/make_font_sheet.py docs/font.png")
print("docs/font.png is current")
PY
