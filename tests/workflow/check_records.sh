#!/usr/bin/env bash
# The workflow's genome reader (workflow/scripts/genomes.py) reads FASTA
# files as qarn does, and refuses a file that is no genome with one line.
# - Names and lengths of the records table, worked out by hand, on odd layouts.
# - The same record count as qarn, and the "# Query:" lines its join of a
#   split run writes equal those of a whole qarn run (-S 0 -d 3).
# - The names equal those of qarn's PAF report.
# - Refused files: status 1, one line naming the file and the reason, in
#   qarn's words (from qarn's own message) where qarn refuses the file too.
# Arguments: qarn, source folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer python3
qarn=$1 source=$2
genomes="$source/workflow/scripts/genomes.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0

printf '>a description\r\nACGT\r\n>b\r\nGGCC\r\n' >crlf.fa
printf '>a\nACGTACGT>b in mid-line\nACGTAC\n' >mid_line.fa
printf 'ACGTACGTAAA\nCCGT\n' >no_header.fa
printf 'AC\n>x\nACGT\n>empty\n\n>z\nGGGG\n' >letters_first.fa
{ printf '>'; printf 'n%.0s' $(seq 300); printf ' rest\nACGT\n>second\nAAAA\n'; } >long_name.fa
{ printf '>'; printf ' %.0s' $(seq 260); printf 'late\nACGT\n'; } >late_name.fa
printf '>one\nACGTTGCA\n' | gzip -c >two.fa.gz
printf '>two\nTTGGCCAA\n' | gzip -c >>two.fa.gz
printf '>lam\tlambda phage\nACGT\n>\tx y\nAC\n' >tabs.fa
printf '> human mito\nACGT\n>\nAC\n> \nA\n>  \t \r\nG\n>\v\nTT\n' >blank_names.fa
printf '>soft masked\nacgtnnnnNNNNryky\n' >soft.fa

# file: the records table as name:length, one blank after each record.
while IFS='|' read -r file want; do
  python3 "$genomes" records "$file" records.tsv || { echo "$file refused"; fail=1; continue; }
  got=$(tr '\t\n' ': ' <records.tsv)
  [ "$got" = "$want" ] || { echo "$file: records '$got', expected '$want'"; fail=1; }
done <<EOF
crlf.fa|a:4 b:4 
mid_line.fa|a:8 b:6 
no_header.fa|no_header.fa:15 
letters_first.fa|x:4 empty:0 z:4 
long_name.fa|$(printf 'n%.0s' $(seq 254)):4 second:4 
late_name.fa|unnamed_1:4 
two.fa.gz|one:8 two:8 
tabs.fa|lam:4 x:2 
blank_names.fa|human:4 unnamed_2:2 unnamed_3:1 unnamed_4:1 unnamed_5:2 
soft.fa|soft:16 
EOF

# The join of a split run: one "# Query:" line per record, then its part
# (empty parts here), as a whole qarn run writes them.
for file in *.fa *.fa.gz; do
  python3 "$genomes" records "$file" records.tsv || continue
  "$qarn" -S 0 -d 3 "$file" "$file" 2>/dev/null | grep '^# Query: ' >qarn.blocks
  parts=()
  for k in $(seq "$(wc -l <records.tsv)"); do
    : >"part.$k"
    parts+=("part.$k")
  done
  python3 "$genomes" join "$file" joined "${parts[@]}" || { echo "$file: no join"; fail=1; continue; }
  cmp -s qarn.blocks joined || { echo "$file: joined blocks differ (< qarn, > workflow)"; diff qarn.blocks joined; fail=1; }
done

# Names in PAF: records long enough for qarn to align each with itself.
record() { printf '%b\n' "$1"; sed -n "$2,$(($2 + 2))p" "$source/examples/MT-human.fa"; }
{ record '>lam\tlambda phage' 2; record '>plain' 50; record '>crlf\r' 100; record '> human mito' 150
  record '>' 200; record '>\t \tx y' 250; } >named.fa
python3 "$genomes" records named.fa records.tsv
"$qarn" -d paf -S 0 named.fa named.fa 2>/dev/null | cut -f 1 | uniq >qarn.names
cut -f 1 records.tsv | cmp -s qarn.names - || { echo "named.fa: PAF names differ"; cat qarn.names records.tsv; fail=1; }

# Refused files. For the first six qarn refuses the file as well: the
# reason after the file name is its own.
printf '\x1f\x8bXXXXXXXX' >corrupt.fa.gz
printf '>a\nACGTACGTACGT\n' | gzip -c | head -c 20 >truncated.fa.gz
{ printf '>a\nACGT\n' | gzip -c; printf 'trailing'; } >trailing.fa.gz
{ printf '>a\nACGT\n'; head -c 100 /dev/zero; } >binary.fa
{ printf '>a\nAC\n'; printf '\xe9\xe9\xe9\xe9'; } >foreign.fa
printf '>only a header\n\n' >empty.fa
printf 'This file is a README, not a genome.\n' >text.fa
printf '>protein\nMKVLAAGIVGLLLAQSW\n' >protein.fa
printf '\n@r\nACGT\n+\n>>>>\n' | gzip -c >reads.fa.gz
mkdir folder.fa
while IFS='|' read -r file reason qarn_too; do
  python3 "$genomes" records "$file" records.tsv 2>message && { echo "$file accepted"; fail=1; continue; }
  want="genome file \"$file\" $reason"
  [ "$(cat message)" = "$want" ] || { echo "$file: message"; cat message; echo "expected: $want"; fail=1; }
  if [ "$qarn_too" = yes ]; then
    "$qarn" "$file" 2>&1 >/dev/null | grep -qxF "* \"$file\" $reason" || { echo "$file: qarn says otherwise"; fail=1; }
  fi
done <<'EOF'
corrupt.fa.gz|is a corrupt gzip file|yes
truncated.fa.gz|is a truncated gzip file|yes
trailing.fa.gz|is a corrupt gzip file|yes
binary.fa|is not a FASTA file|yes
foreign.fa|is not a FASTA file|yes
empty.fa|is empty|yes
text.fa|is not DNA: 29 % of the letters outside its header lines are A, C, G, T, U or N|no
protein.fa|is not DNA: 29 % of the letters outside its header lines are A, C, G, T, U or N|no
folder.fa|cannot be read: Is a directory|no
reads.fa.gz|is a FASTQ file: genomes are FASTA files|no
EOF
exit $fail
