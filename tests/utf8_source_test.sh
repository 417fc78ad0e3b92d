#!/usr/bin/env bash
# A source text saved as UTF-8: zox2htm (viewer, export and web edition) and
# colopt warn once on standard error, naming the file and the zoxtext
# command, and go on; the sample in the code page gets no warning.
#   utf8_source_test.sh SAMPLES_DIR ZOXTEXT ZOX2HTM COLOPT
set -u
samples=$1 zoxtext=$2 zox2htm=$3 colopt=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$samples/zoxel6.txt" cp.txt
"$zoxtext" --to-utf8 cp.txt utf8.txt || fail "zoxtext --to-utf8: exit code $?"
: >empty.script

# expect NAME warns|quiet COMMAND...
expect() {
  local file=$1 want=$2
  shift 2
  "$@" </dev/null >out 2>err
  local rc=$? n
  n=$(grep -c "warning: $file is UTF-8 text" err)
  if [ "$want" = warns ]; then
    [ "$n" -eq 1 ] || fail "$*: $n warnings, not one: $(cat err)"
    grep -q "zoxtext --from-utf8 $file" err || fail "$*: the warning names no zoxtext command: $(cat err)"
    [ $rc -eq 0 ] || fail "$*: exit code $rc after the warning"
  else
    [ "$n" -eq 0 ] || fail "$*: a warning for a code page text: $(cat err)"
  fi
}

for f in cp.txt utf8.txt; do
  want=quiet
  [ $f = utf8.txt ] && want=warns
  expect $f $want "$zox2htm" --script empty.script $f "$samples/zoxel6.dat"
  expect $f $want "$zox2htm" --export-all $f - pages/
  expect $f $want "$zox2htm" --site $f - site
  expect $f $want "$colopt" $f
done

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "UTF-8 source warning: all well"
