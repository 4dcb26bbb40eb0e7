#!/usr/bin/env python3
"""Properties of --join and --one-to-one reports (PAF). Usage:
  genome_views.py disjoint report.paf [self]   no two primary (tp:A:P) lines
      share a query base or a base of one subject record (self: query and
      subject record of one name are one sequence)
  genome_views.py colinear report.paf          no two lines of one record pair
      and strand overlap by more than 50 bases on both sequences on nearby
      diagonals (within 50 of each other)
  genome_views.py split all.paf set.paf plain.paf   the primary lines of all.paf
      are set.paf, its secondary lines are lines of plain.paf
Prints one line per fault; exits 1 on any."""
import sys


def lines(path):
    with open(path) as f:
        return [line.rstrip("\n").split("\t") for line in f]


def primary(fields):
    return "tp:A:S" not in fields


def overlap(a, b, c, d):
    return min(b, d) - max(a, c)


def disjoint(report, self_comparison):
    faults, used = [], {}
    for n, x in enumerate(lines(report), 1):
        if not primary(x):
            continue
        sides = [("q", x[0], int(x[2]), int(x[3])), ("s", x[5], int(x[7]), int(x[8]))]
        for side, name, a, b in sides:
            key = name if self_comparison else (side, name)
            for m, c, d in used.get(key, []):
                if overlap(a, b, c, d) > 0:
                    faults.append("line %d shares bases of %s with line %d" % (n, name, m))
        for side, name, a, b in sides:
            used.setdefault(name if self_comparison else (side, name), []).append((n, a, b))
    return faults


def colinear(report):
    faults, runs = [], {}
    for n, x in enumerate(lines(report), 1):
        runs.setdefault((x[0], x[5], x[4]), []).append((n, int(x[2]), int(x[3]), int(x[7]), int(x[8]), x[4]))
    for run in runs.values():
        for i, (n, qa, qb, sa, sb, strand) in enumerate(run):
            for m, qc, qd, sc, sd, _ in run[i + 1:]:
                # diagonal of the start on the strand the pair was found on
                d1 = (qa - sa) if strand == "+" else (-qb - sa)
                d2 = (qc - sc) if strand == "+" else (-qd - sc)
                if overlap(qa, qb, qc, qd) > 50 and overlap(sa, sb, sc, sd) > 50 and abs(d1 - d2) <= 50:
                    faults.append("lines %d and %d overlap on both sequences" % (n, m))
    return faults


def split(all_report, set_report, plain_report):
    faults = []
    everything = lines(all_report)
    if [x for x in everything if primary(x)] != lines(set_report):
        faults.append("the primary lines are not the one-to-one report")
    plain = {"\t".join(x[:12]) for x in lines(plain_report)}
    for n, x in enumerate(everything, 1):
        if not primary(x) and "\t".join(x[:12]) not in plain:
            faults.append("secondary line %d is not a found alignment" % n)
    secondaries = [i for i, x in enumerate(everything) if not primary(x)]
    if secondaries and min(secondaries) < sum(map(primary, everything)):
        faults.append("a secondary line comes before a primary one")
    return faults


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "disjoint":
        faults = disjoint(args[0], len(args) > 1)
    elif command == "colinear":
        faults = colinear(args[0])
    else:
        faults = split(*args)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
