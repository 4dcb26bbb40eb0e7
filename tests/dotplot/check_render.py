"""qarn-dotplot pictures, parsed as XML and rendered to PNG by rsvg-convert.

Each case draws a known input and probes pixels of the rendered picture at
base positions: the forward colour where a forward alignment lies, the
reverse colour where a reverse one lies, and nothing but background where
none lies. Base positions become pixels through the plot area the SVG
declares (its rectangle and its lengths in bases along x and y).
Arguments: qarn-dotplot, qarn, source folder.
"""
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

FORWARD = (0x1F, 0x4F, 0xD8)
REVERSE = (0xE0, 0x30, 0x1E)
BACKGROUND = (0xFF, 0xFF, 0xFF)
SVG = "{http://www.w3.org/2000/svg}"


def read_png(path):
    """RGBA rows of an 8-bit RGBA or RGB non-interlaced PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG layout"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    low = int.from_bytes(b"\x7f" * stride, "big")
    high = int.from_bytes(b"\x80" * stride, "big")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 2:
            # Byte-wise sum with the row above, modulo 256, on whole rows at once.
            a, b = int.from_bytes(line, "big"), int.from_bytes(previous, "big")
            line = bytearray((((a & low) + (b & low)) ^ ((a ^ b) & high)).to_bytes(stride, "big"))
        elif kind in (1, 3, 4):
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                if kind == 1:
                    line[i] = (line[i] + left) & 255
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 255
                else:
                    corner = previous[i - channels] if i >= channels else 0
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                    line[i] = (line[i] + pred) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def pixel(png, x, y):
    width, height, channels, rows = png
    line = rows[y]
    r, g, b = line[x * channels:x * channels + 3]
    a = line[x * channels + 3] if channels == 4 else 255
    # Composite over white, as a viewer shows it.
    return tuple(round((c * a + 255 * (255 - a)) / 255) for c in (r, g, b))


def nearest(colour):
    dist = lambda ref: sum((c - r) ** 2 for c, r in zip(colour, ref))
    named = {"forward": FORWARD, "reverse": REVERSE, "background": BACKGROUND}
    name = min(named, key=lambda n: dist(named[n]))
    return name, dist(named[name]) ** 0.5


class Picture:
    def __init__(self, svg_path, png_path):
        root = ET.parse(svg_path).getroot()  # raises on malformed XML
        assert root.tag == SVG + "svg", root.tag
        self.root = root
        area = [e for e in root.iter(SVG + "rect") if e.get("id") == "plot-area"][0]
        self.left, self.top = float(area.get("x")), float(area.get("y"))
        self.width, self.height = float(area.get("width")), float(area.get("height"))
        self.x_bases, self.y_bases = int(area.get("data-x-bases")), int(area.get("data-y-bases"))
        self.png = read_png(png_path)

    def at(self, x_base, y_base):
        x = self.left + x_base * self.width / self.x_bases
        y = self.top + self.height - y_base * self.height / self.y_bases
        return int(x), int(y)

    def colours_near(self, x_base, y_base, radius):
        cx, cy = self.at(x_base, y_base)
        found = []
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                found.append(nearest(pixel(self.png, x, y)))
        return found

    def segments(self, group_id):
        groups = [g for g in self.root.iter(SVG + "g") if g.get("id") == group_id]
        return sum(p.get("d").count("M") for g in groups for p in g.iter(SVG + "path"))

    def texts(self, group_id=None):
        scope = self.root
        if group_id:
            scope = [g for g in self.root.iter(SVG + "g") if g.get("id") == group_id][0]
        return [t.text for t in scope.iter(SVG + "text")]


def draw(dotplot, work, name, input_text, args=(), input_file=None):
    svg, png = os.path.join(work, name + ".svg"), os.path.join(work, name + ".png")
    if input_file is None:
        input_file = os.path.join(work, name + ".in")
        with open(input_file, "w") as f:
            f.write(input_text)
    subprocess.run([dotplot, "-W", "400", *args, "-o", svg, input_file], check=True)
    subprocess.run(["rsvg-convert", "-o", png, svg], check=True)
    return Picture(svg, png)


failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def probe(picture, label, colour, x_base, y_base):
    """A line of `colour` passes within 2 pixels of the point; background:
    nothing but background within 3 pixels."""
    if colour == "background":
        found = picture.colours_near(x_base, y_base, 3)
        expect(all(name == "background" and d < 12 for name, d in found),
               "%s: background expected at (%d, %d), found %s" % (label, x_base, y_base,
                                                                 sorted(set(n for n, _ in found))))
    else:
        found = picture.colours_near(x_base, y_base, 2)
        expect(any(name == colour and d < 60 for name, d in found),
               "%s: %s colour expected at (%d, %d), found %s" % (label, colour, x_base, y_base,
                                                                sorted(set(n for n, _ in found))))


def main():
    dotplot, qarn, source = sys.argv[1:4]
    work = tempfile.mkdtemp()
    examples = os.path.join(source, "examples")

    # The planted repeats of examples/repeats.fa: bases 101-300 copied at
    # 501-700, bases 321-420 copied inverted at 801-900. A self comparison:
    # each copy pair shows on both sides of the diagonal.
    report = subprocess.run([qarn, "-d", "2", os.path.join(examples, "repeats.fa")],
                            check=True, capture_output=True, text=True).stdout
    def qarn_report(display):
        return subprocess.run([qarn, "-d", display, os.path.join(examples, "repeats.fa")],
                              check=True, capture_output=True, text=True).stdout

    fasta = ("-q", os.path.join(examples, "repeats.fa"))
    for name, text, args in (("-d 2", report, ()), ("-d 2 with its FASTA", report, fasta),
                             ("-d paf", qarn_report("paf"), ()), ("-d blast", qarn_report("blast"), fasta)):
        label = "repeats.fa " + name
        pic = draw(dotplot, work, "repeats" + name.replace(" ", "_"), text, args)
        expect(pic.segments("forward-alignments") == 2, label + ": direct repeat and its mirror")
        expect(pic.segments("reverse-alignments") == 2, label + ": inverted repeat and its mirror")
        if args or "paf" in name:
            expect(pic.x_bases == 1000 and pic.y_bases == 1000, label + ": record length from FASTA or PAF")
        probe(pic, label, "forward", 200, 600)
        probe(pic, label, "forward", 600, 200)
        probe(pic, label, "forward", 150, 550)
        probe(pic, label, "reverse", 850, 371)
        probe(pic, label, "reverse", 371, 850)
        probe(pic, label, "reverse", 820, 401)
        for x, y in ((200, 850), (850, 200), (500, 300), (300, 500), (600, 600), (450, 450)):
            probe(pic, label, "background", x, y)
        expect("repeats against itself" in pic.texts(), label + ": title")
        legend = pic.texts("legend")
        expect(legend == ["forward strand (1)", "reverse strand (1)"], label + ": legend " + repr(legend))

    # The same alignments as PAF (0-based, half-open) and as BLAST tabular
    # (reverse: subject start above its end), between two records along each
    # axis, with a known record order from the FASTA files.
    fasta_x = os.path.join(work, "x.fa")
    fasta_y = os.path.join(work, "y.fa")
    with open(fasta_x, "w") as f:
        f.write(">xa\n" + "A" * 1000 + "\n>xb\n" + "C" * 1000 + "\n")
    with open(fasta_y, "w") as f:
        f.write(">ya\n" + "G" * 1500 + "\n>yb\n" + "T" * 500 + "\n")
    paf = ("xb\t1000\t100\t500\t+\tya\t1500\t200\t600\t390\t400\t60\n"
           "xa\t1000\t600\t900\t-\tyb\t500\t100\t400\t290\t300\t60\n")
    blast = ("xb\tya\t97.5\t400\t10\t0\t101\t500\t201\t600\t1e-100\t700\n"
             "xa\tyb\t96.7\t300\t10\t0\t601\t900\t400\t101\t1e-80\t500\n")
    for label, text in (("PAF", paf), ("BLAST tabular", blast)):
        pic = draw(dotplot, work, label.split()[0], text, ("-q", fasta_x, "-s", fasta_y))
        expect(pic.x_bases == 2000 and pic.y_bases == 2000, label + ": axis lengths")
        # xb starts at 1000 along x; yb at 1500 along y.
        probe(pic, label, "forward", 1000 + 300, 400)
        probe(pic, label, "reverse", 750, 1500 + 250)
        probe(pic, label, "background", 1000 + 300, 1500 + 250)
        probe(pic, label, "background", 750, 400)
        names = pic.texts("record-names")
        expect(names == ["xa", "xb", "ya", "yb"], label + ": record names " + repr(names))
        expect(pic.segments("forward-alignments") == 1 and pic.segments("reverse-alignments") == 1,
               label + ": no mirror in a comparison of two files")

    # A gzip-compressed FASTA file gives the same records as the plain one.
    mito = subprocess.run([qarn, "-d", "2", os.path.join(examples, "MT-human.fa"),
                            os.path.join(examples, "MT-orang.fa")],
                          check=True, capture_output=True, text=True).stdout
    for name in ("MT-human.fa", "MT-human.fa.gz"):
        pic = draw(dotplot, work, name, mito, ("-q", os.path.join(examples, name)))
        expect(pic.x_bases == 16569, name + ": x axis of the human mitochondrion's 16569 bases")
        expect(pic.segments("forward-alignments") >= 3, name + ": the three long forward alignments")

    # Filters: the E-value threshold drops the weaker, the length one the shorter.
    pic = draw(dotplot, work, "filtered", blast, ("-q", fasta_x, "-s", fasta_y, "-E", "1e-90"))
    probe(pic, "-E 1e-90", "forward", 1300, 400)
    probe(pic, "-E 1e-90", "background", 750, 1750)
    pic = draw(dotplot, work, "long", blast, ("-q", fasta_x, "-s", fasta_y, "-l", "350"))
    expect(pic.segments("reverse-alignments") == 0 and pic.segments("forward-alignments") == 1, "-l 350")

    # qarn's empty result (only its header line) is a picture without lines.
    empty = subprocess.run([qarn, "-d", "2", "-E", "1e-200", os.path.join(examples, "repeats.fa")],
                           check=True, capture_output=True, text=True).stdout
    pic = draw(dotplot, work, "empty", empty)
    expect(pic.segments("forward-alignments") + pic.segments("reverse-alignments") == 0, "empty result")
    expect("no alignment" in pic.texts(), "empty result says so")
    # An empty PAF result has no line at all: a picture when both axes are given.
    pic = draw(dotplot, work, "empty-paf", "", ("-q", fasta_x, "-s", fasta_y))
    expect(pic.x_bases == 2000 and "no alignment" in pic.texts(), "empty PAF with both FASTA files")

    # A small alignment on a large axis still covers a pixel: 50 bases of a
    # 5 Mb axis are 0.008 pixels at 800 pixels.
    tiny = "a\tb\t100\t50\t0\t0\t2500001\t2500050\t2500001\t2500050\t1e-10\t90\n"
    tiny += "a\tb\t100\t50\t0\t0\t5000000\t5000000\t5000000\t5000000\t1e-10\t90\n"
    pic = draw(dotplot, work, "tiny", tiny)
    probe(pic, "50 bases on 5 Mb", "forward", 2500025, 2500025)

    if failures:
        print("%d failed probe(s)" % len(failures))
        return 1
    print("all probes passed")
    return 0


sys.exit(main())
