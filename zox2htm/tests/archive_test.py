#!/usr/bin/env python3
"""The archive edition as a keeper runs it: zox2htm --archive over the
stand-in data files of issues 0 to 6 and the bad inputs beside them.

    archive_test.py ZOX2HTM ISSUEPACK ZOXUNPACK MAKE_OLD_ISSUE SOURCE_ROOT

- Every bad file is named with its reason and left out, the run ends with
  exit code 1, and every good issue is still written, with nothing of the
  run left beside it.
- An issue's articles and pictures are those that --site makes of the files
  zoxunpack unpacks from its data file; its title, credits and closing
  pages, cover and context (title, description, icon, ways back) are there.
- The viewer opens a data file in place of its source text and pictures.
- A run in which not one file is a data file writes nothing and ends with
  exit code 1: an archive there keeps every byte, a missing folder is not
  made.
- --base-url writes the site map of every page and each page's canonical
  address; a base address that is no http(s) address is refused.
"""

import os
import re
import subprocess
import sys
import shutil
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archive_fixture  # noqa: E402


def run(args, cwd=None):
    p = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def pages(folder):
    """Every file under `folder`, from it."""
    out = []
    for dirpath, _, files in os.walk(folder):
        out += [os.path.relpath(os.path.join(dirpath, f), folder) for f in files]
    return sorted(out)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def screen_block(html):
    m = re.search(r"<pre>.*?</pre>", html, re.S)
    return m.group(0) if m else None


def check_bad_inputs_and_issues(tools, files, work, fail):
    zox2htm, _, zoxunpack = tools["zox2htm"], tools["issuepack"], tools["zoxunpack"]
    good = files["good"]
    out = os.path.join(work, "archive")
    code, console = run([zox2htm, "--archive", out] + good[:4] + [files["cut"]] + good[4:] +
                        [files["foreign"], files["twice"]])
    if code != 1:
        fail("a run with bad files ends with %d, not 1:\n%s" % (code, console))
    for what, want in (("cut", "cut short"), ("foreign", "neni datovy soubor Zoxelu"),
                       ("twice", "Zoxel #1 uz je v archivu z " + good[1])):
        line = [l for l in console.splitlines() if "Vynechano: " + files[what] + ":" in l]
        if len(line) != 1 or want not in line[0]:
            fail("%s file: no line naming it with %r:\n%s" % (what, want, console))
    listed = pages(out)
    litter = [p for p in pages(work) if "/.zoxel-" in "/" + p or "$" in p]
    if litter:
        fail("left beside the archive: %s" % litter[:5])
    index = read(os.path.join(out, "index.html"))
    for issue in range(7):
        n = str(issue)
        for page in ("index.html", "start.html", "credits.html", "closing.html", "cover.gif"):
            if os.path.join(n, page) not in listed:
                fail("issue %d has no %s" % (issue, page))
        if ('href="%s/index.html"' % n) not in index or ("Zoxel #%d</strong>" % issue) not in index:
            fail("the archive index does not list issue %d" % issue)
        with open(os.path.join(out, n, "cover.gif"), "rb") as f:
            head = f.read(10)
        if head[:6] != b"GIF87a" or head[6:10] != bytes([128, 2, 144, 1]):
            fail("issue %d: the cover is no 640 x 400 GIF" % issue)
        has_pictures = any(p.startswith(n + "/pictures/") for p in listed)
        if has_pictures != (issue == 2):
            fail("issue %d: pictures %s" % (issue, "written" if has_pictures else "missing"))
        for p in listed:
            if not p.startswith(n + "/") or not p.endswith(".html"):
                continue
            html = read(os.path.join(out, p))
            title = re.search(r"<title>(.*?)</title>", html).group(1)
            if not title.startswith("Zoxel #%d \u2013 " % issue):
                fail("%s: the title %r holds no issue number" % (p, title))
            if 'rel="icon"' not in html or 'name="description"' not in html:
                fail("%s: no icon or no description" % p)

    # The issue with pictures against the web edition of its unpacked files.
    unpacked = os.path.join(work, "unpacked")
    os.makedirs(unpacked)
    shutil.copy(good[2], unpacked)
    subprocess.run([zoxunpack, os.path.join(unpacked, "zoxel.2")], check=True, stdout=subprocess.DEVNULL)
    site = os.path.join(work, "site2")
    subprocess.run([zox2htm, "--site", os.path.join(unpacked, "zoxel2.txt"), os.path.join(unpacked, "zoxel2.dat"),
                    site], check=True, stdout=subprocess.DEVNULL)
    for p in pages(site):
        mine = os.path.join(out, "2", "start.html" if p == "index.html" else p)
        if not os.path.isfile(mine):
            fail("issue 2: %s of the web edition is missing" % p)
        elif p.endswith(".gif"):
            if open(mine, "rb").read() != open(os.path.join(site, p), "rb").read():
                fail("issue 2: %s differs from the web edition's" % p)
        elif p.endswith(".html") and "/" not in p:
            theirs = screen_block(read(os.path.join(site, p))).replace('href="index.html"', 'href="start.html"')
            if screen_block(read(mine)) != theirs:
                fail("issue 2: the screen of %s differs from the web edition's" % p)

    # The search index holds the Czech row, and is about as large as the text.
    script = os.path.getsize(os.path.join(out, "search-index.js"))
    if archive_fixture.CZECH_ROW not in read(os.path.join(out, "search-index.js")):
        fail("the search index does not hold the Czech row")
    told, text = (int(n) for n in re.search(r"hledani: (\d+) bajtu za (\d+) bajtu textu", console).groups())
    if told != script:
        fail("the console tells a search index of %d bytes; it has %d" % (told, script))
    print("search index: %d bytes for %d bytes of row text (%.2f)" % (script, text, script / text))


