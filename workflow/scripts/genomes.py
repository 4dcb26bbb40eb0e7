"""Genomes of the workflow: the FASTA files of a folder, and the records of
each as qarn reads them.

As a program: genomes.py records FASTA OUT writes one line per record,
"name<TAB>length", in file order.
"""
import gzip
import os
import re
import sys

FASTA_NAME = re.compile(r"^(?P<name>.+?)\.(fa|fasta|fna|fas|fsa)(\.gz)?$")
# The letters qarn counts as sequence; every other byte outside a header is skipped.
NOT_LETTERS = bytes(c for c in range(256) if chr(c) not in "ATGCYSUNRMWDHVKBatgcysunrmwdhvkb")


def find_genomes(folder):
    """Genome name -> FASTA path, for every FASTA file of the folder."""
    if not os.path.isdir(folder):
        raise SystemExit("genome folder %r not found (set genomes: in config.yaml "
                         "or --config genomes=DIR)" % folder)
    genomes = {}
    for entry in sorted(os.listdir(folder)):
        match = FASTA_NAME.match(entry)
        if not match:
            continue
        name = match.group("name")
        if name in genomes:
            raise SystemExit("genome %r comes from two files: %s and %s" % (name, genomes[name], entry))
        genomes[name] = os.path.join(folder, entry)
    if not genomes:
        raise SystemExit("no FASTA file (.fa .fasta .fna .fas .fsa, plain or .gz) in %r" % folder)
    return genomes


def open_fasta(path):
    """The file's bytes, inflated when it is gzip data (told by its magic bytes)."""
    with open(path, "rb") as f:
        magic = f.read(2)
    return gzip.open(path, "rb") if magic == b"\x1f\x8b" else open(path, "rb")


def header_name(line):
    """A record's name as qarn gives it: the header up to its first blank, at most 254 bytes."""
    text = line.rstrip(b"\n")[:255]
    if text.endswith(b"\r"):
        text = text[:-1]
    return text[:254].split(b" ", 1)[0].decode("latin-1")


def read_records(path):
    """[(name, length)] of the file's records: a '>' anywhere starts a header
    that runs to the end of its line; a file without any is one record named
    by its path. Letters before the first header belong to no record."""
    records, name, length, before = [], None, 0, 0
    with open_fasta(path) as f:
        for line in f:
            mark = line.find(b">")
            if mark < 0:
                letters = len(line.translate(None, NOT_LETTERS))
                if name is None:
                    before += letters
                else:
                    length += letters
                continue
            letters = len(line[:mark].translate(None, NOT_LETTERS))
            if name is not None:
                records.append((name, length + letters))
            name, length = header_name(line[mark + 1:]), 0
    if name is not None:
        records.append((name, length))
    elif before:
        records.append((path, before))
    return records


def write_records(path, out):
    records = read_records(path)
    if sum(length for _, length in records) == 0:
        raise SystemExit("%s holds no sequence" % path)
    with open(out, "w") as f:
        for name, length in records:
            f.write("%s\t%d\n" % (name, length))


def load_records(table):
    """[(name, length)] from a table that write_records wrote."""
    with open(table) as f:
        return [(name, int(length)) for name, length in (line.rstrip("\n").split("\t") for line in f)]


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "records":
        raise SystemExit("usage: genomes.py records FASTA OUT")
    write_records(sys.argv[2], sys.argv[3])
