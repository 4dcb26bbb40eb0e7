"""Summary tables of an all-against-all comparison, from qarn's PAF reports.

summary.py RESULTS PAIRS_OUT GENOMES_OUT GENOME...

reads RESULTS/genomes/G.tsv (records and lengths),
RESULTS/alignments/Q/S.paf (every alignment) and RESULTS/one-to-one/Q/S.paf
(the one-to-one set of a pair), and writes two tables:

- per pair (query before subject in name order), of every alignment
  (all_*): alignments, aligned bases (the sum of the alignment lengths in
  columns, gaps included), identity (identical columns over all columns:
  each alignment's identity weighted by its length) and the longest
  alignment; of the one-to-one set (one_to_one_*): blocks, the bases of
  each genome the blocks cover and their percentage of the genome, and the
  identity of the blocks' columns (the ANI);
- per genome: records, bases, and the repeat content of its self
  comparison: the bases covered by at least one copy of a self alignment,
  leaving out the trivial alignment of a record with itself end to end.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from genomes import load_records  # noqa: E402

PAIR_HEADER = ("query\tsubject\tall_alignments\tall_aligned_bases\tall_identity\tall_longest"
               "\tone_to_one_blocks\tone_to_one_query_bases\tone_to_one_query_percent"
               "\tone_to_one_subject_bases\tone_to_one_subject_percent\tone_to_one_identity\n")
GENOME_HEADER = "genome\trecords\tbases\tself_alignments\trepeat_bases\trepeat_percent\n"


def paf_alignments(path):
    """(query, q_from, q_to, strand, target, t_from, t_to, matches, columns) per line."""
    with open(path) as f:
        for line in f:
            c = line.split("\t", 12)
            yield (c[0], int(c[2]), int(c[3]), c[4], c[5], int(c[7]), int(c[8]), int(c[9]), int(c[10]))


def identity(matches, columns):
    return "%.2f" % (100.0 * matches / columns) if columns else "NA"


def all_row(path):
    count = columns = matches = longest = 0
    for a in paf_alignments(path):
        count += 1
        matches += a[7]
        columns += a[8]
        longest = max(longest, a[8])
    return "%d\t%d\t%s\t%d" % (count, columns, identity(matches, columns), longest)


def one_to_one_row(path, query_bases, subject_bases):
    count = columns = matches = 0
    query_spans, subject_spans = {}, {}
    for q, qf, qt, _, t, tf, tt, m, c in paf_alignments(path):
        count += 1
        matches += m
        columns += c
        query_spans.setdefault(q, []).append((qf, qt))
        subject_spans.setdefault(t, []).append((tf, tt))
    on_query = sum(covered(spans) for spans in query_spans.values())
    on_subject = sum(covered(spans) for spans in subject_spans.values())
    return "%d\t%d\t%.2f\t%d\t%.2f\t%s" % (count, on_query, 100.0 * on_query / query_bases,
                                           on_subject, 100.0 * on_subject / subject_bases,
                                           identity(matches, columns))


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
    records = {name: load_records(os.path.join(results, "genomes", name + ".tsv")) for name in names}
    bases = {name: sum(length for _, length in records[name]) for name in names}
    with open(pairs_out, "w") as out:
        out.write(PAIR_HEADER)
        for i, query in enumerate(names):
            for subject in names[i + 1:]:
                report = os.path.join(query, subject + ".paf")
                out.write("%s\t%s\t%s\t%s\n" % (
                    query, subject, all_row(os.path.join(alignments, report)),
                    one_to_one_row(os.path.join(results, "one-to-one", report), bases[query], bases[subject])))
    with open(genomes_out, "w") as out:
        out.write(GENOME_HEADER)
        for name in names:
            row = repeat_row(records[name], os.path.join(alignments, name, name + ".paf"))
            out.write("%s\t%s\n" % (name, row))


if __name__ == "__main__":
    main()
