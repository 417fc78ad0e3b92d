#!/bin/sh
# issuepack and zoxunpack on full-size inputs: converts a synthetic issue 2
# program (about 1.2 MB, 56 pictures, a 300 KB article text) and prints the
# time beside gzip -9 of the same program file, measured in the same run on
# one core and on four (one line each: both medians and the ratio),
# then the peak memory (/usr/bin/time -v) of every program of the chain:
# issuepack on every kind of issue, zoxunpack, and zox2htm --export.
#
# Usage: bench/issuepack_bench.sh [BUILD_DIR]     (default: build-bench)
# Targets built: issuepack zoxunpack make_old_issue (and zox2htm).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${RUNS:-7}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target issuepack zoxunpack make_old_issue >/dev/null
if cmake --build "$build" -j8 --target zox2htm >/dev/null 2>&1; then zox2htm=$build/zox2htm/zox2htm; else zox2htm=; fi
issuepack=$build/issuepack/issuepack
zoxunpack=$build/zoxunpack/zoxunpack
make_old_issue=$build/issuepack/make_old_issue

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
# best of $runs wall-clock times of a command, in milliseconds
best() {
  best_ns=
  i=0
  while [ $i -lt "$runs" ]; do
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    d=$((t1 - t0))
    if [ -z "$best_ns" ] || [ $d -lt "$best_ns" ]; then best_ns=$d; fi
    i=$((i + 1))
  done
  echo $((best_ns / 1000))
}
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
peak() {  # peak resident memory of one run, in kilobytes
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

mkdir issue2 && cd issue2
"$make_old_issue" 2 zoxel2.exe 300000 large
size=$(wc -c < zoxel2.exe)

# The conversion and its peer in turn, so that both meet the same load on
# the machine; each timed on its own (the removal of the earlier data file
# outside the time, gzip writing straight to its file); on one core and on
# four (taskset, from CORES_FROM on, default 0), the median of $runs pairs.
cpus=$(nproc)
from=${CORES_FROM:-0}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for cores in 1 4; do
  if [ $((from + cores)) -gt "$cpus" ]; then continue; fi
  set_=$from-$((from + cores - 1))
  : > t_issuepack; : > t_gzip
  i=0
  while [ $i -lt "$runs" ]; do
    rm -f zoxel.2
    t0=$(now); taskset -c "$set_" "$issuepack" >/dev/null 2>&1; t1=$(now)
    t2=$(now); taskset -c "$set_" gzip -9 -c zoxel2.exe > zoxel2.exe.gz; t3=$(now)
    echo $(((t1 - t0) / 1000)) >> t_issuepack
    echo $(((t3 - t2) / 1000)) >> t_gzip
    i=$((i + 1))
  done
  a=$(median < t_issuepack) b=$(median < t_gzip)
  awk -v a="$a" -v b="$b" -v c="$cores" -v s="$set_" -v n="$runs" -v size="$size" 'BEGIN {
    printf "  issue 2 (%d bytes), %d core(s) (taskset -c %s), median of %d pairs: issuepack %.1f ms, gzip -9 %.1f ms (%.2fx the time, %.2fx as fast)\n",
           size, c, s, n, a / 1000, b / 1000, a / b, b / a }'
done
echo

t_unpack=$(best "$zoxunpack" zoxel.2)
echo "  zoxunpack zoxel.2    $(ms "$t_unpack")"

echo
echo "Peak memory (maximum resident set size):"
printf '  %-44s %8s kB\n' "gzip -9 on zoxel2.exe (peer)" "$(peak gzip -9 -c zoxel2.exe)"
rm -f zoxel.2
printf '  %-44s %8s kB\n' "issuepack, issue 2 with pictures" "$(peak "$issuepack")"
rm -f zoxel.2
printf '  %-44s %8s kB\n' "issuepack S, issue 2 without pictures" "$(peak "$issuepack" S)"
"$issuepack" >/dev/null
printf '  %-44s %8s kB\n' "zoxunpack zoxel.2" "$(peak "$zoxunpack" zoxel.2)"
if [ -n "$zox2htm" ]; then
  printf '  %-44s %8s kB\n' "zox2htm --export of \$BEGIN (rips 4 pictures)" \
    "$(peak "$zox2htm" --export zoxel2.txt zoxel2.dat)"
fi
cd ..
for issue in 0 3 5; do
  mkdir "issue$issue" && cd "issue$issue"
  "$make_old_issue" $issue "zoxel$issue.exe" 300000 >/dev/null
  printf '  %-44s %8s kB\n' "issuepack, issue $issue" "$(peak "$issuepack")"
  printf '  %-44s %8s kB\n' "zoxunpack zoxel.$issue" "$(peak "$zoxunpack" "zoxel.$issue")"
  cd ..
done
