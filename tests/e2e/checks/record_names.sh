#!/usr/bin/env bash
# Record names of headers without a leading word: "> human qA" is named
# "human", a lone ">" (record 2) "unnamed_2", ">\tsB contig" "sB". Every
# report of the renamed files must be that of the fixtures with those names
# in place of qA, qB and sB (the command lines of the MAF and SAM headers
# aside), in every format; LAST's maf-convert and samtools read the renamed
# MAF and SAM.
set -u
qarn=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/peers.sh"
need_peer maf-convert  # Debian package last-align
need_peer samtools
fixtures=$here/../fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/^>qA$/> human qA/; s/^>qB$/>/' "$fixtures/formats_query.fa" >"$work/query.fa"
sed 's/^>sB$/>\tsB contig/' "$fixtures/formats_subject.fa" >"$work/subject.fa"
fail=0
without_command_line() { sed '3{/^# qarn /d}; /^@PG/d' "$1"; }
for format in 0 1 2 3 paf maf blast sam; do
  "$qarn" -S 0 -d "$format" "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa" >"$work/plain" 2>/dev/null
  "$qarn" -S 0 -d "$format" "$work/query.fa" "$work/subject.fa" >"$work/renamed" 2>/dev/null
  if ! cmp -s <(without_command_line "$work/plain" | sed 's/qA/human/g; s/qB/unnamed_2/g') \
      <(without_command_line "$work/renamed"); then
    echo "-d $format: the renamed records are not reported under their names:"
    diff <(without_command_line "$work/plain" | sed 's/qA/human/g; s/qB/unnamed_2/g') \
      <(without_command_line "$work/renamed") | head -10
    fail=1
  fi
  [ "$format" = maf ] && { maf-convert psl "$work/renamed" >/dev/null || { echo "maf-convert refused the MAF"; fail=1; }; }
  [ "$format" = sam ] && { samtools quickcheck "$work/renamed" || { echo "samtools refused the SAM"; fail=1; }; }
done
exit $fail
