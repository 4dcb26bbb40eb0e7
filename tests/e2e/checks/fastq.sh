#!/usr/bin/env bash
# FASTQ input. A FASTQ file gives the run a FASTA file of the same records
# gives (report and run report, but for the file name), plain, compressed
# and through a pipe, as query or subject. A malformed one, plain, through a
# pipe or compressed, is refused with its message, status 255 and nothing on
# standard output; each row below is a FASTQ text (printf format) and the
# message after the file name.
set -u
qarn=$1
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

fail=0
untimed() { grep -v ' time' "$1" | sed 's#[^"]*/\([a-z_]*\)\.f[aq][.gz]*"#\1"#g'; }
same_run() {  # same_run "<FASTA run>" "<FASTQ run>": both give the same outputs
  eval "$1" >a.out 2>a.err
  echo $? >>a.out
  eval "$2" >b.out 2>b.err
  echo $? >>b.out
  if ! cmp -s a.out b.out || ! cmp -s <(untimed a.err) <(untimed b.err); then
    echo "$2 differs from $1"
    diff <(cat a.out; untimed a.err) <(cat b.out; untimed b.err) | head -10
    fail=1
  fi
}
q=$fixtures/multi_two
s=$fixtures/formats_subject
same_run "$qarn -S 0 -d 1 $q.fa $fixtures/multi_subject.fa" "$qarn -S 0 -d 1 $q.fq $fixtures/multi_subject.fa"
same_run "$qarn -S 0 -d paf - <$q.fa" "gzip -dc $q.fq.gz | $qarn -S 0 -d paf -"
same_run "$qarn -d maf $fixtures/formats_query.fa - <$s.fa" "$qarn -d maf $fixtures/formats_query.fa - <$s.fq"

while IFS=$'\t' read -r text message; do
  case "$text" in '#'* | '') continue ;; esac
  printf "$text" >in.fq
  gzip -c in.fq >in.fq.gz
  for form in file pipe gzip; do
    case $form in
      file) name=in.fq && "$qarn" in.fq >out 2>err ;;
      pipe) name=- && "$qarn" - <in.fq >out 2>err ;;
      gzip) name=in.fq.gz && "$qarn" in.fq.gz >out 2>err ;;
    esac
    status=$?
    expected="* \"$name\" is $message"
    if [ $status != 255 ] || [ -s out ] || [ "$(cat err)" != "$expected" ]; then
      echo "$text ($form): status $status, expected 255; got: $(cat err out), expected $expected"
      fail=1
    fi
  done
done <<'TABLE'
# the quality lines hold fewer or more letters than the sequence lines
@r1\nACGT\n+\nIII\n	a malformed FASTQ file: record 1 ("r1") has 3 quality letters for 4 bases
@r1\nACGT\n+\nIIIII\n@r2\nAC\n+\nII\n	a malformed FASTQ file: record 1 ("r1") has 5 quality letters for 4 bases
@r1 x\nACGT\nAC\n+\nIII\nII\n	a malformed FASTQ file: record 1 ("r1") has 5 quality letters for 6 bases
@r1\nAC\n+\nII\n@r2\nACGTA\n+\n@@+@\n	a malformed FASTQ file: record 2 ("r2") has 4 quality letters for 5 bases
# no "+" line: the qualities run into the next record, or the file ends
@r1\nACGT\nIIII\n@r2\nAC\n+\nII\n	a malformed FASTQ file: record 1 ("r1") has no "+" line
@r1\nAC\n+\nII\n@r2\nACGT\n	a malformed FASTQ file: record 2 ("r2") has no "+" line
@r1\nAC\n+\nII\n@r2	a malformed FASTQ file: record 2 ("r2") has no "+" line
# truncated in the qualities
@r1\nACGTACGT\n+\nIII	a malformed FASTQ file: record 1 ("r1") has 3 quality letters for 8 bases
@r1\nACGTACGT\n+	a malformed FASTQ file: record 1 ("r1") has 0 quality letters for 8 bases
# a line after a complete record that does not open the next one
@r1\nACGT\n+\nII\nII\nII\n	a malformed FASTQ file: record 1 ("r1") is followed by a line that does not start with "@"
@r1\nACGT\n+\nIIII\n>r2\nACGT\n	a malformed FASTQ file: record 1 ("r1") is followed by a line that does not start with "@"
@r1\nACGT\n+\nIIII\n @r2\nAC\n+\nII\n	a malformed FASTQ file: record 1 ("r1") is followed by a line that does not start with "@"
# no base at all; a NUL byte in a sequence line, the "+" line or between records
@r1\n\n+\n\n@r2\n--..\n+\nIIII\n	empty
@r1\nAC\0GT\n+\nIIIII\n	not a FASTQ file
@r1\nAC\n+r1\0\nII\n	not a FASTQ file
@r1\nAC\n+\nII\n\0\n@r2\nAC\n+\nII\n	not a FASTQ file
TABLE
exit $fail
