// Diagonal hash table: maps a diagonal to one machine word (a position or a
// Tuple reference) in a fixed pool allocated once. Every element in use is
// in a bucket chain and in one insertion list ordered by last insertion or
// update, oldest first; an insertion into a full pool recycles the oldest.
// Bucket chains keep the insertion order, so the oldest element of the
// table is always the first of its chain.
#ifndef QARN_ASSEMBLY_HASH_H
#define QARN_ASSEMBLY_HASH_H

#include <cstdint>

struct HashElement {
  intptr_t value;        // stored position or Tuple reference
  int diagonal;          // key
  HashElement *next;     // next in bucket chain, or in the free list
  HashElement *prec;     // previous in bucket chain, null for the first
  HashElement *younger;  // next (more recent) in the insertion list
  HashElement *older;    // previous (older) in the insertion list
};

struct HashDiag {
  int nb_buckets;          // chain heads allocated
  int mask;                // 2^m - 1 for the largest 2^m <= nb_buckets
  HashElement **buckets;   // chain heads
  HashElement *elements;   // the pool
  HashElement *free_list;  // first free element
  HashElement *oldest;     // least recently inserted or updated
  HashElement *youngest;   // most recently inserted or updated
  int nb_elements;         // pool size
};

HashDiag initHash(int nb_buckets, int nb_elements);
int putHashOneDiagValue(HashDiag *t, int diagonal, intptr_t value);
intptr_t getHashValue(HashDiag *t, int diagonal);
intptr_t getHashValueMin(HashDiag *t, int diagonal, int min_diagonal);
int existHashDiag(HashDiag *t, int diagonal);
int delHash(HashDiag *t, int diagonal);
int resetHash(HashDiag *t);
int freeHash(HashDiag *t);

#endif
