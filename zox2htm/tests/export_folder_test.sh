#!/bin/sh
# --export-all into a picture folder under a read-only folder, run as a user
# who may not write there: refused before anything is written, with a
# message naming the folder. As root the export runs as "nobody" through
# setpriv; exit code 77 (skipped) with the reason when that is not possible.
#
#   export_folder_test.sh ZOX2HTM SAMPLES_DIR
set -eu
zox2htm=$1
samples=$2

as_user=""
if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "SKIP: running as root without setpriv or a nobody user; root may write under a read-only folder"
    exit 77
  fi
  as_user="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
fi

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/ro" "$work/out"
chmod 555 "$work/ro"
[ -z "$as_user" ] || chown nobody "$work/out"
cd "$work/out"
if ! $as_user test -r "$samples/zoxel6.txt" || ! $as_user test -x "$zox2htm"; then
  echo "SKIP: the unprivileged user cannot read the samples or run $zox2htm"
  exit 77
fi

code=0
$as_user "$zox2htm" --export-all "$samples/zoxel6.txt" "$samples/zoxel6.dat" ../ro/pics >"$work/log" 2>&1 || code=$?
fail=0
if [ "$code" != 1 ]; then
  echo "FAIL: exit code $code, not 1"
  fail=1
fi
if ! grep -q 'adresar obrazku "../ro/pics" nejde vytvorit (Permission denied), nic nezapisuji !' "$work/log"; then
  echo "FAIL: no message naming the folder"
  fail=1
fi
if [ -n "$(find "$work/out" "$work/ro" -mindepth 1)" ]; then
  echo "FAIL: files were written:"
  ls -AR "$work/out" "$work/ro"
  fail=1
fi
[ "$fail" = 0 ] || { cat "$work/log"; exit 1; }
echo PASS
