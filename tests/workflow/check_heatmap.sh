#!/usr/bin/env bash
# The heat map orders genomes by their tree: the average-linkage clustering
# of 100 - ANI, a pair without alignments at 100. Five genomes, worked out
# by hand: A-C (ANI 99) merge at 1, B-D (98) at 2; the two pairs at the mean
# of their four distances, (20 + 18 + 16 + 14) / 4 = 17; E, aligned to none,
# last at 100. Rows: A C B D E, not name order. Each half of a pair's cells
# gives the share of its row's genome.
# Arguments: source folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pair() { printf '%s\t%s\t%s\t%s\t%s\n' "$@"; }
{
  pair query subject one_to_one_identity one_to_one_query_percent one_to_one_subject_percent
  pair A B 80.00 50.00 51.00
  pair A C 99.00 90.00 91.00
  pair A D 82.00 52.00 53.00
  pair A E NA 0.00 0.00
  pair B C 84.00 54.00 55.00
  pair B D 98.00 92.00 93.00
  pair B E NA 0.00 0.00
  pair C D 86.00 56.00 57.00
  pair C E NA 0.00 0.00
  pair D E NA 0.00 0.00
} >"$work/pairs.tsv"
python3 "$1/workflow/scripts/heatmap.py" "$work/pairs.tsv" "$work/heat.svg" || exit 1
python3 - "$work/heat.svg" <<'PY'
import sys
import xml.etree.ElementTree as ET
svg = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
bad = 0
def check(what, got, want):
    global bad
    if got != want:
        print("%s: %r, expected %r" % (what, got, want)); bad = 1
rows = [t.text for t in root.iter(svg + "text") if t.get("class") == "row"]
check("row order", rows, ["A", "C", "B", "D", "E"])
check("merge heights", sorted(float(p.get("data-height")) for p in root.iter(svg + "path")
                              if p.get("class") == "merge"), [1.0, 2.0, 17.0, 100.0])
cells = [r for r in root.iter(svg + "rect") if r.get("class") == "cell"]
check("cells", len(cells), 25)
check("grey cells", sorted((r.get("data-query"), r.get("data-subject")) for r in cells if r.get("fill") == "#d9d9d9"),
      sorted([(x, "E") for x in "ABCD"] + [("E", x) for x in "ABCD"]))
texts = [t.text for t in root.iter(svg + "text")]
# Row A, column C, then row C, column A: the same ANI, each row's share.
at = texts.index("90.00 % aligned")
check("cell A-C", texts[at - 1:at + 1], ["99.00", "90.00 % aligned"])
check("cell C-A", texts[texts.index("91.00 % aligned") - 1], "99.00")
sys.exit(bad)
PY
