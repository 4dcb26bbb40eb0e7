#!/usr/bin/env bash
# Identity of the report at every thread count on large inputs: runs qarn
# with -t 1, 2, 3, 8 and 16 (or the counts of THREADS) in front of the
# given arguments and compares each standard output with that of -t 1,
# byte for byte. Prints one line per count; exits 1 when one differs.
#
# Usage: bench/check_threads.sh QARN QARN-ARGUMENTS...
#   e.g. bench/check_threads.sh build/qarn k12.fa dh1.fa
set -uo pipefail
qarn=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
counts=${THREADS:-"1 2 3 8 16"}
first=${counts%% *}
fail=0
for t in $counts; do
  "$qarn" -t "$t" "$@" >"$work/out.$t" 2>/dev/null
  status=$?
  if cmp -s "$work/out.$first" "$work/out.$t"; then
    echo "-t $t: status $status, $(wc -l <"$work/out.$t") lines, same as -t $first"
  else
    echo "-t $t: status $status, OUTPUT DIFFERS from -t $first"
    fail=1
  fi
done
exit $fail
