#!/usr/bin/env bash
# -d paf on the fixtures and the bundled examples, in each of its forms
# (M or =/X CIGARs, no cs tag, the short and the long one), every line
# checked against the sequences by paf_cigar.py (CIGAR letters, = and X
# columns, the cs tag, the counts of columns 10 and 11 and NM); and every
# forward-strand line re-scored from its CIGAR with the run's scores and gap
# costs by rescore_paf.py, which must give its AS:i: (the forward strand's
# alignments are rescored exactly; the reverse strand's keep the score of
# the search, chain, band and extension, plus the grouping's additions,
# which may lie above or below their path's); with --join and
# --one-to-one-all every line on either strand.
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
# An N facing an N, an identical column that NM counts.
sed '50s/^./N/' "$examples/MT-human.fa" >"$work/with_n.fa"
run "$work/with_n.fa" "$work/with_n.fa"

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
# name: options, then the scores (match, transition, transversion) and gap
# costs (open, extend) they give.
for costs in "default::3,-1,-4:16,4" "-M 0:-M 0:1,-2,-3:8,2" "-M 1:-M 1:3,-1,-2:12,4" \
             "-C -G:-C 2,-1,-3 -G 10,3:2,-1,-3:10,3"; do
  IFS=: read -r name options scores gaps <<<"$costs"
  for files in "$fixtures/formats_query.fa $fixtures/formats_subject.fa" "$examples/repeats.fa" \
               "$examples/MT-human.fa $examples/MT-orang.fa" "$fixtures/multi_query.fa $fixtures/multi_subject.fa"; do
    # shellcheck disable=SC2086
    "$qarn" -q -d paf --eqx -S 0 $options $files >"$work/scored.paf" || fail=1
    set -- $files
    python3 "$here/rescore_paf.py" --scores "$scores" --gaps "$gaps" --strand + "$work/scored.paf" "$1" "${2:-$1}" \
      >"$work/rescore" || { cat "$work/rescore"; echo "in qarn -d paf --eqx $options $files ($name)"; fail=1; }
    grep -q '^0 alignments' "$work/rescore" && { echo "nothing re-scored in $options $files"; fail=1; }
    # With --join or --one-to-one every line is re-scored, on either strand.
    # shellcheck disable=SC2086
    "$qarn" -q -d paf --eqx -S 0 --join --one-to-one-all $options $files >"$work/scored.paf" || fail=1
    python3 "$here/rescore_paf.py" --scores "$scores" --gaps "$gaps" "$work/scored.paf" "$1" "${2:-$1}" \
      >"$work/rescore" || { cat "$work/rescore"; echo "in qarn -d paf --eqx --join --one-to-one-all $options $files ($name)"; fail=1; }
  done
done
exit $fail
