#!/usr/bin/env python3
"""Seeded synthetic genomes for the whole-program benchmarks.

  make_genomes.py self OUT.fa [MB]        one sequence with planted diverged
                                          direct and inverted repeats
  make_genomes.py pair QUERY.fa SUBJ.fa [MB] [RECORDS]
                                          a query and a subject of RECORDS
                                          records holding diverged copies of
                                          query stretches (15 % substitutions,
                                          3 % indels), both strands
  make_genomes.py records QUERY.fa SUBJ.fa QUERY_KB RECORDS RECORD_LEN
                                          a query and many short subject
                                          records, every tenth a diverged copy
                                          of a query stretch (reads, contigs)
"""
import random
import sys

COMP = str.maketrans("ACGT", "TGCA")


def rc(s):
    return s.translate(COMP)[::-1]


def diverge(s, rng, sub, indel):
    out = []
    for c in s:
        r = rng.random()
        if r < indel / 2:
            continue  # deletion
        if r < indel:
            out.append(rng.choice("ACGT"))  # insertion before the letter
        out.append(rng.choice("ACGT".replace(c, "")) if rng.random() < sub else c)
    return "".join(out)


def random_seq(rng, n):
    return "".join(rng.choice("ACGT") for _ in range(n))


def write(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">%s\n" % name)
            for i in range(0, len(seq), 80):
                f.write(seq[i:i + 80] + "\n")


def self_genome(path, mb):
    rng = random.Random(11)
    n = int(mb * 1_000_000)
    seq = list(random_seq(rng, n))
    for k in range(n // 20000):  # one planted copy per 20 kb
        length = rng.randint(300, 3000)
        src = rng.randrange(0, n - length)
        copy = diverge("".join(seq[src:src + length]), rng, rng.choice([0.05, 0.1, 0.15]), 0.02)
        if k % 2:
            copy = rc(copy)
        dst = rng.randrange(0, n - len(copy))
        seq[dst:dst + len(copy)] = list(copy)
    write(path, [("synthetic_self", "".join(seq[:n]))])


def pair(query_path, subject_path, mb, records):
    rng = random.Random(13)
    n = int(mb * 1_000_000)
    query = random_seq(rng, n)
    write(query_path, [("synthetic_query", query)])
    subject = []
    per = n // records
    for r in range(records):
        parts, size = [], 0
        while size < per:
            if rng.random() < 0.5:
                length = rng.randint(500, 5000)
                src = rng.randrange(0, n - length)
                copy = diverge(query[src:src + length], rng, 0.15, 0.03)
                parts.append(rc(copy) if rng.random() < 0.5 else copy)
            else:
                parts.append(random_seq(rng, rng.randint(500, 5000)))
            size += len(parts[-1])
        subject.append(("subject_%02d" % (r + 1), "".join(parts)[:per]))
    write(subject_path, subject)


def records(query_path, subject_path, query_kb, count, length):
    rng = random.Random(17)
    n = int(query_kb * 1000)
    query = random_seq(rng, n)
    write(query_path, [("synthetic_query", query)])
    subject = []
    for r in range(count):
        if r % 10 == 0:
            src = rng.randrange(0, n - length)
            seq = diverge(query[src:src + length], rng, 0.15, 0.03)
            seq = rc(seq) if rng.random() < 0.5 else seq
        else:
            seq = random_seq(rng, length)
        subject.append(("record_%06d" % (r + 1), seq))
    write(subject_path, subject)


if __name__ == "__main__":
    if sys.argv[1] == "records":
        records(sys.argv[2], sys.argv[3], float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    elif sys.argv[1] == "self":
        self_genome(sys.argv[2], float(sys.argv[3]) if len(sys.argv) > 3 else 5)
    else:
        pair(sys.argv[2], sys.argv[3], float(sys.argv[4]) if len(sys.argv) > 4 else 5,
             int(sys.argv[5]) if len(sys.argv) > 5 else 50)
