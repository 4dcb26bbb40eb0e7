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

# With --one-to-one-all the one-to-one set comes first as tp:A:P lines, the
# lines --one-to-one writes, and every other alignment follows as tp:A:S.
"$qarn" -d paf --one-to-one "$examples/MT-human.fa" "$examples/MT-orang.fa" >"$work/set.paf" 2>/dev/null || fail=1
"$qarn" -d paf --one-to-one-all "$examples/MT-human.fa" "$examples/MT-orang.fa" >"$work/all.paf" 2>/dev/null || fail=1
python3 "$here/paf_cigar.py" "$work/all.paf" "$examples/MT-human.fa" "$examples/MT-orang.fa" || fail=1
n=$(wc -l <"$work/set.paf")
if ! cmp -s "$work/set.paf" <(head -n "$n" "$work/all.paf") || grep -q 'tp:A:S' "$work/set.paf" ||
   [ "$(tail -n +$((n + 1)) "$work/all.paf" | grep -vc 'tp:A:S')" != 0 ] || [ "$(wc -l <"$work/all.paf")" -le "$n" ]; then
  echo "--one-to-one-all is not the one-to-one set as tp:A:P, then the others as tp:A:S"
  fail=1
fi
exit $fail
