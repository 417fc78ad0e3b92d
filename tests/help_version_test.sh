#!/usr/bin/env bash
# --help and --version of the programs: both exit with 0; --help begins
# with what the program itself prints for its usage and names every option
# the program accepts; --version prints the project's version. The programs'
# own arguments are read as before ("?" shows zox2htm's usage, "S" selects
# issuepack's version without pictures).
#   help_version_test.sh VERSION name=path...
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/program_options.sh"
version=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/programs_lib.sh" "$@"
: >"$work/empty.script"

# What each program prints for its usage, with the lines that only belong to
# the complaint about a missing argument left out.
usage_of() {
  local p=${path[$1]}
  case $1 in
    zox2htm) "$p" '?' ;;
    scrview) "$p" --script "$work/empty.script" ;;
    pcxtext) "$p" --script "$work/empty.script" | sed '1{/^$/d}' ;;
    colopt) "$p" </dev/null | grep -v -e '^$' -e '^Parameter missing !$' ;;
    zoxunpack) "$p" | head -n 1 ;;
    zoxtext) "$p" 2>&1 ;;
    issuepack) (cd "$work" && "$p" </dev/null | head -n 1) ;;
  esac
}

for name in "${!program_options[@]}"; do
  p=${path[$name]:-}
  if [ -z "$p" ] || [ ! -x "$p" ]; then
    fail "$name: no program given or not executable: '$p'"
    continue
  fi
  help=$("$p" --help </dev/null 2>"$work/err"); rc=$?
  [ $rc -eq 0 ] || fail "$name --help: exit code $rc"
  [ -s "$work/err" ] && fail "$name --help wrote to standard error: $(cat "$work/err")"
  for option in ${program_options[$name]}; do
    grep -qE -e "$option([^-a-z]|\$)" <<<"$help" || fail "$name --help does not name $option"
  done
  grep -qi "exit code" <<<"$help" || fail "$name --help does not give the exit codes"
  grep -qi "^files:\|writes\|reads" <<<"$help" || fail "$name --help does not name its files"

  usage=$(usage_of "$name" 2>/dev/null)
  if [ -z "$usage" ]; then
    fail "$name: no usage text from the program itself"
  elif [ "${help:0:${#usage}}" != "$usage" ]; then
    fail "$name --help does not begin with the program's usage text"
    diff <(printf '%s\n' "$usage") <(printf '%s\n' "$help" | head -n "$(wc -l <<<"$usage")")
  fi

  out=$("$p" --version </dev/null); rc=$?
  [ $rc -eq 0 ] || fail "$name --version: exit code $rc"
  [ "$(head -n 1 <<<"$out")" = "$name $version" ] || fail "$name --version printed '$out', not '$name $version'"
  # A banner that shows another version is explained.
  banner=$(grep -o -m 1 -E '(^| )v?\.?[0-9]+\.[0-9]+( |$)' <<<"$(usage_of "$name" 2>/dev/null | head -n 3)" | tr -d ' ')
  if [ -n "$banner" ]; then
    grep -qF "The banner's $banner is the original program's version" <<<"$out" ||
      fail "$name --version does not explain the banner's $banner: '$out'"
  fi
done

# -h is --help; an argument that looks like an option but is none gives the
# usage on standard error and exit code 2, before any file is looked at, also
# behind the host options and the program's own arguments.
for name in "${!program_options[@]}"; do
  p=${path[$name]}
  [ "$("$p" -h </dev/null 2>&1)" = "$("$p" --help </dev/null 2>&1)" ] || fail "$name -h is not --help"
  usage=$(usage_of "$name" 2>/dev/null)
  for args in "--bogus" "-x" "some.file --bogus" "--script $work/empty.script -q"; do
    case $args in --script*) [[ " ${program_options[$name]} " == *" --script "* ]] || continue ;; esac
    # shellcheck disable=SC2086
    out=$(cd "$work" && "$p" $args </dev/null 2>"$work/err"); rc=$?
    [ $rc -eq 2 ] || fail "$name $args: exit code $rc, not 2"
    [ -z "$out" ] || fail "$name $args wrote to standard output: $out"
    grep -q "unknown option '${args##* }'" "$work/err" || fail "$name $args: no word of the unknown option: $(cat "$work/err")"
    grep -qF -- "$(head -n 1 <<<"$usage")" "$work/err" || fail "$name $args: no usage on standard error"
  done
done
# A lone "-" is no option.
out=$("${path[scrview]}" --script "$work/empty.script" - 2>&1); rc=$?
grep -q "unknown option" <<<"$out" && fail "scrview takes a lone - for an option"
# pcxtext without a picture says so on the line console, without a terminal.
out=$("${path[pcxtext]}" </dev/null 2>&1); rc=$?
[ $rc -eq 2 ] && grep -q "^ERROR: Please run with a PCX-File as parameter" <<<"$out" ||
  fail "pcxtext without arguments and without a terminal: exit code $rc, output '$out'"

# The programs' own arguments keep their meaning.
out=$("${path[zox2htm]}" 'a?b'); rc=$?
[ $rc -eq 0 ] && grep -q "Usage: zox2htm" <<<"$out" || fail "zox2htm a?b: exit code $rc, output '$out'"
out=$(cd "$work" && "${path[issuepack]}" S </dev/null)
grep -q "Budu delat verzi bez obrazku" <<<"$out" || fail "issuepack S no longer asks for no pictures: '$out'"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "--help and --version of ${#program_options[@]} programs: all well"
