#!/usr/bin/env bash
# The all-against-all workflow, run by Snakemake on three small genomes (one
# gzip file of two records that is split into one job per record, one gzip
# and one plain file of one record each, whose header holds a tab). Its
# joined reports must equal direct qarn runs byte for byte (every
# alignment, -O 0; the one-to-one set of each pair, --join --one-to-one),
# and its tables must equal what awk computes from direct qarn runs in BLAST
# tabular form and from the one-to-one PAF reports. A folder with a corrupt
# genome stops the workflow with one line.
# Arguments: qarn, qarn-dotplot, source folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer snakemake
need_peer python3
qarn=$1 dotplot=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
mkdir "$work/genomes"
cp "$source/tests/workflow/fixtures/Chimp_gorilla.fa.gz" "$source/examples/MT-human.fa.gz" "$work/genomes/"
sed '1s/ /\t/' "$source/examples/MT-orang.fa" >"$work/genomes/MT-orang.fa"
g=$work/genomes
results=$work/results

run_workflow() {
  snakemake -s "$source/workflow/Snakefile" -d "$work" -j 2 "$@" \
    --config genomes="$g" results="$results" qarn="$qarn" dotplot="$dotplot" \
             split_bases=20000 formats=paf,light,blast
}
if ! run_workflow -q >"$work/log" 2>&1; then
  cat "$work/log"
  echo "the workflow failed"
  exit 1
fi

# Genome order is name order; the first of a pair is the query.
names=(Chimp_gorilla MT-human MT-orang)
file_of() { ls "$g/$1".*; }

