#!/usr/bin/env bash
# Times qarn at several thread counts on the same inputs and checks that
# every count gives the standard output of -t 1 (and the same standard
# error, timing lines aside). Runs are taken in turn (every count once,
# then again), each under the benchmark lock when there is one; the median
# of the wall, CPU (user + system) and peak memory of each count is printed.
#
# Usage: bench/run_threads.sh QARN REPEATS "T1 T2 ..." QARN-ARGUMENTS...
#   e.g. bench/run_threads.sh build/qarn 3 "1 2 4 8" query.fa subject.fa
# Inputs of many records: bench/make_genomes.py records q.fa s.fa 100 80000 1000
set -euo pipefail
qarn=$1 repeats=$2 counts=$3
shift 3
lock=${BENCH_LOCK:-/work/signals/bench.lock}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timing='/ time = Forward:[0-9.]* s .* Reverse:[0-9.]* s$/d; /^   time spent = [0-9]* s$/d'

for r in $(seq "$repeats"); do
  for t in $counts; do
    cmd=(/usr/bin/time -f "%e %U %S %M" -o "$work/time.$t.$r" "$qarn" -t "$t" "$@")
    [ -e "$lock" ] && cmd=(flock "$lock" "${cmd[@]}")
    "${cmd[@]}" >"$work/out.$t" 2>"$work/err.$t"
    sed -i "$timing" "$work/err.$t"
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
first=${counts%% *}
printf '%-4s %8s %8s %9s  %s\n' "-t" "wall s" "CPU s" "peak MB" "output"
for t in $counts; do
  wall=$(for r in $(seq "$repeats"); do awk '{print $1}' "$work/time.$t.$r"; done | median)
  cpu=$(for r in $(seq "$repeats"); do awk '{print $2 + $3}' "$work/time.$t.$r"; done | median)
  peak=$(for r in $(seq "$repeats"); do awk '{print $4 / 1024}' "$work/time.$t.$r"; done | median)
  same="same as -t $first"
  cmp -s "$work/out.$first" "$work/out.$t" || same="STANDARD OUTPUT DIFFERS from -t $first"
  cmp -s "$work/err.$first" "$work/err.$t" || same="$same; standard error differs"
  printf '%-4s %8.2f %8.2f %9.1f  %s\n' "$t" "$wall" "$cpu" "$peak" "$same"
done
