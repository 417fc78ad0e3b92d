#!/usr/bin/env python3
"""The web edition of the sample issue on the screens people read it on, in
headless Chromium.

    site_screens_test.py ZOX2HTM SOURCE_ROOT
    site_screens_test.py --count SITE_DIR     (only print the colour counts)

- In every window below (laptops and desktops at pixel ratios 1 and 2,
  phones upright and on their side, browser zoom from 90 % to 150 %), the
  first screen of the start page holds no colour but the 16 of the palette:
  no font pixel is resampled. The scale is the largest whole number of
  device pixels per font pixel at which 80 columns, 25 rows and the bar
  fit, never less than one CSS pixel; on wide windows all 25 rows are in
  view; on phones held upright the reading view shows, and no row of prose
  is wider than the window.
- The + and - keys step the scale, the bar's button switches the view, and
  both choices are kept for the next page.
- A copied row ends without blanks; in the reading view a phrase that runs
  over a line break of the source is found.
- The reading view of the long article on a 390-pixel phone shows every
  character of the article in order in its own attribute, against the
  viewer's saved screens, and keeps its links.
- Printed on A4 and on Letter, each screen of 25 rows is one page.
- A picture's page, in every window, draws each picture pixel as a square
  of whole device pixels, as large as fits.

Browser zoom is set as the browser sets it: the pixel ratio times the zoom,
the window in CSS pixels divided by it (a browser started with that device
scale factor). Exit code 77 (skipped) where
Chromium is missing or cannot start.
"""

import base64
import math
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "browser"))
sys.path.insert(0, here)
from chromium import SKIP, Browser, Failures, Tab, find_chromium  # noqa: E402
from site_browser_test import COLOURS, run_viewer  # noqa: E402

PALETTE = {bytes.fromhex(c) for c in COLOURS}

# (name, CSS width, CSS height, pixel ratio, phone)
WINDOWS = [
    ("1920x1080", 1920, 1080, 1, False), ("1920x1080@2", 1920, 1080, 2, False),
    ("1366x657", 1366, 657, 1, False), ("1366x657@2", 1366, 657, 2, False),
    ("1280x720", 1280, 720, 1, False), ("1280x720@2", 1280, 720, 2, False),
    ("800x600", 800, 600, 1, False), ("800x600@2", 800, 600, 2, False),
    ("390x844@3 phone", 390, 844, 3, True), ("412x915@2.625 phone", 412, 915, 2.625, True),
    ("844x390@3 phone on its side", 844, 390, 3, True),
] + [("1920x1080 zoom %d%%" % z, round(1920 * 100 / z), round(1080 * 100 / z), z / 100, False)
     for z in (90, 110, 125, 150)]



def colours(shot):
    """The count of colours in a screenshot, and of those off the palette."""
    _, _, rows = shot
    seen = set()
    for row in rows:
        seen.update(row[x:x + 3] for x in range(0, len(row), 3))
    return len(seen), len(seen - PALETTE)


def ready(tab, url):
    tab.open(url)
    tab.wait_for("window.zoxel||!document.getElementById('z')", "the page's view script")
    tab.settle()


def want_scale(width, height, ratio):
    least = max(1, math.ceil(ratio - 1e-6))
    if width < 640:
        return least
    k = least
    while 640 * (k + 1) <= width * ratio and 416 * (k + 1) <= height * ratio:
        k += 1
    return k


# The rows of prose in the reading view that reach past the window.
WIDE_PROSE_JS = r"""(() => {
  const range = document.createRange(), out = [];
  for (const p of document.querySelectorAll('#r p')) {
    range.selectNodeContents(p);
    for (const r of range.getClientRects()) if (r.right > innerWidth + 0.5) out.push(p.textContent.slice(0, 30));
  }
  return [out, document.documentElement.scrollWidth];
})()"""


