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
check() {  # expected code, input, command...
  local want=$1 input=$2
  shift 2
  local out code
  out=$(timeout 20 "$@" < /dev/null 2>&1)
  code=$?
  if [ "$code" != "$want" ] || [[ "$out" != *"$input"* ]]; then
    echo "FAIL: $* ended with $code (want $want) and said: $out"
    failed=1
  fi
}
for input in pipe /dev/zero; do
  check 1 "$input" "$colopt" "$input"
  check 1 "$input" "$zoxunpack" "$input"
  check 1 "$input" "$pcxtext" --save out "$input"
  check 1 "$input" "$scrview" --png out.png "$input"
  check 1 "$input" "$zox2htm" --export-all source.txt "$input"
  check 1 "$input" "$zox2htm" --site source.txt "$input" web
done
check 5 folder "$colopt" folder
check 5 folder "$zoxunpack" folder
check 5 folder "$scrview" --png out.png folder
[ -e out.BIN ] || [ -e out.png ] && { echo "FAIL: an output was written"; failed=1; }
exit $failed
