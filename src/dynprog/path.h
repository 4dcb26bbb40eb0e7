// The column path of an MA: the traceback the detailed report renders
// (each stretch around and between the anchoring tuples aligned exactly,
// the tuples themselves letter against letter), kept as runs of one
// operation with the counts the interchange formats need. Positions are
// those of the MA: on the query strand it was found on and on its subject
// record. The path's buffer is the caller's and only grows.
#ifndef QARN_DYNPROG_PATH_H
#define QARN_DYNPROG_PATH_H

#include <vector>

struct MA;

// Column operations, named by their CIGAR letters.
enum PathOp : char {
  kPathMatch = '=',      // identical letters (identical codes)
  kPathMismatch = 'X',   // different letters
  kPathInsertion = 'I',  // query letter against a gap
  kPathDeletion = 'D',   // subject letter against a gap
};

struct PathRun {
  char op;     // a PathOp
  int length;  // columns, at least 1
};

struct AlignmentPath {
  std::vector<PathRun> runs;  // alignment order; neighbouring runs differ in op
  long long columns;          // all columns
  long long matches;          // identical columns
  long long mismatches;       // columns of two different letters
  long long gap_letters;      // columns of a letter against a gap
  long long gap_openings;     // runs of insertions or of deletions
  long long query_letters;    // columns holding a query letter
  long long subject_letters;  // columns holding a subject letter
};

// Replaces *path with the columns of ma. query_strand is the strand
// sequence ma's query positions index (the reverse complement for a
// reverse-strand MA), subject_record the first letter of its record.
void TraceAlignmentPath(const char *query_strand, const char *subject_record, const MA *ma,
                        AlignmentPath *path);

#endif