# One job per query record for the split genome, one whole run otherwise.
for comparison in Chimp_gorilla/Chimp_gorilla Chimp_gorilla/MT-orang MT-human/MT-orang; do
  parts=$(cd "$results/logs" && ls "$comparison".paf.*.log | sed 's/.*\.paf\.\([0-9]*\)\.log/\1/' | sort -n | tr '\n' ' ')
  case $comparison in
    Chimp_gorilla/*) want="1 2 " ;;
    *) want="0 " ;;
  esac
  [ "$parts" = "$want" ] || { echo "$comparison: runs -S $parts, expected -S $want"; fail=1; }
done

# Joined reports equal the whole run (-S 0, -O 0) in every kept format and,
# for a pair, its one-to-one set; light (-d 3) blocks get their "# Query:"
# lines from the join.
for i in 0 1 2; do
  for j in 0 1 2; do
    [ "$i" -le "$j" ] || continue
    q=${names[$i]} s=${names[$j]}
    files=("$(file_of "$q")")
    [ "$q" = "$s" ] || files+=("$(file_of "$s")")
    kinds=("alignments/$q/$s.paf|-d paf" "alignments/$q/$s.light|-d 3" "alignments/$q/$s.blast|-d blast")
    [ "$q" = "$s" ] || kinds+=("one-to-one/$q/$s.paf|-d paf --join --one-to-one")
    for kind in "${kinds[@]}"; do
      report=${kind%%|*} options=${kind#*|}
      "$qarn" $options -S 0 -O 0 "${files[@]}" >"$work/direct" 2>/dev/null
      cmp -s "$work/direct" "$results/$report" || { echo "$report differs from qarn $options -S 0 -O 0"; fail=1; }
    done
  done
done

# Every qarn run of the workflow keeps every alignment (-O 0).
run_workflow -n -p -R align >"$work/commands" 2>&1
grep "^$qarn " "$work/commands" | grep -v -e ' -O 0 ' >"$work/capped"
if ! grep -q "^$qarn " "$work/commands" || [ -s "$work/capped" ]; then
  cat "$work/commands"; echo "qarn runs without -O 0"; fail=1
fi

# Letters of a genome file.
bases_of() { gzip -cdf "$(file_of "$1")" | grep -v '^>' | tr -cd 'ACGTNacgtn' | wc -c; }

# The pair table. Every alignment, from direct BLAST tabular runs: their
# number, the sum of their lengths, identity weighted by length, the
# longest. The one-to-one set, from direct PAF runs: its blocks, the bases
# of each genome they cover (each position counted once) and their share of
# the genome's letters, and the identical columns over all columns.
{
  printf 'query\tsubject\tall_alignments\tall_aligned_bases\tall_identity\tall_longest'
  printf '\tone_to_one_blocks\tone_to_one_query_bases\tone_to_one_query_percent'
  printf '\tone_to_one_subject_bases\tone_to_one_subject_percent\tone_to_one_identity\n'
  for pair in "0 1" "0 2" "1 2"; do
    set -- $pair
    q=${names[$1]} s=${names[$2]}
    all=$("$qarn" -d blast -S 0 -O 0 "$(file_of "$q")" "$(file_of "$s")" 2>/dev/null \
      | awk -F '\t' '
          { n++; columns += $4; identical += $3 * $4; if ($4 > longest) longest = $4 }
          END { printf "%d\t%d\t%.3f\t%d", n, columns, identical / columns, longest }')
    one=$("$qarn" -d paf --join --one-to-one -S 0 -O 0 "$(file_of "$q")" "$(file_of "$s")" 2>/dev/null \
      | awk -F '\t' -v qb="$(bases_of "$q")" -v sb="$(bases_of "$s")" '
          { n++; matches += $10; columns += $11
            for (p = $3; p < $4; p++) on_query[$1, p] = 1
            for (p = $8; p < $9; p++) on_subject[$6, p] = 1 }
          END { for (k in on_query) cq++
                for (k in on_subject) cs++
                printf "%d\t%d\t%.2f\t%d\t%.2f\t%.2f", n, cq, 100 * cq / qb, cs, 100 * cs / sb, 100 * matches / columns }')
    printf '%s\t%s\t%s\t%s\n' "$q" "$s" "$all" "$one"
  done
} >"$work/pairs.expected"
# all_identity: the table gives two decimals of identical/columns, BLAST
# tabular three decimals of each alignment's identity; every other column
# is exact.
awk -F '\t' 'NR == FNR { want[FNR] = $0; next }
  { split(want[FNR], w, "\t")
    if (FNR == 1) { if ($0 != want[1]) { print "pairs.tsv header: " $0; bad = 1 } ; next }
    same = NF == 12 && ($5 - w[5])^2 <= 0.006^2
    for (k = 1; k <= 12; k++) if (k != 5 && $k != w[k]) same = 0
    if (!same) { print "pairs.tsv line " FNR ": " $0 "   expected about: " want[FNR]; bad = 1 } }
  END { if (FNR != 4) { print "pairs.tsv has " FNR " lines"; bad = 1 }; exit bad }' \
  "$work/pairs.expected" "$results/summary/pairs.tsv" || fail=1

# The genome table from direct self comparisons: records, letters, and the
# bases under either copy of a self alignment other than a record against
# itself end to end.
{
  printf 'genome\trecords\tbases\tself_alignments\trepeat_bases\trepeat_percent\n'
  for name in "${names[@]}"; do
    file=$(file_of "$name")
    records=$(gzip -cdf "$file" | grep -c '^>')
    bases=$(bases_of "$name")
    "$qarn" -d blast -S 0 -O 0 "$file" 2>/dev/null | awk -F '\t' -v g="$name" -v r="$records" -v b="$bases" '
      $1 == $2 && $7 == $9 && $8 == $10 { next }
      { n++
        for (p = $7; p <= $8; p++) cover[$1, p] = 1
        lo = $9 < $10 ? $9 : $10; hi = $9 < $10 ? $10 : $9
        for (p = lo; p <= hi; p++) cover[$2, p] = 1 }
      END { c = 0; for (k in cover) c++; printf "%s\t%d\t%d\t%d\t%d\t%.2f\n", g, r, b, n, c, 100 * c / b }'
  done
} >"$work/genomes.expected"
diff "$work/genomes.expected" "$results/summary/genomes.tsv" \
  || { echo "genomes.tsv differs from direct self comparisons (< expected, > table)"; fail=1; }

# The pictures are SVG documents: a dot plot per comparison, a heat map
# with a cell per pair of genomes.
python3 - "$results" <<'EOF' || fail=1
import os, sys
import xml.etree.ElementTree as ET
results = sys.argv[1]
svg = "{http://www.w3.org/2000/svg}"
bad = 0
plots = sorted(os.path.join(d, f) for d, _, fs in os.walk(os.path.join(results, "dotplots")) for f in fs)
if len(plots) != 6:
    print("dot plots:", plots); bad = 1
for path in plots:
    if ET.parse(path).getroot().tag != svg + "svg":
        print(path, "is not SVG"); bad = 1
heat = ET.parse(os.path.join(results, "summary", "identity.svg")).getroot()
cells = [r for r in heat.iter(svg + "rect") if r.get("class") == "cell"]
if len(cells) != 9:
    print("heat map cells:", len(cells)); bad = 1
sys.exit(bad)
EOF

# A second run finds everything done.
run_workflow -n >"$work/again" 2>&1
grep -q "Nothing to be done" "$work/again" || { cat "$work/again"; echo "a second run would redo jobs"; fail=1; }

# A genome file qarn would refuse stops the workflow before any qarn run
# reads it, with one line that names it and says why (no Python traceback).
mkdir "$work/bad"
cp "$g/MT-orang.fa" "$work/bad/"
printf '\x1f\x8bXXXXXXXX' >"$work/bad/Broken.fa.gz"
if snakemake -s "$source/workflow/Snakefile" -d "$work" -j 2 \
     --config genomes="$work/bad" results="$work/bad_results" qarn="$qarn" dotplot="$dotplot" >"$work/bad.log" 2>&1; then
  echo "the workflow ran on a corrupt genome"; fail=1
fi
grep -qxF "genome file \"$work/bad/Broken.fa.gz\" is a corrupt gzip file" "$work/bad.log" \
  || { cat "$work/bad.log"; echo "no line names the corrupt genome"; fail=1; }
! grep -q Traceback "$work/bad.log" || { cat "$work/bad.log"; echo "a traceback for a corrupt genome"; fail=1; }
! ls "$work/bad_results/logs/Broken" >/dev/null 2>&1 || { echo "qarn ran on the corrupt genome"; fail=1; }

# The SLURM profile is read by Snakemake (a dry run submits nothing).
snakemake -s "$source/workflow/Snakefile" -d "$work" --profile "$source/workflow/profiles/slurm" -n \
  --config genomes="$g" results="$work/cluster" qarn="$qarn" dotplot="$dotplot" >"$work/cluster.log" 2>&1 \
  || { cat "$work/cluster.log"; echo "the SLURM profile does not load"; fail=1; }
exit $fail
