#!/usr/bin/env bash
# Times the loading of one FASTA file, plain and gzip-compressed, against
# the decompression alone (gzip -dc). A run asks for a query record far
# beyond the file's, so qarn stops right after loading the file and
# computing its statistics. Median wall seconds of runs taken in turn.
# Usage: bench/run_input.sh FILE.fa [path/to/qarn] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fasta=$1
qarn=${2:-$here/../build/qarn}
runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gzip -c "$fasta" >"$work/input.fa.gz"

TIMEFORMAT=%R
seconds() { { time "$@" >/dev/null 2>&1 || true; } 2>&1; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

declare -A times
labels=(plain gzip gzip-dc pipe)
for ((r = 0; r < runs; r++)); do
  times[plain]+="$(seconds "$qarn" "$fasta" -S 2147483647) "
  times[gzip]+="$(seconds "$qarn" "$work/input.fa.gz" -S 2147483647) "
  times[gzip-dc]+="$(seconds gzip -dc "$work/input.fa.gz") "
  times[pipe]+="$(seconds sh -c "cat '$fasta' | '$qarn' - -S 2147483647") "
done
printf '%s: %s bytes, %s runs each\n' "$fasta" "$(wc -c <"$fasta")" "$runs"
for label in "${labels[@]}"; do
  printf '  %-8s %s s\n' "$label" "$(tr ' ' '\n' <<<"${times[$label]}" | grep . | median)"
done