def check_broken_text(tools, work, root, fail):
    """An issue whose text the renderer stops at is left out."""
    folder = os.path.join(work, "broken")
    os.makedirs(folder)
    text = os.path.join(folder, "text.txt")
    with open(text, "wb") as f:
        f.write(b"$BEGIN\r\n" + b"  a row and no end\r\n" * 250)
    program = os.path.join(folder, "zoxel4.exe")
    subprocess.run([tools["make_old_issue"], "4", program, "6000", "text=" + text], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([tools["issuepack"], program], check=True, stdout=subprocess.DEVNULL)
    out = os.path.join(work, "broken-archive")
    code, console = run([tools["zox2htm"], "--archive", out, os.path.join(folder, "zoxel.4")])
    if code != 1 or "text cisla se neda zobrazit" not in console or os.path.exists(os.path.join(out, "4")):
        fail("an issue the renderer stops at: exit %d, %s\n%s" % (code, pages(out) if os.path.isdir(out) else "", console))


def check_viewer(tools, files, work, fail):
    """The viewer opens a data file directly, and leaves nothing behind."""
    script = os.path.join(work, "empty.script")
    open(script, "w").close()
    before = set(os.listdir(tempfile.gettempdir()))
    code, screen = run([tools["zox2htm"], "--script", script, files["good"][archive_fixture.CZECH_ISSUE]])
    if code != 0 or "cislo s ceskymi pismeny" not in screen or archive_fixture.CZECH_TITLE not in screen:
        fail("the viewer on a data file: exit %d\n%s" % (code, screen))
    left = [n for n in set(os.listdir(tempfile.gettempdir())) - before if n.startswith(".zoxel-")]
    if left:
        fail("the viewer left %s in the temporary folder" % left)
    code, console = run([tools["zox2htm"], "--script", script, files["cut"]])
    if code != 1 or "neni datovy soubor Zoxelu (cut short" not in console:
        fail("the viewer on a cut data file: exit %d\n%s" % (code, console))


def tree(folder):
    """Every folder and file under `folder` with the bytes of each file; None
    when there is no `folder`."""
    if not os.path.lexists(folder):
        return None
    out = {}
    for dirpath, dirs, names in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(dirpath, d), folder) + "/"] = None
        for n in names:
            with open(os.path.join(dirpath, n), "rb") as f:
                out[os.path.relpath(os.path.join(dirpath, n), folder)] = f.read()
    return out


def check_no_data_file(tools, files, work, fail):
    """Files of which not one is a data file (a pattern the shell left as it
    was, a missing file, bad ones) write no archive of no issue."""
    unreadable = [os.path.join(work, "keeper", "zoxel.[0-6]"), os.path.join(work, "nosuch.0"), files["cut"],
                  files["foreign"]]
    for what, out in (("an existing archive", os.path.join(work, "archive")),
                      ("a missing folder", os.path.join(work, "no-archive"))):
        before = tree(out)
        if what == "an existing archive" and not before:
            fail("%s: no archive to run over" % what)
        code, console = run([tools["zox2htm"], "--archive", out] + unreadable)
        if code != 1:
            fail("%s, no data file: exit %d, not 1\n%s" % (what, code, console))
        if tree(out) != before:
            fail("%s, no data file: the folder changed (%s)" % (what, "made" if before is None else "rewritten"))
        for f in unreadable:
            if ("Vynechano: " + f + ":") not in console:
                fail("%s, no data file: %s not named\n%s" % (what, f, console))


def check_base_url(tools, files, work, fail):
    out = os.path.join(work, "published")
    base = "https://example.org/zoxel"
    code, console = run([tools["zox2htm"], "--archive", out, "--base-url", base] + files["good"])
    if code != 0:
        fail("--base-url: exit %d\n%s" % (code, console))
        return
    listed = [p for p in pages(out) if p.endswith(".html")]
    locs = re.findall(r"<loc>(.*?)</loc>", read(os.path.join(out, "sitemap.xml")))
    if sorted(locs) != sorted(base + "/" + p for p in listed):
        fail("sitemap.xml does not list every page once: %d addresses, %d pages" % (len(locs), len(listed)))
    for p in listed:
        m = re.search(r'<link rel="canonical" href="([^"]*)">', read(os.path.join(out, p)))
        if not m or m.group(1) != base + "/" + p:
            fail("%s: canonical %s" % (p, m.group(1) if m else "missing"))

    # Usage errors write nothing.
    for args in (["--archive"], ["--archive", out + "-x"], ["--archive", out + "-x", "--base-url", "javascript:alert(1)"],
                 ["--archive", out + "-x", "--base-url", 'https://x/"><script>'] + files["good"][:1],
                 ["--archive", out + "-x", "--base-url"]):
        code, console = run([tools["zox2htm"]] + args)
        if code != 2 or os.path.exists(out + "-x"):
            fail("%s: exit %d, not 2, or the folder made\n%s" % (args, code, console))


def main():
    zox2htm, issuepack, zoxunpack, make_old_issue, root = (os.path.abspath(a) for a in sys.argv[1:6])
    tools = {"zox2htm": zox2htm, "issuepack": issuepack, "zoxunpack": zoxunpack, "make_old_issue": make_old_issue}

    def body(work, fail):
        files = archive_fixture.make(work, make_old_issue, issuepack, root)
        check_bad_inputs_and_issues(tools, files, work, fail)
        check_no_data_file(tools, files, work, fail)
        check_broken_text(tools, work, root, fail)
        check_viewer(tools, files, work, fail)
        check_base_url(tools, files, work, fail)

    return archive_fixture.run("archive-", body)


if __name__ == "__main__":
    sys.exit(main())
