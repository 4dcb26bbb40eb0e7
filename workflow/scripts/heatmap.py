"""SVG heat map of the pairwise identity of the summary table.

heatmap.py PAIRS_TSV OUT_SVG

One row and one column per genome; each cell of a pair (both halves, the
table holds each pair once) is shaded from white (the lowest identity of
the table) to dark blue (the highest) and carries its identity and its
aligned bases; a pair without alignments is grey, the diagonal is empty.
"""
import sys
from xml.sax.saxutils import escape

CELL, LEFT_PAD, TOP_PAD = 76, 12, 40


def read_pairs(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        rows = [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f]
    return rows


def shade(value, low, high):
    """White to #08306b as value goes from low to high."""
    t = 1.0 if high <= low else (value - low) / (high - low)
    start, end = (247, 251, 255), (8, 48, 107)
    return "#%02x%02x%02x" % tuple(round(a + (b - a) * t) for a, b in zip(start, end))


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: heatmap.py PAIRS_TSV OUT_SVG")
    rows = read_pairs(sys.argv[1])
    names = sorted({r["query"] for r in rows} | {r["subject"] for r in rows})
    if len(names) < 2:
        names = names or ["(one genome)"]
    cells = {}
    for r in rows:
        cells[(r["query"], r["subject"])] = cells[(r["subject"], r["query"])] = r
    values = [float(r["identity"]) for r in rows if r["identity"] != "NA"]
    low, high = (min(values), max(values)) if values else (0.0, 100.0)

    label = max(len(n) for n in names) * 7 + 16
    left, top = LEFT_PAD + label, TOP_PAD + label
    size = CELL * len(names)
    width, height = max(left + size + 20, 340), top + size + 64
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
           'font-family="sans-serif" font-size="12">' % (width, height, width, height),
           '<rect width="100%" height="100%" fill="#ffffff"/>',
           '<text x="%d" y="22" font-size="15" font-weight="bold">Pairwise identity (%%)</text>' % LEFT_PAD]
    for i, name in enumerate(names):
        centre = i * CELL + CELL // 2
        out.append('<text x="%d" y="%d" text-anchor="end" dominant-baseline="middle">%s</text>'
                   % (left - 6, top + centre, escape(name)))
        out.append('<text transform="translate(%d,%d) rotate(-90)" dominant-baseline="middle">%s</text>'
                   % (left + centre, top - 6, escape(name)))
    for i, a in enumerate(names):
        for j, b in enumerate(names):
            x, y = left + j * CELL, top + i * CELL
            row = cells.get((a, b))
            if a == b or row is None:
                fill, text = ("#ffffff", "") if a == b else ("#d9d9d9", "")
            elif row["identity"] == "NA":
                fill, text = "#d9d9d9", "none"
            else:
                value = float(row["identity"])
                fill, text = shade(value, low, high), row["identity"]
            out.append('<rect class="cell" data-query="%s" data-subject="%s" x="%d" y="%d" width="%d" '
                       'height="%d" fill="%s" stroke="#808080"/>' % (escape(a), escape(b), x, y, CELL, CELL, fill))
            if text:
                dark = fill != "#d9d9d9" and float(row["identity"]) > (low + high) / 2
                colour = "#ffffff" if dark else "#000000"
                out.append('<text x="%d" y="%d" text-anchor="middle" fill="%s">%s</text>'
                           % (x + CELL // 2, y + CELL // 2, colour, text))
                if row["identity"] != "NA":
                    out.append('<text x="%d" y="%d" text-anchor="middle" font-size="9" fill="%s">%s kb</text>'
                               % (x + CELL // 2, y + CELL // 2 + 14, colour,
                                  "%.1f" % (int(row["aligned_bases"]) / 1000)))
    out.append('<text x="%d" y="%d">identity of the aligned columns, in kb aligned;</text>'
               % (LEFT_PAD, top + size + 26))
    out.append('<text x="%d" y="%d">light %.2f to dark %.2f; grey: no alignment</text>'
               % (LEFT_PAD, top + size + 44, low, high))
    out.append("</svg>")
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