def check_windows(start, site, fail, count_only=False):
    """`start(ratio)` starts a browser whose pixel ratio is `ratio`, as a
    screen or the browser's zoom sets it."""
    url = "file://" + os.path.join(site, "index.html")
    browsers = {}
    for name, width, height, ratio, phone in WINDOWS:
        if ratio not in browsers:
            browsers[ratio] = start(ratio)
        tab = Tab(browsers[ratio], width=width, height=height, scale=0, mobile=phone)
        ready(tab, url)
        shot = tab.screenshot()
        total, off = colours(shot)
        print("%-30s %4d colours, %4d off the palette" % (name, total, off))
        if count_only:
            tab.close()
            continue
        if off:
            fail("%s: %d colours off the palette, the font is resampled" % (name, off))
        scale, view = tab.eval("[zoxel.scale(), zoxel.view()]")
        want = want_scale(width, height, ratio)
        if scale != want:
            fail("%s: %d device pixels per font pixel, not %d" % (name, scale, want))
        if width < 640:
            if view != "r":
                fail("%s: the %s view, not the reading view" % (name, view))
            wide, page_width = tab.eval(WIDE_PROSE_JS)
            if wide or page_width > width:
                fail("%s: prose wider than the window (%d px): %s" % (name, page_width, wide[:3]))
        else:
            if view != "x":
                fail("%s: the %s view, not the screen" % (name, view))
            top, bottom, left, right, bar = tab.eval(
                "(()=>{const r=document.getElementById('z').getBoundingClientRect(),f=parseFloat("
                "getComputedStyle(document.querySelector('pre')).lineHeight);"
                "return [r.top,r.top+25*f,r.left,r.left+80*f/2,"
                "document.getElementById('b').getBoundingClientRect().top]})()")
            fits = 640 * scale <= width * ratio and 416 * scale <= height * ratio
            if fits and (top < 0 or bottom > bar + 0.5 or left < 0 or right > width + 0.5):
                fail("%s: the 25 rows are not all in view (%s to %s, the bar at %s)" % (name, top, bottom, bar))
        if not count_only:
            check_picture(tab, site, name, width, height, ratio, fail)
        tab.close()
    for b in browsers.values():
        b.close()


def check_picture(tab, site, name, width, height, ratio, fail):
    """The screen-sized picture's page: as large as a whole number of device
    pixels per picture pixel fits the window, each picture pixel a square of
    them in one colour."""
    ready(tab, "file://" + os.path.join(site, "pictures", "obr2.gif.html"))
    _, _, rows = tab.screenshot()
    n, box, w, h = tab.eval("[zoxel.scale(),document.images[0].getBoundingClientRect().toJSON(),"
                            "document.images[0].naturalWidth,document.images[0].naturalHeight]")
    want = max(1, min(int(width * ratio + 1e-6) // w, int(height * ratio + 1e-6) // h))
    x0, y0 = round(box["left"] * ratio), round(box["top"] * ratio)
    uneven = 0
    for py in range(h):
        for px in range(w):
            x, y = x0 + px * n, y0 + py * n
            square = rows[y][x * 3:x * 3 + 3] * n
            uneven += any(rows[y + k][x * 3:(x + n) * 3] != square for k in range(n))
    if n != want or uneven:
        fail("%s: the picture at %d device pixels a pixel (not %d), %d of its pixels uneven" % (name, n, want, uneven))


def check_keys_and_view(browser, site, fail):
    url = "file://" + os.path.join(site, "index.html")
    tab = Tab(browser, width=1920, height=1080)
    ready(tab, url)
    tab.key("+", "Equal", 187, "+")
    tab.settle()
    if tab.eval("zoxel.scale()") != 3:
        fail("+ does not step the scale from 2 to 3")
    ready(tab, "file://" + os.path.join(site, "UVODNIK.html"))
    if tab.eval("zoxel.scale()") != 3:
        fail("the next page does not keep the scale that + chose")
    for _ in range(3):
        tab.key("-", "Minus", 189, "-")
    tab.settle()
    if tab.eval("zoxel.scale()") != 1 or tab.eval("localStorage.getItem('zoxel.step.x')") != "-1":
        fail("- steps to %s (kept %s), not to 1" % (tab.eval("zoxel.scale()"),
                                                    tab.eval("localStorage.getItem('zoxel.step.x')")))
    tab.eval("localStorage.clear()")
    tab.close()

    # On a phone the bar's first button switches to the screen and back,
    # and the choice holds for the next page.
    tab = Tab(browser, width=390, height=844, scale=3, mobile=True)
    ready(tab, url)
    button = "(()=>{const r=document.querySelector('#b button').getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2]})()"
    x, y = tab.eval(button)
    for kind in ("mousePressed", "mouseReleased"):
        tab.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})
    tab.settle()
    if tab.eval("zoxel.view()") != "x":
        fail("the bar's button does not switch the phone to the screen")
    ready(tab, "file://" + os.path.join(site, "UVODNIK.html"))
    if tab.eval("zoxel.view()") != "x":
        fail("the next page does not keep the screen chosen on the phone")
    total, off = colours(tab.screenshot())
    if off:
        fail("the screen on a phone: %d colours off the palette" % off)
    tab.eval("localStorage.clear()")
    tab.close()


