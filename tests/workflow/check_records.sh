#!/usr/bin/env bash
# The workflow's record reader (workflow/scripts/genomes.py) sees the records
# qarn sees: the same count (the split runs -S 1..n) and the same names (the
# "# Query:" lines of a split run), on FASTA files with odd layouts. qarn's
# own list comes from the "# Query:" lines of a -S 0 run in format 3.
# Arguments: qarn, source folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer python3
qarn=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
printf '>a description\r\nACGT\r\n>b\r\nGGCC\r\n' >crlf.fa
printf '>a\nACGTACGT>b in mid-line\nACGTAC\n' >mid_line.fa
printf 'ACGTACGTAAA\nCCGT\n' >no_header.fa
printf 'AC\n>x\nACGT\n>empty\n\n>z\nGGGG\n' >letters_first.fa
{ printf '>'; printf 'n%.0s' $(seq 300); printf ' rest\nACGT\n>second\nAAAA\n'; } >long_name.fa
printf '>one\nACGTTGCA\n>two\nTTGGCCAA\n' | gzip -c >two.fa.gz
for file in *.fa *.fa.gz; do
  "$qarn" -S 0 -d 3 "$file" "$file" 2>/dev/null | sed -n 's/^# Query: //p' >qarn.names
  python3 "$source/workflow/scripts/genomes.py" records "$file" records.tsv || { fail=1; continue; }
  cut -f 1 records.tsv >workflow.names
  [ -s qarn.names ] || { echo "$file: qarn listed no record"; fail=1; }
  cmp -s qarn.names workflow.names || { echo "$file: records differ (< qarn, > workflow)"; diff qarn.names workflow.names; fail=1; }
done
# Lengths count the 16 letters only.
python3 "$source/workflow/scripts/genomes.py" records letters_first.fa records.tsv
[ "$(tr '\t\n' ': ' <records.tsv)" = "x:4 empty:0 z:4 " ] || { echo "letters_first.fa lengths:"; cat records.tsv; fail=1; }
exit $fail
