#!/usr/bin/env python3
"""The archive edition of stand-in issues 0 to 6 in headless Chromium.

    archive_browser_test.py ZOX2HTM ISSUEPACK ZOXUNPACK MAKE_OLD_ISSUE SCRVIEW SOURCE_ROOT

- Every link, picture, icon and script of every page resolves to a file of
  the archive, and every issue page's title holds its issue number.
- The index lists the issues, each with its cover.
- A search without diacritics finds the row known to hold them, and its hit
  opens the article scrolled to that row, with the row marked; in wide
  windows, where the page is drawn at a larger scale, after the + and - keys,
  a resize and a switch to the reading view, the mark frames the row as it
  is drawn then and is in view. The time the
  search takes in the page is printed, here and over seven issues of full
  size (a figure to read, not a limit the test holds).
- An issue's title screen page is pixel for pixel what scrview --png draws
  of the title screen that zoxunpack unpacks.
- axe-core over a page of every kind: no violation but colour contrast.

Exit code 77 (skipped) where Chromium is missing or cannot start.
"""

import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "browser"))
import archive_fixture  # noqa: E402
import axe_check  # noqa: E402
from chromium import SKIP, Browser, Tab, find_chromium, read_png  # noqa: E402
from site_browser_test import differing_pixels  # noqa: E402

# Everything a page loads or leads to, as the browser resolves it.
REFS_JS = r"""[...document.querySelectorAll('a[href],img[src],link[href],script[src]')]
  .map(e => (e.href || e.src).split('#')[0].split('?')[0])"""


def url_of(root, path):
    return "file://" + os.path.join(root, path)


def check_pages(browser, out, fail):
    """Links resolve; titles hold the issue number."""
    checked = 0
    for dirpath, _, files in os.walk(out):
        for f in sorted(files):
            if not f.endswith(".html"):
                continue
            path = os.path.relpath(os.path.join(dirpath, f), out)
            tab = Tab(browser)
            tab.open(url_of(out, path))
            for ref in tab.eval(REFS_JS):
                if not ref.startswith("file://") or not os.path.isfile(ref[len("file://"):]):
                    fail("%s: %s leads to no file of the archive" % (path, ref))
            issue = path.split("/")[0]
            if issue.isdigit() and not tab.eval("document.title").startswith("Zoxel #%s \u2013 " % issue):
                fail("%s: the title %r holds no issue number" % (path, tab.eval("document.title")))
            tab.close()
            checked += 1
    print("%d pages checked" % checked)


def check_index(browser, out, fail):
    tab = Tab(browser, width=1000, height=700)
    tab.open(url_of(out, "index.html"))
    covers = tab.eval("[...document.querySelectorAll('ul.covers li')].map(li => [li.textContent, "
                      "li.querySelector('img').naturalWidth])")
    want = ["Zoxel #%d" % n for n in range(7)]
    if [c[0].split(",")[0] for c in covers] != want or any(w != 640 for _, w in covers):
        fail("the index lists %s" % covers)
    tab.close()


def check_search(browser, out, fail):
    tab = Tab(browser, width=1000, height=700)
    tab.open(url_of(out, "search.html"))
    timed = "(()=>{const t=performance.now();const n=zoxelSearch(%s);return [n,performance.now()-t]})()"
    query = "ceska pismena"
    first = tab.eval(timed % json.dumps(query))
    later = [tab.eval(timed % json.dumps(q))[1] for q in ("zluto", "kun upel", query)]
    print("search over the 7 issues: %.1f ms the first search after the page loaded, %.1f ms later (most)"
          % (first[1], max(later)))
    hits = tab.eval("[...document.querySelectorAll('#hits a')].map(a => [a.getAttribute('href'), a.textContent])")
    want = "%d/CESKY.html#r" % archive_fixture.CZECH_ISSUE
    if first[0] != 1 or len(hits) != 1 or not hits[0][0].startswith(want):
        fail("%r found %s, not one hit in %s" % (query, hits, want))
        return
    if archive_fixture.CZECH_ROW not in hits[0][1] or "Zoxel #5 \u2013 \u010ce\u0161tina" not in hits[0][1]:
        fail("the hit shows %r" % hits[0][1])
    for q in ("\u010cESK\u00c1 P\u00cdSMENA", "Kun  UPEL", "zlutoucky kun"):
        if tab.eval("zoxelSearch(%s)" % json.dumps(q)) != 1:
            fail("%r finds no row" % q)
    # A title with quotes, a backslash and markup in it comes through the index as it is.
    tab.eval("zoxelSearch(%s)" % json.dumps(archive_fixture.ODD_ROW))
    odd = tab.eval("[...document.querySelectorAll('#hits a span')].map(s => s.textContent)")
    if not odd or archive_fixture.ODD_TITLE not in odd[0]:
        fail("the hit of the odd title shows %s" % odd)
    tab.eval("zoxelSearch(%s)" % json.dumps(query))
    row = int(hits[0][0].split("#r")[1])
    box = tab.eval("(()=>{const r=document.querySelector('#hits a').getBoundingClientRect();"
                   "return [r.left+5,r.top+5]})()")
    landed = tab.click(box[0], box[1])
    if landed != url_of(out, hits[0][0]):
        fail("the hit opened %s" % landed)
    tab.wait_for("!!document.getElementById('zoxel-row')", "the row's mark")
    mark = tab.eval("(()=>{const p=document.querySelector('main pre'),m=document.getElementById('zoxel-row'),"
                    "h=parseFloat(getComputedStyle(p).lineHeight);"
                    "return [m.getBoundingClientRect().top-p.getBoundingClientRect().top,h,"
                    "m.getBoundingClientRect().top,innerHeight,p.textContent.split('\\n')[%d]]})()" % (row - 1))
    offset, line, top, height, text = mark
    if abs(offset - (row - 1) * line) > 0.5 or not 0 <= top < height or archive_fixture.CZECH_ROW not in text:
        fail("the mark of row %d: %s" % (row, mark))
    tab.close()
    check_scaled_mark(browser, url_of(out, hits[0][0]), row, fail)


