#!/bin/sh
# Opens exported pages of the sample issue in headless Chromium, laid out as
# the magazine's site keeps them (pages two folders below pictures/), and
# checks that every picture the export wrote loads and that the text colours
# render as the page's FONT tags give them.
#
#   browser_page_test.sh ZOX2HTM SAMPLES_DIR
#
# Exit code 77 (skipped) with the reason when Chromium is missing and cannot
# be installed here.
set -eu
zox2htm=$1
samples=$2

find_chromium() {
  command -v chromium 2>/dev/null || command -v chromium-browser 2>/dev/null || true
}
browser=$(find_chromium)
if [ -z "$browser" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing chromium: apt-get install -y chromium"
    DEBIAN_FRONTEND=noninteractive apt-get install -y chromium >/dev/null 2>&1 || true
    browser=$(find_chromium)
  fi
  if [ -z "$browser" ]; then
    echo "SKIP: chromium is not installed and could not be installed here (as root: apt-get install -y chromium)"
    exit 77
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
site=$work/site
pages=$site/clanky/zoxel6
mkdir -p "$site/pictures" "$pages"
cd "$pages"
"$zox2htm" --export --mark 1 "$samples/zoxel6.txt" "$samples/zoxel6.dat" '$OBRAZKY' ../../pictures/ >"$work/export.log"
"$zox2htm" --export "$samples/zoxel6.txt" "$samples/zoxel6.dat" '$BARVY' ../../pictures/ >>"$work/export.log"

# The pictures the export wrote; each must load in the page that names it.
written=$(cd "$site/pictures" && ls | tr '\n' ' ')
echo "pictures written: $written"
[ -n "$written" ] || { echo "FAIL: the export wrote no pictures"; cat "$work/export.log"; exit 1; }

cat >check.html <<EOF
<html><body>
<iframe id="p1" src="OBRAZY.htm" width="900" height="900"></iframe>
<iframe id="p2" src="BARVY.htm" width="900" height="900"></iframe>
<pre id="result"></pre>
<script>
var written = "$written".trim().split(/ +/);
function rgb(hex) {
  return "rgb(" + parseInt(hex.substr(0, 2), 16) + ", " + parseInt(hex.substr(2, 2), 16) + ", " +
         parseInt(hex.substr(4, 2), 16) + ")";
}
window.onload = function () {
  var out = [];
  ["p1", "p2"].forEach(function (id) {
    var doc = document.getElementById(id).contentDocument;
    if (!doc) { out.push("FAIL " + id + ": page not readable"); return; }
    var imgs = doc.getElementsByTagName("img");
    for (var i = 0; i < imgs.length; i++) {
      var src = imgs[i].getAttribute("src");
      var name = src.replace("../../pictures/", "");
      if (src.indexOf("../../pictures/") !== 0 || written.indexOf(name) < 0) continue;
      if (imgs[i].complete && imgs[i].naturalWidth > 0)
        out.push("IMG " + name + " " + imgs[i].naturalWidth + "x" + imgs[i].naturalHeight);
      else
        out.push("FAIL picture " + src + " did not load");
    }
    var fonts = doc.getElementsByTagName("font"), colours = {};
    for (var k = 0; k < fonts.length; k++) {
      var want = fonts[k].getAttribute("color");
      if (!want) continue;
      var got = doc.defaultView.getComputedStyle(fonts[k]).color;
      if (got !== rgb(want.replace("#", ""))) out.push("FAIL colour " + want + " rendered as " + got);
      else if (fonts[k].textContent.trim() !== "") colours[want] = 1;
    }
    out.push("COLOURS " + id + " " + Object.keys(colours).sort().join(","));
  });
  document.getElementById("result").textContent = out.join("\n");
};
</script>
</body></html>
EOF

flags="--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync"
flags="$flags --allow-file-access-from-files --virtual-time-budget=10000 --user-data-dir=$work/profile"
[ "$(id -u)" = 0 ] && flags="$flags --no-sandbox"
# shellcheck disable=SC2086
if ! timeout 180 "$browser" $flags --dump-dom "file://$pages/check.html" >"$work/dom.html" 2>"$work/chromium.log"; then
  if ! grep -q '<pre id="result">' "$work/dom.html"; then
    echo "SKIP: chromium did not run here:"
    tail -5 "$work/chromium.log"
    exit 77
  fi
fi
result=$(sed -n '/<pre id="result">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
echo "$result"

status=0
fail() { echo "FAIL: $1"; status=1; }
echo "$result" | grep -q '^FAIL' && fail "see above"
for expect in "IMG OBRAZY1.gif 640x16" "IMG obr1.gif 160x160" "IMG obr2.gif 320x240"; do
  echo "$result" | grep -qx "$expect" || fail "missing: $expect"
done
# The colour page shows all 16 text colours.
barvy=$(echo "$result" | sed -n 's/^COLOURS p2 //p')
for hex in 000000 0000A8 00A800 00A8A8 A80000 A800A8 A85400 A8A8A8 808080 5454FC 54FC54 54FCFC FC5454 FC54FC FCFC54 FCFCFC; do
  echo ",$barvy," | grep -q ",#$hex," || fail "colour #$hex does not render on the colour page"
done
[ $status = 0 ] && echo "PASS"
exit $status
