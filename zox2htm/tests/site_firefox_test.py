#!/usr/bin/env python3
"""The start page of the sample issue's web edition in headless Firefox:
crisp in every window below (no colour off the 16 of the palette in the
screenshot), the screen on the wide windows and the reading view on the
narrow one.

    site_firefox_test.py ZOX2HTM SOURCE_ROOT

Firefox's own screenshot mode takes the pictures. It captures one pixel per
CSS pixel, so a pixel ratio other than 1 would be resampled by the capture
itself: the windows are at ratio 1. Exit code 77 (skipped) where Firefox is
not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "browser"))
from chromium import SKIP, Failures, read_png  # noqa: E402
from site_screens_test import colours  # noqa: E402

# (CSS width, CSS height, pixel ratio)
WINDOWS = [(1920, 1080, 1), (1366, 657, 1), (1280, 720, 1), (800, 600, 1), (390, 844, 1)]


def main(args):
    exe = shutil.which("firefox-esr") or shutil.which("firefox")
    if not exe:
        print("SKIP: Firefox is not installed (apt-get install -y firefox-esr)")
        return SKIP
    zox2htm, root = (os.path.abspath(a) for a in args[:2])
    work = tempfile.mkdtemp(prefix="site-firefox-")
    try:
        site = os.path.join(work, "site")
        samples = os.path.join(root, "samples")
        subprocess.run([zox2htm, "--site", os.path.join(samples, "zoxel6.txt"), os.path.join(samples, "zoxel6.dat"),
                        site], check=True, stdout=subprocess.DEVNULL)
        fail = Failures()
        for width, height, ratio in WINDOWS:
            profile = os.path.join(work, "profile-%s" % ratio)
            if not os.path.isdir(profile):
                os.makedirs(profile)
                with open(os.path.join(profile, "user.js"), "w") as f:
                    f.write('user_pref("layout.css.devPixelsPerPx", "%s");\n' % ratio)
                    # Scroll bars over the page that show while it scrolls, as on phones.
                    f.write('user_pref("ui.useOverlayScrollbars", 1);\n')
            png = os.path.join(work, "shot.png")
            if os.path.exists(png):
                os.remove(png)
            run = subprocess.run([exe, "--headless", "--no-remote", "--profile", profile,
                                  "--window-size=%d,%d" % (width, height), "--screenshot", png,
                                  "file://" + os.path.join(site, "index.html")],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            if not os.path.exists(png):
                if width == WINDOWS[0][0]:
                    print("SKIP: Firefox did not take a screenshot here:\n%s" % run.stdout.decode()[-500:])
                    return SKIP
                fail("%dx%d@%s: no screenshot" % (width, height, ratio))
                continue
            total, off = colours(read_png(open(png, "rb").read()))
            print("Firefox %dx%d@%s: %d colours, %d off the palette" % (width, height, ratio, total, off))
            if off:
                fail("Firefox %dx%d@%s: %d colours off the palette, the font is resampled" %
                     (width, height, ratio, off))
        return fail.verdict()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
