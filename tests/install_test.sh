#!/usr/bin/env bash
# cmake --install --strip into a temporary prefix, as the README installs: the
# programs and their manual pages arrive, and the installed programs run
# outside the build tree.
#   install_test.sh BUILD_DIR BINDIR MANDIR VERSION SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/program_options.sh"
build=$1 bindir=$2 mandir=$3 version=$4 samples=$5

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

if ! cmake --install "$build" --strip --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  rm -f "$prefix.log"
  echo "FAIL: cmake --install $build --strip --prefix $prefix"
  exit 1
fi
rm -f "$prefix.log"

for name in "${!program_options[@]}"; do
  program=$prefix/$bindir/$name
  page=$prefix/$mandir/man1/$name.1
  [ -x "$program" ] || fail "$program is not installed"
  [ -f "$page" ] || fail "$page is not installed"
  out=$(cd / && "$program" --version 2>&1); rc=$?
  [ $rc -eq 0 ] && [ "$(head -n 1 <<<"$out")" = "$name $version" ] || fail "installed $name --version: exit code $rc, '$out'"
  if command -v man >/dev/null; then
    found=$(man -M "$prefix/$mandir" -w "$name" 2>/dev/null)
    [ "$found" = "$page" ] || fail "man -M $prefix/$mandir does not find the page of $name ('$found')"
  fi
done
extra=$(cd "$prefix/$bindir" && ls | grep -v -x -F "$(printf '%s\n' "${!program_options[@]}")")
[ -z "$extra" ] || fail "installed beside the programs: $extra"

# The installed viewer and exporter on the sample issue, from an empty folder.
work=$prefix/work
mkdir -p "$work/pictures"
: >"$work/empty.script"
screen=$(cd "$work" && "$prefix/$bindir/zox2htm" --script empty.script "$samples/zoxel6.txt" "$samples/zoxel6.dat")
grep -q "ZÓXEL 6" <<<"$screen" || fail "installed zox2htm does not show the sample issue: $screen"
(cd "$work" && "$prefix/$bindir/zox2htm" --export-all "$samples/zoxel6.txt" "$samples/zoxel6.dat" pictures/ >/dev/null) ||
  fail "installed zox2htm --export-all: exit code $?"
[ -f "$work/BEGIN.htm" ] && [ -f "$work/pictures/obr1.gif" ] || fail "installed zox2htm --export-all wrote no pages"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install into a temporary prefix: ${#program_options[@]} programs and pages, all well"
