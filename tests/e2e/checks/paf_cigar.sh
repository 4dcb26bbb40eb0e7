#!/usr/bin/env bash
# -d paf on the fixtures and the bundled examples, in each of its forms
# (M or =/X CIGARs, no cs tag, the short and the long one), every line
# checked against the sequences by paf_cigar.py (CIGAR letters, = and X
# columns, the cs tag, the counts of columns 10 and 11 and NM).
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
  local form
  for form in "" "--eqx" "--cs" "--cs=long --eqx" "--cs=long"; do
    # shellcheck disable=SC2086
    "$qarn" -d paf $form -S 0 "$@" >"$work/report.paf" 2>/dev/null || fail=1
    python3 "$here/paf_cigar.py" "$work/report.paf" "$@" || { echo "in qarn -d paf $form -S 0 $*"; fail=1; }
  done
}
run "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"
run "$examples/repeats.fa"
run "$examples/MT-human.fa" "$examples/MT-orang.fa"
run "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa"
run "$fixtures/merge_query.fa" "$fixtures/merge_subject.fa"
exit $fail
