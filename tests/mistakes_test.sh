#!/usr/bin/env bash
# The usual mistakes with every program: a file that is not there, a folder
# where a file is wanted, the arguments the wrong way round, an output in a
# folder that does not exist. Each ends with its exit code and a line on
# standard error that names the file and says what is wrong; --site makes no
# folder for a source text it cannot use.
#   mistakes_test.sh SAMPLES name=path...
set -u
samples=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/programs_lib.sh" "$@"
cd "$work" || exit 1
mkdir folder issue2 issue2/zoxel2.exe
: >empty.script
printf 'ab' >short.bin
txt=$samples/zoxel6.txt dat=$samples/zoxel6.dat pcx=$samples/sample.pcx bin=$samples/zoxel.bin

# program | folder to run in | exit code | what standard error says | arguments
cases=(
  "zox2htm|.|1|nope.txt: the article source text cannot be opened|--export-all nope.txt $dat"
  "zox2htm|.|1|folder: a folder, where the article source text is wanted|--export-all folder $dat"
  "zox2htm|.|1|zoxel6.dat: no article \$BEGIN in it; it is a picture data file|--export-all $dat $txt"
  "zox2htm|.|1|zoxel6.dat: no article \$BEGIN in it|--site $dat $txt web"
  "zox2htm|.|2|no/such/web: No such file or directory|--site $txt $dat no/such/web"
  "zox2htm|.|1|nope.txt: the article source text cannot be opened|--script empty.script nope.txt $dat"
  "zoxunpack|.|2|nope: No such file or directory|nope"
  "zoxunpack|.|5|folder: a folder, where a file is wanted|folder"
  "zoxunpack|.|1|zoxel6.txt: not a Zoxel data file|$txt"
  "colopt|.|2|nope.txt: No such file or directory|nope.txt"
  "colopt|.|5|folder: a folder, where a file is wanted|folder"
  "scrview|.|2|nope.bin: No such file or directory|--png out.png nope.bin"
  "scrview|.|5|folder: a folder, where a file is wanted|--png out.png folder"
  "scrview|.|2|out.png: No such file or directory|--png $bin out.png"
  "scrview|.|3|no/such/out.png|--png no/such/out.png $bin"
  "scrview|.|1|short.bin: 2 bytes hold no full text row|--png out.png short.bin"
  "scrview|.|1|draws its screen in a terminal|$bin"
  "zox2htm|.|1|draws its screen in a terminal|$txt $dat"
  "pcxtext|.|1|draws its screen in a terminal|$pcx"
  "pcxtext|.|1|nope.pcx: No such file or directory|--save ART nope.pcx"
  "pcxtext|.|1|folder: a folder, where a file is wanted|--save ART folder"
  "pcxtext|.|1|zoxel.bin: ERROR: File seems to be no PCX-file!|--save ART $bin"
  "pcxtext|.|1|no/such/ART.BIN: cannot be created|--save no/such/ART $pcx"
  "issuepack|folder|1|no old issue program (zoxel0.exe to zoxel6.exe) in it|"
  "issuepack|.|5|issue2/zoxel2.exe: a folder, where a file is wanted|issue2/zoxel2.exe"
  "issuepack|.|2|folder/zoxel2.exe: No such file or directory|folder/zoxel2.exe"
)
own_lines=("draws its screen in a terminal" "hold no full text row" "no regular file")
for c in "${cases[@]}"; do
  IFS='|' read -r name dir code says args <<<"$c"
  # shellcheck disable=SC2086
  (cd "$dir" && "${path[$name]}" $args </dev/null >"$work/out" 2>"$work/err")
  rc=$?
  what="$name $args"
  [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, not $code"
  grep -qF -- "$name: " "$work/err" && grep -qF -- "$says" "$work/err" ||
    fail "$what: standard error does not say '$says': $(cat "$work/err")"
  # Our own lines go to standard error alone; the programs' own texts stay
  # on standard output, where they always were.
  for line in "${own_lines[@]}"; do
    grep -qF -- "$line" "$work/out" && fail "$what: standard output says '$line'"
  done
done
[ -e web ] && fail "--site made its folder for a source text it cannot use"

if ((failures > 0)); then
  echo "$failures mistake(s) not reported as they should be"
  exit 1
fi
echo "the usual mistakes: every one reported with its exit code and the file's name"
