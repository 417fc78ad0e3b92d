#!/usr/bin/env bash
# The manual pages: one per program, each renders with man and groff without
# a warning (in a UTF-8 and in the C locale, where some glyphs fall back to
# stand-ins), and each names every option its program accepts.
#   man_pages_test.sh MAN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/program_options.sh"
dir=$1
if ! command -v man >/dev/null; then
  echo "man is not installed; skipping"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
err=$(mktemp)
trap 'rm -f "$err"' EXIT

for page in "$dir"/*.1; do
  name=$(basename "$page" .1)
  [ -n "${program_options[$name]:-}" ] || fail "$page is not the page of one of the programs"
done

for name in "${!program_options[@]}"; do
  page=$dir/$name.1
  if [ ! -f "$page" ]; then
    fail "$name has no manual page $page"
    continue
  fi
  for locale in C.UTF-8 C; do
    text=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>"$err")
    rc=$?
    [ $rc -eq 0 ] || fail "man -l $page ($locale): exit code $rc"
    [ -s "$err" ] && fail "man -l $page ($locale) warns: $(cat "$err")"
    grep -q "^NAME" <<<"$text" || fail "man -l $page ($locale) shows no NAME section"
  done
  if command -v groff >/dev/null; then
    groff -ww -man -z "$page" 2>"$err" || fail "groff $page: exit code $?"
    [ -s "$err" ] && fail "groff -ww -man $page warns: $(cat "$err")"
  fi
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  for option in ${program_options[$name]}; do
    grep -qE -e "$option([^-a-z]|\$)" <<<"$text" || fail "the page of $name does not name $option"
  done
  for section in SYNOPSIS DESCRIPTION "EXIT STATUS"; do
    grep -q "^$section" <<<"$text" || fail "the page of $name has no $section section"
  done
done

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "manual pages of ${#program_options[@]} programs: all well"
