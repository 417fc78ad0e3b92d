#!/usr/bin/env python3
"""The web edition of the sample issue in headless Chromium, against the
viewer itself.

    site_browser_test.py ZOX2HTM SCRVIEW SOURCE_ROOT

- Every link of every page resolves to a file of the site, and clicking each
  button's caption lands where the viewer's button leads: the article's page,
  the picture's page, or N pages back along the way the test came.
- Every page, scrolled row by row with the page's own keys, lays out the
  cells of the viewer's screens (the scripted host's saved screens at the
  same scroll positions): character, colour and background, read from the
  layout and the computed styles.
- The first screen of every page, captured at 16 px, is pixel for pixel the
  picture that scrview --png draws of the viewer's saved screen; at a device
  scale of 2, and in a window wide enough for the page's double size, each
  of its pixels is a square of 2 x 2.

Chromium is driven through its DevTools protocol over a pipe
(tests/browser/chromium.py). Exit code 77 (skipped) with the reason where
Chromium is missing or cannot start.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "browser"))
from chromium import SKIP, Browser, Failures, Tab, find_chromium, read_png  # noqa: E402
# The VGA's colours of colour text mode, as the screen pictures draw them.
COLOURS = ["000000", "0000a8", "00a800", "00a8a8", "a80000", "a800a8", "a85400", "a8a8a8",
           "545454", "5454fc", "54fc54", "54fcfc", "fc5454", "fc54fc", "fcfc54", "fcfcfc"]


def rgb_css(hex6):
    return "rgb(%d, %d, %d)" % (int(hex6[0:2], 16), int(hex6[2:4], 16), int(hex6[4:6], 16))


def read_codepage(root):
    """The character each code page byte shows, from the tools' code page module."""
    sys.path.insert(0, os.path.join(root, "tools"))
    import codepage
    return [chr(v) for v in codepage.UNICODE]


