"""Genomes of the workflow: the FASTA files of a folder, and the records of
each as qarn reads them.

As a program:
  genomes.py records FASTA OUT
    writes one line per record, "name<TAB>length", in file order; a file
    that is no genome is refused with one line on standard error (in qarn's
    words where qarn refuses it too) and status 1;
  genomes.py join FASTA OUT PART...
    writes the parts of a split run in qarn's positions or light format
    (-d 0, -d 3), each after the "# Query: <name>" line a whole run writes
    for its record.
"""
import os
import re
import sys
import zlib

FASTA_NAME = re.compile(r"^(?P<name>.+?)\.(fa|fasta|fna|fas|fsa)(\.gz)?$")

BLOCK = 1 << 20
HEADER_KEPT = 255          # qarn keeps the first 255 bytes of a header line
NAME_MAX = 254             # and names a record by at most 254 of them
LETTERS_MAX = 2 ** 31 - 1  # qarn's largest input, in sequence letters


def _deleting(kept):
    """Bytes to delete with bytes.translate so that only those of kept remain."""
    return bytes(c for c in range(256) if c not in kept)


def _both_cases(letters):
    return (letters.upper() + letters.lower()).encode()


# What qarn counts in the bytes outside header lines: the 16 letters it
# codes, and the foreign bytes (neither letters, blanks nor gap or stop
# signs) that make a file plainly not FASTA when they are more than half.
# The workflow also counts every letter and the nucleotides among them.
CODED = _deleting(_both_cases("ATGCYSUNRMWDHVKB"))
FOREIGN = _deleting(set(range(256)) - set(_both_cases("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + b" \t\n\v\f\r-.*>\0"))
LETTERS = _deleting(_both_cases("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
NUCLEOTIDES = _deleting(_both_cases("ACGTUN"))


class Refused(Exception):
    """A file that is no genome; the text says why, after the file's name."""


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


def _gzip_blocks(f, raw):
    """The inflated bytes of gzip data, one member after another, as qarn
    reads them: input left after a member must be another member, and the
    input may end only between members."""
    inflater, in_member = zlib.decompressobj(31), True
    while True:
        if not raw:
            raw = f.read(BLOCK)
            if not raw:
                if in_member:
                    raise Refused("is a truncated gzip file")
                return
        if not in_member:
            inflater, in_member = zlib.decompressobj(31), True
        try:
            text = inflater.decompress(raw, BLOCK)
        except zlib.error:
            raise Refused("is a corrupt gzip file") from None
        if inflater.eof:
            raw, in_member = inflater.unused_data, False
        else:
            raw = inflater.unconsumed_tail
        if text:
            yield text


def content_blocks(path):
    """The file's content block by block, inflated when it starts with the
    gzip magic bytes (whatever its name)."""
    with open(path, "rb") as f:
        head = f.read(BLOCK)
        if head[:2] == b"\x1f\x8b":
            yield from _gzip_blocks(f, head)
            return
        while head:
            yield head
            head = f.read(BLOCK)


def record_name(header, number):
    """A record's name in PAF, MAF and BLAST tabular reports: the first 254
    bytes of its header line, leading blanks and tabs skipped, up to the
    first white space; "unnamed_N" (N its number in the file, from 1) when
    nothing is left."""
    name = re.split(rb"\s", header[:NAME_MAX].lstrip(b" \t"), 1)[0]
    return name or b"unnamed_%d" % number


def block_name(header, number):
    """A record's name on the "# Query:" lines of qarn's own formats: the
    kept header bytes without the line end, at most 254, up to the first
    blank, or its name in the other reports when that would be empty or
    start with white space (a file without any header names its one record
    by its path)."""
    text = header
    if text.endswith(b"\n"):
        text = text[:-1]
    if text.endswith(b"\r"):
        text = text[:-1]
    name = text[:NAME_MAX].split(b" ", 1)[0]
    return name if name[:1].strip() else record_name(header, number)


class _Scan:
    """The state of one pass over a FASTA file: a '>' anywhere starts a
    header that runs to the end of its line; a NUL byte anywhere refuses it,
    and so does a first byte other than a blank that is '@' (FASTQ)."""

    def __init__(self):
        self.headers = []      # kept bytes of each header line
        self.starts = []       # letters before each record
        self.in_header = False
        self.header = b""
        self.started = False   # a byte other than a blank has been seen
        self.letters = 0       # coded letters so far
        self.outside = 0       # bytes outside header lines
        self.foreign = 0
        self.alphabetic = 0
        self.nucleotides = 0

    def feed(self, data):
        if not self.started:
            text = data.lstrip(b" \t\n\r\v\f")
            self.started = bool(text)
            if text[:1] == b"@":
                # qarn reads it as FASTQ, and qarn-dotplot refuses it.
                raise Refused("is a FASTQ file: genomes are FASTA files")
        p, end = 0, len(data)
        while p < end:
            if self.in_header:
                stop = data.find(b"\n", p)
                stop = end if stop < 0 else stop + 1
                piece = data[p:stop]
                if b"\0" in piece:
                    raise Refused("is not a FASTA file")
                self.header += piece[:HEADER_KEPT - len(self.header)]
                if piece.endswith(b"\n"):
                    self.close_header()
            else:
                stop = data.find(b">", p)
                mark = stop >= 0
                stop = stop if mark else end
                self.count(data[p:stop])
                if mark:
                    self.starts.append(self.letters)
                    self.in_header, self.header = True, b""
                    stop += 1
            p = stop

    def count(self, piece):
        if b"\0" in piece:
            raise Refused("is not a FASTA file")
        self.outside += len(piece)
        self.foreign += len(piece.translate(None, FOREIGN))
        self.letters += len(piece.translate(None, CODED))
        self.alphabetic += len(piece.translate(None, LETTERS))
        self.nucleotides += len(piece.translate(None, NUCLEOTIDES))
        if self.letters > LETTERS_MAX:
            raise Refused("is too large")

    def close_header(self):
        self.headers.append(self.header)
        self.in_header = False

    def finish(self):
        if self.in_header:
            self.close_header()
        if self.foreign * 2 > self.outside:
            raise Refused("is not a FASTA file")
        if self.letters == 0:
            raise Refused("is empty")
        if self.nucleotides * 2 < self.alphabetic:
            raise Refused("is not DNA: %d %% of the letters outside its header lines are A, C, G, T, U or N"
                          % (100 * self.nucleotides // self.alphabetic))


def scan_file(path):
    """The finished scan of a genome file; Refused when it is no genome."""
    scan = _Scan()
    try:
        for block in content_blocks(path):
            scan.feed(block)
    except OSError as error:
        raise Refused("cannot be read: %s" % (error.strerror or error)) from None
    scan.finish()
    return scan


def read_records(path):
    """[(name, length)] of the file's records, names as bytes. A file without
    any header is one record named by its path; letters before the first
    header belong to no record."""
    scan = scan_file(path)
    if not scan.headers:
        return [(re.split(rb"\s", os.fsencode(path), 1)[0], scan.letters)]
    ends = scan.starts[1:] + [scan.letters]
    return [(record_name(header, k + 1), end - start)
            for k, (header, start, end) in enumerate(zip(scan.headers, scan.starts, ends))]


def refuse(path, error):
    raise SystemExit('genome file "%s" %s' % (path, error))


def write_records(path, out):
    try:
        records = read_records(path)
    except Refused as error:
        refuse(path, error)
    with open(out, "wb") as f:
        for name, length in records:
            f.write(b"%s\t%d\n" % (name, length))


def load_records(table):
    """[(name, length)] from a table that write_records wrote."""
    with open(table, encoding="utf-8", errors="surrogateescape") as f:
        return [(name, int(length)) for name, length in (line.rstrip("\n").split("\t") for line in f)]


def join_blocks(path, out, parts):
    """The parts of a split run in -d 0 or -d 3, each after its record's "# Query:" line."""
    try:
        scan = scan_file(path)
    except Refused as error:
        refuse(path, error)
    names = [block_name(header, n) for n, header in enumerate(scan.headers, 1)] or [os.fsencode(path)]
    if len(names) != len(parts):
        raise SystemExit('genome file "%s" has %d records, the split run %d parts' % (path, len(names), len(parts)))
    with open(out, "wb") as f:
        for name, part in zip(names, parts):
            f.write(b"# Query: %s\n" % name)
            with open(part, "rb") as text:
                while True:
                    block = text.read(BLOCK)
                    if not block:
                        break
                    f.write(block)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "records":
        write_records(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 5 and sys.argv[1] == "join":
        join_blocks(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        raise SystemExit("usage: genomes.py records FASTA OUT | genomes.py join FASTA OUT PART...")
