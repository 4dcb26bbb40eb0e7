// Records that carry a search from seed hits to reported alignments: a
// Tuple (a run of overlapping hits on one diagonal), a TupleList (a chain
// of tuples on nearby diagonals, one alignment candidate) and an MA (one
// local alignment with its anchoring tuples). Creation, cutting, release
// and the in-place stable radix sort of MA lists by score.
#ifndef QARN_ASSEMBLY_TUPLE_H
#define QARN_ASSEMBLY_TUPLE_H

#include <cstdint>

struct Tuple {
  Tuple *next;            // following tuple of the same chain, null at the end
  int occurrence;         // subject position of the last hit's first letter
  int distance;           // diagonal (plus the job offset while in a tuple list)
  int size;               // subject distance from first to last hit; 0 for one hit
  int bitweight;          // accumulated seed weight, in bits
  unsigned overlap_mask;  // overlap mask of seed assembly, low 16 bits used
  int seed;               // pattern index of the last hit
};

struct TupleList {
  TupleList *next;  // following list of the job's chain
  Tuple *tuples;    // first tuple, null when empty
};

struct MA {
  MA *next;           // following MA of the list
  MA *prev;           // preceding MA of the list
  Tuple *tuples;      // anchoring tuples in alignment order; null once absorbed
  uint8_t strand;     // 0 forward query strand, 1 reverse complement
  int chunk;          // subject record index
  int query_start;    // inclusive
  int subject_start;  // inclusive, relative to the subject record
  int query_end;      // exclusive
  int subject_end;    // exclusive
  int blastscore;     // score: substitution scores minus gap costs
};

Tuple *CreateTuple(int occurrence, int distance, int seed);
TupleList *CreateTupleList();
MA *CreateMA(int query_start, int subject_start, int query_end, int subject_end, TupleList *list,
             Tuple *first, Tuple *last, int blastscore, int strand, int chunk, MA **head, MA **tail,
             int offset);
int LeftCorrection_MA(MA *m, int offset);
void FreeTuple(Tuple *t);
void FreeTupleList(TupleList **current, TupleList *previous, TupleList **last);
void FreeMA(MA *m);
void FreeMAList(MA *first);  // each MA of the list from first, with its tuples
int ListSort_MAList(MA **first, MA **last, int bit);

#endif
