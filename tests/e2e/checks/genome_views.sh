#!/usr/bin/env bash
# --join, --one-to-one and --one-to-one-all, in PAF with =/X CIGARs, on
# fixtures cut into pieces (-Helem 0), several records and both strands,
# a self comparison and the bundled examples: every line sound against the
# sequences (paf_cigar.py), every line on either strand re-scored from its
# path to its AS:i: (rescore_paf.py), the one-to-one set disjoint, the
# joined report free of overlapping colinear pieces, --one-to-one-all the
# set followed by found alignments, and each report the same for -t 1 and
# -t 4. The hand-scored pieces fixture joins into its two planted alignments,
# written in every format as when they are found whole.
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
say() { echo "$*"; fail=1; }

check() {  # check <label> <self: 0/1> <colinear: 0/1> <qarn arguments...>
  local label=$1 self=$2 joined=$3 files=() sides
  shift 3
  for a in "$@"; do [ -f "$a" ] && files+=("$a"); done
  sides=("${files[@]}")
  [ ${#files[@]} -eq 1 ] && sides+=("${files[0]}")
  for options in "--join" "--one-to-one" "--join --one-to-one-all"; do
    # shellcheck disable=SC2086
    "$qarn" -q -d paf --eqx -O 0 $options "$@" >"$work/r" || say "$label $options: run failed"
    # shellcheck disable=SC2086
    "$qarn" -q -d paf --eqx -O 0 -t 4 $options "$@" >"$work/t4" || say "$label $options -t 4: run failed"
    cmp -s "$work/r" "$work/t4" || say "$label $options: -t 4 differs from -t 1"
    [ -s "$work/r" ] || { say "$label $options: empty report"; continue; }
    python3 "$here/paf_cigar.py" "$work/r" "${sides[@]}" || say "in $label $options"
    python3 "$here/rescore_paf.py" "$work/r" "${sides[@]}" >"$work/rescore" ||
      { cat "$work/rescore"; say "in $label $options"; }
    case $options in
      *one-to-one*) python3 "$here/genome_views.py" disjoint "$work/r" $([ "$self" = 1 ] && echo self) ||
        say "in $label $options" ;;
    esac
    case $options in
      --join) [ "$joined" = 0 ] || python3 "$here/genome_views.py" colinear "$work/r" || say "in $label $options" ;;
      *one-to-one-all)
        # shellcheck disable=SC2086
        "$qarn" -q -d paf --eqx -O 0 ${options%-all} "$@" >"$work/set"
        # shellcheck disable=SC2086
        "$qarn" -q -d paf --eqx -O 0 ${options%--one-to-one-all} "$@" >"$work/found"
        python3 "$here/genome_views.py" split "$work/r" "$work/set" "$work/found" || say "in $label $options" ;;
    esac
  done
}

check pieces 0 1 -Helem 0 "$fixtures/pieces_query.fa" "$fixtures/pieces_subject.fa"
check multi 0 1 -S 0 "$fixtures/multi_two.fa" "$fixtures/multi_subject.fa"
check self 1 1 "$examples/repeats.fa"
cat "$fixtures/repeats.fa" "$fixtures/multi_subject.fa" >"$work/records.fa"
check self-records 1 1 -S 0 "$work/records.fa"
check mito 0 1 -Helem 0 "$examples/MT-human.fa" "$examples/MT-orang.fa"

# The planted alignments of the pieces fixture, scored by hand (see
# make_fixtures.py): forward 0-8000 / 0-7998 scores 23894 with 7978 identical
# pairs, reverse 2000-5000 / s2 0-3000 scores 9000.
"$qarn" -q -d paf -Helem 0 --join "$fixtures/pieces_query.fa" "$fixtures/pieces_subject.fa" | cut -f1-12,14 >"$work/joined"
printf 'q1\t8000\t%s\t255\tAS:i:%s\n' "0	8000	+	s1	7998	0	7998	7978	8000" 23894 \
  "2000	5000	-	s2	3000	0	3000	3000	3000" 9000 | cmp -s - "$work/joined" ||
  { say "--join on the pieces fixture:"; cat "$work/joined"; }

# Found in pieces (-Helem 0) and joined, the two planted alignments are
# written in every format exactly as when found whole (default -Helem).
# (The command line, which MAF and SAM write in their header, is left out.)
for format in 0 1 2 3 paf maf blast sam; do
  "$qarn" -q -d $format -O 2 "$fixtures/pieces_query.fa" "$fixtures/pieces_subject.fa" |
    grep -v '^# qarn\|^@PG' >"$work/whole"
  "$qarn" -q -d $format -O 2 -Helem 0 --join "$fixtures/pieces_query.fa" "$fixtures/pieces_subject.fa" |
    grep -v '^# qarn\|^@PG' >"$work/joined"
  cmp -s "$work/whole" "$work/joined" || say "-d $format: the joined alignments differ from the whole ones"
done
exit $fail