def differing_pixels(a, b, scale=1):
    """Pixels of picture b (scale times as large) that differ from a."""
    wa, ha, ra = a
    wb, hb, rb = b
    if (wb, hb) != (wa * scale, ha * scale):
        return wb * hb or 1
    diff = 0
    for y in range(hb):
        row_a, row_b = ra[y // scale], rb[y]
        if scale == 1:
            if row_a == row_b:
                continue
            diff += sum(1 for x in range(wb) if row_a[x * 3:x * 3 + 3] != row_b[x * 3:x * 3 + 3])
        else:
            wide = b"".join(row_a[x * 3:x * 3 + 3] * scale for x in range(wa))
            if wide != row_b:
                diff += sum(1 for x in range(wb) if wide[x * 3:x * 3 + 3] != row_b[x * 3:x * 3 + 3])
    return diff


# The cells in view: for each character of the screen block, its box from
# the layout and its colours from the computed styles.
CELLS_JS = r"""(() => {
  // The text in its own colours, as the page shows it without its canvas.
  // The page keeps its height, and so its scroll position.
  const root = document.documentElement, canvas = root.classList.contains('cv');
  document.body.style.paddingBottom = getComputedStyle(document.body).paddingBottom;
  root.classList.remove('cv');
  const pre = document.getElementById('z');
  const walk = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  const styles = new Map();
  const back = el => {
    for (; el; el = el.parentElement) {
      const c = getComputedStyle(el).backgroundColor;
      if (c !== 'rgba(0, 0, 0, 0)' && c !== 'transparent') return c;
    }
    return 'none';
  };
  const out = [];
  let n;
  while ((n = walk.nextNode())) {
    const el = n.parentElement;
    if (!styles.has(el)) styles.set(el, [getComputedStyle(el).color, back(el)]);
    const st = styles.get(el), s = n.data;
    for (let i = 0; i < s.length;) {
      const cp = s.codePointAt(i), len = cp > 0xffff ? 2 : 1;
      if (s[i] !== '\n') {
        range.setStart(n, i);
        range.setEnd(n, i + len);
        const r = range.getBoundingClientRect();
        if (r.bottom > 0 && r.top < innerHeight)
          out.push([r.left, r.top, r.width, r.height, String.fromCodePoint(cp), st[0], st[1]]);
      }
      i += len;
    }
  }
  if (canvas) root.classList.add('cv');
  document.body.style.paddingBottom = '';
  return out;
})()"""

LINKS_JS = r"""[...document.querySelectorAll('a')].map(a => ({text: a.textContent, href: a.getAttribute('href')}))"""

LINK_AT_JS = r"""(() => {
  const a = document.querySelectorAll('a')[%d];
  a.scrollIntoView({block: 'center'});
  const t = document.createTreeWalker(a, NodeFilter.SHOW_TEXT).nextNode();
  const range = document.createRange();
  range.setStart(t, 0);
  range.setEnd(t, 1);
  const r = range.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
})()"""


def ready(tab, url):
    """Opens the page and waits until its canvas is drawn."""
    tab.open(url)
    tab.wait_for("window.zoxel", "the page's view script")
    tab.settle()


def click_link(tab, k):
    """Clicks the middle of the first character of the page's k-th link."""
    x, y = tab.eval(LINK_AT_JS % k)
    return tab.click(x, y)


# ------------------------------------------------------------------ the test


def compare_shot(tab, want, clip, scale, what, fail):
    """Screenshots the clip (x, y, width, height) and compares it with the
    picture `want` drawn `scale` times as large; prints the count either way."""
    diff = differing_pixels(want, tab.screenshot(clip), scale)
    print("%s: %d pixels differ" % (what, diff))
    if diff:
        fail("%s: %d pixels differ" % (what, diff))

def source_articles(path, cp):
    """{id: [(caption, target)]} for the articles of the source, and the
    picture section names."""
    lines = open(path, "rb").read().split(b"\r\n")
    articles, pictures, i = {}, set(), 0
    while i < len(lines):
        line = lines[i].decode("latin-1")
        if line.startswith("$") and i + 1 < len(lines):
            if lines[i + 1] == b"$PIC":
                pictures.add(line[1:])
                i += 3
                continue
            buttons = []
            i += 1
            while i < len(lines) and lines[i] not in (b"$END", b"$PIC", b"$FLI", b"$EXPORT", b"$EXPBIN"):
                body, k = lines[i], 0
                while k < len(body):
                    if body[k:k + 2] == b"~~":
                        k += 2
                    elif body[k:k + 1] == b"~":
                        close = body.index(b"~", k + 1)
                        end = body.index(b"]", close + 2)
                        caption = "".join(cp[c] for c in body[k + 1:close])
                        buttons.append((caption, body[close + 2:end].decode("latin-1")))
                        k = end + 1
                    else:
                        k += 1
                i += 1
            articles[line] = buttons
        i += 1
    return articles, pictures


def page_of(name):
    return "index.html" if name == "BEGIN" else name + ".html"


def run_viewer(zox2htm, source, data, article_id, top_max, work):
    """The viewer's saved screens: at the top, after each Down up to the row
    before the last, and after End and Page Down."""
    script = ["save " + os.path.join(work, "d0.bin")]
    for k in range(1, top_max):
        script += ["key down", "wait 100", "save " + os.path.join(work, "d%d.bin" % k)]
    script += ["key end", "wait 100", "key pgdn", "wait 100", "save " + os.path.join(work, "last.bin")]
    path = os.path.join(work, "script.txt")
    open(path, "w").write("\n".join(script) + "\n")
    subprocess.run([zox2htm, "--script", path, source, data, article_id], check=True,
                   stdout=subprocess.DEVNULL, cwd=work)
    screens = [open(os.path.join(work, "d%d.bin" % k), "rb").read() for k in range(top_max)]
    return screens, open(os.path.join(work, "last.bin"), "rb").read()


def compare_cells(cells, screen, cp, where, fail):
    grid = {}
    for left, top, width, height, ch, fg, bg in cells:
        if width != 8 or height != 16 or left % 8 or top % 16:
            fail("%s: a cell laid out at %s,%s of %sx%s" % (where, left, top, width, height))
            return
        grid[(int(top) // 16, int(left) // 8)] = (ch, fg, bg)
    bad = 0
    for row in range(25):
        for col in range(80):
            byte, attr = screen[(row * 80 + col) * 2], screen[(row * 80 + col) * 2 + 1]
            want = (cp[byte], rgb_css(COLOURS[attr & 15]), rgb_css(COLOURS[(attr >> 4) & 7]))
            got = grid.get((row, col))
            if got is None and cp[byte] in " \u00a0" and not attr & 0x70:
                continue  # a trailing blank on black, left out of the row
            if got != want:
                if bad < 3:
                    fail("%s: screen row %d column %d is %r, the viewer shows %r" % (where, row + 1, col + 1, got, want))
                bad += 1
    if bad > 3:
        fail("%s: %d cells differ in all" % (where, bad))



def main():
    zox2htm, scrview, root = (os.path.abspath(a) for a in sys.argv[1:4])
    browser_exe = find_chromium()
    if not browser_exe:
        print("SKIP: chromium is not installed (apt-get install -y chromium)")
        return SKIP
    samples = os.path.join(root, "samples")
    source, data = os.path.join(samples, "zoxel6.txt"), os.path.join(samples, "zoxel6.dat")
    cp = read_codepage(root)
    work = tempfile.mkdtemp(prefix="site-browser-")
    try:
        site = os.path.join(work, "site")
        subprocess.run([zox2htm, "--site", source, data, site], check=True, stdout=subprocess.DEVNULL)
        browser = Browser(browser_exe, work)
        why = browser.started()
        if why:
            print("SKIP: chromium did not start here: %s" % why)
            return SKIP
        try:
            fail = Failures()
            check_pages(browser, zox2htm, scrview, source, data, site, work, cp, fail)
            check_links(browser, zox2htm, source, data, site, work, cp, fail)
        finally:
            browser.close()
        return fail.verdict()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def url_of(site, name):
    return "file://" + os.path.join(site, name)


def check_pages(browser, zox2htm, scrview, source, data, site, work, cp, fail):
    articles, _ = source_articles(source, cp)
    for article_id in articles:
        page = page_of(article_id[1:])
        # One row more than the screen: the bar of the page's controls.
        tab = Tab(browser, height=416)
        ready(tab, url_of(site, page))
        rows = tab.eval("Math.round(document.getElementById('z').getBoundingClientRect().height/16)")
        top_max = rows - 25
        screens, last = run_viewer(zox2htm, source, data, article_id, top_max, work)
        # Row by row with the Down key, then End to the last screen.
        for t in range(top_max):
            if t:
                tab.key("ArrowDown", "ArrowDown", 40)
            y = tab.eval("scrollY")
            if y != t * 16:
                fail("%s: Down scrolled to %s, not %d" % (page, y, t * 16))
            compare_cells(tab.eval(CELLS_JS), screens[t], cp, "%s at row %d" % (page, t + 1), fail)
        tab.key("End", "End", 35)
        if tab.eval("scrollY") != top_max * 16:
            fail("%s: End scrolled to %s, not %d" % (page, tab.eval("scrollY"), top_max * 16))
        compare_cells(tab.eval(CELLS_JS), last, cp, "%s at its end" % page, fail)
        tab.key("Home", "Home", 36)
        tab.key("PageDown", "PageDown", 34)
        if tab.eval("scrollY") != min(25, top_max) * 16:
            fail("%s: Page Down scrolled to %s" % (page, tab.eval("scrollY")))
        tab.key("Home", "Home", 36)

        # The first screen as the screen picture draws it.
        png = os.path.join(work, "d0.png")
        subprocess.run([scrview, "--png", png, os.path.join(work, "d0.bin")], check=True)
        want = read_png(open(png, "rb").read())
        compare_shot(tab, want, (0, 0, 640, 400), 1, "%s against scrview --png of the viewer's screen" % page, fail)
        tab.close()
        if page == "index.html":
            tab = Tab(browser, height=416, scale=2)
            ready(tab, url_of(site, page))
            compare_shot(tab, want, (0, 0, 640, 400), 2, "%s at a device scale of 2" % page, fail)
            tab.close()
            # A wide window draws the page twice as large, centred on a whole pixel.
            tab = Tab(browser, width=1401, height=832)
            ready(tab, url_of(site, page))
            compare_shot(tab, want, (60, 0, 1280, 800), 2, "%s in a window 1401 pixels wide" % page, fail)
            tab.close()

    # Blink: animated where motion is welcome, still where it is not, in the
    # page without its canvas and on the canvas.
    tab = Tab(browser, height=416)
    ready(tab, url_of(site, "BARVY.html"))
    names = ("(()=>{const r=document.documentElement;r.classList.remove('cv');"
             "const n=[...document.querySelectorAll('pre *')].filter(e=>/^c[89a-f]/.test(e.className))"
             ".map(e=>getComputedStyle(e).animationName);r.classList.add('cv');return n})()")
    # Four pictures 100 ms apart see the cells blink at least once (every 229 ms).
    shots = lambda: [tab.screenshot() for _ in range(4) if tab.eval("new Promise(r=>setTimeout(r,100))") is None]
    still, still_shots = tab.eval(names), shots()
    tab.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "no-preference"}]})
    moving, moving_shots = tab.eval(names), shots()
    if not still or set(still) != {"none"} or set(moving) != {"k"}:
        fail("blinking cells: %s with reduced motion, %s without" % (still, moving))
    still_kinds, moving_kinds = len({str(x) for x in still_shots}), len({str(x) for x in moving_shots})
    if still_kinds != 1 or moving_kinds != 2:
        fail("blinking cells on the canvas: %d pictures with reduced motion, %d without" % (still_kinds, moving_kinds))
    tab.close()