def check_copy_and_find(browser, site, fail):
    tab = Tab(browser, width=1280, height=720)
    ready(tab, "file://" + os.path.join(site, "index.html"))
    # Row by row, as a reader selects it from its start to the next row's.
    copied = tab.eval(r"""(() => {
      const pre = document.querySelector('#z pre'), t = pre.firstChild, out = [];
      const text = pre.textContent, sel = getSelection(), range = document.createRange();
      let at = 0;
      for (let row = 0; row < 3; row++) {
        const next = text.indexOf('\n', at) + 1;
        range.selectNodeContents(pre);
        const walk = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
        let n, pos = 0, start = null, end = null;
        while ((n = walk.nextNode())) {
          if (!start && at < pos + n.data.length) start = [n, at - pos];
          if (!end && next <= pos + n.data.length) end = [n, next - pos];
          pos += n.data.length;
        }
        range.setStart(start[0], start[1]);
        range.setEnd(end[0], end[1]);
        sel.removeAllRanges();
        sel.addRange(range);
        out.push(sel.toString());
        at = next;
      }
      return out;
    })()""")
    for row in copied:
        if row.rstrip("\n") != row.rstrip("\n").rstrip():
            fail("a copied row ends with blanks: %r" % row)
    tab.close()

    tab = Tab(browser, width=390, height=844, scale=3, mobile=True)
    ready(tab, "file://" + os.path.join(site, "index.html"))
    # "pro" ends a row of the source, "tento" starts the next.
    if not tab.eval("window.find('napsané pro tento projekt')"):
        fail("the reading view does not find a phrase across a line break of the source")
    tab.close()


def article_cells(screens, last, top_max):
    """The viewer's rows of the article, from its saved screens: row t + 1
    is the first row of screen t."""
    rows = [s[0:160] for s in screens]
    rows += [last[r * 160:(r + 1) * 160] for r in range(25)]
    return rows


def check_reading(browser, zox2htm, source, data, site, work, cp, fail):
    tab = Tab(browser, width=390, height=844, scale=3, mobile=True)
    ready(tab, "file://" + os.path.join(site, "DLOUHY.html"))
    top_max = tab.eval("document.getElementById('z').textContent.split('\\n').length-1") - 25
    screens, last = run_viewer(zox2htm, source, data, "$DLOUHY", top_max, work)
    want = []
    for row in article_cells(screens, last, top_max):
        for col in range(80):
            ch, attr = cp[row[col * 2]], row[col * 2 + 1]
            if ch not in " \u00a0":
                want.append((ch, attr))
    got = []
    for block in tab.eval("zoxel.lines()"):
        for row in block["rows"]:
            got += [(ch, a) for ch, a in zip(row["text"], row["attrs"]) if ch not in " \u00a0"]
    if got != want:
        at = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
        fail("DLOUHY.html, reading view: %d characters, the viewer's %d; from %d: %s, the viewer's %s" %
             (len(got), len(want), at, got[at:at + 5], want[at:at + 5]))
    else:
        print("DLOUHY.html, reading view: all %d characters in order and in their attributes" % len(got))
    links = tab.eval("[[...document.querySelectorAll('#z a')].map(a=>[a.textContent,a.getAttribute('href')]),"
                     "[...document.querySelectorAll('#r a')].map(a=>[a.textContent,a.getAttribute('href')])]")
    if links[0] != links[1]:
        fail("DLOUHY.html, reading view: links %s, the screen's %s" % (links[1], links[0]))
    tab.close()


