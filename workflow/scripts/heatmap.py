"""SVG heat map of the average nucleotide identity (ANI) of the summary table.

heatmap.py PAIRS_TSV OUT_SVG

One row and one column per genome, in the order of a tree drawn on the left:
the average-linkage clustering (UPGMA) of the distances 100 - ANI (100 for
a pair without alignments), so that similar genomes sit side by side. Each
cell of a pair (both halves, the table holds each pair once) is shaded from
white (the lowest ANI of the table) to dark blue (the highest) and carries
the ANI of the pair's one-to-one blocks and the percentage of the row's
genome they cover; a pair without alignments is grey, the diagonal is empty.
"""
import sys
from xml.sax.saxutils import escape, quoteattr

CELL, PAD, TREE = 76, 12, 120
NO_ALIGNMENT = 100.0  # distance of a pair without alignments


def read_pairs(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f]


def cluster(names, distance):
    """Average-linkage clustering of names (sorted) under distance(a, b).
    Returns the tree's nodes: a leaf is (name,), a merge (left, right,
    height), left the side holding the first name in name order; the last
    node is the root. The closest pair of clusters merges first; of equal
    distances, the pair of the earliest clusters."""
    nodes = [(name,) for name in names]
    leaves = {i: [name] for i, name in enumerate(names)}
    between = {(i, j): distance(names[i], names[j]) for i in leaves for j in leaves if i < j}
    while len(leaves) > 1:
        (i, j), height = min(between.items(), key=lambda item: (item[1], item[0]))
        del between[(i, j)]
        if leaves[j][0] < leaves[i][0]:
            i, j = j, i
        k = len(nodes)
        nodes.append((nodes[i], nodes[j], height))
        first, second = leaves.pop(i), leaves.pop(j)
        for m in leaves:
            to_first, to_second = (between.pop((min(m, x), max(m, x))) for x in (i, j))
            between[(m, k)] = (to_first * len(first) + to_second * len(second)) / (len(first) + len(second))
        leaves[k] = first + second
    return nodes


def leaves_of(node):
    return [node[0]] if len(node) == 1 else leaves_of(node[0]) + leaves_of(node[1])


def shade(value, low, high):
    """White to #08306b as value goes from low to high."""
    t = 1.0 if high <= low else (value - low) / (high - low)
    start, end = (247, 251, 255), (8, 48, 107)
    return "#%02x%02x%02x" % tuple(round(a + (b - a) * t) for a, b in zip(start, end))


def tree_lines(node, row_of, right, scale, out):
    """Draws node's subtree (leaves at x = right, heights leftwards); returns
    the y of its root."""
    if len(node) == 1:
        return row_of[node[0]]
    left, other, height = node
    x = right - height * scale
    ys = []
    for child in (left, other):
        y = tree_lines(child, row_of, right, scale, out)
        child_x = right if len(child) == 1 else right - child[2] * scale
        ys.append(y)
        out.append('<path d="M%.1f %.1f H%.1f" stroke="#404040" fill="none"/>' % (child_x, y, x))
    out.append('<path class="merge" data-height="%.2f" d="M%.1f %.1f V%.1f" stroke="#404040" fill="none"/>'
               % (height, x, ys[0], ys[1]))
    return (ys[0] + ys[1]) / 2


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: heatmap.py PAIRS_TSV OUT_SVG")
    rows = read_pairs(sys.argv[1])
    cells = {}
    for r in rows:
        ani = None if r["one_to_one_identity"] == "NA" else float(r["one_to_one_identity"])
        cells[(r["query"], r["subject"])] = (ani, r["one_to_one_query_percent"])
        cells[(r["subject"], r["query"])] = (ani, r["one_to_one_subject_percent"])
    names = sorted({r["query"] for r in rows} | {r["subject"] for r in rows}) or ["(one genome)"]

    def distance(a, b):
        ani = cells[(a, b)][0]
        return NO_ALIGNMENT if ani is None else 100.0 - ani

    nodes = cluster(names, distance)
    order = leaves_of(nodes[-1])
    values = [ani for ani, _ in cells.values() if ani is not None]
    low, high = (min(values), max(values)) if values else (0.0, 100.0)

    label = max(len(n) for n in order) * 7 + 16
    tree = TREE if len(order) > 1 else 0
    left, top = PAD + tree + label, 40 + label
    size = CELL * len(order)
    width, height = max(left + size + 20, 460), top + size + 96
    row_of = {name: top + i * CELL + CELL / 2 for i, name in enumerate(order)}
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
           'font-family="sans-serif" font-size="12">' % (width, height, width, height),
           '<rect width="100%" height="100%" fill="#ffffff"/>',
           '<text x="%d" y="22" font-size="15" font-weight="bold">Average nucleotide identity (%%)</text>' % PAD]
    if tree:
        # The tree's leaves meet the row names; a scale below it gives the
        # root's height.
        root, leaf_x = nodes[-1][2], PAD + tree - 4
        tree_lines(nodes[-1], row_of, leaf_x, (tree - 8) / root if root > 0 else 0.0, out)
        y = top + size + 8
        out.append('<path d="M%d %d H%d" stroke="#404040"/>' % (PAD + 4, y, leaf_x))
        out.append('<text x="%d" y="%d" font-size="9">%.2f</text>' % (PAD + 4, y + 11, root))
        out.append('<text x="%d" y="%d" font-size="9" text-anchor="end">0</text>' % (leaf_x, y + 11))
    for i, name in enumerate(order):
        centre = i * CELL + CELL // 2
        out.append('<text class="row" x="%d" y="%d" dominant-baseline="middle">%s</text>'
                   % (PAD + tree, top + centre, escape(name)))
        out.append('<text transform="translate(%d,%d) rotate(-90)" dominant-baseline="middle">%s</text>'
                   % (left + centre, top - 6, escape(name)))
    for i, a in enumerate(order):
        for j, b in enumerate(order):
            x, y = left + j * CELL, top + i * CELL
            ani, percent = cells.get((a, b), (None, None))
            fill = "#ffffff" if a == b else "#d9d9d9" if ani is None else shade(ani, low, high)
            out.append('<rect class="cell" data-query=%s data-subject=%s x="%d" y="%d" width="%d" '
                       'height="%d" fill="%s" stroke="#808080"/>' % (quoteattr(a), quoteattr(b), x, y, CELL, CELL, fill))
            if a == b or percent is None:
                continue
            colour = "#ffffff" if ani is not None and ani > (low + high) / 2 else "#000000"
            out.append('<text x="%d" y="%d" text-anchor="middle" fill="%s">%s</text>'
                       % (x + CELL // 2, y + CELL // 2, colour, "none" if ani is None else "%.2f" % ani))
            if ani is not None:
                out.append('<text x="%d" y="%d" text-anchor="middle" font-size="9" fill="%s">%s %% aligned</text>'
                           % (x + CELL // 2, y + CELL // 2 + 14, colour, percent))
    for k, line in enumerate(["ANI of the one-to-one alignments; below it, the percentage of the row's",
                              "genome they cover; light %.2f to dark %.2f; grey: no alignment." % (low, high),
                              "Genomes in the order of the tree: average linkage of 100 - ANI."]):
        out.append('<text x="%d" y="%d">%s</text>' % (PAD, top + size + 40 + 18 * k, line))
    out.append("</svg>")
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
