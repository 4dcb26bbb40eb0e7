#!/usr/bin/env bash
# Wall time, CPU time (user + system) and peak memory of qarn, minimap2 and
# LAST on one genome pair at several thread counts, runs taken in turn
# (every tool at every count once, then again), medians printed; qarn's
# standard output at each count is compared with that of the first count.
# minimap2 runs as `minimap2 -c -x PRESET -t N SUBJECT QUERY`; LAST as
# `lastdb -P N -uNEAR` of the subject followed by `lastal -P N` of the
# query, timed together. A tool that is not installed is left out; TOOLS
# names the tools to run.
#
# Usage: bench/run_scaling.sh QARN REPEATS "T1 T2 ..." QUERY SUBJECT MINIMAP2-PRESET
#   e.g. bench/run_scaling.sh build/qarn 3 "1 2 4 8 16" k12.fa dh1.fa asm5
set -euo pipefail
qarn=$1 repeats=$2 counts=$3 query=$4 subject=$5 preset=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools="qarn"
command -v minimap2 >/dev/null && tools="$tools minimap2"
command -v lastal >/dev/null && command -v lastdb >/dev/null && tools="$tools last"
tools=${TOOLS:-$tools}  # e.g. TOOLS="qarn minimap2"

run() {  # run TOOL T ROUND
  local tool=$1 t=$2 r=$3 timed=(/usr/bin/time -f "%e %U %S %M" -o "$work/time.$1.$2.$3")
  case $tool in
    qarn) "${timed[@]}" "$qarn" -t "$t" "$query" "$subject" >"$work/out.qarn.$t" 2>/dev/null ;;
    minimap2) "${timed[@]}" minimap2 -c -x "$preset" -t "$t" "$subject" "$query" >/dev/null 2>&1 ;;
    last) "${timed[@]}" bash -c 'lastdb -P "$1" -uNEAR "$2/db" "$3" && lastal -P "$1" "$2/db" "$4" >/dev/null' \
            last "$t" "$work" "$subject" "$query" 2>/dev/null ;;
  esac
}

for r in $(seq "$repeats"); do
  for t in $counts; do
    for tool in $tools; do run "$tool" "$t" "$r"; done
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
first=${counts%% *}
printf '%-9s %-4s %8s %8s %9s  %s\n' tool "-t" "wall s" "CPU s" "peak MB" ""
for tool in $tools; do
  for t in $counts; do
    wall=$(for r in $(seq "$repeats"); do awk '{print $1}' "$work/time.$tool.$t.$r"; done | median)
    cpu=$(for r in $(seq "$repeats"); do awk '{print $2 + $3}' "$work/time.$tool.$t.$r"; done | median)
    peak=$(for r in $(seq "$repeats"); do awk '{print $4 / 1024}' "$work/time.$tool.$t.$r"; done | median)
    note=""
    if [ "$tool" = qarn ]; then
      note="same output as -t $first"
      cmp -s "$work/out.qarn.$first" "$work/out.qarn.$t" || note="OUTPUT DIFFERS from -t $first"
    fi
    printf '%-9s %-4s %8.2f %8.2f %9.1f  %s\n' "$tool" "$t" "$wall" "$cpu" "$peak" "$note"
  done
done
