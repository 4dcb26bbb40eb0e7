#!/usr/bin/env python3
"""Re-scores alignments of a PAF report (made with --eqx) from their CIGAR
and the sequences, with the default scores (-M 3: match 3, transition -1,
transversion -4; a gap of k letters costs 16 + 4 (k - 1), one gap running on
when an insertion and a deletion follow each other), and checks the AS:i:
tag. Usage: rescore_paf.py [--scores M,TS,TV] [--gaps OPEN,EXTEND]
[--strand +] report.paf query.fa subject.fa: --scores and --gaps give the
run's scores when they are not the defaults; --strand + checks the
forward-strand lines alone. Prints one line per fault and the number of
lines checked; exits 1 on any fault."""
import re
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from paf_cigar import COMPLEMENT, read_fasta  # noqa: E402

MATCH, TRANSITION, TRANSVERSION, OPEN, EXTEND = 3, -1, -4, 16, 4
PURINES = set("AG")


def pair_score(a, b):
    if a == b:
        return MATCH
    return TRANSITION if (a in PURINES) == (b in PURINES) else TRANSVERSION


def path_score(cigar, qseq, tseq):
    i = j = score = 0
    in_gap = False
    for length, op in re.findall(r"(\d+)([=XID])", cigar):
        length = int(length)
        if op in "=X":
            score += sum(pair_score(qseq[i + k], tseq[j + k]) for k in range(length))
            i, j, in_gap = i + length, j + length, False
            continue
        score -= (EXTEND * length) if in_gap else OPEN + EXTEND * (length - 1)
        in_gap = True
        if op == "I":
            i += length
        else:
            j += length
    return score


def main():
    global MATCH, TRANSITION, TRANSVERSION, OPEN, EXTEND
    args, strand = sys.argv[1:], None
    while args and args[0].startswith("--"):
        option, value = args[0], args[1]
        args = args[2:]
        if option == "--scores":
            MATCH, TRANSITION, TRANSVERSION = map(int, value.split(","))
        elif option == "--gaps":
            OPEN, EXTEND = map(int, value.split(","))
        elif option == "--strand":
            strand = value
    report, query_file, subject_file = args[:3]
    queries, subjects = read_fasta(query_file), read_fasta(subject_file)
    failed = checked = 0
    with open(report) as f:
        for number, line in enumerate(f, 1):
            fields = line.rstrip("\n").split("\t")
            if strand and fields[4] != strand:
                continue
            tags = dict((t[:2], t[5:]) for t in fields[12:])
            q, t = queries[fields[0]], subjects[fields[5]]
            qs, qe, ts, te = int(fields[2]), int(fields[3]), int(fields[7]), int(fields[8])
            qseq = q[qs:qe] if fields[4] == "+" else q[qs:qe].translate(COMPLEMENT)[::-1]
            score = path_score(tags["cg"], qseq, t[ts:te])
            checked += 1
            if score != int(tags["AS"]):
                print("line %d: AS:i:%s, its path scores %d" % (number, tags["AS"], score))
                failed = 1
    print("%d alignments re-scored" % checked)
    sys.exit(failed)


if __name__ == "__main__":
    main()
