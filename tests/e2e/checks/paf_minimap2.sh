#!/usr/bin/env bash
# -d paf in the forms minimap2 writes, seen on the same pair: minimap2 -c
# with the same options (--eqx, --cs, --cs=long) must pass the sequence
# check of paf_cigar.py that qarn's lines pass, and in each form the CIGAR
# and cs tag of both programs are spelt with the same operations.
set -u
qarn=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/peers.sh"
need_peer python3
need_peer minimap2
examples=$here/../../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
query=$examples/MT-human.fa
subject=$examples/MT-orang.fa

# The operation letters of the cg and cs tags, and the tp tag (with s2 when
# the line carries that tag), of a report.
spelling() {
  awk -F'\t' '{
    for (i = 13; i <= NF; i++) {
      if ($i ~ /^cg:Z:/) { s = substr($i, 6); gsub(/[0-9]/, "", s); for (k = 1; k <= length(s); k++) cg[substr(s, k, 1)] = 1 }
      if ($i ~ /^cs:Z:/) { s = substr($i, 6); gsub(/[0-9a-zA-Z]/, "", s); for (k = 1; k <= length(s); k++) cs[substr(s, k, 1)] = 1 }
      if ($i ~ /^tp:A:/) t = $i
      if ($i ~ /^s2:i:/) s2 = " s2"
    }
    tp[t s2] = 1; t = s2 = ""
  } END {
    line = "cg"; for (c in cg) line = line " " c; print line
    line = "cs"; for (c in cs) line = line " " c; print line
    for (t in tp) print t
  }' "$1" | while read -r line; do echo "$line" | tr ' ' '\n' | sort | tr '\n' ' '; echo; done | sort
}

for form in "" "--eqx" "--cs" "--cs=long" "--eqx --cs=long"; do
  # shellcheck disable=SC2086
  "$qarn" -d paf $form "$query" "$subject" >"$work/ours.paf" 2>/dev/null || fail=1
  # shellcheck disable=SC2086
  minimap2 -c $form "$subject" "$query" >"$work/theirs.paf" 2>/dev/null || fail=1
  python3 "$here/paf_cigar.py" --peer "$work/theirs.paf" "$query" "$subject" ||
    { echo "minimap2 -c $form does not pass the check of qarn's PAF"; fail=1; }
  # A long cs spells its identical runs with letters, so both programs'
  # letters are dropped; what is left are the operations.
  if [ "$(spelling "$work/ours.paf")" != "$(spelling "$work/theirs.paf")" ]; then
    echo "-d paf $form is not spelt as minimap2 -c $form:"
    diff <(spelling "$work/ours.paf") <(spelling "$work/theirs.paf")
    fail=1
  fi
done
exit $fail
