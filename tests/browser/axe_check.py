#!/usr/bin/env python3
"""axe-core over pages in headless Chromium.

    axe_check.py PAGE...          (files or URLs)

prints each page's axe violations and ends with exit code 1 when any page
has one other than colour contrast: the magazine's own colours (dark grey on
black, say) fail the contrast rule, and they stay. Exit code 77 (skipped)
where Chromium or the tests' axe-core (tools/setup.sh --tests) is missing.

As a module, for other browser tests:

    import axe_check
    found = axe_check.violations(tab)          # every violation
    others = axe_check.not_contrast(found)     # those that fail a page
"""

import json
import os
import sys
import tempfile
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import SKIP, Browser, Tab, find_chromium  # noqa: E402

AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")
ALLOWED = ("color-contrast", "color-contrast-enhanced")
_source = None


def available():
    """None when axe-core is installed for the tests, else how to install it."""
    if os.path.isfile(AXE):
        return None
    return "axe-core is not installed for the tests (tools/setup.sh --tests, or npm ci in tests/browser)"


def violations(tab):
    """axe's violations of the page open in `tab`: a list of
    {"id", "impact", "help", "targets"}, the rules that every page is held to
    (all but the experimental ones)."""
    global _source
    if _source is None:
        _source = open(AXE, encoding="utf-8").read()
    if not tab.eval("typeof axe!=='undefined'"):
        tab.eval(_source + ";true")
    found = tab.eval("axe.run(document,{resultTypes:['violations']}).then(r=>JSON.stringify(r.violations"
                     ".map(v=>({id:v.id,impact:v.impact,help:v.help,targets:v.nodes.map(n=>n.target.join(' '))}))))")
    return json.loads(found)


def not_contrast(found):
    return [v for v in found if v["id"] not in ALLOWED]


def describe(v):
    targets = v["targets"][:3] + (["..."] if len(v["targets"]) > 3 else [])
    return "%s (%s): %s at %s" % (v["id"], v["impact"], v["help"], ", ".join(targets))


def check_pages(browser, urls, say=print, width=1280, height=800):
    """Runs axe on each page; returns the count of failing violations."""
    bad = 0
    for url in urls:
        tab = Tab(browser, width=width, height=height)
        tab.open(url)
        found = violations(tab)
        tab.close()
        for v in found:
            allowed = v["id"] in ALLOWED
            say("%s %s: %s" % ("note" if allowed else "FAIL", url, describe(v)))
            bad += not allowed
    return bad


def main(args):
    if not args:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    why = available()
    exe = find_chromium()
    if why or not exe:
        print("SKIP: " + (why or "chromium is not installed (apt-get install -y chromium)"))
        return SKIP
    urls = [a if "://" in a else "file://" + os.path.abspath(a) for a in args]
    work = tempfile.mkdtemp(prefix="axe-check-")
    try:
        browser = Browser(exe, work)
        why = browser.started()
        if why:
            print("SKIP: chromium did not start here: " + why)
            return SKIP
        try:
            bad = check_pages(browser, urls)
        finally:
            browser.close()
        print("%d pages, %d violations other than colour contrast" % (len(urls), bad))
        return 1 if bad else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