# The mark's box, the box of the row at the canvas's scale (the screen view:
# 80 columns of 8 k device pixels from the screens' left edge, each row 16 k
# high) and the box of the hit's text where the browser laid it out, all in
# the window's CSS pixels; and the canvas's scale.
BOXES_JS = r"""((row, text) => {
  const box = r => [r.left, r.top, r.width, r.height];
  const m = document.getElementById('zoxel-row'), k = zoxel.scale(), d = devicePixelRatio;
  const inView = zoxel.view() === 'x' ? document.getElementById('z') : document.getElementById('r');
  const walk = document.createTreeWalker(inView, NodeFilter.SHOW_TEXT);
  let found = null, n;
  while (!found && (n = walk.nextNode())) {
    const at = n.data.indexOf(text);
    if (at >= 0) { const g = document.createRange(); g.setStart(n, at); g.setEnd(n, at + text.length);
      found = box(g.getBoundingClientRect()); }
  }
  const p = document.querySelector('#z pre').getBoundingClientRect();
  return {mark: m && box(m.getBoundingClientRect()), view: zoxel.view(), k: k, rowHeight: 16 * k / d,
          row: [p.left, p.top + (row - 1) * 16 * k / d, 640 * k / d, 16 * k / d], text: found,
          height: innerHeight}
})(%d, %s)"""


def check_scaled_mark(browser, url, row, fail):
    """A hit opened in a wide window, where the page is drawn at k = 2 or more
    device pixels a font pixel: the mark frames the row as drawn, in view,
    and again after each change of scale and in the reading view."""
    text = archive_fixture.CZECH_ROW

    def near(a, b):
        return all(abs(x - y) <= 1 for x, y in zip(a, b))

    def check(tab, what, least_k):
        tab.settle()
        got = tab.eval(BOXES_JS % (row, json.dumps(text)))
        mark, found = got["mark"], got["text"]
        if not mark or not found or got["k"] < least_k:
            fail("%s: no mark, no text or too small a scale: %s" % (what, got))
            return
        inside = (mark[0] - 1 <= found[0] and found[0] + found[2] <= mark[0] + mark[2] + 1 and
                  mark[1] - 1 <= found[1] and found[1] + found[3] <= mark[1] + mark[3] + 1)
        if got["view"] == "x":
            right = near(mark, got["row"]) and inside
        else:  # the row's text where the reading view wrapped it: the frame is its box
            right = inside and near([mark[1], mark[3]], [found[1], found[3]])
        in_view = 0 <= mark[1] and mark[1] + mark[3] <= got["height"] - got["rowHeight"]  # above the bar
        if not right or not in_view:
            fail("%s: the mark of row %d is not on the row as drawn: %s" % (what, row, got))

    tab = Tab(browser, width=1280, height=900)
    tab.open(url)
    tab.wait_for("window.zoxel&&!!document.getElementById('zoxel-row')", "the row's mark")
    check(tab, "1280x900", 2)
    tab.key("+", "Equal", 187, "+")
    check(tab, "1280x900 after +", 3)
    tab.key("-", "Minus", 189, "-")
    check(tab, "1280x900 after + and -", 2)
    tab.resize(1920, 1080)
    check(tab, "resized to 1920x1080", 2)
    tab.eval("document.querySelector('#b button[data-z=v]').click()")
    check(tab, "1920x1080 in the reading view", 1)
    tab.eval("localStorage.clear()")
    tab.close()
    tab = Tab(browser, width=1920, height=1080)
    tab.open(url)
    tab.wait_for("window.zoxel&&!!document.getElementById('zoxel-row')", "the row's mark")
    check(tab, "1920x1080", 2)
    tab.close()


