#!/bin/sh
# The web edition of the sample issue through tidy: no page has an error.
#   site_tidy_test.sh ZOX2HTM SAMPLES_DIR
# Exit code 77 (skipped) where tidy is not installed.
set -eu
zox2htm=$1
samples=$2
command -v tidy >/dev/null 2>&1 || { echo "SKIP: tidy is not installed (apt-get install -y tidy)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$zox2htm" --site "$samples/zoxel6.txt" "$samples/zoxel6.dat" "$work/site" >/dev/null
status=0
count=0
for page in "$work"/site/*.html "$work"/site/pictures/*.html; do
  count=$((count + 1))
  # tidy exits with 2 when it finds errors; -e shows only those.
  rc=0
  tidy -e -q "$page" >"$work/tidy.log" 2>&1 || rc=$?
  if [ "$rc" -ge 2 ]; then
    echo "FAIL: tidy finds errors in ${page#"$work"/}:"
    cat "$work/tidy.log"
    status=1
  fi
done
[ "$count" -ge 7 ] || { echo "FAIL: only $count pages written"; status=1; }
[ $status = 0 ] && echo "PASS: $count pages without errors"
exit $status