def check_links(browser, zox2htm, source, data, site, work, cp, fail):
    articles, pictures = source_articles(source, cp)
    # The way a reader takes from the start page to each page.
    way = {"BEGIN": ["BEGIN"]}
    queue = ["BEGIN"]
    while queue:
        a = queue.pop(0)
        for _, target in articles["$" + a]:
            if not target.startswith("|") and target not in way and "$" + target in articles:
                way[target] = way[a] + [target]
                queue.append(target)

    def walk_to(name):
        tab = Tab(browser)
        tab.open(url_of(site, "index.html"))
        for step in way[name][1:]:
            click_link(tab, [l["href"] for l in tab.eval(LINKS_JS)].index(page_of(step)))
        return tab

    # Every link resolves to a file of the site.
    for dirpath, _, files in os.walk(site):
        for f in files:
            if not f.endswith(".html"):
                continue
            for href in re.findall(r'(?:href|src)="([^"]+)"', open(os.path.join(dirpath, f), encoding="utf-8").read()):
                if not href.startswith("data:") and not os.path.isfile(os.path.join(dirpath, href)):
                    fail("%s: %s leads to no file" % (f, href))

    clicks = 0
    for article_id, buttons in articles.items():
        name = article_id[1:]
        if name not in way:
            fail("%s cannot be reached from the start page" % name)
            continue
        tab = walk_to(name)
        links = tab.eval(LINKS_JS)
        tab.close()
        if [l["text"] for l in links] != [c for c, _ in buttons]:
            fail("%s: links %s, buttons %s" % (name, [l["text"] for l in links], [c for c, _ in buttons]))
            continue
        for k, (caption, target) in enumerate(buttons):
            if target.startswith("|"):
                n = int(target[1:])
                path = way[name]
                # Past the start page: back to where the reader came from.
                want = page_of(path[-1 - n]) if n < len(path) else "about:blank"
            elif target in pictures:
                want = "pictures/%s.html" % target
            else:
                want = page_of(target)
            tab = walk_to(name)
            landed = click_link(tab, k)
            clicks += 1
            if landed != (want if want == "about:blank" else url_of(site, want)):
                fail("%s: clicking %r (%s) landed on %s, not %s" % (name, caption, target, landed, want))
            elif target in pictures:
                # The picture is there, is the export's own cut, and a click
                # on it goes back.
                if not tab.eval("document.images.length===1&&document.images[0].naturalWidth>0"):
                    fail("%s: the picture does not show" % want)
                back = tab.eval("(()=>{const r=document.images[0].getBoundingClientRect();"
                                "return [r.left+r.width/2,r.top+r.height/2]})()")
                if tab.click(back[0], back[1]) != url_of(site, page_of(name)):
                    fail("%s: a click on the picture does not go back to %s" % (want, page_of(name)))
            tab.close()
    print("%d buttons clicked" % clicks)

    # Esc and Backspace go back as the viewer's right button does.
    for name, key, code, vk in (("DLOUHY", "Escape", "Escape", 27), ("UVODNIK", "Backspace", "Backspace", 8)):
        tab = walk_to(name)
        if tab.key_leaving(key, code, vk) != url_of(site, "index.html"):
            fail("%s: %s does not go back to the start page" % (name, key))
        tab.close()

    # Without scripts the links work as they are: a back step follows its
    # address, the page nearest the start page that leads here (with them
    # it would go back to UVODNIK.html, the page before).
    tab = Tab(browser)
    tab.send("Emulation.setScriptExecutionDisabled", {"value": True})
    tab.open(url_of(site, "index.html"))
    for step in ("UVODNIK.html", "DLOUHY.html"):
        tab.click(*tab.eval(LINK_AT_JS % [l["href"] for l in tab.eval(LINKS_JS)].index(step)))
    back = [c for c, t in articles["$DLOUHY"]].index("Zpět")
    if tab.click(*tab.eval(LINK_AT_JS % back)) != url_of(site, "index.html"):
        fail("without scripts, |1 on DLOUHY.html does not lead to the start page")
    tab.close()

    # A page opened on its own, with no history to go back in: a back step
    # follows its link to the start page.
    tab = Tab(browser, url=url_of(site, "UVODNIK.html"))
    tab.loaded()
    k = [c for c, _ in articles["$UVODNIK"]].index("O dvě úrovně zpět")
    if tab.eval("history.length") != 1 or click_link(tab, k) != url_of(site, "index.html"):
        fail("UVODNIK.html opened on its own: |2 does not lead to the start page")
    tab.close()

    export = os.path.join(work, "export")
    os.makedirs(export)
    subprocess.run([zox2htm, "--export", source, data, "$OBRAZKY"], check=True, cwd=export, stdout=subprocess.DEVNULL)
    for p in sorted(pictures):
        if open(os.path.join(site, "pictures", p), "rb").read() != open(os.path.join(export, p), "rb").read():
            fail("pictures/%s is not the picture the export cuts out" % p)


if __name__ == "__main__":
    sys.exit(main())
