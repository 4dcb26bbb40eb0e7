#!/usr/bin/env bash
# -d sam read by samtools: quickcheck, conversion to BAM, sort and index,
# then calmd against the subject FASTA, which recomputes NM and MD from the
# reference and reports every line whose NM or MD differs from the one
# written. Also with --eqx (=/X CIGARs) and --cs. The header must hold one
# @SQ line per subject record and @PG with the command line; every query
# record with an alignment has one primary line (flag without 256 and 2048)
# holding the whole query, whose length is that of its CIGAR.
set -u
qarn=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/peers.sh"
need_peer samtools
fixtures=$here/../fixtures
examples=$here/../../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

check() {  # check <options> <files...>
  local options=$1
  shift
  local subject=${2:-$1} sam=$work/report.sam
  # shellcheck disable=SC2086
  "$qarn" -S 0 -d sam $options "$@" >"$sam" 2>/dev/null || fail=1
  local where="qarn -S 0 -d sam $options $*"
  samtools quickcheck "$sam" || { echo "samtools quickcheck refused $where"; fail=1; return; }
  if ! samtools view -b -o "$work/report.bam" "$sam" || ! samtools sort -o "$work/sorted.bam" "$work/report.bam" ||
     ! samtools index "$work/sorted.bam"; then
    echo "samtools could not convert, sort or index $where"
    fail=1
    return
  fi
  [ "$(grep -c '^@SQ' "$sam")" = "$(grep -c '^>' "$subject")" ] || { echo "@SQ lines of $where"; fail=1; }
  # shellcheck disable=SC2086
  [ "$(grep '^@PG' "$sam" | sed 's/.*\tCL://')" = "qarn -S 0 -d sam $(echo $options $*)" ] ||
    { echo "@PG line of $where"; fail=1; }
  cp "$subject" "$work/reference.fa"
  samtools faidx "$work/reference.fa" || fail=1
  if ! samtools calmd "$work/sorted.bam" "$work/reference.fa" >"$work/calmd.sam" 2>"$work/calmd.err" ||
     grep -q 'different' "$work/calmd.err"; then
    echo "samtools calmd finds NM or MD of $where wrong:"
    head -5 "$work/calmd.err"
    fail=1
  fi
  # Each query record once as a primary line with its whole sequence; the
  # CIGAR's query letters (M I S = X) are the length of SEQ on every line.
  if ! awk -F'\t' '
      /^@/ { next }
      {
        n = 0; c = $6
        while (match(c, /^[0-9]+[MIDNSHP=X]/)) {
          op = substr(c, RLENGTH, 1); len = substr(c, 1, RLENGTH - 1) + 0
          if (op ~ /[MIS=X]/) n += len
          if (op == "H") hard = 1
          c = substr(c, RLENGTH + 1)
        }
        if (n != length($10)) { print "CIGAR " $6 " for " length($10) " letters"; bad = 1 }
        if (int($2 / 256) % 2 == 0 && int($2 / 2048) % 2 == 0) { if (primary[$1]++) { print "two primary lines of " $1; bad = 1 } }
        else seen[$1] = 1
      }
      END { for (q in seen) if (!(q in primary)) { print "no primary line of " q; bad = 1 }; exit bad }' "$sam"; then
    echo "in $where"
    fail=1
  fi
}

check "" "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"
check "--eqx --cs" "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"
check "" "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa"
check "--cs=long" "$examples/MT-human.fa" "$examples/MT-orang.fa"
check "" "$examples/repeats.fa"
# An N facing an N: samtools counts it in NM and names it in MD.
sed '50s/^./N/' "$examples/MT-human.fa" >"$work/with_n.fa"
check "" "$work/with_n.fa" "$work/with_n.fa"
# Alignments outside the one-to-one set are secondary (flag 256), one to a
# tp:A:S line of PAF.
check "--one-to-one-all" "$examples/MT-human.fa" "$examples/MT-orang.fa"
secondary=$(awk -F'\t' '!/^@/ && int($2 / 256) % 2 == 1' "$work/report.sam" | wc -l)
"$qarn" -S 0 -d paf --one-to-one-all "$examples/MT-human.fa" "$examples/MT-orang.fa" 2>/dev/null >"$work/report.paf"
[ "$secondary" -gt 0 ] && [ "$secondary" = "$(grep -c 'tp:A:S' "$work/report.paf")" ] ||
  { echo "$secondary lines of flag 256 for the tp:A:S lines of PAF"; fail=1; }
exit $fail
