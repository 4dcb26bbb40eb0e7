#!/usr/bin/env bash
# -O 0 reports every alignment: the same report as the largest cap, and more
# lines than a cap below the number found.
set -u
qarn=$1
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
for format in 0 paf; do
  "$qarn" -q -d $format -O 0 "$fixtures/multi_subject.fa" >"$work/all" || fail=1
  "$qarn" -q -d $format -O 2147483647 "$fixtures/multi_subject.fa" >"$work/max" || fail=1
  cmp -s "$work/all" "$work/max" || { echo "-d $format: -O 0 differs from -O 2147483647"; fail=1; }
  "$qarn" -q -d $format -O 2 "$fixtures/multi_subject.fa" >"$work/two" || fail=1
  [ "$(wc -l <"$work/two")" -eq 2 ] || { echo "-d $format -O 2: not two lines"; fail=1; }
  head -n 2 "$work/all" | cmp -s - "$work/two" || { echo "-d $format: -O 2 is not the head of -O 0"; fail=1; }
  [ "$(wc -l <"$work/all")" -gt 2 ] || { echo "-d $format: the fixture finds too few alignments"; fail=1; }
done
exit $fail