# How the reading view judges rows: a heading set in place, two rows of
# prose that the writer broke at the margin, a short line, then a table laid
# out with blanks, a box drawing and a row on blue, kept together at 80
# columns.
RULES_SOURCE = [b"$BEGIN", b"", b"|07            A HEADING", b"|07",
                b"|07  One two three four five six seven eight nine ten eleven twelve thirteen",
                b"|07  fourteen fifteen.", b"|07  Short line.", b"|07  Name     value", b"|07  " + b"\xc4" * 20,
                b"||1|15  On blue", b"$END", b""]


def check_reading_rules(browser, zox2htm, work, fail):
    source = os.path.join(work, "rules.txt")
    open(source, "wb").write(b"\r\n".join(RULES_SOURCE))
    site = os.path.join(work, "rules")
    subprocess.run([zox2htm, "--site", source, "-", site], check=True, stdout=subprocess.DEVNULL)
    tab = Tab(browser, width=390, height=844, scale=3, mobile=True)
    ready(tab, "file://" + os.path.join(site, "index.html"))
    got = tab.eval("[...document.getElementById('r').children].map(e=>[e.tagName==='P'?'p':e.className,"
                   "e.textContent.trimEnd()])")
    want = [["s", "            A HEADING"], ["e", ""],
            ["p", "One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen."],
            ["p", "Short line."], ["s", "  Name     value\n  " + "\u2500" * 20 + "\n  On blue"]]
    if got != want:
        fail("the reading view judges the rows as %s, not %s" % (got, want))
    tab.close()


def check_print(browser, site, fail):
    tab = Tab(browser, width=1280, height=720)
    ready(tab, "file://" + os.path.join(site, "DLOUHY.html"))
    screens = tab.eval("document.querySelectorAll('#z pre').length")
    for paper, w, h in (("A4", 8.27, 11.69), ("Letter", 8.5, 11)):
        pdf = base64.b64decode(tab.send("Page.printToPDF", {"paperWidth": w, "paperHeight": h,
                                                            "printBackground": False})["data"])
        pages = pdf.count(b"/Type /Page") - pdf.count(b"/Type /Pages")
        print("DLOUHY.html on %s: %d pages for %d screens" % (paper, pages, screens))
        if pages != screens:
            fail("DLOUHY.html on %s: %d pages, not one for each of its %d screens" % (paper, pages, screens))
    tab.close()


def main(args):
    exe = find_chromium()
    if not exe:
        print("SKIP: chromium is not installed (apt-get install -y chromium)")
        return SKIP
    work = tempfile.mkdtemp(prefix="site-screens-")
    try:
        if args[0] == "--count":
            site, zox2htm = os.path.abspath(args[1]), None
        else:
            zox2htm, root = os.path.abspath(args[0]), os.path.abspath(args[1])
            samples = os.path.join(root, "samples")
            source, data = os.path.join(samples, "zoxel6.txt"), os.path.join(samples, "zoxel6.dat")
            site = os.path.join(work, "site")
            subprocess.run([zox2htm, "--site", source, data, site], check=True, stdout=subprocess.DEVNULL)
            sys.path.insert(0, os.path.join(root, "tools"))
            import codepage
            cp = [chr(v) for v in codepage.UNICODE]
        browser = Browser(exe, work)
        why = browser.started()
        if why:
            print("SKIP: chromium did not start here: %s" % why)
            return SKIP
        fail = Failures()

        def start(ratio):
            # A pixel ratio of the browser's own, not an emulated one: the
            # page measures its canvas in device pixels, which emulation
            # does not scale.
            profile = os.path.join(work, "ratio-%s" % ratio)
            os.makedirs(profile)
            b = Browser(exe, profile, ["--force-device-scale-factor=%s" % ratio])
            why = b.started()
            if why:
                raise RuntimeError("chromium at a pixel ratio of %s: %s" % (ratio, why))
            return b

        try:
            check_windows(start, site, fail, count_only=zox2htm is None)
            if zox2htm:
                check_keys_and_view(browser, site, fail)
                check_copy_and_find(browser, site, fail)
                check_reading(browser, zox2htm, source, data, site, work, cp, fail)
                check_reading_rules(browser, zox2htm, work, fail)
                check_print(browser, site, fail)
        finally:
            browser.close()
        return fail.verdict()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
