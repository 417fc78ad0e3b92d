#!/bin/sh
# Regenerates the web edition's font from common/font_data.cpp and compares
# it with the committed zox2htm/site_font_data.cpp. Skipped (77) where no
# Python has fontTools and brotli (Debian: python3-fonttools python3-brotli).
set -eu
root=$1
out=$2
for py in /usr/bin/python3 python3; do
  if command -v "$py" >/dev/null 2>&1 && "$py" -c 'import fontTools.ttLib, brotli' 2>/dev/null; then
    "$py" "$root/tools/make_web_font.py" >"$out"
    if cmp -s "$out" "$root/zox2htm/site_font_data.cpp"; then
      echo "zox2htm/site_font_data.cpp is current"
      exit 0
    fi
    echo "FAIL: zox2htm/site_font_data.cpp is not what tools/make_web_font.py writes; rerun:"
    echo "  /usr/bin/python3 tools/make_web_font.py > zox2htm/site_font_data.cpp"
    diff "$root/zox2htm/site_font_data.cpp" "$out" | head -5
    exit 1
  fi
done
echo "SKIP: no python3 with fontTools and brotli (apt-get install python3-fonttools python3-brotli)"
exit 77
