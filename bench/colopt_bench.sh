#!/bin/sh
# colopt as a process on a large article text, beside cp copying the same
# file in the same run (the two alternated, the median of each taken) and
# beside cp followed by sync of the copy (colopt flushes its new file to
# disk before it renames it over the old one, cp does not), and
# colopt's peak memory (/usr/bin/time -v) on that file and on one of 1 GB.
# The text is the sample issue's article text repeated, SIZE bytes of it for
# the timing (default 1 GB). With CPUS set, colopt and cp both run on those
# processors only (taskset -c CPUS), as on a machine of that many cores.
#
# colopt is timed on the file in three states, each beside the same cp:
#  - copied over the last run's result, as ever: ext4 starts writing a file
#    that was truncated and written again to disk as soon as cp closes it,
#    so the disk writes of the input itself run during colopt's time, and
#    colopt waits for them when it lets go of the old file;
#  - copied as a new file, whose bytes wait in memory;
#  - copied as a new file and synced: on disk, as an article file written a
#    while ago is (letting go of its blocks costs more than of a new file's).
#
# Usage: bench/colopt_bench.sh [BUILD_DIR]     (default: build-bench)
#        COLOPT=/path/to/colopt bench/colopt_bench.sh   times another build
#        CPUS=3 RUNS=7 SIZE=104857600 bench/colopt_bench.sh
# Targets built: colopt.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${RUNS:-7}
size_wanted=${SIZE:-1073741824}
pin=""
[ -n "${CPUS:-}" ] && pin="taskset -c $CPUS"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target colopt >/dev/null
colopt=${COLOPT:-$build/colopt/colopt}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# $1 bytes of article text in $2
make_text() {
  cp "$root/samples/zoxel6.txt" piece
  while [ "$(wc -c < piece)" -lt 1048576 ]; do cat piece piece > piece2 && mv piece2 piece; done
  : > "$2"
  while [ "$(wc -c < "$2")" -lt "$1" ]; do cat piece >> "$2"; done
  rm piece
}

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_text "$size_wanted" big.txt
size=$(wc -c < big.txt)
: > t_colopt
: > t_new
: > t_synced
: > t_cp
: > t_cpsync
timed() {  # colopt on work.txt, microseconds appended to $1
  t0=$(now); echo y | $pin "$colopt" work.txt >/dev/null; t1=$(now)
  echo $(( (t1 - t0) / 1000 )) >> "$1"
}
i=0
while [ $i -lt "$runs" ]; do
  cp big.txt work.txt
  timed t_colopt
  rm -f work.txt && cp big.txt work.txt
  timed t_new
  rm -f work.txt && cp big.txt work.txt && sync work.txt
  timed t_synced
  rm -f copy.txt
  t2=$(now); $pin cp big.txt copy.txt; t3=$(now)
  rm -f copy.txt
  t4=$(now); $pin sh -c 'cp big.txt copy.txt && sync copy.txt'; t5=$(now)
  echo $(( (t3 - t2) / 1000 )) >> t_cp
  echo $(( (t5 - t4) / 1000 )) >> t_cpsync
  i=$((i + 1))
done
p=$(median < t_cp) q=$(median < t_cpsync)
echo "colopt on $size bytes (median of $runs runs, each beside cp in turn):"
for state in "t_colopt:copied over the last result" "t_new:a new file" "t_synced:a new file, synced"; do
  c=$(median < "${state%%:*}")
  echo "  ${state#*:}:"
  awk -v c="$c" -v p="$p" 'BEGIN { printf "    colopt %.1f ms   cp %.1f ms   colopt takes %.2f x the time of cp\n", c / 1000, p / 1000, c / p }'
  awk -v c="$c" -v p="$q" 'BEGIN { printf "    colopt %.1f ms   cp + sync %.1f ms   colopt takes %.2f x the time of cp + sync\n", c / 1000, p / 1000, c / p }'
done
echo "  $(echo y | "$colopt" big.txt | tail -1)"
# The goal's figure: a file written a while ago (synced), against cp + sync.
c=$(median < t_synced)
awk -v c="$c" -v p="$q" -v s="$size" -v cpus="${CPUS:-all}" 'BEGIN {
  printf "  %-22s colopt %9.1f ms   cp + sync %9.1f ms   (%.2fx the time, %.2fx as fast)\n",
         sprintf("colopt, %d MB, cpus %s", s / 1048576, cpus), c / 1000, p / 1000, c / p, p / c }'

peak() {  # peak resident memory of one run, in kilobytes
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
echo
echo "Peak memory (maximum resident set size):"
mb=$((size / 1048576))
cp big.txt work.txt
printf '  %-34s %8s kB\n' "cp, $mb MB" "$(peak cp big.txt copy.txt)"
printf '  %-34s %8s kB\n' "colopt, $mb MB" "$(echo y | peak "$colopt" work.txt)"
rm -f copy.txt work.txt big.txt
if [ "$size" -lt 1073741824 ]; then
  make_text 1073741824 huge.txt
  printf '  %-34s %8s kB\n' "colopt, 1 GB" "$(echo y | peak "$colopt" huge.txt)"
fi
