// Diagonal hash table: maps a diagonal to one machine word (a position or a
// Tuple reference) in a fixed pool allocated once. Every element in use is
// in a bucket chain and in one insertion list ordered by last insertion or
// update, oldest first; an insertion into a full pool recycles the oldest.
// Bucket chains keep the insertion order, so the oldest element of the
// table is always the first of its chain.
// Elements are linked by 32-bit pool indices (kHashNil for none); bucket
// chains only forward (an element leaves its chain behind the element found
// before it on the way to it, or as its head). Each bucket keeps its
// chain's first and last elements and the first one's diagonal, so a
// lookup in an empty bucket or in a chain of one element is decided from
// the bucket array alone (plus the value read on a match).
// Two compact probe arrays beside the buckets (4 bytes each) hold the
// diagonals of a bucket of one or two elements, or tell empty or crowded,
// so that the candidate test of the partner search reads little memory,
// many candidates at once, and rarely sends a lookup into a chain.
#ifndef QARN_ASSEMBLY_HASH_H
#define QARN_ASSEMBLY_HASH_H

#include <climits>
#include <cstdint>

static const int32_t kHashNil = -1;  // "no element" in every link

// Probes of a bucket: probe holds the head's diagonal for one or two
// elements, else one of these; probe_second the second element's diagonal
// for exactly two, else kProbeEmpty. The values work as the candidate test
// needs them: "crowded" (three or more) lies below every minimum diagonal,
// "empty" equals no diagonal of a search (diagonals stay below INT_MAX; a
// diagonal equal to it only costs a useless lookup).
static const int32_t kProbeEmpty = INT32_MAX;
static const int32_t kProbeCrowded = INT32_MIN;
// Probe entries past the mask repeat the first ones, so that any window of
// up to this many consecutive diagonals reads consecutive entries.
static const int kProbeMirror = 64;

struct HashElement {
  intptr_t value;   // stored position or Tuple reference
  int32_t diagonal; // key
  int32_t next;     // next in bucket chain, or in the free list
  int32_t younger;  // next (more recent) in the insertion list
  int32_t older;    // previous (older) in the insertion list
};

struct HashBucket {
  int32_t head;           // first element of the chain, kHashNil when empty
  int32_t tail;           // last element of the chain, kHashNil when empty
  int32_t head_diagonal;  // the first element's diagonal; meaningless when empty
};

struct HashDiag {
  int nb_buckets;          // chain heads allocated
  int mask;                // 2^m - 1 for the largest 2^m <= nb_buckets
  HashBucket *buckets;     // chain heads
  int32_t *probe;          // mask + 1 + kProbeMirror probes, see kProbeEmpty
  int32_t *probe_second;   // as many second probes
  HashElement *elements;   // the pool
  char *block;             // storage of the three arrays, null when allocated apart
  int32_t free_list;       // first free element
  int32_t oldest;          // least recently inserted or updated
  int32_t youngest;        // most recently inserted or updated
  int nb_elements;         // pool size
};

HashDiag initHash(int nb_buckets, int nb_elements);
int putHashOneDiagValue(HashDiag *t, int diagonal, intptr_t value);
inline intptr_t getHashValue(HashDiag *t, int diagonal);
inline intptr_t getHashValueMin(HashDiag *t, int diagonal, int min_diagonal);
// Test and benchmark support (the engine asks HashFind): 1 when the diagonal
// has an element, -1 otherwise.
inline int existHashDiag(HashDiag *t, int diagonal);
inline int delHash(HashDiag *t, int diagonal);
int resetHash(HashDiag *t);
int freeHash(HashDiag *t);

// Slow paths of the inline operations below.
intptr_t HashFindBeyondHead(const HashDiag *t, const HashBucket &b, int diagonal);
intptr_t HashPurgeAndGet(HashDiag *t, int diagonal, int min_diagonal);
int HashDeleteInChain(HashDiag *t, int diagonal);

// The element holding the diagonal, kHashNil when absent.
inline int32_t HashFind(const HashDiag *t, int diagonal) {
  const HashBucket &b = t->buckets[diagonal & t->mask];
  if (b.head == kHashNil) return kHashNil;
  if (b.head_diagonal == diagonal) return b.head;
  if (b.head == b.tail) return kHashNil;
  for (int32_t e = t->elements[b.head].next; e != kHashNil; e = t->elements[e].next)
    if (t->elements[e].diagonal == diagonal) return e;
  return kHashNil;
}

inline intptr_t getHashValue(HashDiag *t, int diagonal) {
  int32_t e = HashFind(t, diagonal);
  return e == kHashNil ? -1 : t->elements[e].value;
}

inline int existHashDiag(HashDiag *t, int diagonal) { return HashFind(t, diagonal) == kHashNil ? -1 : 1; }

// Stale chain heads (diagonal below min_diagonal) are purged first; the
// bucket's head diagonal tells without touching the pool whether there is
// anything to purge.
inline intptr_t getHashValueMin(HashDiag *t, int diagonal, int min_diagonal) {
  const HashBucket &b = t->buckets[diagonal & t->mask];
  if (b.head == kHashNil) return -1;
  if (b.head_diagonal < min_diagonal) return HashPurgeAndGet(t, diagonal, min_diagonal);
  if (b.head_diagonal == diagonal) return t->elements[b.head].value;
  if (b.head == b.tail) return -1;
  return HashFindBeyondHead(t, b, diagonal);
}

// False only when getHashValueMin(t, diagonal, min_diagonal) would return -1
// and change nothing (min_diagonal above INT_MIN): the bucket is empty, or
// holds one or two elements of other diagonals and no head below
// min_diagonal. Read from the probes alone, without branches (whether a
// bucket is in use follows no pattern a branch predictor could learn).
// Removing elements from the bucket's chain keeps a false answer false.
inline bool HashProbeMayAnswerMin(const HashDiag *t, int diagonal, int min_diagonal) {
  const int32_t probe = t->probe[diagonal & t->mask];
  return (probe == diagonal) | (probe < min_diagonal) | (t->probe_second[diagonal & t->mask] == diagonal);
}

// Bit j (j < count <= kProbeMirror) set when HashProbeMayAnswerMin holds
// for diagonal first + j: the whole window tested at once.
uint64_t HashMayAnswerWindow(const HashDiag *t, int first, int count, int min_diagonal);
// The same, one diagonal after the other (reference of the above).
uint64_t HashMayAnswerWindowPlain(const HashDiag *t, int first, int count, int min_diagonal);

// False only when the diagonal is certainly absent (from the probes alone).
inline bool HashMayHold(const HashDiag *t, int diagonal) {
  const int32_t probe = t->probe[diagonal & t->mask];
  return (probe == diagonal) | (probe == kProbeCrowded) | (t->probe_second[diagonal & t->mask] == diagonal);
}

inline int delHash(HashDiag *t, int diagonal) {
  if (!HashMayHold(t, diagonal)) return -1;
  return HashDeleteInChain(t, diagonal);
}

#endif
