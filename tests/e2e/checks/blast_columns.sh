#!/usr/bin/env bash
# -d blast against blastn -outfmt 6 on the same pairs, both scored alike
# (match 2, mismatch -3, a gap of k letters 5 + 2k: qarn -C 2,-3,-3,-3 -G 7,2).
# Wherever both report an alignment with the same ends (query, subject and
# the four positions), identity, length, mismatches and gap openings must
# agree; the E-value and bit score differ in value (each program's own
# statistics) but every one of ours must be spelt the way BLAST+ spells them.
set -u
qarn=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/peers.sh"
need_peer blastn  # Debian package ncbi-blast+
fixtures=$here/../fixtures
examples=$here/../../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compare() {  # compare <query> <subject> [qarn options]
  local query=$1 subject=$2
  shift 2
  "$qarn" "$@" -S 0 -C 2,-3,-3,-3 -G 7,2 -d blast "$query" "$subject" >>"$work/ours" 2>/dev/null
  blastn -task blastn -reward 2 -penalty -3 -gapopen 5 -gapextend 2 -dust no -evalue 1e-5 -outfmt 6 \
    -query "$query" -subject "$subject" >>"$work/theirs"
}
compare "$examples/repeats.fa" "$examples/repeats.fa"
# One file compared with itself: each repeat once, against blastn's self hits.
"$qarn" -C 2,-3,-3,-3 -G 7,2 -d blast "$examples/repeats.fa" >>"$work/ours" 2>/dev/null
compare "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"

awk -F'\t' '
  NR == FNR { theirs[$1 FS $2 FS $7 FS $8 FS $9 FS $10] = $3 FS $4 FS $5 FS $6; next }
  {
    if ($11 !~ /^(0\.0|[1-9]\.[0-9][0-9]e-[0-9]+|0\.[0-9][0-9][0-9]?|[0-9]\.[0-9]|[1-9][0-9]+)$/ ||
        $12 !~ /^( ?[0-9]\.[0-9]|[1-9][0-9]\.[0-9]| ?[1-9][0-9]+|[1-9]\.[0-9][0-9][0-9]e\+[0-9][0-9])$/) {
      print "not spelt as BLAST+ does: " $0; bad = 1
    }
    key = $1 FS $2 FS $7 FS $8 FS $9 FS $10
    if (!(key in theirs)) next
    same++
    if ($9 > $10) minus++
    if ($6 > 0) gapped++
    if (theirs[key] != $3 FS $4 FS $5 FS $6) { print "differs from blastn (" theirs[key] "): " $0; bad = 1 }
  }
  END {
    printf "%d alignments with the same ends (%d on the minus strand, %d with gaps)\n", same, minus, gapped
    if (same < 5 || minus < 2 || gapped < 1) { print "too few alignments in common to compare"; bad = 1 }
    exit bad
  }' "$work/theirs" "$work/ours"
