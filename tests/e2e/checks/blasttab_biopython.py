#!/usr/bin/env python3
"""Reads a BLAST tabular file (12 columns) with Biopython's blast-tab
parser: usage blasttab_biopython.py report.tab. Every line must come back as
one HSP with the line's query, subject, identity, length, positions,
E-value and bit score. Prints one line per fault; exits 1 on any."""
import sys

from Bio import SearchIO


def main():
    with open(sys.argv[1]) as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]
    try:
        with open(sys.argv[1]) as f:
            hsps = [(qresult.id, hit.id, hsp) for qresult in SearchIO.parse(f, "blast-tab") for hit in qresult
                    for hsp in hit.hsps]
    except Exception as error:  # the parser's refusal is the fault to report
        print("Biopython refused the report: %s" % error)
        sys.exit(1)
    faults = []
    if len(hsps) != len(lines):
        faults.append("%d lines, %d HSPs read" % (len(lines), len(hsps)))
    wanted = sorted(tuple(fields) for fields in lines if len(fields) == 12)
    if len(wanted) != len(lines):
        faults.append("lines without 12 columns")
    # Biopython keeps 0-based half-open ranges, ascending on both sides, and
    # the strands apart; the lines are compared on the same ranges.
    got = sorted((query, subject, hsp.ident_pct, hsp.aln_span, hsp.mismatch_num, hsp.gapopen_num, hsp.query_start + 1,
                  hsp.query_end, hsp.hit_start + 1, hsp.hit_end, hsp.evalue, hsp.bitscore) for query, subject, hsp in hsps)
    expected = sorted((f[0], f[1], float(f[2]), int(f[3]), int(f[4]), int(f[5]), min(int(f[6]), int(f[7])),
                       max(int(f[6]), int(f[7])), min(int(f[8]), int(f[9])), max(int(f[8]), int(f[9])), float(f[10]),
                       float(f[11])) for f in lines if len(f) == 12)
    if sorted(got) != expected:
        faults.append("the HSPs read differ from the lines")
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
