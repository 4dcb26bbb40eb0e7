#!/usr/bin/env bash
# qarn's PAF and BLAST tabular reports of a FASTA file whose headers have no
# word (">", ">  "), a blank or tabs before it ("> human mito", ">\t\tx y"),
# or a CR inside it, read by qarn-dotplot with that file for both axes:
# every name of the report is a record of the file, and the picture names
# the six records in file order. Each record aligns with itself over its
# whole length (six random 300-base sequences).
# Arguments: qarn-dotplot, qarn.
set -u
dotplot=$1 qarn=$2
fasta=$(dirname "$0")/fixtures/odd_headers.fa
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected='unnamed_1 human x unnamed_4 a plain'
fail=0
for format in paf blast; do
  "$qarn" -d "$format" -S 0 "$fasta" "$fasta" 2>/dev/null >"$work/report"
  "$dotplot" -q "$fasta" -s "$fasta" "$work/report" >"$work/plot.svg" 2>"$work/stderr"
  status=$?
  if [ $status != 0 ] || [ -s "$work/stderr" ]; then
    echo "-d $format: qarn-dotplot ended with status $status: $(cat "$work/stderr")"
    fail=1
    continue
  fi
  names=$(sed -n '/<g id="record-names"/,/<\/g>/s/.*>\([^<]*\)<\/text>/\1/p' "$work/plot.svg" | head -6 | tr '\n' ' ')
  [ "$names" = "$expected " ] || { echo "-d $format: the x axis names \"$names\", expected \"$expected\""; fail=1; }
done
exit $fail
