#!/usr/bin/env bash
# -S 0 searches every query record in turn: its standard output must be the
# concatenation of the -S 1 .. -S n runs (formats 0 and 3 with a
# "# Query: <name>" line before each record's block), and its standard
# error the concatenation of theirs but for the timings. MAF and SAM have
# one header per run, so there the records' lines are concatenated, and the
# header is that of -S 1 but for the command line and MAF's score threshold
# (e=, the lowest of the records). Checked in every format, for a query file against a subject
# file and for one file of several records.
set -u
qarn=$1
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa" >"$work/five.fa"

untimed() { grep -v ' time' "$1"; }
# The header of a MAF report (up to its first empty line) without the
# lines that name the command line and the score threshold, or of a SAM
# report without @PG; the lines after it.
header() {
  if [ "$format" = maf ]; then sed -n '1,/^$/p' "$1" | sed '3d; /^# a=/d'; else grep '^@' "$1" | grep -v '^@PG'; fi
}
blocks() { if [ "$format" = maf ]; then sed '1,/^$/d' "$1"; else grep -v '^@' "$1"; fi; }

fail=0
check() {  # check <record count> <format> <files...>
  local n=$1 format=$2
  shift 2
  : >"$work/expected.out"
  : >"$work/expected.err"
  for ((i = 1; i <= n; i++)); do
    "$qarn" "$@" -d "$format" -S "$i" >"$work/one.out" 2>"$work/one.err" || { echo "-S $i failed"; fail=1; }
    if [ "$format" = 0 ] || [ "$format" = 3 ]; then
      name=$(grep '^>' "$1" | sed -n "${i}p" | sed 's/^>//; s/[[:space:]].*//')
      echo "# Query: $name" >>"$work/expected.out"
    fi
    if [ "$format" = maf ] || [ "$format" = sam ]; then
      [ "$i" = 1 ] && header "$work/one.out" >"$work/expected.header"
      blocks "$work/one.out" >>"$work/expected.out"
    else
      cat "$work/one.out" >>"$work/expected.out"
    fi
    untimed "$work/one.err" >>"$work/expected.err"
  done
  "$qarn" "$@" -d "$format" -S 0 >"$work/all.out" 2>"$work/all.err" || { echo "-S 0 failed"; fail=1; }
  if [ "$format" = maf ] || [ "$format" = sam ]; then
    cmp -s "$work/expected.header" <(header "$work/all.out") || { echo "$*: -S 0 $format header differs"; fail=1; }
    blocks "$work/all.out" >"$work/all.blocks"
    mv "$work/all.blocks" "$work/all.out"
  fi
  if ! cmp -s "$work/expected.out" "$work/all.out"; then
    echo "-d $format $*: -S 0 output differs from the -S i runs"
    diff "$work/expected.out" "$work/all.out" | head -20
    fail=1
  fi
  if ! cmp -s "$work/expected.err" <(untimed "$work/all.err"); then
    echo "-d $format $*: -S 0 run report differs from the -S i runs"
    diff "$work/expected.err" <(untimed "$work/all.err") | head -20
    fail=1
  fi
  [ -s "$work/all.out" ] || { echo "-d $format $*: empty report"; fail=1; }
}

for format in 0 1 2 3 paf maf blast sam; do
  check 2 "$format" "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"
  check 5 "$format" "$work/five.fa"
done
check 2 paf "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa" -r 1
check 2 blast "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa" -r 0
# joining and the one-to-one set work record by record too
check 2 paf "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa" --join --one-to-one-all
check 5 paf "$work/five.fa" --one-to-one
exit $fail
