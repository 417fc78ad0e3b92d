#!/usr/bin/env bash
# The exit codes as the manual pages, the --help texts and the README give
# them, checked against the programs: every code a manual page lists in its
# EXIT STATUS has a case below that ends with it, and the --help text and the
# README's table name it too.
#   exit_codes_test.sh SOURCE_DIR MAKE_OLD_ISSUE name=path...
set -u
root=$1 make_old_issue=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/programs_lib.sh" "$@"
cd "$work" || exit 1
samples=$root/samples
txt=$samples/zoxel6.txt dat=$samples/zoxel6.dat pcx=$samples/sample.pcx bin=$samples/zoxel.bin
mkdir folder folder/zoxel2.exe pictures old
cp "$txt" copy.txt
head -c 100 "$bin" >short.bin
printf '\xff\xfe' >bad.txt
printf '$BEGIN\r\n\r\nx\r\n$EXPBIN\r\nab\r\n12\r\n$END\r\n' >expbin.txt
"$make_old_issue" 6 old/zoxel6.exe >/dev/null
# A program under a terminal of its own, ended by SIGTERM while it waits.
on_terminal() {
  command -v script >/dev/null || return 77
  sleep 3 | script -qec "timeout --preserve-status -s TERM 1 $*" /dev/null >/dev/null 2>&1
}

# program | exit code | arguments (a leading "@" runs the rest with on_terminal)
cases=(
  "zox2htm|0|--export-all $txt $dat pictures/"
  "zox2htm|1|--export-all nope.txt $dat"
  "zox2htm|2|"
  "zox2htm|106|--export-all expbin.txt -"
  "issuepack|0|old/zoxel6.exe"
  "issuepack|1|folder/nothing.exe"
  "issuepack|2|--bogus"
  "issuepack|5|folder/zoxel2.exe"
  "zoxunpack|0|old/zoxel.6"
  "zoxunpack|1|$txt"
  "zoxunpack|2|"
  "zoxunpack|5|folder"
  "colopt|0|copy.txt"
  "colopt|2|"
  "colopt|5|folder"
  "pcxtext|0|--save ART $pcx"
  "pcxtext|1|--save ART nope.pcx"
  "pcxtext|2|"
  "pcxtext|143|@${path[pcxtext]} $pcx"
  "scrview|0|--png out.png $bin"
  "scrview|1|--png out.png short.bin"
  "scrview|2|"
  "scrview|3|--png no/such/out.png $bin"
  "scrview|143|@${path[scrview]} $bin"
  "zoxtext|0|--to-utf8 $txt out.txt"
  "zoxtext|1|--from-utf8 bad.txt bad.out"
  "zoxtext|2|"
  "zoxtext|3|--to-utf8 $txt no/such/out.txt"
)
# Codes a manual page lists that no case here can bring about, and why.
declare -A beyond=(
  [colopt 1]="a disk that fills up while the optimized text is written"
  [pcxtext N]="a read or write the system fails"
  [issuepack 128+n]="ends by a signal as pcxtext and scrview do, through the same handler; it never waits"
)

declare -A covered
for c in "${cases[@]}"; do
  IFS='|' read -r name code args <<<"$c"
  if [[ $args == @* ]]; then
    on_terminal "${args#@}"
  else
    # shellcheck disable=SC2086
    "${path[$name]}" $args </dev/null >/dev/null 2>&1
  fi
  rc=$?
  if [ "$rc" -eq 77 ] && [[ $args == @* ]]; then
    echo "note: 'script' is missing, $name's end by a signal is not run"
  elif [ "$rc" -ne "$code" ]; then
    fail "$name $args: exit code $rc, not $code"
  fi
  if ((code >= 128)); then covered[$name 128+n]=1
  elif ((code > 2)); then covered[$name N]=1
  else covered[$name $code]=1
  fi
done

readme_codes=$(sed -n '/^## Exit codes/,/^## /p' "$root/README.md" | grep -oE '^\| (\*\*)?[0-9N+n]+' | tr -d '|* ')
for name in "${!path[@]}"; do
  page=$root/man/$name.1
  [ -f "$page" ] || continue
  documented=$(awk '/^\.SH EXIT STATUS/{on=1; next} /^\.SH/{on=0} on && prev == ".TP" {print} {prev=$0}' "$page" |
    sed -E 's/^\.(B|I|RI|BR) //; s/\\fI//g; s/ //g')
  help=$("${path[$name]}" --help)
  for code in $documented; do
    [ -n "${covered[$name $code]:-}${beyond[$name $code]:-}" ] ||
      fail "$name: the manual page lists exit code $code, but no case here ends with it"
    if [[ $code =~ ^[0-9]$ ]]; then
      grep -qE "(^|[^0-9])$code([^0-9]|$)" <<<"$(sed -n '/Exit codes/,$p' <<<"$help")" ||
        fail "$name --help does not name exit code $code"
    fi
    grep -qx -- "$code" <<<"$readme_codes" || fail "the README's exit code table has no row $code ($name)"
  done
done

if ((failures > 0)); then
  echo "$failures exit code(s) not as documented"
  exit 1
fi
echo "exit codes: every documented one checked against its program"
