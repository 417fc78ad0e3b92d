#!/bin/sh
# The web edition of the sample issue through axe-core in headless Chromium:
# no page breaks a rule but colour contrast, which the magazine's own
# colours (dark grey on black) fail on purpose.
#   site_axe_test.sh ZOX2HTM SAMPLES_DIR SOURCE_ROOT
# Exit code 77 (skipped) where Chromium or the tests' axe-core is missing.
set -eu
zox2htm=$1
samples=$2
root=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$zox2htm" --site "$samples/zoxel6.txt" "$samples/zoxel6.dat" "$work/site" >/dev/null
exec python3 "$root/tests/browser/axe_check.py" "$work"/site/*.html "$work"/site/pictures/*.html
