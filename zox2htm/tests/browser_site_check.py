"""Checks what headless Chromium showed of the exported sample site against
the viewer's screens of the same articles.

    browser_site_check.py DOM SCREENS PAGES PICTURES SOURCE EXPORT_LOG TOOLS MARKS [--sample]

DOM is Chromium's dump of check.html (its result block holds, per page, the
pictures, links, colour tags and the preformatted rows as pieces of text
with their computed colours); SCREENS holds ID-K.bin, the scripted host's
screen of article ID after K Page Downs; PAGES the exported pages and text
dumps; MARKS the articles exported again with rows marked, "ID=ROWS ..."
(ROWS as --mark takes them). --sample adds the sample issue's own checks
(its pictures' sizes, the colour page). Exit code 0 when everything
matches, 1 with the faults listed.
"""
import html
import json
import os
import re
import sys

dom_file, screens, pages, pictures, source, export_log, tools, marks = sys.argv[1:9]
sample = "--sample" in sys.argv[9:]
sys.path.insert(0, tools)
import codepage  # noqa: E402  the project's one code page table

# The page's colour of each text colour, as the page writer writes it.
COLOURS = ["000000", "0000A8", "00A800", "00A8A8", "A80000", "A800A8", "A85400", "A8A8A8",
           "808080", "5454FC", "54FC54", "54FCFC", "FC5454", "FC54FC", "FCFC54", "FCFCFC"]
COUNTER = "/cgi-bin/Count.cgi"  # the site's page counter, served only by the site

faults = []


def fail(text):
    faults.append(text)


def rgb(hexcolour):
    return "rgb(%d, %d, %d)" % tuple(int(hexcolour[i:i + 2], 16) for i in (0, 2, 4))


def stem(article_id):
    name = article_id[1:]
    return name[:5] + name[-1] if len(name) > 6 else name


def kamenicky(data):
    return "".join(chr(codepage.UNICODE[b]) for b in data)


def rows_of(text):
    out = set()
    for item in text.split(","):
        first, _, last = item.partition("-")
        out.update(range(int(first), int(last or first) + 1))
    return out


MARKED = {stem("$" + m.split("=")[0]) + ".htm": rows_of(m.split("=")[1]) for m in marks.split()}

dom = open(dom_file, encoding="utf-8", errors="replace").read()
found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
result = json.loads(html.unescape(found.group(1)))

ids = re.findall(r"Clanek (\$\S+)", open(export_log, encoding="utf-8", errors="replace").read())
page_of = {stem(i) + ".htm": i for i in ids}
if sorted(page_of) != sorted(result):
    fail("pages %s, articles exported %s" % (sorted(result), sorted(page_of)))

# The viewer's rows 1 to MaxTop + 24 of each article: characters as the code
# page shows them, and the foreground colour of each cell.
def viewer_rows(article_id):
    name = article_id[1:]
    dump_lines = open(os.path.join(pages, stem(article_id) + ".txt"), "rb").read().count(b"\r\n")
    max_top = dump_lines - 24
    rows = {}
    for k in range(8):
        path = os.path.join(screens, "%s-%d.bin" % (name, k))
        if not os.path.exists(path):
            break
        screen = open(path, "rb").read()
        top = min(25 * k, max_top)
        for i in range(25):
            cells = screen[i * 160:(i + 1) * 160]
            rows.setdefault(top + i + 1, (kamenicky(cells[0::2]), [a & 15 for a in cells[1::2]]))
    return rows


def is_picture(piece):
    return piece[0] == "\u0000IMG"


