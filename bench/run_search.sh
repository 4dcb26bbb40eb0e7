#!/usr/bin/env bash
# Times whole qarn runs on seeded synthetic genomes: wall time and peak
# memory from /usr/bin/time -v. Usage: bench/run_search.sh [path/to/qarn]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qarn=${1:-$here/../build/qarn}
data=${BENCH_DATA:-/tmp/qarn-bench}
mkdir -p "$data"
[ -f "$data/self5.fa" ] || python3 "$here/make_genomes.py" self "$data/self5.fa" 5
[ -f "$data/query5.fa" ] || python3 "$here/make_genomes.py" pair "$data/query5.fa" "$data/subject5.fa" 5 50

measure() {
  local label=$1; shift
  /usr/bin/time -v "$qarn" "$@" >"$data/$label.out" 2>"$data/$label.err" || true
  local wall mem alignments
  wall=$(grep "Elapsed (wall clock)" "$data/$label.err" | awk '{print $NF}')
  mem=$(grep "Maximum resident" "$data/$label.err" | awk '{print $NF}')
  alignments=$(grep -c '^\*(' "$data/$label.out" || true)
  printf '%-28s wall %8s  peak %8.1f MB  alignments %s\n' "$label" "$wall" "$(echo "$mem/1024" | bc -l)" "$alignments"
  grep -E "time =|time spent" "$data/$label.err" | sed 's/^/    /'
}

measure self-5Mb-both-strands "$data/self5.fa"
measure query5-vs-subject5x50 "$data/query5.fa" "$data/subject5.fa"
