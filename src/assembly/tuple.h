// Records that carry a search from seed hits to reported alignments: a
// Tuple (a run of overlapping hits on one diagonal), a TupleList (a chain
// of tuples on nearby diagonals, one alignment candidate) and an MA (one
// local alignment with its anchoring tuples). Creation, cutting, release
// and the in-place stable radix sort of MA lists by score.
// A seed-assembly scan creates and releases tuples and tuple lists by the
// million: it takes them from a TuplePool of its job instead of one heap
// allocation each. Pooled records never outlive the scan: an MA made from
// pooled tuples gets heap copies of them. Without a pool (null) every
// record is a heap allocation of its own.
#ifndef QARN_ASSEMBLY_TUPLE_H
#define QARN_ASSEMBLY_TUPLE_H

#include <cstdint>

#include "driver/global_var.h"

// A run of overlapping seed hits on one diagonal.
struct Tuple {
  Tuple *next;            // following tuple of the same chain, null at the end
  int occurrence;         // subject position of the last hit's first letter
  int distance;           // diagonal (plus the job offset while in a tuple list)
  int size;               // subject distance from first to last hit; 0 for one hit
  int bitweight;          // accumulated seed weight, in bits
  unsigned overlap_mask;  // overlap mask of seed assembly, low 16 bits used
  int seed;               // pattern index of the last hit
};

// A chain of tuples on nearby diagonals: one alignment candidate.
struct TupleList {
  TupleList *next;  // following list of the job's chain
  Tuple *tuples;    // first tuple, null when empty
};

// Free lists of released tuples and tuple lists, refilled from blocks that
// only grow while the pool lives; freed as a whole.
struct TuplePool {
  Tuple *free_tuples;     // released tuples, linked by next
  TupleList *free_lists;  // released lists, linked by next
  void *blocks;           // newest block; each starts with a link to the one before
  char *cursor;           // first unused byte of the newest block
  char *end;              // end of the newest block
};

// MA (inherited name): one found local alignment, with its anchoring tuples.
struct MA {
  MA *next;           // following MA of the list
  MA *prev;           // preceding MA of the list
  Tuple *tuples;      // anchoring tuples in alignment order; null once absorbed
  uint8_t strand;     // 0 forward query strand, 1 reverse complement
  uint8_t secondary;  // 1: reported beside the one-to-one set, outside it; 0 otherwise
  int chunk;          // subject record index
  int query_start;    // inclusive
  int subject_start;  // inclusive, relative to the subject record
  int query_end;      // exclusive
  int subject_end;    // exclusive
  int blastscore;     // score: substitution scores minus gap costs
};

// ---- tuple geometry, ends exclusive ----
// offset is the job's diagonal offset, which a tuple's distance still
// carries inside a tuple list; 0 for the tuples of an MA.
inline int TupleSubjectStart(const Tuple *t) { return t->occurrence - t->size; }
inline int TupleSubjectEnd(const Tuple *t) { return t->occurrence + gp_seeds_span[t->seed]; }
inline int TupleQueryStart(const Tuple *t, int offset = 0) { return TupleSubjectStart(t) - t->distance + offset; }
inline int TupleQueryEnd(const Tuple *t, int offset = 0) { return TupleSubjectEnd(t) - t->distance + offset; }
inline int TupleLength(const Tuple *t) { return t->size + gp_seeds_span[t->seed]; }

// An empty pool (no block yet), and the release of all its blocks.
void InitTuplePool(TuplePool *pool);
void FreeTuplePool(TuplePool *pool);

// Records from pool, or from the heap when pool is null.
Tuple *CreateTuple(int occurrence, int distance, int seed, TuplePool *pool = nullptr);
TupleList *CreateTupleList(TuplePool *pool = nullptr);
// An MA of the run first .. last cut out of list, appended to head .. tail;
// pool is the one the run's tuples came from (the MA keeps heap copies).
MA *CreateMA(int query_start, int subject_start, int query_end, int subject_end, TupleList *list,
             Tuple *first, Tuple *last, int blastscore, int strand, int chunk, MA **head, MA **tail,
             int offset, TuplePool *pool = nullptr);
int LeftCorrection_MA(MA *m, int offset);
// Releases to the pool the records came from (null: the heap).
void FreeTuple(Tuple *t, TuplePool *pool = nullptr);
void FreeTupleList(TupleList **current, TupleList *previous, TupleList **last, TuplePool *pool = nullptr);
void FreeMA(MA *m);
void FreeMAList(MA *first);  // each MA of the list from first, with its tuples

// An MA list by its two ends, held where the list lives (first_MA and
// last_MA of a job, gv_first_MA and gv_last_MA of the run), both null when
// the list is empty: the one place where lists are appended and cut.
struct MAList {
  MA *&first;
  MA *&last;
  // Appends the run from .. to (linked from -> ... -> to; none when from is
  // null); to becomes the last MA.
  void Append(MA *from, MA *to);
  // Appends the whole of other, which is left empty.
  void Splice(MAList other);
  // Takes the MAs after `before` (every MA when before is null) off the
  // list; their run, unlinked from the list, is *from .. *to (null: none).
  void CutAfter(MA *before, MA **from, MA **to);
};
int ListSort_MAList(MA **first, MA **last, int bit);

#endif
