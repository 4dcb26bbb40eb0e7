#!/usr/bin/env python3
"""Checks a PAF report against its sequences: usage paf_cigar.py [--peer]
report.paf query.fa [subject.fa]. For every line, the CIGAR's query and
subject letters must cover the reported intervals exactly, each = column
must hold identical letters and each X column different ones (M columns
either), and the matching bases (column 10), alignment columns (column 11)
and NM must be the counts of the columns. A cs:Z: tag, short or long, must
spell the same columns: ":n" or "=LETTERS" identical letters, "*xy" subject
letter x against query letter y, "+letters" of the query and "-letters" of
the subject against gaps; NM also counts each N facing an N, an identical
pair, as samtools and minimap2 do. '-' lines are read along the subject,
against the reverse complement of the query. Every line needs tp:A:P with
an s2:i: tag or tp:A:S without one (as minimap2 writes them), and qarn's
lines (not --peer) mapping quality 255 and the AS, ev and bs tags. Prints
one line per fault; exits 1 on any."""
import re
import sys

COMPLEMENT = str.maketrans("ACGTUYRSWKMBDHVN", "TGCAARYSWMKVHDBN")


def read_fasta(path):
    records, name, parts = {}, None, []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith(">"):
                if name is not None:
                    records[name] = "".join(parts)
                name, parts = (line[1:].split() or [""])[0], []
            else:
                parts.append(re.sub(r"[^ACGTUYSNRMWDHVKB]", "", line.upper()))
    if name is not None:
        records[name] = "".join(parts)
    return records


def check_cs(cs, qseq, tseq, counts):
    """Faults of a cs tag against the aligned letters and the CIGAR's counts."""
    i = j = matches = mismatches = gaps = 0
    for op, text in re.findall(r"([:=*+-])([0-9]+|[A-Za-z]+)", cs):
        if op == ":" or op == "=":
            length = int(text) if op == ":" else len(text)
            if qseq[i:i + length] != tseq[j:j + length] or op == "=" and text != tseq[j:j + length]:
                return ["cs %s%s at query %d, subject %d" % (op, text, i, j)]
            i, j, matches = i + length, j + length, matches + length
        elif op == "*":
            if len(text) != 2 or text[0] == text[1] or text.upper() != tseq[j] + qseq[i]:
                return ["cs *%s at query %d, subject %d" % (text, i, j)]
            i, j, mismatches = i + 1, j + 1, mismatches + 1
        else:
            side, at = (qseq, i) if op == "+" else (tseq, j)
            if text.upper() != side[at:at + len(text)]:
                return ["cs %s%s at query %d, subject %d" % (op, text, i, j)]
            i, j = (i + len(text), j) if op == "+" else (i, j + len(text))
            gaps += len(text)
    if "".join(re.findall(r"[:=*+-](?:[0-9]+|[A-Za-z]+)", cs)) != cs:
        return ["cs tag not made of :n, =, *, + and - parts"]
    if (i, j) != (len(qseq), len(tseq)) or (matches, mismatches, gaps) != counts:
        return ["cs covers %d/%d letters with %s, CIGAR %s" % (i, j, (matches, mismatches, gaps), counts)]
    return []


def check_line(fields, queries, subjects, peer):
    faults = []
    qname, qlen, qs, qe, strand = fields[0], int(fields[1]), int(fields[2]), int(fields[3]), fields[4]
    tname, tlen, ts, te = fields[5], int(fields[6]), int(fields[7]), int(fields[8])
    nmatch, alen, mapq = int(fields[9]), int(fields[10]), fields[11]
    tags = dict((t[:2], t[5:]) for t in fields[12:])
    q, t = queries[qname], subjects[tname]
    if len(q) != qlen or len(t) != tlen:
        faults.append("record lengths %d/%d, sequences %d/%d" % (qlen, tlen, len(q), len(t)))
    if not (0 <= qs < qe <= qlen and 0 <= ts < te <= tlen) or mapq != "255" and not peer:
        faults.append("intervals or mapping quality out of range")
    qseq = q[qs:qe] if strand == "+" else q[qs:qe].translate(COMPLEMENT)[::-1]
    tseq = t[ts:te]
    i = j = matches = mismatches = gaps = columns = n_pairs = 0
    for length, op in re.findall(r"(\d+)([MX=ID])", tags.get("cg", "")):
        length = int(length)
        columns += length
        if op in "M=X":
            a, b = qseq[i:i + length], tseq[j:j + length]
            same = sum(x == y for x, y in zip(a, b))
            if op == "=" and same != length or op == "X" and same != 0:
                faults.append("%d%s at query %d, subject %d: %s / %s" % (length, op, i, j, a, b))
            matches += same
            mismatches += length - same
            n_pairs += sum(x == y == "N" for x, y in zip(a, b))
            i, j = i + length, j + length
        elif op == "I":
            i, gaps = i + length, gaps + length
        else:
            j, gaps = j + length, gaps + length
    if i != qe - qs or j != te - ts:
        faults.append("CIGAR covers %d query and %d subject letters, intervals %d and %d" % (i, j, qe - qs, te - ts))
    if matches != nmatch or columns != alen or int(tags.get("NM", -1)) != mismatches + gaps + n_pairs:
        faults.append("counts %d %d NM %s, CIGAR gives %d %d %d" % (nmatch, alen, tags.get("NM"), matches, columns,
                                                                     mismatches + gaps + n_pairs))
    if "cs" in tags:
        faults.extend(check_cs(tags["cs"], qseq, tseq, (matches, mismatches, gaps)))
    if tags.get("tp") not in ("P", "S"):
        faults.append("tp:A: is %s" % tags.get("tp"))
    elif ("s2" in tags) != (tags["tp"] == "P"):
        faults.append("tp:A:%s line %s an s2:i: tag" % (tags["tp"], "with" if "s2" in tags else "without"))
    for tag in () if peer else ("AS", "ev", "bs"):
        if tag not in tags:
            faults.append("no %s tag" % tag)
    return faults


def main():
    args = sys.argv[1:]
    peer = args[0] == "--peer"
    if peer:
        args = args[1:]
    queries = read_fasta(args[1])
    subjects = read_fasta(args[2]) if len(args) > 2 else queries
    failed = lines = 0
    with open(args[0]) as f:
        for number, line in enumerate(f, 1):
            lines += 1
            for fault in check_line(line.rstrip("\n").split("\t"), queries, subjects, peer):
                print("line %d: %s" % (number, fault))
                failed = 1
    if lines == 0:
        print("empty report")
        failed = 1
    sys.exit(failed)


if __name__ == "__main__":
    main()
