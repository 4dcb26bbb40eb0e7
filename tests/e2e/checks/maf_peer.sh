#!/usr/bin/env bash
# -d maf read by LAST's own tools: maf-convert turns it into BLAST tabular,
# PSL and SAM, last-dotplot draws it and last-split splits it with the
# scoring of its header. The tabular conversion must give the columns of
# -d blast (LAST writes a minus-strand hit with the query positions
# descending, so both are put in one orientation first) with the E-value
# and bit score as the twelfth (from the header's lambda and K) that
# Biopython's blast-tab reader takes; the PSL matches and intervals must be
# those of -d paf. The header names the command line and the lambda and K
# of the run report.
set -u
qarn=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/peers.sh"
need_peer maf-convert  # Debian package last-align
need_peer last-dotplot
# last-dotplot draws with PIL, in Debian's python3.
need_peer python3-pil /usr/bin/python3 -c 'import PIL'
need_peer last-split
need_peer python3-biopython /usr/bin/python3 -c 'import Bio.SearchIO'
fixtures=$here/../fixtures
examples=$here/../../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

check() {  # check <files...>
  "$qarn" -S 0 -d maf "$@" >"$work/report.maf" 2>"$work/report.err" || fail=1
  local stated
  stated=$(sed -n '3p; /^# lambda=/p' "$work/report.maf")
  if [ "$stated" != "$(printf '# qarn -S 0 -d maf %s\n# lambda=%s K=%s' "$*" \
      "$(sed -n 's/^   lambda = //p' "$work/report.err" | head -1)" \
      "$(sed -n 's/^   K      = //p' "$work/report.err" | head -1)")" ]; then
    echo "the MAF header of $* does not name the command line or the lambda and K of the run report:"
    echo "$stated"
    fail=1
  fi
  "$qarn" -S 0 -d blast "$@" >"$work/report.blast" 2>/dev/null || fail=1
  "$qarn" -S 0 -d paf "$@" >"$work/report.paf" 2>/dev/null || fail=1
  if ! maf-convert blasttab "$work/report.maf" >"$work/converted.blast" ||
     ! maf-convert psl "$work/report.maf" >"$work/converted.psl" ||
     ! maf-convert sam "$work/report.maf" >"$work/converted.sam"; then
    echo "maf-convert refused the MAF of $*"
    fail=1
    return
  fi
  # Columns 1-10 with the query positions ascending, in any order (BLAST
  # tabular groups the lines of a subject record); LAST rounds the identity
  # to two decimals, so it is compared within that rounding.
  if ! awk -F'\t' '
      function key(   t) {
        if ($7 > $8) { t = $7; $7 = $8; $8 = t; t = $9; $9 = $10; $10 = t }
        return $1 FS $2 FS $4 FS $5 FS $6 FS $7 FS $8 FS $9 FS $10
      }
      NR == FNR { identity[key()] = $3; n = FNR; next }
      {
        k = key()
        if (!(k in identity) || identity[k] - $3 > 0.0051 || $3 - identity[k] > 0.0051) {
          print "line " FNR ": " k " " $3 " not written by -d blast"; bad = 1
        }
      }
      END { if (FNR != n) { print FNR " lines converted, " n " written"; bad = 1 }; exit bad }' \
      "$work/report.blast" "$work/converted.blast"; then
    echo "maf-convert blasttab differs from -d blast for $*"
    fail=1
  fi
  # PSL: matches, query and target names and intervals.
  local paf_key psl_key
  paf_key=$(awk -F'\t' '{ print $10, $1, $3, $4, $6, $8, $9 }' "$work/report.paf" | sort)
  psl_key=$(awk -F'\t' '{ print $1, $10, $12, $13, $14, $16, $17 }' "$work/converted.psl" | sort)
  if [ "$paf_key" != "$psl_key" ]; then
    echo "maf-convert psl differs from -d paf for $*:"
    diff <(echo "$paf_key") <(echo "$psl_key") | head -10
    fail=1
  fi
  [ "$(grep -vc '^@' "$work/converted.sam")" -eq "$(wc -l <"$work/report.paf")" ] ||
    { echo "maf-convert sam lost alignments of $*"; fail=1; }
  if [ "$(awk -F'\t' 'NF != 12' "$work/converted.blast" | wc -l)" != 0 ] ||
     ! /usr/bin/python3 -W ignore "$here/blasttab_biopython.py" "$work/converted.blast"; then
    echo "maf-convert blasttab of the MAF of $* is not 12 columns read by Biopython"
    fail=1
  fi
  # last-split keeps pieces of the alignments, each at most as long as the
  # alignment it comes from, and at least one.
  if ! last-split "$work/report.maf" >"$work/split.maf" 2>"$work/split.err" || ! grep -q '^a ' "$work/split.maf"; then
    echo "last-split could not split the MAF of $*:"
    cat "$work/split.err"
    fail=1
  fi
  if ! last-dotplot "$work/report.maf" "$work/dotplot.png" 2>"$work/dotplot.err" || [ ! -s "$work/dotplot.png" ]; then
    echo "last-dotplot could not draw the MAF of $*:"
    cat "$work/dotplot.err"
    fail=1
  fi
}
check "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"
check "$examples/repeats.fa"

# The header's scoring, worked out from the presets and options: a gap of k
# letters costs open + (k - 1) extend, which LAST writes a + b k; the A row
# of the matrix holds A against A, C, G (a transition) and T.
scoring() {
  "$qarn" -d maf "$@" "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa" 2>/dev/null |
    sed -n 's/^# a=\([0-9-]*\) b=\([0-9-]*\) A=.*/\1 \2/p; s/^# A  *\([0-9-]*\)  *\([0-9-]*\)  *\([0-9-]*\)  *\([0-9-]*\)$/\1 \2 \3 \4/p' |
    tr "\n" " "
}
while read -r expected options; do
  # shellcheck disable=SC2086
  got=$(scoring $options | tr ' ' ',')
  [ "$got" = "$expected," ] || { echo "MAF header scoring of $options: $got, not $expected"; fail=1; }
done <<'ROWS'
12,4,3,-4,-1,-4 -M 3
6,2,1,-3,-2,-3 -M 0
5,2,3,-4,-1,-4 -G 7,2
12,4,2,-3,-3,-3 -C 2,-3,-3,-3
ROWS
check "$examples/MT-human.fa" "$examples/MT-orang.fa"
exit $fail
