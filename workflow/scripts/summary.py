"""Summary tables of an all-against-all comparison, from qarn's PAF reports.

summary.py RESULTS PAIRS_OUT GENOMES_OUT GENOME...

reads RESULTS/genomes/G.tsv (records and lengths) and
RESULTS/alignments/Q/S.paf, and writes two tables:

- per pair (query before subject in name order): alignments, aligned bases
  (the sum of the alignment lengths in columns, gaps included), identity
  (identical columns over all columns: each alignment's identity weighted by
  its length) and the longest alignment;
- per genome: records, bases, and the repeat content of its self
  comparison: the bases covered by at least one copy of a self alignment,
  leaving out the trivial alignment of a record with itself end to end.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from genomes import load_records  # noqa: E402

PAIR_HEADER = "query\tsubject\talignments\taligned_bases\tidentity\tlongest\n"
GENOME_HEADER = "genome\trecords\tbases\tself_alignments\trepeat_bases\trepeat_percent\n"


def paf_alignments(path):
    """(query, q_from, q_to, strand, target, t_from, t_to, matches, columns) per line."""
    with open(path) as f:
        for line in f:
            c = line.split("\t", 12)
            yield (c[0], int(c[2]), int(c[3]), c[4], c[5], int(c[7]), int(c[8]), int(c[9]), int(c[10]))


def pair_row(path):
    count = columns = matches = longest = 0
    for a in paf_alignments(path):
        count += 1
        matches += a[7]
        columns += a[8]
        longest = max(longest, a[8])
    identity = "%.2f" % (100.0 * matches / columns) if columns else "NA"
    return "%d\t%d\t%s\t%d" % (count, columns, identity, longest)


def covered(intervals):
    """Bases covered by a list of half-open intervals."""
    total, end = 0, -1
    for start, stop in sorted(intervals):
        if stop <= end:
            continue
        total += stop - max(start, end)
        end = stop
    return total


def repeat_row(records, path):
    spans = {}
    count = 0
    for q, qf, qt, strand, t, tf, tt, _, _ in paf_alignments(path):
        if q == t and qf == tf and qt == tt and strand == "+":
            continue  # a record against itself, end to end
        count += 1
        spans.setdefault(q, []).append((qf, qt))
        spans.setdefault(t, []).append((tf, tt))
    bases = sum(length for _, length in records)
    repeat = sum(covered(intervals) for intervals in spans.values())
    return "%d\t%d\t%d\t%d\t%.2f" % (len(records), bases, count, repeat, 100.0 * repeat / bases)


def main():
    if len(sys.argv) < 5:
        raise SystemExit("usage: summary.py RESULTS PAIRS_OUT GENOMES_OUT GENOME...")
    results, pairs_out, genomes_out, names = sys.argv[1], sys.argv[2], sys.argv[3], sorted(sys.argv[4:])
    alignments = os.path.join(results, "alignments")
    with open(pairs_out, "w") as out:
        out.write(PAIR_HEADER)
        for i, query in enumerate(names):
            for subject in names[i + 1:]:
                row = pair_row(os.path.join(alignments, query, subject + ".paf"))
                out.write("%s\t%s\t%s\n" % (query, subject, row))
    with open(genomes_out, "w") as out:
        out.write(GENOME_HEADER)
        for name in names:
            records = load_records(os.path.join(results, "genomes", name + ".tsv"))
            row = repeat_row(records, os.path.join(alignments, name, name + ".paf"))
            out.write("%s\t%s\n" % (name, row))


if __name__ == "__main__":
    main()