def time_full_size(browser, tools, root, work):
    """The search over seven issues of full size, timed in the page."""
    full = os.path.join(work, "full")
    files = archive_fixture.make(full, tools["make_old_issue"], tools["issuepack"], root, text_bytes=300000)
    out = os.path.join(full, "archive")
    subprocess.run([tools["zox2htm"], "--archive", out] + files["good"], check=True, stdout=subprocess.DEVNULL)
    tab = Tab(browser, width=1000, height=700)
    tab.open(url_of(out, "search.html"))
    timed = "(()=>{const t=performance.now();const n=zoxelSearch(%s);return [n,performance.now()-t]})()"
    first = tab.eval(timed % json.dumps("ceska pismena"))
    rest = [tab.eval(timed % json.dumps(q)) for q in ("ceska pismena", "novinka zvuk", "kun upel", "xyzzy")]
    print("search over the 7 issues at full size (%d KB of index): %.1f ms the first search, then %s"
          % (os.path.getsize(os.path.join(out, "search-index.js")) // 1024, first[1],
             ", ".join("%d hits in %.1f ms" % (n, ms) for n, ms in rest)))
    tab.close()


def check_title_screen(browser, tools, files, out, work, fail):
    unpacked = os.path.join(work, "unpacked")
    os.makedirs(unpacked)
    shutil.copy(files["good"][5], unpacked)
    subprocess.run([tools["zoxunpack"], os.path.join(unpacked, "zoxel.5")], check=True, stdout=subprocess.DEVNULL)
    png = os.path.join(work, "title5.png")
    subprocess.run([tools["scrview"], "--png", png, os.path.join(unpacked, "zoxel5-title.bin")], check=True,
                   stdout=subprocess.DEVNULL)
    tab = Tab(browser, height=416)  # one row more than the screen, for the page's bar
    tab.open(url_of(out, "5/index.html"))
    tab.wait_for("window.zoxel||!document.getElementById('z')", "the page's view script")
    tab.settle()
    x, y = tab.eval("(()=>{const r=document.querySelector('pre').getBoundingClientRect();return [r.left,r.top]})()")
    diff = differing_pixels(read_png(open(png, "rb").read()), tab.screenshot((x, y, 640, 400)))
    print("5/index.html against scrview --png of zoxel5-title.bin: %d pixels differ" % diff)
    if diff:
        fail("the title screen page differs from scrview --png in %d pixels" % diff)
    tab.close()


def check_axe(browser, out, fail):
    why = axe_check.available()
    if why:
        print("axe-core not run: %s" % why)
        return
    pictures = sorted(os.listdir(os.path.join(out, "2", "pictures")))
    kinds = ["index.html", "search.html?q=ceska", "5/index.html", "5/start.html", "5/CESKY.html", "5/credits.html",
             "5/closing.html", "2/pictures/" + next(p for p in pictures if p.endswith(".html"))]
    for page in kinds:
        tab = Tab(browser, width=1000, height=700)
        tab.open(url_of(out, page))
        found = axe_check.violations(tab)
        for v in axe_check.not_contrast(found):
            fail("%s: %s" % (page, axe_check.describe(v)))
        print("axe %s: %d violations, %d of them colour contrast" % (page, len(found),
                                                                   len(found) - len(axe_check.not_contrast(found))))
        tab.close()


def main():
    names = ("zox2htm", "issuepack", "zoxunpack", "make_old_issue", "scrview")
    tools = dict(zip(names, (os.path.abspath(a) for a in sys.argv[1:6])))
    root = os.path.abspath(sys.argv[6])
    exe = find_chromium()
    if not exe:
        print("SKIP: chromium is not installed (apt-get install -y chromium)")
        return SKIP

    def body(work, fail):
        files = archive_fixture.make(work, tools["make_old_issue"], tools["issuepack"], root)
        out = os.path.join(work, "archive")
        subprocess.run([tools["zox2htm"], "--archive", out] + files["good"], check=True, stdout=subprocess.DEVNULL)
        browser = Browser(exe, work)
        why = browser.started()
        if why:
            print("SKIP: chromium did not start here: %s" % why)
            return SKIP
        try:
            check_pages(browser, out, fail)
            check_index(browser, out, fail)
            check_search(browser, out, fail)
            check_title_screen(browser, tools, files, out, work, fail)
            check_axe(browser, out, fail)
            time_full_size(browser, tools, root, work)
        finally:
            browser.close()

    return archive_fixture.run("archive-browser-", body)


if __name__ == "__main__":
    sys.exit(main())
