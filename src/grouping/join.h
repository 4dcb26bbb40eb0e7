// Joining of colinear pieces: alignments of one strand and subject record
// that overlap or nearly abut on both sequences, on nearby diagonals, become
// one alignment. Seed assembly cuts a long alignment where its chain fills
// the diagonal tables, and its pieces then overlap by the length of their
// extensions; the sweep's windows do not reach across them.
// Pieces are taken by query start. The later piece B joins the earlier A
// when B starts at most kJoinMaxGap letters after A's end on each sequence
// (any overlap allowed), B ends beyond A on both, and B continues A's
// diagonal (B's first tuple or start on A's diagonal there, or A's end on
// B's), give or take the longest gap whose cost stays within the X-drop
// threshold. A's tuples are cut back before B's first tuple; the junction
// between them is aligned exactly with the run's scores and, unless A and
// B overlap on both sequences (each letter of it then lies in one of them),
// must pass the X-drop rule; the joined alignment is re-scored
// from its path and replaces A only if it scores above both pieces (whose
// scores are those of their paths: the run re-scores both strands before
// joining). A piece
// inside another on both sequences that starts, ends or is anchored on its
// diagonal is absorbed by it.
#ifndef QARN_GROUPING_JOIN_H
#define QARN_GROUPING_JOIN_H

struct MA;

// Farthest start of the later piece beyond the earlier's end, per sequence.
constexpr int kJoinMaxGap = 1000;
// Largest junction alignment made, in cells of its table.
constexpr long long kJoinMaxCells = 1 << 22;

// The sequences the alignments of one query record lie on.
struct JoinSides {
  const char *query;     // forward query record
  const char *query_rc;  // its reverse complement; null when no MA is on it
  const char *text;      // the subject set
  const int *chunkstart; // first letter of each subject record in text
};

// Widest diagonal shift between two joined pieces: the longest gap whose
// cost is at most the X-drop threshold (0 when opening one costs more).
int JoinMaxShift();

// Joins the pieces of the list first .. last in place; a joined alignment
// takes the place of its first piece, the others are released.
void JoinColinearPieces(MA **first, MA **last, const JoinSides &sides);

#endif
