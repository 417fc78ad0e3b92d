"""Stand-in data files of issues 0 to 6, as a keeper holds them, for the
archive's tests: made from synthetic old issue programs by issuepack, some
without pictures (S), issue 5 with a text in Czech letters; and the bad
inputs: a data file cut short, a file that is no data file, and a second
file of one issue.

    files = archive_fixture.make(work, make_old_issue, issuepack, root)
    sys.exit(archive_fixture.run("prefix-", body))   # body(work, fail)
"""

import os
import shutil
import subprocess
import sys
import tempfile

# The issues converted without pictures ("issuepack PATH S").
WITHOUT_PICTURES = (1, 3, 6)
CZECH_ISSUE = 5
# A row of the Czech text that the search test looks for without diacritics.
CZECH_ROW = "Česká písmena: příliš žluťoučký kůň úpěl ďábelské ódy"
CZECH_TITLE = "Čeština"
# A title with the characters that a script's string and a page must escape.
ODD_TITLE = 'Druhy "clanek" \\ </script> & <b>'
ODD_ROW = "Zadne ceske znaky tu nejsou."


def codepage_bytes(root, text):
    """The text in the magazine's code page."""
    sys.path.insert(0, os.path.join(root, "tools"))
    import codepage
    byte_of = {}
    for b, u in enumerate(codepage.UNICODE):
        byte_of.setdefault(chr(u), b)
    for b in list(range(0x20, 0x7F)) + [0x0D, 0x0A]:
        byte_of[chr(b)] = b
    return bytes(byte_of[c] for c in text)


def czech_source(root):
    lines = ["$BEGIN", "", "|14  Zoxel #%d - cislo s ceskymi pismeny" % CZECH_ISSUE, "|07",
             "  ~%s~[CESKY]" % CZECH_TITLE, "  ~%s~[DRUHY]" % ODD_TITLE, "$END",
             "$CESKY", "", "|15  %s" % CZECH_TITLE, "|07", "  Prvni radek clanku.", "",
             "|0B  " + CZECH_ROW, "|07", "  Posledni radek.", "  ~Zpet~[|1]", "$END",
             "$DRUHY", "", "|15  Druhy clanek", "|07", "  " + ODD_ROW, "  ~Zpet~[|1]", "$END", ""]
    return codepage_bytes(root, "\r\n".join(lines))


def make(work, make_old_issue, issuepack, root, text_bytes=None):
    """{"good": [paths of zoxel.0 to zoxel.6], "cut": path, "foreign": path,
    "twice": path}; text_bytes: the size of the generated texts"""
    good = []
    for issue in range(7):
        folder = os.path.join(work, "keeper", "disk%d" % issue)
        os.makedirs(folder)
        program = os.path.join(folder, "ZOXEL%d.EXE" % issue)
        args = [make_old_issue, str(issue), program]
        if issue == CZECH_ISSUE:
            text = os.path.join(work, "czech.txt")
            with open(text, "wb") as f:
                f.write(czech_source(root))
            args += ["6000", "text=" + text]
        elif text_bytes:
            args.append(str(text_bytes))
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
        convert = [issuepack, program] + (["S"] if issue in WITHOUT_PICTURES else [])
        subprocess.run(convert, check=True, stdout=subprocess.DEVNULL)
        good.append(os.path.join(folder, "zoxel.%d" % issue))
    bad = os.path.join(work, "keeper", "bad")
    os.makedirs(bad)
    cut = os.path.join(bad, "zoxel.4")
    with open(good[4], "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) - 1000])
    foreign = os.path.join(bad, "zoxel.9")
    with open(foreign, "wb") as f:
        f.write(b"Not a data file at all.\r\n" * 400)
    twice = os.path.join(bad, "copy-of-zoxel.1")
    with open(twice, "wb") as f:
        with open(good[1], "rb") as g:
            f.write(g.read())
    return {"good": good, "cut": cut, "foreign": foreign, "twice": twice}


def run(prefix, body):
    """The test's exit code: body(work, fail) runs its checks in a fresh
    folder (removed after) and may give the skip code instead."""
    from site_browser_test import Failures
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        fail = Failures()
        skipped = body(work, fail)
        if skipped is not None:
            return skipped
        if fail.count:
            print("%d failures" % fail.count)
            return 1
        print("PASS")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)
