#!/bin/sh
# Opens the exported sample issue in headless Chromium, laid out as the
# magazine's site keeps it (pages two folders below pictures/), and checks
# what a reader sees there against the viewer (browser_site_check.py): every
# picture loads, every article link leads to the page of its article, every
# unmarked row reads as the viewer's screen row and shows in the viewer's
# colours, and the colour page shows all 16 text colours. Then the same for
# an issue of the sources whose pages once differed from the screen
# (page_rows_fixture.py), picture names from the code page's upper half
# among them.
#
#   browser_page_test.sh ZOX2HTM SAMPLES_DIR
#
# Exit code 77 (skipped) with the reason when Chromium is missing and cannot
# be installed here, or cannot start.
set -eu
zox2htm=$1
samples=$2
here=$(cd "$(dirname "$0")" && pwd)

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
mkdir -p "$site/pictures"
flags="--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking --disable-component-update --disable-sync"
flags="$flags --allow-file-access-from-files --virtual-time-budget=10000 --user-data-dir=$work/profile"
[ "$(id -u)" = 0 ] && flags="$flags --no-sandbox"
status=0

# check_issue NAME SOURCE MARKS [--sample]: exports every article of SOURCE
# into clanky/NAME (the pictures into the shared pictures/ folder), then each
# ID of MARKS ("ID=ROWS ...") again with ROWS marked as its heading, and
# checks the pages in Chromium against the viewer's screens.
check_issue() {
  name=$1 source=$2 marks=$3 sample=${4:-}
  pages=$site/clanky/$name
  log=$work/$name.log
  shots=$work/screens-$name
  mkdir -p "$pages" "$shots"
  cd "$pages"
  "$zox2htm" --export-all "$source" "$samples/zoxel6.dat" ../../pictures/ >"$log"
  for mark in $marks; do
    "$zox2htm" --export --mark "${mark#*=}" "$source" "$samples/zoxel6.dat" "\$${mark%%=*}" ../../pictures/ >>"$log"
  done

  # The viewer's screens of every article: the first, then one Page Down after
  # another, saved by the scripted host.
  script=$shots/script.txt
  : >"$script"
  for k in 0 1 2 3 4 5 6 7; do
    [ $k = 0 ] || printf 'key pgdn\nwait 50\n' >>"$script"
    printf 'save %s\nwait 50\n' "$shots/@ID@-$k.bin" >>"$script"
  done
  printf 'key esc\n' >>"$script"
  ids=$(sed -n 's/^ \xE2\x96\xA0 Clanek \$//p' "$log")
  for id in $ids; do
    sed "s/@ID@/$id/" "$script" >"$shots/$id.txt"
    (cd "$shots" && "$zox2htm" --script "$id.txt" "$source" "$samples/zoxel6.dat" "\$$id" >/dev/null)
  done

  list=$(ls *.htm | tr '\n' ' ')
  cat >check.html <<EOF2
<html><body>
<pre id="result"></pre>
<script>
var names = "$list".trim().split(/ +/), out = {}, left = names.length;
// Each page's preformatted block as lines of [text, colour, in a link]
// pieces; a picture is a piece of its own, ["\u0000IMG", src, false].
function lines(doc) {
  var rows = [[]];
  function walk(node, inLink) {
    if (node.nodeType === 3) {
      var colour = doc.defaultView.getComputedStyle(node.parentNode).color;
      var parts = node.data.split("\n");
      for (var i = 0; i < parts.length; i++) {
        if (i > 0) rows.push([]);
        if (parts[i] !== "") rows[rows.length - 1].push([parts[i], colour, inLink]);
      }
    } else if (node.nodeName === "IMG") {
      rows[rows.length - 1].push(["\u0000IMG", node.getAttribute("src"), false]);
    } else {
      for (var c = node.firstChild; c; c = c.nextSibling) walk(c, inLink || node.nodeName === "A");
    }
  }
  walk(doc.getElementsByTagName("pre")[0], false);
  return rows;
}
names.forEach(function (name) {
  var frame = document.createElement("iframe");
  frame.width = 900; frame.height = 900;
  frame.onload = function () {
    var doc = frame.contentDocument, page = {imgs: [], links: [], fonts: []};
    var imgs = doc.getElementsByTagName("img");
    for (var i = 0; i < imgs.length; i++)
      page.imgs.push([imgs[i].getAttribute("src"), imgs[i].complete ? imgs[i].naturalWidth : 0, imgs[i].naturalHeight]);
    var links = doc.getElementsByTagName("a");
    for (var k = 0; k < links.length; k++) page.links.push([links[k].getAttribute("href"), links[k].textContent]);
    var fonts = doc.getElementsByTagName("font");
    for (var f = 0; f < fonts.length; f++)
      if (fonts[f].textContent.trim() !== "")
        page.fonts.push([fonts[f].getAttribute("color"), doc.defaultView.getComputedStyle(fonts[f]).color]);
    page.rows = lines(doc);
    out[name] = page;
    if (--left === 0) document.getElementById("result").textContent = JSON.stringify(out);
  };
  frame.src = name;
  document.body.appendChild(frame);
});
</script>
</body></html>
EOF2

  # shellcheck disable=SC2086
  if ! timeout 180 "$browser" $flags --dump-dom "file://$pages/check.html" >"$work/dom.html" 2>"$work/chromium.log" ||
     ! grep -q '<pre id="result">{' "$work/dom.html"; then
    if ! grep -q '<pre id="result">{' "$work/dom.html"; then
      echo "SKIP: chromium did not run here:"
      tail -5 "$work/chromium.log"
      exit 77
    fi
  fi
  echo "== $name"
  python3 "$here/browser_site_check.py" "$work/dom.html" "$shots" "$pages" "$site/pictures" "$source" "$log" \
    "$here/../../tools" "$marks" $sample || status=1
}

# The sample issue: the whole issue, then the gallery again with its title
# row as a heading, and the long article with a heading in its middle.
check_issue zoxel6 "$samples/zoxel6.txt" "OBRAZKY=1 DLOUHY=13" --sample
# The sources whose pages once differed from the screen (page_rows_fixture.py),
# their long-line articles again with row 2 as a heading.
python3 "$here/page_rows_fixture.py" "$work/rows.txt" "$work/rows-marked.txt"
check_issue rows "$work/rows.txt" "$(sed 's/$/=2/' "$work/rows-marked.txt" | tr '\n' ' ')"
exit $status
