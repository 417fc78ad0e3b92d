#!/bin/bash
# Every program refuses an input that is no regular file (a pipe with no
# writer, a device) at once, naming it, with exit code 1, and one that is a
# folder with exit code 5, naming it: none waits on a pipe or reads a device
# for ever.
set -u
for arg in "$@"; do declare "${arg%%=*}=${arg#*=}"; done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkfifo pipe
mkdir folder
printf '$BEGIN\r\n||0|07\r\nx\r\n$END\r\n' > source.txt
failed=0
# The refusal of an input that is no regular file is one line on standard
# error, "PROGRAM: INPUT: no regular file ...", and nothing on standard
# output (where zoxtext writes its text); a folder is named on standard error.
check() {  # expected code, input, what standard error says, command...
  local want=$1 input=$2 says=$3
  shift 3
  local code
  timeout 20 "$@" < /dev/null > out.txt 2> err.txt
  code=$?
  local name=${1##*/}
  if [ "$code" != "$want" ] || ! grep -qF -- "$name: $input: $says" err.txt ||
    grep -qF -- "$says" out.txt; then
    echo "FAIL: $* ended with $code (want $want); stdout: $(cat out.txt); stderr: $(cat err.txt)"
    failed=1
  fi
}
for input in pipe /dev/zero; do
  regular="no regular file"
  check 1 "$input" "$regular" "$colopt" "$input"
  check 1 "$input" "$regular" "$zoxunpack" "$input"
  check 1 "$input" "$regular" "$pcxtext" --save out "$input"
  check 1 "$input" "$regular" "$scrview" --png out.png "$input"
  check 1 "$input" "$regular" "$zox2htm" --export-all source.txt "$input"
  check 1 "$input" "$regular" "$zox2htm" --site source.txt "$input" web
  for way in --to-utf8 --from-utf8; do
    check 1 "$input" "$regular" "$zoxtext" "$way" "$input"
    [ -s out.txt ] && { echo "FAIL: zoxtext $way $input wrote on standard output: $(cat out.txt)"; failed=1; }
  done
done
# Piped into zoxtext through /dev/stdin: the text file made of its output
# holds nothing of the refusal.
echo x | timeout 20 "$zoxtext" --to-utf8 /dev/stdin > out.txt 2> err.txt
[ $? = 1 ] && [ ! -s out.txt ] && grep -qF "zoxtext: /dev/stdin: no regular file" err.txt ||
  { echo "FAIL: zoxtext on /dev/stdin: stdout: $(cat out.txt); stderr: $(cat err.txt)"; failed=1; }
check 5 folder "a folder, where a file is wanted" "$colopt" folder
check 5 folder "a folder, where a file is wanted" "$zoxunpack" folder
check 5 folder "a folder, where a file is wanted" "$scrview" --png out.png folder
[ -e out.BIN ] || [ -e out.png ] && { echo "FAIL: an output was written"; failed=1; }
exit $failed
