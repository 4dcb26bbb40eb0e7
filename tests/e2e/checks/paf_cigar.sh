#!/usr/bin/env bash
# -d paf on the fixtures and the bundled examples, every line checked
# against the sequences by paf_cigar.py (CIGAR letters, = and X columns,
# the counts of columns 10 and 11 and NM).
set -u
qarn=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/peers.sh"
need_peer python3
fixtures=$here/../fixtures
examples=$here/../../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
run() {  # run <query> [subject]
  "$qarn" -d paf -S 0 "$@" >"$work/report.paf" 2>/dev/null || fail=1
  python3 "$here/paf_cigar.py" "$work/report.paf" "$@" || { echo "in qarn -d paf -S 0 $*"; fail=1; }
}
run "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"
run "$examples/repeats.fa"
run "$examples/MT-human.fa" "$examples/MT-orang.fa"
run "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa"
run "$fixtures/merge_query.fa" "$fixtures/merge_subject.fa"
exit $fail