# A page's rows from its lines: a row with a picture button is its text
# before the button, an empty line, the picture, the caption line and the
# text after it; a heading is an empty line and its picture.
def page_rows(lines, marked, page_stem):
    rows, r, i = {}, 0, 1  # lines[0] is the block's indentation, lines[1] row 0
    def at(k):
        return lines[k] if k < len(lines) else []
    def heading(k):
        return at(k) and is_picture(at(k)[0]) and re.search(r"/%s\d+\.gif$" % re.escape(page_stem), at(k)[0][1])
    while i < len(lines):
        line = at(i)
        if r in marked and line == [] and heading(i + 1):
            while r in marked:
                r += 1
            i += 2
            continue
        pieces = list(line)
        i += 1
        while at(i) == [] and at(i + 1) and is_picture(at(i + 1)[0]) and not heading(i + 1):
            caption = [(t, c, True) for t, c, _ in at(i + 2)]  # drawn in white, as a caption
            pieces += caption + at(i + 3)
            i += 4
        rows[r] = pieces
        r += 1
    return rows


for name, page in sorted(result.items()):
    for src, width, height in page["imgs"]:
        if not src.startswith(COUNTER) and width == 0:
            fail("%s: picture %s did not load" % (name, src))

    for href, text in page["links"]:
        if href.startswith("javascript:history.go(-") or href in ("../../clanky.html", "../../home.html"):
            continue
        targets = {kamenicky(t) for c, t in re.findall(rb"~([^~]*)~.([^\]]*)\]", open(source, "rb").read())
                   if kamenicky(c) == text}
        if not targets:
            fail("%s: link %r has no button of that caption" % (name, text))
        for t in targets:
            if href != stem("$" + t) + ".htm" or href not in result:
                fail("%s: link %r leads to %s, not to the page of $%s" % (name, text, href, t))

    article = page_of.get(name)
    if article is None:
        continue
    viewer = viewer_rows(article)
    rows = page_rows(page["rows"], MARKED.get(name, set()), name[:-4])
    # The block's last lines hold only the indentation of the footer's tags.
    while rows and not "".join(p[0] for p in rows[max(rows)] if not is_picture(p)).strip():
        del rows[max(rows)]
    last = max(rows)
    if last > max(viewer):
        fail("%s: %d rows, the viewer has %d" % (name, last, max(viewer)))
        continue
    for r in range(1, last + 1):
        if r in MARKED.get(name, set()):
            continue
        want_text, want_fg = viewer[r]
        pieces = [p for p in rows.get(r, []) if not is_picture(p)]
        got = "".join(p[0] for p in pieces)
        if got.rstrip() != want_text.rstrip():
            fail("%s row %d:\n  page   %r\n  viewer %r" % (name, r, got.rstrip(), want_text.rstrip()))
            continue
        column = 0
        for text, colour, caption in pieces:
            for ch in text:
                if not caption and ch.strip() and colour != rgb(COLOURS[want_fg[column]]):
                    fail("%s row %d column %d %r: %s, the viewer's colour is %s" %
                         (name, r, column + 1, ch, colour, COLOURS[want_fg[column]]))
                column += 1
    for r in range(last + 1, max(viewer) + 1):
        if viewer[r][0].strip():
            fail("%s: row %d %r is not on the page" % (name, r, viewer[r][0].rstrip()))

if sample:
    sizes = {src.rsplit("/", 1)[-1]: (w, h) for page in result.values() for src, w, h in page["imgs"]}
    for picture, size in (("OBRAZY1.gif", (640, 16)), ("DLOUHY1.gif", (640, 16)), ("obr1.gif", (160, 160)),
                          ("obr2.gif", (320, 240))):
        if sizes.get(picture) != size:
            fail("picture %s shows as %s, not %s" % (picture, sizes.get(picture), size))

    shown = {c.lstrip("#") for c, computed in result.get("BARVY.htm", {}).get("fonts", []) if computed == rgb(c.lstrip("#"))}
    for hexcolour in COLOURS:
        if hexcolour not in shown:
            fail("colour #%s does not render on the colour page" % hexcolour)

for f in faults:
    print("FAIL: " + f)
print("PASS" if not faults else "%d faults" % len(faults))
sys.exit(1 if faults else 0)
